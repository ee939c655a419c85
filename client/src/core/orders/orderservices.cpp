/*
 * Fetches online orders over HTTP and turns the replies into OnlineOrder values. The history,
 * accept-all and reject-all calls differ only in their path: each goes through ordersAt, which
 * sends a GET and hands the decoded body to ordersOf. Accepting and rejecting therefore also need
 * a list of orders as their reply, and throw ModelReadError on anything else.
 */
#include "core/orders/orderservices.h"

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apiv1service.h"

namespace {

QCoro::Task<QList<OnlineOrder>> ordersAt(QString path)
{
    const ApiResponse reply = co_await ApiV1Service::getRequest(path);
    // Text that is not JSON is kept as a JSON string: only a decoded list will do.
    if (!reply.isJson)
        throw ModelReadError(QString(), QStringLiteral("the reply is not a list of orders"));
    co_return OrderServices::ordersOf(reply.data);
}

} // namespace

QList<OnlineOrder> OrderServices::ordersOf(const Json &list)
{
    if (!list.is_array())
        throw ModelReadError(QString(), QStringLiteral("the reply is not a list of orders"));
    QList<OnlineOrder> orders;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const QString key = QStringLiteral("[%1]").arg(index);
        // An order that cannot be read throws out of the loop, so the caller gets the complete
        // list or none of it.
        orders.append(ReadFields::nested(key, [&] { return OnlineOrder::fromJson(list[index]); }));
    }
    return orders;
}

QCoro::Task<QList<OnlineOrder>> OrderServices::orderHistory()
{
    co_return co_await ordersAt(QStringLiteral("/myorders"));
}

QCoro::Task<QList<OnlineOrder>> OrderStatus::orderAcceptAll(QString id) const
{
    co_return co_await ordersAt(QStringLiteral("/myorders/acceptall/") + ApiV1Service::pathSegment(id));
}

QCoro::Task<QList<OnlineOrder>> OrderStatus::orderRejectAll(QString id) const
{
    co_return co_await ordersAt(QStringLiteral("/myorders/rejectall/") + ApiV1Service::pathSegment(id));
}
