/*
 * Keeps a party's credit ledger behind HTTP routes, with one set of handlers serving both
 * customers and suppliers; the Side passed to a handler decides which party type, entry side and
 * document kind it looks for. The handlers that write share one order: open a WriteTransaction,
 * find the party or entry, write, read the new balance, commit. A refusal is thrown as an
 * exception, so the commit is reached only when each step before it went through. The listing
 * opens no transaction here and merges two lists into one.
 */
#include "api/creditapi.h"

#include <QDateTime>
#include <QRegularExpression>

#include "api/bodyrules.h"
#include "http/httperror.h"
#include "http/router.h"
#include "store/credentials.h"
#include "store/money.h"
#include "store/paymentrows.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

using namespace bodyrules;

const QString kEntryNotFound = QStringLiteral("Entry not found");

// Lookups by a path's id go through this test first, so a malformed id is answered without a
// query. Capital hex digits do not match.
bool isRecordId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{24}$"));
    return pattern.match(id).hasMatch();
}

// A missing key, a null and a value of another type all give an empty text, so callers can compare
// the result without testing the type first.
QString textOf(const Json &record, const char *key)
{
    const Json value = record.value(key, Json());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The UTC spec makes the text end in Z and the format keeps the milliseconds: 0 gives
// 1970-01-01T00:00:00.000Z.
QString utcText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// An amount paid or given: a finite number (or decimal text) above zero, in whole paise.
double amountIn(const Json &body, const char *key)
{
    const QString name = QString::fromUtf8(key);
    const Json value = body.value(key, Json());
    if (value.is_null())
        reject(name, QStringLiteral("is required"));
    std::optional<double> amount;
    // Text over the length limit is not converted at all; it leaves the amount unset and is
    // refused below as not a number.
    if (value.is_number())
        amount = value.get<double>();
    else if (value.is_string() && value.get<std::string>().size() <= size_t(kMaxCodeLength))
        amount = decimalOf(QString::fromStdString(value.get<std::string>()));
    // The lines below dereference the amount, so they rely on reject never returning.
    if (!amount)
        reject(name, QStringLiteral("must be a number"));
    checkRange(*amount, name, 0, kMaxAmount);
    // Zero is the lower bound given to the range check, so it needs a test of its own: 0 is
    // refused, 0.01 goes on.
    if (*amount <= 0)
        reject(name, QStringLiteral("must be above zero"));
    // A ledger adds its entries up to the paisa: a fraction of one has no place in it.
    if (!isWholePaise(*amount))
        reject(name, QStringLiteral("must be in whole paise (at most two decimals)"));
    return *amount;
}

// What a new entry's body holds, checked.
struct NewEntry
{
    QString mode;
    double amount = 0;
};

// Only the mode and the amount are taken from the body. The other fields are compared or checked
// and then dropped, so they can refuse an entry but not shape it.
NewEntry readNewEntry(const Json &body, const QString &partyId)
{
    NewEntry entry;
    const Json mode = body.value("modeOfPayment", Json());
    // A missing mode is null here and equals neither name, so past this test the value is known to
    // be a text and can be read as one.
    if (mode != CreditEntryStore::kCredit && mode != CreditEntryStore::kSettle)
        reject(QStringLiteral("modeOfPayment"), QStringLiteral("must be Credit or Settle"));
    entry.mode = QString::fromStdString(mode.get<std::string>());
    // "total" must be there, while "amount" may be missing or null. When given, "amount" passes
    // the same checks and the two are compared as numbers: 100 and "100" agree, 100 and 100.5 do
    // not.
    entry.amount = amountIn(body, "total");
    // The till sends the amount twice; the two must agree.
    if (!body.value("amount", Json()).is_null() && amountIn(body, "amount") != entry.amount)
        reject(QStringLiteral("amount"), QStringLiteral("must be the same as \"total\""));
    const Json id = body.value("_id", Json());
    if (!id.is_null() && (!id.is_string() || QString::fromStdString(id.get<std::string>()) != partyId))
        reject(QStringLiteral("_id"), QStringLiteral("does not match the party in the path"));
    // The entry is dated by the service's clock; a till's time is only checked.
    const Json createdAt = body.value("createdAt", Json());
    if (!createdAt.is_null()
        && (!createdAt.is_string() || !isDateTimeText(QString::fromStdString(createdAt.get<std::string>()))))
        reject(QStringLiteral("createdAt"), QStringLiteral("must be a date-time text"));
    return entry;
}

QString documentLabel(DocumentKind kind)
{
    return kind == DocumentKind::Purchase ? QStringLiteral("purchase") : QStringLiteral("sale");
}

} // namespace

const CreditApi::Side CreditApi::kSales{CreditEntryStore::kSale, PartyStore::kCustomer, DocumentKind::Sale};
const CreditApi::Side CreditApi::kPurchases{CreditEntryStore::kPurchase, PartyStore::kSupplier, DocumentKind::Purchase};

