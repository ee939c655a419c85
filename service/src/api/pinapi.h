#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"

namespace svc {

class Router;
class Store;
struct PinRecord;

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

    Reply status(const RequestContext &context);
    Reply verify(const RequestContext &context);
    Reply set(const RequestContext &context);
    Reply change(const RequestContext &context);
    Reply remove(const RequestContext &context);

private:
    // True when `pin` matches; counts a wrong one. Throws 429 while locked.
    bool check(const PinRecord &record, qint64 pin);

    Store &m_store;
};

} // namespace svc
