#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/onlineorderstore.h"

namespace svc {

class Router;
class Store;

// The orders consumers placed online with the signed-in business: the list,
// oldest first, and accepting or rejecting an order's pending lines. Every
// query is scoped to the session's business; another business's order
// answers as an unknown one.
class OnlineOrderApi
{
public:
    explicit OnlineOrderApi(Store &store);

    void registerRoutes(Router &router);

    Reply list(const RequestContext &context, const Session &session);
    Reply acceptAll(const RequestContext &context, const Session &session);
    Reply rejectAll(const RequestContext &context, const Session &session);

private:
    // Moves every pending line of the order to `status`; 409 when none is pending.
    Reply settle(const RequestContext &context, const Session &session, const char *status);

    OnlineOrderStore m_orders;
};

} // namespace svc