CreditApi::CreditApi(Store &store)
    : m_parties(store)
    , m_entries(store)
    , m_documents(store)
    , m_accounts(store)
{}

void CreditApi::registerRoutes(Router &router)
{
    // Ties a handler to a route together with its Side, so the same member function serves a sales
    // path and a purchase path.
    const auto add = [&](const QByteArray &method, const QString &pattern, const Side &side,
                         Reply (CreditApi::*handler)(const RequestContext &, const Session &, const Side &)) {
        // The router keeps this lambda after registerRoutes returns. It holds the Side by
        // reference, which works because kSales and kPurchases are static; a local Side would
        // dangle. It also holds this, so the CreditApi must live as long as the routes are in use.
        router.add(method, pattern, [this, &side, handler](const RequestContext &c, const Session &s) {
            return (this->*handler)(c, s, side);
        });
    };
    add("GET", QStringLiteral("/sales/credit-history/<id>"), kSales, &CreditApi::history);
    add("GET", QStringLiteral("/purchase/credit-history/<id>"), kPurchases, &CreditApi::history);
    add("POST", QStringLiteral("/sales/credit-history/<id>"), kSales, &CreditApi::addEntry);
    add("POST", QStringLiteral("/purchase/credit-history/<id>"), kPurchases, &CreditApi::addEntry);
    // From here on <id> is the id of a ledger entry, while in the credit-history paths above it is
    // the id of a party.
    add("PUT", QStringLiteral("/upd/salesOrder/<id>"), kSales, &CreditApi::updateEntry);
    add("PUT", QStringLiteral("/upd/purchaseOrder/<id>"), kPurchases, &CreditApi::updateEntry);
    add("DELETE", QStringLiteral("/salesOrder/<id>"), kSales, &CreditApi::removeEntry);
    add("DELETE", QStringLiteral("/purchaseOrder/<id>"), kPurchases, &CreditApi::removeEntry);
}

// A malformed id, an unknown id and a party of the other type all get the same answer, so a
// supplier's id under a sales path looks as if it did not exist.
Json CreditApi::requireParty(const Session &session, const QString &id, const Side &side) const
{
    auto record = isRecordId(id) ? m_parties.find(session.businessId, id) : std::nullopt;
    if (!record || textOf(*record, "type") != QLatin1String(side.partyType))
        throw NotFound(QStringLiteral("Party not found"));
    return std::move(*record);
}

// The entry is looked for first; the document lookup after it serves only to give a clearer
// refusal. An entry of the other side is not returned: it falls through and, unless a document has
// that id, ends as NotFound.
CreditEntryRow CreditApi::requireEntry(const Session &session, const QString &id, const Side &side) const
{
    auto entry = isRecordId(id) ? m_entries.find(session.businessId, id) : std::nullopt;
    if (entry && entry->side == QLatin1String(side.name))
        return std::move(*entry);
    // A sale or purchase is its own document: its credit changes with it, not here.
    if (const auto document = isRecordId(id) ? m_documents.byId(session.businessId, side.documentKind, id)
                                             : std::nullopt)
        throw BadRequest(
            QStringLiteral("Only amounts received or given can be changed here; %1 %2 stays as it was saved")
                .arg(documentLabel(side.documentKind), textOf(*document, "invoiceNum")));
    throw NotFound(kEntryNotFound);
}

// Callers run this after their write and before their commit, so that the reply's balance takes in
// the change. A party that is not found, or has no balance, counts as 0.
Json CreditApi::balanceOf(const Session &session, const QString &partyId) const
{
    const auto party = m_parties.findWithBalance(session.businessId, partyId);
    return party ? party->value("balance", Json(0)) : Json(0);
}

// NIL stands in when the session has no sub-user, when the account is gone and when its name is
// empty, so the stored field is never blank.
QString CreditApi::subUserName(const Session &session) const
{
    if (!session.subUserId)
        return QStringLiteral("NIL");
    const auto account = m_accounts.accountById(*session.subUserId);
    const QString name = account ? textOf(account->profile, "name") : QString();
    return name.isEmpty() ? QStringLiteral("NIL") : name;
}

Reply CreditApi::history(const RequestContext &context, const Session &session, const Side &side)
{
    const QString partyId = context.param(QStringLiteral("id"));
    // Called for its check alone: it throws unless the party exists and is of this side's type.
    // The entries below are asked for by party without a side, so they depend on it.
    requireParty(session, partyId, side);
    const QList<StoredDocument> documents = m_documents.creditDocuments(session.businessId, side.documentKind, partyId);
    const QList<StoredDocument> entries = m_entries.ofParty(session.businessId, partyId);

    // Both lists are newest first: merged, so is the ledger.
    Json list = Json::array();
    qsizetype d = 0;
    qsizetype e = 0;
    while (d < documents.size() || e < entries.size()) {
        // On equal times the document goes first. With documents at 50 and 30 and entries at 40
        // and 30, the order is document 50, entry 40, document 30, entry 30. Once the entries run
        // out the first test settles it, so entries.at(e) is not read past the end.
        const bool takeDocument = e == entries.size()
            || (d < documents.size() && documents.at(d).createdMs >= entries.at(e).createdMs);
        list.push_back(takeDocument ? documents.at(d++).record : entries.at(e++).record);
    }
    return Reply::ok(Json{{"data", std::move(list)}});
}

