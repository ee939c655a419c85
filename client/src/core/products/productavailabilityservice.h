#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// Marks a product in stock ("active") or out of stock ("disable"). The reply
// is not read; a failed request throws ApiError.
class ProductAvailabilityService
{
public:
    QCoro::Task<> isProductAvailable(QString productId, QString state) const;
};
