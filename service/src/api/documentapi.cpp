#include "api/documentapi.h"

#include <algorithm>
#include <cmath>

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>

#include "api/bodyrules.h"
#include "api/documentbody.h"
#include "api/productbody.h"
#include "http/httperror.h"
#include "http/router.h"
#include "store/credentials.h"
#include "store/paymentrows.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

const QString kEstimateNotFound = QStringLiteral("Estimate not found");
const QByteArray kKeyHeader = QByteArrayLiteral("Idempotency-Key");
constexpr qsizetype kMaxKeyLength = 255;

// A key as the tills make them: printable ASCII without blanks.
bool isKeyText(const QByteArray &key)
{
    if (key.isEmpty() || key.size() > kMaxKeyLength)
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// The receiver texts every document keeps.
const char *const kReceiverKeys[] = {"reciverName", "businessName", "businessAddress", "gst"};

bool isRecordId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{24}$"));
    return pattern.match(id).hasMatch();
}

QString utcText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString textOf(const Json &record, const char *key)
{
    const Json value = record.value(key, Json());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

const char *numberKey(DocumentKind kind)
{
    return kind == DocumentKind::Estimate ? "estimateNum" : "invoiceNum";
}

// The key of a kind's counter, as its counter route replies; a sale return has none.
const char *counterKey(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Sale:
        return "numSales";
    case DocumentKind::Purchase:
        return "numPurchases";
    case DocumentKind::Estimate:
        return "numEstimates";
    case DocumentKind::SaleReturn:
        break;
    }
    return nullptr;
}

// Stock is kept to four decimals, as the till rounds quantities; whole numbers stay integers.
Json stockValue(double value)
{
    const double rounded = std::round(value * 10000.0) / 10000.0;
    if (std::trunc(rounded) == rounded && std::fabs(rounded) < 9.0e15)
        return Json(qint64(rounded));
    return Json(rounded);
}

double numberIn(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return bodyrules::decimalOf(QString::fromStdString(value.get<std::string>())).value_or(0);
    return 0;
}

// How a document moves the stock of each of its lines' products.
double stockSign(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Sale:
        return -1;
    case DocumentKind::SaleReturn:
    case DocumentKind::Purchase:
        return 1;
    case DocumentKind::Estimate:
        return 0;
    }
    return 0;
}

// A number from the path, as a message may repeat it.
QString shownNumber(const QString &number)
{
    return number.size() <= DocumentBody::kMaxNumberLength
        ? number
        : number.left(DocumentBody::kMaxNumberLength) + QStringLiteral("…");
}

Reply created(Json body)
{
    Reply reply = Reply::ok(std::move(body));
    reply.status = 201;
    return reply;
}

} // namespace

DocumentApi::DocumentApi(Store &store, const QTimeZone &shopZone)
    : m_shopZone(shopZone)
    , m_documents(store)
    , m_heldOrders(store)
    , m_products(store)
    , m_parties(store)
    , m_accounts(store)
{}

void DocumentApi::registerRoutes(Router &router)
{
    // The router tries routes in this order: the fixed words "new" and "return"
    // come before the routes that take any segment as an id or a number.
    router.add("POST", QStringLiteral("/salesOrder/new"),
               [this](const RequestContext &c, const Session &s) { return createSale(c, s); });
    router.add("POST", QStringLiteral("/salesOrder/return"),
               [this](const RequestContext &c, const Session &s) { return createSaleReturn(c, s); });
    router.add("GET", QStringLiteral("/salesOrder/<number>"),
               [this](const RequestContext &c, const Session &s) { return saleByNumber(c, s); });
    router.add("POST", QStringLiteral("/purchaseOrder/new"),
               [this](const RequestContext &c, const Session &s) { return createPurchase(c, s); });
    router.add("POST", QStringLiteral("/estimate/new"),
               [this](const RequestContext &c, const Session &s) { return createEstimate(c, s); });
    router.add("PUT", QStringLiteral("/estimate/<id>"),
               [this](const RequestContext &c, const Session &s) { return updateEstimate(c, s); });
    router.add("POST", QStringLiteral("/estimate/<id>"),
               [this](const RequestContext &c, const Session &s) { return convertEstimate(c, s); });
    router.add("GET", QStringLiteral("/estimate/<number>"),
               [this](const RequestContext &c, const Session &s) { return estimateByNumber(c, s); });
    router.add("GET", QStringLiteral("/salesNum"),
               [this](const RequestContext &, const Session &s) { return counter(s, DocumentKind::Sale, "numSales"); });
    router.add("GET", QStringLiteral("/purchasesNum"), [this](const RequestContext &, const Session &s) {
        return counter(s, DocumentKind::Purchase, "numPurchases");
    });
    router.add("GET", QStringLiteral("/estimatesNum"), [this](const RequestContext &, const Session &s) {
        return counter(s, DocumentKind::Estimate, "numEstimates");
    });
}

