#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/onlineorders/onlineorder.h"
#include "core/support/json.h"
#include "core/support/jsondocument.h"

// The orders consumers placed online with the shop. Failed requests throw
// ApiError; a reply that is not a list of orders throws ModelReadError.
class OrderServices
{
public:
    OrderServices() = delete;

    // GET "/myorders": every online order, in the service's order.
    static QCoro::Task<QList<OnlineOrder>> orderHistory();

    // The reply's list of orders, read in place from its document; none is a
    // body that is not JSON.
    static QList<OnlineOrder> ordersOf(const JsonDocument *body);
};

// Accepting and rejecting one online order, every pending line of it.
class OrderStatus
{
public:
    // GET "/myorders/acceptall/<id>"; gives the orders the reply lists.
    QCoro::Task<QList<OnlineOrder>> orderAcceptAll(QString id) const;
    // GET "/myorders/rejectall/<id>".
    QCoro::Task<QList<OnlineOrder>> orderRejectAll(QString id) const;
};
