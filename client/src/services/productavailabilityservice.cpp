/*
 * Requests the inventory path of a product and state, dropping the reply: callers learn only that
 * it finished or threw.
 */
#include "services/productavailabilityservice.h"

#include "services/apiv1service.h"
#include "services/productservice.h"

QCoro::Task<> ProductAvailabilityService::isProductAvailable(QString productId, QString state) const
{
    const QString path = ProductService::inventoryPath(QStringLiteral("/inventory/"), productId)
        + QLatin1Char('/') + ApiV1Service::pathSegment(state);
    co_await ApiV1Service::getRequest(path);
}
