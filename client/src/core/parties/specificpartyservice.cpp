/*
 * Turns each ledger operation into one HTTP request through ApiV1Service. The reads unpack the
 * reply's "data" into models and throw ModelReadError when it has the wrong shape. The writes hand
 * the ApiResponse back unread, so judging it is left to the caller. Customer and supplier twins
 * share the helpers below.
 */
#include "core/parties/specificpartyservice.h"

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apiv1service.h"

namespace {

// `what` names the record in the refusal of an empty id.
QString pathOf(const char *prefix, const QString &id, const char *what)
{
    // The prefix has to end in a slash, as none is added here.
    return QLatin1String(prefix) + ApiV1Service::idSegment(id, what);
}

Party partyIn(const ApiResponse &reply)
{
    // The order matters: the key is looked up only in an object, and its value only once the key
    // is there. A body of {"data": []} is refused too.
    if (!reply.isJson || !reply.data.is_object() || !reply.data.contains("data") || !reply.data.at("data").is_object())
        throw ModelReadError(QStringLiteral("data"), QStringLiteral("an object is required"));
    return ReadFields::nested(QStringLiteral("data"), [&] { return Party::fromMap(reply.data.at("data")); });
}

// `read` converts one entry and is how the customer and supplier histories differ after the
// request.
QList<Order> entriesIn(const ApiResponse &reply, Order (*read)(const simdjson::dom::element &))
{
    // The list points into the parsed document the reply holds, so the reply has to outlive the
    // reading below.
    const auto list = ReadFields::listUnder(reply.document.get(), "data");
    // A missing list is an error, so it can't pass for an empty ledger.
    if (!list)
        throw ModelReadError(QStringLiteral("data"), QStringLiteral("a list is required"));
    return ReadFields::readEntries(*list, QStringLiteral("data"), read);
}

Json amountBody(double amount)
{
    // The inner braces are one key with its value: 12.5 gives {"total": 12.5}.
    return Json{{"total", amount}};
}

} // namespace

QCoro::Task<Party> SpecificPartyService::getCreditSaleParty(QString partyId) const
{
    const ApiResponse reply = co_await ApiV1Service::getRequest(pathOf("/party/sale/credit/", partyId, "party"));
    co_return partyIn(reply);
}

QCoro::Task<Party> SpecificPartyService::getCreditPurchaseParty(QString partyId) const
{
    const ApiResponse reply = co_await ApiV1Service::getRequest(pathOf("/party/purchase/credit/", partyId, "party"));
    co_return partyIn(reply);
}

QCoro::Task<QList<Order>> SpecificPartyService::getSalesCreditHistory(QString partyId) const
{
    // Fetched with getDocument, since entriesIn reads the reply's `document` and not its `data`.
    const ApiResponse reply = co_await ApiV1Service::getDocument(pathOf("/sales/credit-history/", partyId, "party"));
    co_return entriesIn(reply, &Order::fromElementForParty);
}

QCoro::Task<QList<Order>> SpecificPartyService::getpurchaseCreditHistory(QString partyId) const
{
    const ApiResponse reply = co_await ApiV1Service::getDocument(pathOf("/purchase/credit-history/", partyId, "party"));
    co_return entriesIn(reply, &Order::fromElement);
}

QCoro::Task<ApiResponse> SpecificPartyService::updateSalesCredit(Party entry) const
{
    // An entry without an id becomes an empty one, which pathOf refuses before anything is posted.
    co_return co_await ApiV1Service::postRequest(
        pathOf("/sales/credit-history/", entry.id.value_or(QString()), "party"), entry.toMap());
}

QCoro::Task<ApiResponse> SpecificPartyService::updatepurchasedCredit(Party entry) const
{
    co_return co_await ApiV1Service::postRequest(
        pathOf("/purchase/credit-history/", entry.id.value_or(QString()), "party"), entry.toMap());
}

QCoro::Task<ApiResponse> SpecificPartyService::updateSaleAmount(QString entryId, double amount) const
{
    // The path takes the ledger entry's id here, not the party's.
    co_return co_await ApiV1Service::putRequest(pathOf("/upd/salesOrder/", entryId, "ledger entry"),
                                                amountBody(amount));
}

QCoro::Task<ApiResponse> SpecificPartyService::updatepurchasedAmount(QString entryId, double amount) const
{
    co_return co_await ApiV1Service::putRequest(pathOf("/upd/purchaseOrder/", entryId, "ledger entry"),
                                                amountBody(amount));
}

QCoro::Task<ApiResponse> SpecificPartyService::deletesaleAmount(QString entryId) const
{
    co_return co_await ApiV1Service::deleteRequest(pathOf("/salesOrder/", entryId, "ledger entry"));
}

QCoro::Task<ApiResponse> SpecificPartyService::deletepurchaseAmount(QString entryId) const
{
    co_return co_await ApiV1Service::deleteRequest(pathOf("/purchaseOrder/", entryId, "ledger entry"));
}
