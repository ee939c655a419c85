#pragma once

#include <QSet>
#include <QString>

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/billingstore.h"
#include "store/documentstore.h"
#include "store/productstore.h"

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
    // Refuses, naming the line, a line whose product is not one of the
    // business's; a line without a product passes, and so do the products in `kept`.
    void checkLineProducts(const Session &session, const Json &order, const QSet<QString> &kept) const;

    BillingStore m_orders;
    ProductStore m_products;
    DocumentStore m_documents;
};

} // namespace svc
