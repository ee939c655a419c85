#pragma once

#include <functional>

#include "http/reply.h"
#include "http/requestcontext.h"
#include "store/productstore.h"

namespace svc {

class ProductBody;
class Router;
class Store;

// The signed-in business's products: look-ups by id and barcode, the paged list
// and keyword search, expiring products, create, update, picture, delete and the
// in-stock flag. Every query is scoped to the session's business; another
// business's product id answers as an unknown one.
class InventoryApi
{
public:
    static constexpr int kDefaultLimit = 20;
    static constexpr int kMaxLimit = 100;
    static constexpr int kMaxExpiringLimit = 500;
    static constexpr int kMaxExpiryDays = 36500;
    static constexpr int kMaxKeywordLength = 100;
    static constexpr qsizetype kMaxImageBytes = 2 * 1024 * 1024;

    explicit InventoryApi(Store &store);

    void registerRoutes(Router &router);

    Reply list(const RequestContext &context, const Session &session);
    Reply byBarcode(const RequestContext &context, const Session &session);
    Reply byId(const RequestContext &context, const Session &session);
    Reply expiring(const RequestContext &context, const Session &session);
    Reply create(const RequestContext &context, const Session &session);
    Reply update(const RequestContext &context, const Session &session);
    Reply uploadImage(const RequestContext &context, const Session &session);
    Reply remove(const RequestContext &context, const Session &session);
    Reply setAvailable(const RequestContext &context, const Session &session, bool available);

private:
    // A page of the list by its number alone, as tills that send no place ask:
    // the products `(page - 1) * limit` places down the list now.
    Reply listByNumber(const Session &session, const QString &keyword, qint64 page, int limit) const;
    // The stored product of the session's business, or NotFound with `message`.
    Json requireProduct(const Session &session, const QString &id, const QString &message) const;
    // Unknown components, checked inside the write's transaction.
    void checkReferences(const Session &session, const ProductBody &body, const QString &productId) const;
    // Runs the write; a barcode another product of the business has answers 409.
    static void saveBarcoded(const ProductRow &row, const std::function<void()> &write);

    ProductStore m_products;
};

} // namespace svc