// A number another till stored first. The reply names the number's key under
// "numberTaken", so a till can tell it from any other conflict and number the
// document again, and carries the kind's counter as it stands now, read in the
// write that was refused: the till numbers from it without asking the counter.
Reply DocumentApi::numberTaken(const Session &session, DocumentKind kind, const QString &number) const
{
    const QString message = kind == DocumentKind::Estimate
        ? QStringLiteral("Estimate number %1 is already used").arg(number)
        : QStringLiteral("Invoice number %1 is already used").arg(number);
    Reply reply = Reply::error(409, message);
    reply.body["numberTaken"] = numberKey(kind);
    if (const char *key = counterKey(kind))
        reply.body[key] = m_documents.highestNumber(session.businessId, kind);
    return reply;
}

Json DocumentApi::snapshotLines(const Session &session, const QList<DocumentLine> &lines,
                                QHash<QString, Json> *products) const
{
    Json stored = Json::array();
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const DocumentLine &line = lines.at(index);
        if (!products->contains(line.productId)) {
            auto record = isRecordId(line.productId) ? m_products.find(session.businessId, line.productId)
                                                     : std::nullopt;
            if (!record)
                throw BadRequest(
                    QStringLiteral("\"orderItems[%1].product\" is not a product of this business").arg(index));
            products->emplace(line.productId, std::move(*record));
        }
        // The product as it stood when the document was stored, with the line's quantity
        // where the cart keeps it, so a reopened document reprices and reprints from it.
        Json product = products->value(line.productId);
        if (!line.stored)
            DocumentBody::checkLineTax(line, product, index);
        product["quantityToBeSold"] = line.quantity;
        Json map = line.map;
        map["product"] = std::move(product);
        stored.push_back(std::move(map));
    }
    return stored;
}

Json DocumentApi::partySnapshot(const Session &session, const std::optional<QString> &partyId) const
{
    if (!partyId)
        return Json();
    auto record = isRecordId(*partyId) ? m_parties.find(session.businessId, *partyId) : std::nullopt;
    if (!record)
        throw BadRequest(QStringLiteral("\"party\" is not a party of this business"));
    return std::move(*record);
}

void DocumentApi::moveStock(const Session &session, DocumentKind kind, const QList<DocumentLine> &lines,
                            const QHash<QString, Json> &products)
{
    const double sign = stockSign(kind);
    if (sign == 0)
        return;
    // Lines of one product add up first: one write per product.
    QStringList order;
    QHash<QString, double> moved;
    for (const DocumentLine &line : lines) {
        if (!moved.contains(line.productId))
            order.append(line.productId);
        moved[line.productId] += line.quantity;
    }
    const std::string now = isoNow().toStdString();
    for (const QString &id : order) {
        Json record = products.value(id);
        // A product without a stock figure keeps no stock (made to order) and gets none.
        if (record.value("quantity", Json()).is_null())
            continue;
        record["quantity"] = stockValue(numberIn(record.value("quantity", Json())) + sign * moved.value(id));
        record["updatedAt"] = now;
        record["__v"] = record.value("__v", 0) + 1;
        m_products.update(ProductBody::row(session.businessId, record));
    }
}

QString DocumentApi::subUserName(const Session &session) const
{
    if (!session.subUserId)
        return QStringLiteral("NIL");
    const auto account = m_accounts.accountById(*session.subUserId);
    const QString name = account ? textOf(account->profile, "name") : QString();
    return name.isEmpty() ? QStringLiteral("NIL") : name;
}

