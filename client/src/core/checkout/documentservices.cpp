/*
 * Turns an order into the JSON body its document kind needs, posts or puts it, and fetches the
 * counters and stored documents. The write calls share the small body helpers, and the calls that
 * fetch a counter or document go through one helper that accepts only a JSON object. Creating or
 * converting a document passes the caller's key along as a header, while updating an estimate
 * sends none. A sale return needs two requests in order, the account first and the document
 * second. No state is kept between calls.
 */
#include "core/checkout/documentservices.h"

#include <QDateTime>
#include <QUuid>

#include "core/models/modelreaderror.h"
#include "core/models/modelwriteerror.h"
#include "core/models/writefields.h"
#include "core/net/apiv1service.h"
#include "core/session/userservice.h"
#include "core/support/numbertext.h"

using namespace WriteFields;

namespace {

// Selects which of an order item's three map writers is used. Estimates have no value of their own
// and go out with Sale.
enum class LineWriter { Sale, Purchase, SaleReturn };

// Starts from an array, so an order without lines gives [] and not null. A line that throws
// abandons the whole body, so no partly filled document is sent.
Json linesOf(const Order &order, LineWriter writer)
{
    Json lines = Json::array();
    for (const OrderItemInput &line : order.orderItems) {
        switch (writer) {
        case LineWriter::Sale:
            lines.push_back(line.toSaleMap());
            break;
        case LineWriter::Purchase:
            lines.push_back(line.toPurchaseMap());
            break;
        case LineWriter::SaleReturn:
            lines.push_back(line.toSaleReturnMap());
            break;
        }
    }
    return lines;
}

Json paymentsOf(const Order &order)
{
    // An order without a payment list sends [], keeping the field an array in both cases.
    if (!order.modeOfPayment)
        return Json::array();
    return Json(*order.modeOfPayment);
}

// Only the party's id goes with a document.
Json partyOf(const Order &order)
{
    // Without a party the value is null, but the body still has its "party" key.
    return order.party ? orNull(order.party->id) : Json();
}

Json text(const QString &value)
{
    // The result is a JSON string even for an empty value; fields that may be null use orNull
    // instead.
    return toStdString(value);
}

// The path of a stored estimate; one without its id cannot be addressed.
QString estimatePath(const Order &order)
{
    // An absent and an empty id are refused alike, since an empty one would leave the bare path
    // "/estimate/".
    if (!order.objectId || order.objectId->isEmpty())
        throw ModelWriteError("the estimate has no id on the service");
    return QStringLiteral("/estimate/") + ApiV1Service::pathSegment(*order.objectId);
}

// Takes the number as Json because its callers differ: a new estimate passes text, an update
// passes the order's own optional number through orNull.
Json estimateBody(const Order &order, Json estimateNum)
{
    Json body = Json::object();
    body["orderItems"] = linesOf(order, LineWriter::Sale);
    body["reciverName"] = orNull(order.reciverName);
    body["businessName"] = orNull(order.businessName);
    body["businessAddress"] = orNull(order.businessAddress);
    body["gst"] = orNull(order.gst);
    body["estimateNum"] = std::move(estimateNum);
    return body;
}

// `what` serves the error text only: "sales counter" gives "the sales counter reply is not an
// object".
Json objectBody(const ApiResponse &reply, const char *what)
{
    // Text that is not JSON is kept as a JSON string: only a decoded object will do.
    if (!reply.isJson || !reply.data.is_object())
        throw ModelReadError(QString(), QStringLiteral("the %1 reply is not an object").arg(QLatin1String(what)));
    return reply.data;
}

// The path is held by value across the wait, but `what` is a bare pointer that must outlive it;
// callers pass string literals.
QCoro::Task<Json> getObject(QString path, const char *what)
{
    const ApiResponse reply = co_await ApiV1Service::getRequest(path);
    co_return objectBody(reply, what);
}

// The business's id from "/me"; the reply must carry the account.
QCoro::Task<std::optional<QString>> businessId()
{
    const ApiResponse reply = co_await UserService::me();
    // The order of the tests matters: "user" is looked up only once the reply is known to be an
    // object, and at() is reached only when the key exists.
    const bool hasUser = reply.isJson && reply.data.is_object() && reply.data.contains("user")
        && reply.data.at("user").is_object();
    if (!hasUser)
        throw ModelReadError(QStringLiteral("user"), QStringLiteral("the account reply holds no business account"));
    const User user = User::fromMap(reply.data.at("user"));
    // May still be empty when the account carries no id; the sale return then sends null as
    // "user".
    co_return user.id;
}

ApiV1Service::Headers keyHeader(const DocumentKey &key)
{
    if (key.isEmpty())
        return {};
    return {{QByteArrayLiteral("Idempotency-Key"), key}};
}

// The total travels as a number, so "118.00" goes out as 118.0. Unlike paymentList, which falls
// back to 0, an unreadable total throws here.
double totalNumber(const QString &grandTotal)
{
    const auto total = parseDecimal(grandTotal);
    if (!total)
        throw ModelWriteError("the grand total is not a number: " + toStdString(grandTotal));
    return *total;
}

} // namespace

