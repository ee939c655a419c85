#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "api/customerorderlimiter.h"
#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/accountstore.h"
#include "store/billingstore.h"
#include "store/onlineorderstore.h"
#include "store/orderingkeystore.h"
#include "store/productstore.h"

namespace svc {

class Router;
class Store;

// Orders that customers place themselves: from the QR code on their table, or
// online. A customer does not sign in as the shop: each request carries the
// shop's ordering key (see `pos-service ordering-key`) in the X-Ordering-Key
// header, and the key alone names the business the order is for. The lines
// name products of that business by id and quantity; names, prices and taxes
// come from the shop's own catalogue, never from the customer.
class CustomerOrderApi
{
public:
    static constexpr const char *kKeyHeader = "X-Ordering-Key";
    // QR orders that may wait at one table for a cashier; beyond it 429.
    static constexpr int kMaxWaitingPerTable = 20;

    explicit CustomerOrderApi(Store &store);

    void registerRoutes(Router &router);

    Reply placeQrOrder(const RequestContext &context);
    Reply placeOnlineOrder(const RequestContext &context);

private:
    struct WantedLine
    {
        QString productId;
        double quantity = 0;
        qsizetype index = 0; // where the product first stood, for messages
    };

    // The business whose key the request carries; Unauthorized otherwise.
    QString businessOf(const RequestContext &context) const;
    // Counts a well-formed order against its key's bound a minute; 429 beyond it.
    void admit(const QString &businessId);
    // The lines under `key`, one per product: a product named twice gets one
    // line with both quantities.
    static QList<WantedLine> readLines(const Json &body, const char *key, bool wholeQuantities);
    // The stored product of each line; refuses unknown and unavailable ones.
    QList<Json> productsOf(const QString &businessId, const QList<WantedLine> &lines, const char *key) const;

    Store &m_store;
    ProductStore m_products;
    BillingStore m_qrOrders;
    OnlineOrderStore m_onlineOrders;
    OrderingKeyStore m_keys;
    AccountStore m_accounts;
    CustomerOrderLimiter m_limiter;
};

} // namespace svc
