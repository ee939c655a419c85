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

    Reply create(const RequestContext &context);
    Reply update(const RequestContext &context);
    Reply list(const RequestContext &context);
    Reply remove(const RequestContext &context);
    Reply qrList(const RequestContext &context);
    Reply qrAccept(const RequestContext &context);
    Reply qrReject(const RequestContext &context);

private:
    BillingStore m_orders;
};

} // namespace svc
