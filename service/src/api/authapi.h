#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"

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
    Reply me(const RequestContext &context);
    Reply getToken(const RequestContext &context);
    Reply updatePassword(const RequestContext &context);

private:
    Store &m_store;
    int m_tokenGraceSeconds;
};

} // namespace svc
