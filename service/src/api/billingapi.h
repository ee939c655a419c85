#pragma once

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/billingstore.h"

namespace svc {

class Router;
class Store;

// Held table orders, addressed by the kotId the till gave them, and the QR
// orders waiting for a cashier. Every query is scoped to the session's
// business; another business's kotId or QR order answers as an unknown one.
class BillingApi
{
public:
    explicit BillingApi(Store &store);

    void registerRoutes(Router &router);

    Reply create(const RequestContext &context, const Session &session);
    Reply update(const RequestContext &context, const Session &session);
    Reply list(const RequestContext &context, const Session &session);
    Reply remove(const RequestContext &context, const Session &session);
    Reply qrList(const RequestContext &context, const Session &session);
    Reply qrAccept(const RequestContext &context, const Session &session);
    Reply qrReject(const RequestContext &context, const Session &session);

private:
    BillingStore m_orders;
};

} // namespace svc
