/*
 * Fetches lists of online orders from three service paths. The history, accept and reject calls
 * differ only in their path: ordersAt() awaits the reply and ordersOf() checks and converts its
 * body, so all three fail alike.
 */
#include "core/onlineorders/orderservices.h"

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apiv1service.h"

namespace {

// The path is taken by value so the coroutine's frame owns it across the suspension.
QCoro::Task<QList<OnlineOrder>> ordersAt(QString path)
{
    const ApiResponse reply = co_await ApiV1Service::getDocument(path);
    // The orders are read while the local reply still holds the document.
    co_return OrderServices::ordersOf(reply.document.get());
}

} // namespace

QList<OnlineOrder> OrderServices::ordersOf(const JsonDocument *body)
{
    // Text that is not JSON, an empty body and a body of another kind alike: only a list will do.
    if (!body || body->root().type() != simdjson::dom::element_type::ARRAY)
        throw ModelReadError(QString(), QStringLiteral("the reply is not a list of orders"));
    return ReadFields::readEntries(body->root(), QString(),
                                   [](const ReadFields::Element &entry) { return OnlineOrder::fromElement(entry); });
}

QCoro::Task<QList<OnlineOrder>> OrderServices::orderHistory()
{
    co_return co_await ordersAt(QStringLiteral("/myorders"));
}

QCoro::Task<QList<OnlineOrder>> OrderStatus::orderAcceptAll(QString id) const
{
    co_return co_await ordersAt(QStringLiteral("/myorders/acceptall/") + ApiV1Service::idSegment(id, "online order"));
}

QCoro::Task<QList<OnlineOrder>> OrderStatus::orderRejectAll(QString id) const
{
    co_return co_await ordersAt(QStringLiteral("/myorders/rejectall/") + ApiV1Service::idSegment(id, "online order"));
}