Reply CreditApi::addEntry(const RequestContext &context, const Session &session, const Side &side)
{
    const QString partyId = context.param(QStringLiteral("id"));
    // The body is checked before the transaction opens, so a bad request is refused without
    // starting one.
    const NewEntry entry = readNewEntry(context.jsonObject(), partyId);

    WriteTransaction transaction(m_entries.database());
    requireParty(session, partyId, side);
    CreditEntryRow row;
    row.id = credentials::newId();
    row.businessId = session.businessId;
    row.partyId = partyId;
    row.side = QLatin1String(side.name);
    row.mode = entry.mode;
    row.amount = entry.amount;
    // This one time goes into the row and, as text, into both dates of the record. The history is
    // merged by createdMs, so the two must not differ.
    row.createdMs = m_entries.nextCreatedMs(session.businessId, QDateTime::currentMSecsSinceEpoch());
    const std::string createdAt = utcText(row.createdMs).toStdString();
    const Json amount = money::amountJson(entry.amount);
    // The record has the shape of an order without items. Its single payment row carries the whole
    // total and gets an id of its own, apart from the entry's.
    row.record = Json{
        {"_id", row.id.toStdString()},
        {"user", session.businessId.toStdString()},
        {"party", partyId.toStdString()},
        {"orderItems", Json::array()},
        {"modeOfPayment",
         Json::array({Json{
             {"mode", entry.mode.toStdString()}, {"amount", amount}, {"_id", credentials::newId().toStdString()}}})},
        {"total", amount},
        {"subUserName", subUserName(session).toStdString()},
        {"createdAt", createdAt},
        {"updatedAt", createdAt},
        {"__v", 0},
    };
    m_entries.insert(row);
    const Json balance = balanceOf(session, partyId);
    transaction.commit();
    Reply reply = Reply::ok(Json{{"message", "Entry saved"}, {"data", row.record}, {"balance", balance}});
    reply.status = 201;
    return reply;
}

Reply CreditApi::updateEntry(const RequestContext &context, const Session &session, const Side &side)
{
    const QString id = context.param(QStringLiteral("id"));
    const double amount = amountIn(context.jsonObject(), "total");

    WriteTransaction transaction(m_entries.database());
    // Read inside the transaction because the record is changed and written back whole; read
    // earlier, it could overwrite a change made in between.
    CreditEntryRow entry = requireEntry(session, id, side);
    const Json value = money::amountJson(amount);
    Json &record = entry.record;
    record["total"] = value;
    // The changed row keeps the id it had, so a report counts it once.
    const Json oldRows = record.value("modeOfPayment", Json::array());
    // Null results when the list is missing or empty or its first element is not a map. The new
    // row then reaches givePaymentRowIds without an id.
    const Json oldId = oldRows.is_array() && !oldRows.empty() && oldRows[0].is_object()
        ? oldRows[0].value("_id", Json())
        : Json();
    // The list is rebuilt as one row from the entry's own mode, so its amount equals the new
    // total. An update cannot change the mode.
    Json rows = Json::array({Json{{"mode", entry.mode.toStdString()}, {"amount", value}}});
    if (oldId.is_string())
        rows[0]["_id"] = oldId;
    givePaymentRowIds(rows);
    record["modeOfPayment"] = std::move(rows);
    record["updatedAt"] = isoNow().toStdString();
    // A record without a version counts as 0 and becomes 1.
    record["__v"] = record.value("__v", 0) + 1;
    m_entries.updateAmount(session.businessId, id, amount, record);
    const Json balance = balanceOf(session, entry.partyId);
    transaction.commit();
    return Reply::ok(Json{{"message", "Amount updated"}, {"data", record}, {"balance", balance}});
}

Reply CreditApi::removeEntry(const RequestContext &context, const Session &session, const Side &side)
{
    const QString id = context.param(QStringLiteral("id"));
    WriteTransaction transaction(m_entries.database());
    // Read before the removal, since the party id needed for the balance comes from the entry
    // itself.
    const CreditEntryRow entry = requireEntry(session, id, side);
    m_entries.remove(session.businessId, id);
    const Json balance = balanceOf(session, entry.partyId);
    transaction.commit();
    return Reply::ok(Json{{"message", "Entry deleted"}, {"balance", balance}});
}

} // namespace svc
