#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/accountstore.h"
#include "store/sessionstore.h"

namespace svc {

class Router;
class Store;

// Sign-in, the signed-in profile, token refresh and password change.
class AuthApi
{
public:
    AuthApi(Store &store, int tokenGraceSeconds);

    void registerRoutes(Router &router);

    Reply login(const RequestContext &context);
    Reply me(const RequestContext &context, const Session &session);
    Reply getToken(const RequestContext &context, const Session &session);
    Reply updatePassword(const RequestContext &context, const Session &session);

private:
    AccountStore m_accounts;
    SessionStore m_sessions;
    int m_tokenGraceSeconds;
};

} // namespace svc
