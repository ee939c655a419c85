#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/pinstore.h"

namespace svc {

class Router;
class Store;

// The PIN lock of the signed-in business, shared by its sub-users. The PIN is
// a whole number from 0 to 999999 (a leading zero is lost on the way) and is
// kept only as an Argon2id hash. A run of wrong PINs locks the checks for a while.
class PinApi
{
public:
    static constexpr int kMaxWrongAttempts = 5;
    static constexpr int kLockSeconds = 60;

    explicit PinApi(Store &store);

    void registerRoutes(Router &router);

    Reply status(const RequestContext &context, const Session &session);
    Reply verify(const RequestContext &context, const Session &session);
    Reply set(const RequestContext &context, const Session &session);
    Reply change(const RequestContext &context, const Session &session);
    Reply remove(const RequestContext &context, const Session &session);

private:
    // True when `pin` matches; counts a wrong one. Throws 429 while locked.
    // Runs inside the caller's WriteTransaction, which commits the count even
    // when the caller then refuses the request.
    bool check(const PinRecord &record, qint64 pin);

    PinStore m_pins;
};

} // namespace svc
