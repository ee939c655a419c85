#pragma once

#include <functional>
#include <optional>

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
    // What a right PIN leads to: `prepare` runs after the check, outside the write
    // (a new PIN's hash), `apply` inside it (changes or deletes the PIN).
    struct WhenRight
    {
        std::function<void()> prepare;
        std::function<void()> apply;
    };

    // Checks `pin` against the business's PIN: hashed first, outside any write; then
    // one write transaction reads the lock again (a lock set meanwhile holds for this
    // check too), counts a wrong PIN or clears the count, and applies `whenRight` for
    // a right one. Throws 429 while locked. None when the business has no PIN.
    std::optional<bool> check(const QString &businessId, qint64 pin, const WhenRight &whenRight = {});

    PinStore m_pins;
};

} // namespace svc