std::optional<Json> DocumentApi::insertDocument(const Session &session, const NewDocument &document,
                                                const QList<DocumentLine> &lines, const QHash<QString, Json> &products)
{
    const qint64 createdMs = m_documents.nextCreatedMs(session.businessId, QDateTime::currentMSecsSinceEpoch());
    const QString id = credentials::newId();
    const QString serviceTime = utcText(createdMs);

    Json record = Json::object();
    record["_id"] = id.toStdString();
    record["user"] = session.businessId.toStdString();
    record[numberKey(document.kind)] = document.number.toStdString();
    if (document.kind == DocumentKind::Sale)
        record["kotId"] = document.texts.value("kotId", Json());
    record["orderItems"] = document.lines;
    Json payments = document.payments;
    givePaymentRowIds(payments);
    record["modeOfPayment"] = std::move(payments);
    record["party"] = document.party;
    for (const char *key : kReceiverKeys)
        record[key] = document.texts.value(key, Json());
    record["subUserName"] = document.texts.value("subUserName", Json());
    record["total"] = document.total;
    record["createdAt"] = (document.createdAt.isEmpty() ? serviceTime : document.createdAt).toStdString();
    record["updatedAt"] = serviceTime.toStdString();

    DocumentRow row;
    row.id = id;
    row.businessId = session.businessId;
    row.kind = document.kind;
    row.number = document.number;
    row.partyId = textOf(document.party.is_object() ? document.party : Json::object(), "_id");
    row.kotId = document.kotId;
    row.createdMs = createdMs;
    row.total = document.total;
    row.record = record;
    if (!m_documents.insert(row))
        return std::nullopt;
    moveStock(session, document.kind, lines, products);
    return record;
}

std::optional<DocumentApi::RequestKey> DocumentApi::requestKeyOf(const RequestContext &context, const Json &body,
                                                                 const char *numberKey)
{
    const QByteArray key = context.header(kKeyHeader);
    if (key.isEmpty())
        return std::nullopt;
    if (!isKeyText(key))
        throw BadRequest(QStringLiteral("\"Idempotency-Key\" must be 1 to %1 printable characters without blanks")
                             .arg(kMaxKeyLength));
    // The tries of one Save differ in their number when another till took it, and a
    // sale return's in the till's clock: the rest is the document.
    Json document = body;
    document.erase(numberKey);
    document.erase("createdAt");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray(context.method + ' ' + context.path.toUtf8() + '\n'));
    hash.addData(toWire(document));
    return RequestKey{QString::fromLatin1(key), QString::fromLatin1(hash.result().toHex())};
}

std::optional<Reply> DocumentApi::repeatOf(const Session &session, const std::optional<RequestKey> &key) const
{
    if (!key)
        return std::nullopt;
    const auto kept = m_documents.keptReply(session.businessId, key->key);
    if (!kept)
        return std::nullopt;
    if (kept->fingerprint != key->fingerprint)
        throw HttpError(422,
                        QStringLiteral("This request's Idempotency-Key was used before for another document: "
                                       "a new document needs a key of its own"));
    Reply reply;
    reply.status = kept->status;
    reply.wireBody = kept->body;
    return reply;
}

std::optional<Reply> DocumentApi::saleOfHeldOrder(const Session &session, const QString &kotId) const
{
    if (kotId.isEmpty())
        return std::nullopt;
    auto sale = m_documents.saleOfKot(session.businessId, kotId);
    if (!sale)
        return std::nullopt;
    // A sale is never changed once stored: its record is what its store answered.
    return created(Json{{"message", "Sale saved"}, {"salesOrder", std::move(*sale)}});
}

void DocumentApi::keepReply(const Session &session, const std::optional<RequestKey> &key, const Json &record,
                            const Json &reply)
{
    if (key)
        m_documents.keepReply(session.businessId, key->key, textOf(record, "_id"),
                              KeptReply{key->fingerprint, 201, toWire(reply)});
}

