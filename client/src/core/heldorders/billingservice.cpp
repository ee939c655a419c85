#include "core/heldorders/billingservice.h"

#include <utility>

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apiv1service.h"
#include "core/support/nulltext.h"

namespace {

// Moves the list out of the reply: a board of held orders is too big to copy.
Json listUnder(ApiResponse reply, const char *key)
{
    if (reply.data.is_object()) {
        const auto list = reply.data.find(key);
        if (list != reply.data.end() && list->is_array())
            return std::move(*list);
    }
    throw ModelReadError(QString::fromLatin1(key), QStringLiteral("a list is required"));
}

QCoro::Task<QList<Order>> ordersAt(QString path, const char *key)
{
    const ApiResponse reply = co_await ApiV1Service::getDocument(path);
    co_return BillingService::readOrders(reply.document.get(), key);
}

QString segment(const std::optional<QString> &id)
{
    return ApiV1Service::pathSegment(id.value_or(QString()));
}

} // namespace

QCoro::Task<Json> BillingService::getAllBillingOrder() const
{
    ApiResponse reply = co_await ApiV1Service::getRequest(QStringLiteral("/billingOrder/all"));
    co_return listUnder(std::move(reply), "allBillingOrder");
}

QList<Order> BillingService::readOrders(const JsonDocument *body, const char *key)
{
    const auto list = ReadFields::listUnder(body, key);
    if (!list)
        throw ModelReadError(QString::fromLatin1(key), QStringLiteral("a list is required"));
    return ReadFields::readEntriesInPlace<Order>(*list, QString(), &Order::readElement);
}

QCoro::Task<QList<Order>> BillingService::readAllBillingOrder() const
{
    co_return co_await ordersAt(QStringLiteral("/billingOrder/all"), "allBillingOrder");
}

QCoro::Task<QList<Order>> BillingService::readAllQrOrder() const
{
    co_return co_await ordersAt(QStringLiteral("/qrOrder/all"), "allQrOrder");
}

QCoro::Task<ApiResponse> BillingService::createBillingOrder(Order order) const
{
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/billingorder/new"), order.toMapForCopy());
}

QCoro::Task<ApiResponse> BillingService::updateBillingOrder(Order order) const
{
    const QString path = QStringLiteral("/billingorder/") + segment(order.kotId);
    co_return co_await ApiV1Service::putRequest(path, order.toMapForCopy());
}

QCoro::Task<ApiResponse> BillingService::deleteBillingOrder(QString kotId) const
{
    co_return co_await ApiV1Service::deleteRequest(QStringLiteral("/billingOrder/") + segment(kotId));
}

QCoro::Task<Json> BillingService::getAllQrOrder() const
{
    ApiResponse reply = co_await ApiV1Service::getRequest(QStringLiteral("/qrOrder/all"));
    co_return listUnder(std::move(reply), "allQrOrder");
}

QCoro::Task<ApiResponse> BillingService::acceptAddQrOrder(QString id, Order order) const
{
    Json body = Json::object();
    body["kotId"] = toStdString(textOrNull(order.kotId));
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/qrOrder/accept/") + segment(id), std::move(body));
}

QCoro::Task<ApiResponse> BillingService::deleteQrOrder(QString id) const
{
    co_return co_await ApiV1Service::deleteRequest(QStringLiteral("/qrOrder/reject/") + segment(id));
}
