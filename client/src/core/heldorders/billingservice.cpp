/*
 * Sends the requests for held orders and QR orders and reads orders out of the replies. Lists come
 * either as JSON moved out of the reply or as orders read in place from its document. Stores guard
 * against other tills through the order's revision: updateBillingOrder sends it, currentOrder
 * takes the newer order out of a 412 refusal, and changeBillingOrder joins the two in a loop.
 * storedOrder is the shared reader of an order carried by a reply.
 */
#include "core/heldorders/billingservice.h"

#include <utility>

#include <QDebug>

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apierror.h"
#include "core/net/apiv1service.h"
#include "core/net/revisiontag.h"
#include "core/support/nulltext.h"

namespace {

// Moves the list out of the reply: a board of held orders is too big to copy.
Json listUnder(ApiResponse reply, const char *key)
{
    // The reply is this function's own copy, so the list can be moved out of it. A body that is no
    // object, a missing key and a value that is no array all end in the same ModelReadError.
    if (reply.data.is_object()) {
        const auto list = reply.data.find(key);
        if (list != reply.data.end() && list->is_array())
            return std::move(*list);
    }
    throw ModelReadError(QString::fromLatin1(key), QStringLiteral("a list is required"));
}

QCoro::Task<QList<Order>> ordersAt(QString path, const char *key)
{
    // The reply stays in this frame until the orders are read, because they are read in place from
    // the document it holds.
    const ApiResponse reply = co_await ApiV1Service::getDocument(path);
    co_return BillingService::readOrders(reply.document.get(), key);
}

QString segment(const std::optional<QString> &id)
{
    return ApiV1Service::pathSegment(id.value_or(QString()));
}

// Stores against a revision another till has just replaced, one after another,
// before the change is given up: each refusal brings the order as it is now.
constexpr int kMaxStaleStores = 5;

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

QCoro::Task<ApiResponse> BillingService::updateBillingOrder(Order order, QString storeKey) const
{
    const QString path = QStringLiteral("/billingorder/") + segment(order.kotId);
    ApiV1Service::Headers headers;
    // An order without a revision goes out without If-Match, which leaves the service no revision
    // to compare.
    if (order.revision)
        headers.append({QByteArrayLiteral("If-Match"), revisionTag(*order.revision)});
    if (!storeKey.isEmpty())
        headers.append({QByteArrayLiteral("Idempotency-Key"), storeKey.toLatin1()});
    co_return co_await ApiV1Service::putRequest(path, order.toMapForCopy(), std::move(headers));
}

QCoro::Task<ApiResponse> BillingService::changeBillingOrder(Order order, std::function<void(Order &)> change) const
{
    change(order);
    // Each pass stores the order under the revision it carries. If revision 7 is refused and the
    // service holds 8, the change is made to the order of revision 8 and that one is stored.
    for (int store = 1;; ++store) {
        std::optional<Order> current;
        try {
            co_return co_await updateBillingOrder(order);
        } catch (const ApiError &error) {
            current = currentOrder(error);
            // Any error other than a 412 with a readable order is rethrown at once. The fifth
            // refusal is rethrown too, so at most five stores are sent.
            if (!current || store >= kMaxStaleStores)
                throw;
        }
        qInfo() << "held order" << order.kotId.value_or(QString()) << "changed on another till; changing revision"
                << current->revision.value_or(-1);
        order = std::move(*current);
        // `change` can run up to five times, each time on a different order, so it must work from
        // the order it is given and not count on running once.
        change(order);
    }
}

std::optional<Order> BillingService::storedOrder(const ApiResponse &reply)
{
    if (!reply.isJson || !reply.data.is_object() || !reply.data.contains("billingOrder"))
        return std::nullopt;
    try {
        Order order = Order::fromMap(reply.data.at("billingOrder"));
        // The tag's revision wins over whatever fromMap set; without a readable tag the order
        // stays as fromMap made it.
        if (const auto tagged = revisionFromTag(reply.header("ETag")))
            order.revision = tagged;
        return order;
    } catch (const ModelReadError &error) {
        // An order that does not read counts as none, so a store that went through does not turn
        // into a failure over its reply. In changeBillingOrder, none makes the refusal final.
        qWarning() << "the held order of the reply does not read:" << error.what();
        return std::nullopt;
    }
}

std::optional<Order> BillingService::currentOrder(const std::exception &error)
{
    const auto *apiError = dynamic_cast<const ApiError *>(&error);
    // The reply is checked before it is dereferenced below, since an ApiError may carry none.
    if (!apiError || apiError->statusCode() != 412 || !apiError->reply())
        return std::nullopt;
    return storedOrder(*apiError->reply());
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
    // Of the whole order only its kotId is sent; the QR order itself is named by the id in the
    // path.
    body["kotId"] = toStdString(textOrNull(order.kotId));
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/qrOrder/accept/") + segment(id), std::move(body));
}

QCoro::Task<ApiResponse> BillingService::deleteQrOrder(QString id) const
{
    co_return co_await ApiV1Service::deleteRequest(QStringLiteral("/qrOrder/reject/") + segment(id));
}
