#pragma once

#include <functional>

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/accountstore.h"
#include "store/sessionstore.h"

namespace svc {

class Router;
class Store;

// Sign-in, the signed-in profile, token refresh and password change. A run of
// wrong passwords for one account locks its sign-in for a while.
class AuthApi
{
public:
    static constexpr int kMaxWrongPasswords = 5;
    static constexpr int kLoginLockSeconds = 60;

    // Milliseconds since the epoch; the system clock when none is given.
    using Clock = std::function<qint64()>;

    AuthApi(Store &store, int tokenGraceSeconds, Clock clock = {});

    void registerRoutes(Router &router);

    Reply login(const RequestContext &context);
    Reply me(const RequestContext &context, const Session &session);
    Reply getToken(const RequestContext &context, const Session &session);
    Reply updatePassword(const RequestContext &context, const Session &session);

private:
    AccountStore m_accounts;
    SessionStore m_sessions;
    int m_tokenGraceSeconds;
    Clock m_clock;
};

} // namespace svc