Reply DocumentApi::storeNew(const Session &session, DocumentKind kind, const DocumentBody &body,
                            const std::optional<RequestKey> &key, const char *replyKey, const QString &message)
{
    // A stored number is never given back, so a number found stored is refused
    // before the write waits for its turn: tills racing for one number learn
    // the next one without queueing behind each other's writes. The number may
    // be this Save's own, stored by another of its tries since it was asked.
    if (m_documents.hasNumber(session.businessId, kind, body.number())) {
        if (auto repeat = repeatOf(session, key))
            return std::move(*repeat);
        return numberTaken(session, kind, body.number());
    }
    WriteTransaction transaction(m_documents.database());
    // Another try of the same Save may have been stored while this one waited its turn.
    if (auto repeat = repeatOf(session, key))
        return std::move(*repeat);
    // A held order is paid once: another sale of it, from any till, is answered
    // with the first, and the order leaves the board if it is still there.
    const QString kotId = kind == DocumentKind::Sale ? heldKotIdOf(body.text("kotId")) : QString();
    if (auto paid = saleOfHeldOrder(session, kotId)) {
        m_heldOrders.removeHeld(session.businessId, kotId);
        transaction.commit();
        return std::move(*paid);
    }
    NewDocument document;
    document.kind = kind;
    document.number = body.number();
    document.kotId = kotId;
    QHash<QString, Json> products;
    document.lines = snapshotLines(session, body.lines(), &products);
    document.payments = body.payments();
    document.party = partySnapshot(session, body.partyId());
    document.texts = Json::object();
    for (const char *receiverKey : kReceiverKeys)
        document.texts[receiverKey] = body.text(receiverKey);
    // A sale names its till's sub-user itself; the other documents get the session's.
    document.texts["kotId"] = body.text("kotId");
    document.texts["subUserName"] = kind == DocumentKind::Sale ? body.text("subUserName")
                                                               : Json(subUserName(session).toStdString());
    document.total = body.total().value_or(DocumentBody::linesTotal(body.lines()));
    if (kind == DocumentKind::SaleReturn) {
        // The till sends its wall clock without a zone: the shop's time, kept in UTC like
        // every other document's. A time the shop's clock never showed (a skipped hour)
        // is dated by the service.
        const QString tillTime = QString::fromStdString(body.text("createdAt").get<std::string>());
        if (const auto instant = bodyrules::instantOf(tillTime, m_shopZone))
            document.createdAt = utcText(*instant);
    }
    const auto record = insertDocument(session, document, body.lines(), products);
    if (!record)
        return numberTaken(session, kind, document.number); // nothing stored: the transaction rolls back
    const Json reply{{"message", message.toStdString()}, {replyKey, *record}};
    keepReply(session, key, *record, reply);
    // The paid order leaves the board with its sale, whatever becomes of the till's own delete.
    if (!kotId.isEmpty())
        m_heldOrders.removeHeld(session.businessId, kotId);
    transaction.commit();
    return created(reply);
}

// Each create answers a try its till already stored, by the key the till sent
// with it, before anything else is looked at: such a try is never refused.
Reply DocumentApi::createSale(const RequestContext &context, const Session &session)
{
    const Json json = context.jsonObject();
    const auto key = requestKeyOf(context, json, "invoiceNum");
    if (auto repeat = repeatOf(session, key))
        return std::move(*repeat);
    const DocumentBody body = DocumentBody::read(DocumentKind::Sale, json);
    return storeNew(session, DocumentKind::Sale, body, key, "salesOrder", QStringLiteral("Sale saved"));
}

Reply DocumentApi::createSaleReturn(const RequestContext &context, const Session &session)
{
    const Json json = context.jsonObject();
    const auto key = requestKeyOf(context, json, "invoiceNum");
    if (auto repeat = repeatOf(session, key))
        return std::move(*repeat);
    // The body's "user" is the till's idea of the business; the session decides.
    const DocumentBody body = DocumentBody::read(DocumentKind::SaleReturn, json);
    return storeNew(session, DocumentKind::SaleReturn, body, key, "salesReturn", QStringLiteral("Sale return saved"));
}

Reply DocumentApi::createPurchase(const RequestContext &context, const Session &session)
{
    const Json json = context.jsonObject();
    const auto key = requestKeyOf(context, json, "invoiceNum");
    if (auto repeat = repeatOf(session, key))
        return std::move(*repeat);
    const DocumentBody body = DocumentBody::read(DocumentKind::Purchase, json);
    return storeNew(session, DocumentKind::Purchase, body, key, "purchaseOrder", QStringLiteral("Purchase saved"));
}

Reply DocumentApi::createEstimate(const RequestContext &context, const Session &session)
{
    const Json json = context.jsonObject();
    const auto key = requestKeyOf(context, json, "estimateNum");
    if (auto repeat = repeatOf(session, key))
        return std::move(*repeat);
    const DocumentBody body = DocumentBody::read(DocumentKind::Estimate, json);
    return storeNew(session, DocumentKind::Estimate, body, key, "estimate", QStringLiteral("Estimate saved"));
}

Json DocumentApi::requireEstimate(const Session &session, const QString &id) const
{
    auto record = isRecordId(id) ? m_documents.byId(session.businessId, DocumentKind::Estimate, id) : std::nullopt;
    if (!record)
        throw NotFound(kEstimateNotFound);
    return std::move(*record);
}

void DocumentApi::refuseConverted(const Session &session, const Json &estimate) const
{
    const QString saleId = textOf(estimate, "convertedTo");
    if (saleId.isEmpty())
        return;
    const auto sale = m_documents.byId(session.businessId, DocumentKind::Sale, saleId);
    throw HttpError(409,
                    QStringLiteral("Estimate %1 is already converted into sale %2")
                        .arg(textOf(estimate, "estimateNum"), sale ? textOf(*sale, "invoiceNum") : saleId));
}

