#pragma once

#include <functional>

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/accountstore.h"
#include "store/sessionstore.h"
#include "store/signinlockstore.h"

namespace svc {

class Router;
class Store;

// Sign-in, the signed-in profile, token refresh and password change. A run of
// wrong passwords for one e-mail from one client address locks its sign-in there
// for a while; a far longer run from all addresses locks it everywhere but where
// it signed in lately. E-mails without an account are counted and answered alike.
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
    SignInLockStore m_signInLock;
    int m_tokenGraceSeconds;
    Clock m_clock;
};

} // namespace svc
