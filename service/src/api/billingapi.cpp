/*
 * Serves held orders and waiting QR orders over HTTP, each handler working within the session's
 * own business. The handlers that write share one order of steps: read the request, open a
 * WriteTransaction, check against what is stored, write, commit, reply. A refusal is thrown before
 * the commit, so a request that fails halfway keeps nothing. Accepting a QR order turns it into a
 * held order, which update and remove then reach by its kotId. The two lists open no transaction
 * here and hand stored record texts to the reply.
 */
#include "api/billingapi.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "api/orderbody.h"
#include "http/httperror.h"
#include "http/recordlist.h"
#include "http/router.h"
#include "store/credentials.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

const QString kOrderNotFound = QStringLiteral("Billing order not found");
const QString kQrOrderNotFound = QStringLiteral("QR order not found");
const QString kKotIdTaken = QStringLiteral("A held order with this kotId already exists");

QString utcText(qint64 ms)
{
    // Qt::UTC makes the text end in "Z": 0 becomes "1970-01-01T00:00:00.000Z".
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A missing key and a value that is not a string both give a null QString, so a caller cannot tell
// them apart. The record must be a JSON object, as value() throws on anything else.
QString textOf(const Json &record, const char *key)
{
    const Json value = record.value(key, Json());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The product id a held line names: its product map's "_id", or the id text a
// line may carry instead; none for a line without a product.
std::optional<QString> lineProductId(const Json &line)
{
    // The null default covers a line without the key: null is neither an object nor a string, so
    // it falls through to none, as does a product map without "_id".
    const Json product = line.value("product", Json());
    const Json id = product.is_object() ? product.value("_id", Json()) : product;
    if (!id.is_string())
        return std::nullopt;
    return QString::fromStdString(id.get<std::string>());
}

// Gathers the ids as they stand, without checking their form, so update can let through whatever
// the stored order already named.
QSet<QString> productIdsOf(const Json &order)
{
    QSet<QString> ids;
    for (const Json &line : order.value("orderItems", Json::array())) {
        if (const auto id = lineProductId(line))
            ids.insert(*id);
    }
    return ids;
}

bool isRecordId(const QString &id)
{
    // Upper-case hex digits do not match. The pattern is static so that it is compiled once, not
    // for each line.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{24}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

// The three stores are built on the same Store. The handlers count on that: they open the
// transaction through m_orders and ask m_products and m_documents inside it.
BillingApi::BillingApi(Store &store)
    : m_orders(store)
    , m_products(store)
    , m_documents(store)
{}

// Works in two passes: the first gathers the ids to look up, so the store is asked once for the
// whole order; the second goes through the lines again to name the first bad one by its index.
// With a good product, no product and an unknown product in that order, the message names
// orderItems[2].
void BillingApi::checkLineProducts(const Session &session, const Json &order, const QSet<QString> &kept) const
{
    const Json lines = order.value("orderItems", Json::array());
    QStringList wanted;
    for (const Json &line : lines) {
        const auto id = lineProductId(line);
        // Each id is asked for once, however many lines share it. One that is not in record form
        // is left out of the query and refused in the second pass.
        if (id && isRecordId(*id) && !kept.contains(*id) && !wanted.contains(*id))
            wanted.append(*id);
    }
    const QStringList missing = m_products.missing(session.businessId, wanted);
    for (size_t index = 0; index < lines.size(); ++index) {
        const auto id = lineProductId(lines[index]);
        if (!id || kept.contains(*id))
            continue;
        // An id in `kept` was skipped above, before its form is looked at, so only products new to
        // the order have to pass here.
        if (!isRecordId(*id) || missing.contains(*id))
            throw BadRequest(QStringLiteral("\"orderItems[%1].product\" is not a product of this business").arg(index));
    }
}

// The handlers capture `this`, so this object has to outlive the router's use of them.
void BillingApi::registerRoutes(Router &router)
{
    // The tills use both spellings: lower case to create and update, "billingOrder" to list and delete.
    router.add("POST", QStringLiteral("/billingorder/new"),
               [this](const RequestContext &c, const Session &s) { return create(c, s); });
    router.add("PUT", QStringLiteral("/billingorder/<kotId>"),
               [this](const RequestContext &c, const Session &s) { return update(c, s); });
    router.add("GET", QStringLiteral("/billingOrder/all"),
               [this](const RequestContext &c, const Session &s) { return list(c, s); });
    router.add("DELETE", QStringLiteral("/billingOrder/<kotId>"),
               [this](const RequestContext &c, const Session &s) { return remove(c, s); });
    router.add("GET", QStringLiteral("/qrOrder/all"),
               [this](const RequestContext &c, const Session &s) { return qrList(c, s); });
    router.add("POST", QStringLiteral("/qrOrder/accept/<id>"),
               [this](const RequestContext &c, const Session &s) { return qrAccept(c, s); });
    router.add("DELETE", QStringLiteral("/qrOrder/reject/<id>"),
               [this](const RequestContext &c, const Session &s) { return qrReject(c, s); });
}

Reply BillingApi::create(const RequestContext &context, const Session &session)
{
    const OrderBody body = OrderBody::read(context.jsonObject());
    const QString kotId = readKotId(body.map());

    // The body and kotId are checked before this, so a malformed request is refused without
    // opening a transaction.
    WriteTransaction transaction(m_orders.database());
    checkLineProducts(session, body.map(), {});
    // The store picks the creation time from the clock's time and the business. The same value
    // goes into the record as text and to insertHeld as a number, so the two agree.
    const qint64 createdMs = m_orders.nextCreatedMs(session.businessId, QDateTime::currentMSecsSinceEpoch());
    const QString createdAt = utcText(createdMs);
    const Json record = OrderBody::heldRecord(body.map(), credentials::newId(), kotId, session.businessId, createdAt,
                                              createdAt);
    // A second create of the same kotId is refused rather than merged: the till
    // updates a held order by its kotId instead.
    if (!m_orders.insertHeld(session.businessId, kotId, record, createdMs))
        throw HttpError(409, kKotIdTaken);
    transaction.commit();

    Reply reply = Reply::ok(Json{{"message", "Billing order created"}, {"billingOrder", record}});
    reply.status = 201;
    return reply;
}

Reply BillingApi::update(const RequestContext &context, const Session &session)
{
    const QString kotId = context.param(QStringLiteral("kotId"));
    const OrderBody body = OrderBody::read(context.jsonObject());
    // A kotId in the body is optional, but when sent it must equal the one in the path: an update
    // cannot move an order to another kotId.
    if (const auto sent = body.kotId(); sent && *sent != kotId)
        throw BadRequest(QStringLiteral("\"kotId\" does not match the held order being updated"));

    WriteTransaction transaction(m_orders.database());
    const auto stored = m_orders.heldOrder(session.businessId, kotId);
    if (!stored)
        throw NotFound(kOrderNotFound);
    // A product the order already held may have left the catalogue since: the
    // board still marks the order ready and moves it to another table.
    checkLineProducts(session, body.map(), productIdsOf(*stored));
    // Stored as sent; only the service's own keys carry over.
    const Json record = OrderBody::heldRecord(body.map(), textOf(*stored, "_id"), kotId, session.businessId,
                                              textOf(*stored, "createdAt"), isoNow());
    m_orders.replaceHeld(session.businessId, kotId, record);
    transaction.commit();
    return Reply::ok(Json{{"message", "Billing order updated"}, {"billingOrder", record}});
}

Reply BillingApi::list(const RequestContext &, const Session &session)
{
    // The business id is copied into the closure, so the callback holds no reference to the
    // session.
    return recordListReply("allBillingOrder", [this, businessId = session.businessId](const auto &each) {
        m_orders.eachHeldOrderText(businessId, each);
    });
}

Reply BillingApi::remove(const RequestContext &context, const Session &session)
{
    const QString kotId = context.param(QStringLiteral("kotId"));
    // The sale is looked up only when removeHeld took nothing away. Deleting an order twice
    // therefore answers 404 the second time, unless a sale of that kotId exists.
    WriteTransaction transaction(m_orders.database());
    // The ticket stays: the KOT history still reads it after checkout. A held
    // order its sale took off the board is gone as the till asks.
    if (!m_orders.removeHeld(session.businessId, kotId) && !m_documents.hasSaleOfKot(session.businessId, kotId))
        throw NotFound(kOrderNotFound);
    transaction.commit();
    return Reply::ok(Json{{"message", "Billing order deleted"}});
}

Reply BillingApi::qrList(const RequestContext &, const Session &session)
{
    return recordListReply("allQrOrder", [this, businessId = session.businessId](const auto &each) {
        m_orders.eachWaitingQrOrderText(businessId, each);
    });
}

// Moves an order from waiting to held in one transaction, so it cannot end up in both places or in
// neither. The kotId comes from the request body; the content comes from the stored QR order.
Reply BillingApi::qrAccept(const RequestContext &context, const Session &session)
{
    const QString id = context.param(QStringLiteral("id"));
    const QString kotId = readKotId(context.jsonObject());

    WriteTransaction transaction(m_orders.database());
    const auto waiting = m_orders.waitingQrOrder(session.businessId, id);
    // The delete decides who accepts: of two cashiers at once, one finds it gone.
    if (!waiting || !m_orders.removeQrOrder(session.businessId, id))
        throw NotFound(kQrOrderNotFound);
    checkLineProducts(session, *waiting, {}); // rolls back: the QR order keeps waiting
    // The held order's creation time is that of its acceptance, not of the QR order's arrival.
    const qint64 createdMs = m_orders.nextCreatedMs(session.businessId, QDateTime::currentMSecsSinceEpoch());
    const QString createdAt = utcText(createdMs);
    Json order = *waiting;
    // The held record gets its own times below, so the waiting order's is not carried into it.
    order.erase("updatedAt");
    const Json record = OrderBody::heldRecord(std::move(order), credentials::newId(), kotId, session.businessId,
                                              createdAt, createdAt);
    if (!m_orders.insertHeld(session.businessId, kotId, record, createdMs))
        throw HttpError(409, kKotIdTaken); // rolls back: the QR order keeps waiting
    transaction.commit();
    return Reply::ok(Json{{"message", "QR order accepted"}, {"billingOrder", record}});
}

Reply BillingApi::qrReject(const RequestContext &context, const Session &session)
{
    WriteTransaction transaction(m_orders.database());
    // The delete itself tells whether the order was still waiting; one already accepted or
    // rejected answers 404.
    if (!m_orders.removeQrOrder(session.businessId, context.param(QStringLiteral("id"))))
        throw NotFound(kQrOrderNotFound);
    transaction.commit();
    return Reply::ok(Json{{"message", "QR order rejected"}});
}

} // namespace svc
