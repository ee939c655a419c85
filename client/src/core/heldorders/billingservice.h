#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/net/apiresponse.h"
#include "core/support/json.h"
#include "core/support/jsondocument.h"

// Held table orders (the service's billing orders) and waiting QR orders.
// Stateless; one request per call; failed requests throw ApiError. Ids from
// service data go into the path as one percent-encoded segment.
class BillingService
{
public:
    // The list under "allBillingOrder"; throws ModelReadError when it is not a list.
    QCoro::Task<Json> getAllBillingOrder() const;
    QCoro::Task<ApiResponse> createBillingOrder(Order order) const;
    QCoro::Task<ApiResponse> updateBillingOrder(Order order) const;
    QCoro::Task<ApiResponse> deleteBillingOrder(QString kotId) const;

    // The list under "allQrOrder"; throws ModelReadError when it is not a list.
    QCoro::Task<Json> getAllQrOrder() const;
    QCoro::Task<ApiResponse> acceptAddQrOrder(QString id, Order order) const;
    QCoro::Task<ApiResponse> deleteQrOrder(QString id) const;

    // The two lists read into orders straight from their replies, whole or
    // not at all (ModelReadError).
    QCoro::Task<QList<Order>> readAllBillingOrder() const;
    QCoro::Task<QList<Order>> readAllQrOrder() const;

    // The orders of the list under `key` of a reply's body.
    static QList<Order> readOrders(const JsonDocument *body, const char *key);
};
