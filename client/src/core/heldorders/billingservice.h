#pragma once

#include <QString>

#include <functional>
#include <optional>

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
    // Sends the order's revision as If-Match when it has one: a store against
    // an older revision is refused (412) with the order as it is now. A store
    // sent again after a lost answer under its `storeKey` ("Idempotency-Key")
    // is answered with the order as it stands, having gone through before.
    QCoro::Task<ApiResponse> updateBillingOrder(Order order, QString storeKey = {}) const;
    // Makes `change` to the order and stores it; when another till has stored
    // the order since it was read, makes the change to the order as it is now
    // instead and stores that, so nothing the change leaves alone is put back.
    // Gives the reply of the store that went through.
    QCoro::Task<ApiResponse> changeBillingOrder(Order order, std::function<void(Order &)> change) const;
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

    // The held order a store's reply carries ("billingOrder"), with the
    // revision of the reply's ETag; none when the reply has none that reads.
    static std::optional<Order> storedOrder(const ApiResponse &reply);
    // The order as it is now, from the refusal of a store against an older
    // revision (412); none for any other error.
    static std::optional<Order> currentOrder(const std::exception &error);
};