Reply DocumentApi::updateEstimate(const RequestContext &context, const Session &session)
{
    const QString id = context.param(QStringLiteral("id"));
    const DocumentBody body = DocumentBody::readEstimateUpdate(context.jsonObject());

    WriteTransaction transaction(m_documents.database());
    Json record = requireEstimate(session, id);
    refuseConverted(session, record);
    // An estimate keeps its number: the counters count it under that one.
    if (!body.number().isEmpty() && body.number() != textOf(record, "estimateNum"))
        throw BadRequest(QStringLiteral("\"estimateNum\" does not match the estimate being updated"));
    QHash<QString, Json> products;
    record["orderItems"] = snapshotLines(session, body.lines(), &products);
    for (const char *key : kReceiverKeys)
        record[key] = body.text(key);
    const double total = DocumentBody::linesTotal(body.lines());
    record["total"] = total;
    record["updatedAt"] = isoNow().toStdString();
    m_documents.replace(session.businessId, id, record, total, QString());
    transaction.commit();
    return Reply::ok(Json{{"message", "Estimate updated"}, {"estimate", record}});
}

Reply DocumentApi::convertEstimate(const RequestContext &context, const Session &session)
{
    const QString id = context.param(QStringLiteral("id"));
    const Json json = context.jsonObject();
    // A conversion answered already is answered again, though its estimate is converted now.
    const auto key = requestKeyOf(context, json, "invoiceNum");
    if (auto repeat = repeatOf(session, key))
        return std::move(*repeat);
    const DocumentBody body = DocumentBody::readConversion(json);

    WriteTransaction transaction(m_documents.database());
    if (auto repeat = repeatOf(session, key))
        return std::move(*repeat);
    Json estimate = requireEstimate(session, id);
    refuseConverted(session, estimate);

    // The sale is made of the estimate's stored lines, priced as they were, with
    // the products as they stand now.
    const QList<DocumentLine> lines = DocumentBody::storedLines(estimate);
    DocumentBody::checkPayments(body.payments(), DocumentBody::linesTotal(lines));
    NewDocument sale;
    sale.kind = DocumentKind::Sale;
    sale.number = body.number();
    QHash<QString, Json> products;
    sale.lines = snapshotLines(session, lines, &products);
    sale.payments = body.payments();
    sale.party = partySnapshot(session, body.partyId());
    sale.texts = Json::object();
    for (const char *key : kReceiverKeys)
        sale.texts[key] = estimate.value(key, Json());
    sale.texts["kotId"] = nullptr;
    sale.texts["subUserName"] = subUserName(session).toStdString();
    sale.total = DocumentBody::linesTotal(lines);
    const auto inserted = insertDocument(session, sale, lines, products);
    if (!inserted)
        return numberTaken(session, DocumentKind::Sale, sale.number);
    const Json &saleRecord = *inserted;

    estimate["convertedTo"] = saleRecord["_id"];
    estimate["updatedAt"] = saleRecord["updatedAt"];
    m_documents.markConverted(session.businessId, id, textOf(saleRecord, "_id"), estimate);
    const Json reply{{"message", QStringLiteral("Estimate converted into sale %1").arg(body.number()).toStdString()},
                     {"salesOrder", saleRecord},
                     {"estimate", estimate}};
    keepReply(session, key, saleRecord, reply);
    transaction.commit();
    return created(reply);
}

Reply DocumentApi::saleByNumber(const RequestContext &context, const Session &session)
{
    const QString number = context.param(QStringLiteral("number"));
    auto record = m_documents.byNumber(session.businessId, DocumentKind::Sale, number);
    if (!record)
        throw NotFound(QStringLiteral("No sale with invoice number %1").arg(shownNumber(number)));
    return Reply::ok(Json{{"salesOrder", std::move(*record)}});
}

Reply DocumentApi::estimateByNumber(const RequestContext &context, const Session &session)
{
    const QString number = context.param(QStringLiteral("number"));
    auto record = m_documents.byNumber(session.businessId, DocumentKind::Estimate, number);
    if (!record)
        throw NotFound(QStringLiteral("No estimate with number %1").arg(shownNumber(number)));
    return Reply::ok(Json{{"estimate", std::move(*record)}});
}

Reply DocumentApi::counter(const Session &session, DocumentKind kind, const char *key)
{
    return Reply::ok(Json{{key, m_documents.highestNumber(session.businessId, kind)}});
}

} // namespace svc