// A random UUID as 36 characters of text. Each call gives a different key, so submitCheckout calls
// it once, before its loop, and reuses the result for each try.
DocumentKey newDocumentKey()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// The number comes from the parameter, not from order.invoiceNum, which submitCheckout fills in
// only after the store succeeded.
QCoro::Task<ApiResponse> SalesService::createSalesOrder(Order order, QString invoiceNum, DocumentKey key)
{
    Json body = Json::object();
    body["kotId"] = orNull(order.kotId);
    body["orderItems"] = linesOf(order, LineWriter::Sale);
    body["modeOfPayment"] = paymentsOf(order);
    body["party"] = partyOf(order);
    body["invoiceNum"] = text(invoiceNum);
    body["reciverName"] = orNull(order.reciverName);
    body["businessName"] = orNull(order.businessName);
    body["businessAddress"] = orNull(order.businessAddress);
    body["gst"] = orNull(order.gst);
    // "NIL" replaces an absent name only; a name that is present but empty goes out as it is.
    body["subUserName"] = text(order.subUserName.value_or(QStringLiteral("NIL")));
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/salesOrder/new"), std::move(body), std::nullopt,
                                                 keyHeader(key));
}

QCoro::Task<Json> SalesService::getNumberOfSales()
{
    co_return co_await getObject(QStringLiteral("/salesNum"), "sales counter");
}

QCoro::Task<Json> SalesService::getSingleSaleOrder(QString number)
{
    co_return co_await getObject(QStringLiteral("/salesOrder/") + ApiV1Service::pathSegment(number), "sale");
}

QCoro::Task<ApiResponse> SalesReturnService::createSalesReturnOrder(Order order, QString invoiceNum, QString grandTotal,
                                                                    DocumentKey key)
{
    // Checked before anything is asked: a bad total must not leave half a request behind.
    const double total = totalNumber(grandTotal);
    // Built before the first wait, so a line that cannot be written also fails before the account
    // is asked for.
    Json lines = linesOf(order, LineWriter::SaleReturn);
    // A failed request or an unusable account reply throws here, and the return is then not
    // posted.
    const std::optional<QString> userId = co_await businessId();

    Json body = Json::object();
    body["orderItems"] = std::move(lines);
    body["modeOfPayment"] = paymentsOf(order);
    body["party"] = partyOf(order);
    body["invoiceNum"] = text(invoiceNum);
    body["reciverName"] = orNull(order.reciverName);
    body["businessName"] = orNull(order.businessName);
    body["businessAddress"] = orNull(order.businessAddress);
    // Local wall-clock time, milliseconds being the finest the clock gives.
    body["createdAt"] = text(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    body["gst"] = orNull(order.gst);
    body["user"] = orNull(userId);
    body["total"] = total;
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/salesOrder/return"), std::move(body), std::nullopt,
                                                 keyHeader(key));
}

// A purchase body is shorter than a sale's: it has no receiver, business or tax number fields, and
// its lines use the purchase writer.
QCoro::Task<ApiResponse> PurchaseService::createPurchaseOrder(Order order, QString invoiceNum, DocumentKey key)
{
    Json body = Json::object();
    body["orderItems"] = linesOf(order, LineWriter::Purchase);
    body["modeOfPayment"] = paymentsOf(order);
    body["party"] = partyOf(order);
    body["invoiceNum"] = text(invoiceNum);
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/purchaseOrder/new"), std::move(body), std::nullopt,
                                                 keyHeader(key));
}

QCoro::Task<Json> PurchaseService::getNumberOfPurchases()
{
    co_return co_await getObject(QStringLiteral("/purchasesNum"), "purchase counter");
}

// Neither payments nor party are sent for an estimate, although submitCheckout has set the order's
// payment list by then.
QCoro::Task<ApiResponse> EstimateService::createEstimateOrder(Order order, QString estimateNum, DocumentKey key)
{
    Json body = estimateBody(order, text(estimateNum));
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/estimate/new"), std::move(body), std::nullopt,
                                                 keyHeader(key));
}

QCoro::Task<ApiResponse> EstimateService::updateEstimateOrder(Order order)
{
    // Worked out first, so an estimate without an id throws before a body is built or a request is
    // made.
    const QString path = estimatePath(order);
    Json body = estimateBody(order, orNull(order.estimateNum));
    co_return co_await ApiV1Service::putRequest(path, std::move(body));
}

// The order's lines are not part of this body: changes made to them since the estimate was stored
// do not travel with the conversion.
QCoro::Task<ApiResponse> EstimateService::convertEstimateToSales(Order order, QString invoiceNum, DocumentKey key)
{
    const QString path = estimatePath(order);
    Json body = Json::object();
    body["modeOfPayment"] = paymentsOf(order);
    body["invoiceNum"] = text(invoiceNum);
    body["party"] = partyOf(order);
    co_return co_await ApiV1Service::postRequest(path, std::move(body), std::nullopt, keyHeader(key));
}

QCoro::Task<Json> EstimateService::getNumberOfEstimates()
{
    co_return co_await getObject(QStringLiteral("/estimatesNum"), "estimate counter");
}

// Looks the estimate up by its number, whereas updating and converting put the objectId after the
// same "/estimate/" prefix; the two must not be swapped.
QCoro::Task<Json> EstimateService::getEstimate(QString number)
{
    co_return co_await getObject(QStringLiteral("/estimate/") + ApiV1Service::pathSegment(number), "estimate");
}
