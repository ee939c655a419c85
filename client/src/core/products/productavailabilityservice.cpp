/*
 * Changes a product's availability with a GET request whose path carries the product id and the
 * new state; nothing is returned.
 */
#include "core/products/productavailabilityservice.h"

#include "core/net/apiv1service.h"
#include "core/products/productservice.h"

QCoro::Task<> ProductAvailabilityService::isProductAvailable(QString productId, QString state) const
{
    const QString path = ProductService::inventoryPath(QStringLiteral("/inventory/"), productId) + QLatin1Char('/')
        + ApiV1Service::pathSegment(state);
    co_await ApiV1Service::getRequest(path);
}
