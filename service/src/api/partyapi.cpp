/*
 * Serves a business's customers and suppliers: searching, listing with balances, creating,
 * updating and deleting them. Requests are checked by the helpers at the top, which throw on the
 * first wrong value, and the checked fields then go to the party store. Each change runs in a
 * WriteTransaction that is committed only after its last store call, so a throw on the way skips
 * the commit. Customers and suppliers share the same code, told apart by a type that comes from
 * the route, the query or the body.
 */
#include "api/partyapi.h"

#include <QDateTime>
#include <QRegularExpression>

#include "api/bodyrules.h"
#include "http/httperror.h"
#include "http/router.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

using namespace bodyrules;

const QString kPartyNotFound = QStringLiteral("Party not found");

// Exactly 24 lower-case hex digits. Callers answer any other id as an unknown party without asking
// the store for it.
bool isRecordId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{24}$"));
    return pattern.match(id).hasMatch();
}

bool isPartyType(const QString &type)
{
    return type == QLatin1String(PartyStore::kCustomer) || type == QLatin1String(PartyStore::kSupplier);
}

int limitOf(const RequestContext &context)
{
    const QString name = QStringLiteral("limit");
    if (!context.query.hasQueryItem(name))
        return PartyApi::kDefaultLimit;
    // At most six digits, so toInt cannot overflow. Text that does not match becomes -1 and fails
    // the range test with 0: "abc", "-5" and an empty "limit=" are all refused, while " 20 " is
    // trimmed and read as 20.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    const QString text = context.queryValue(name).trimmed();
    const int value = digits.match(text).hasMatch() ? text.toInt() : -1;
    if (value < 1 || value > PartyApi::kMaxLimit)
        throw BadRequest(QStringLiteral("\"limit\" must be a whole number from 1 to %1").arg(PartyApi::kMaxLimit));
    return value;
}

QString typeOf(const RequestContext &context)
{
    QString type = context.queryValue(QStringLiteral("type"));
    // Compared case-sensitively, and there is no default: a search has to say which kind it wants.
    if (!isPartyType(type))
        throw BadRequest(QStringLiteral("\"type\" must be customer or supplier"));
    return type;
}

// A text key of the body: absent and null read as the empty text.
QString optionalText(const Json &body, const char *key, int maxLength)
{
    const Json value = body.value(key, Json());
    if (value.is_null())
        return QString();
    const QString name = QString::fromUtf8(key);
    if (!value.is_string())
        reject(name, QStringLiteral("must be a text"));
    QString text = QString::fromStdString(value.get<std::string>());
    // Checked as sent, before callers trim, so blanks around the text count towards maxLength.
    checkText(text, name, maxLength);
    return text;
}

// What a party body holds, checked: the form's name, phone number, address and type.
struct PartyFields
{
    QString id; // empty for a new party
    QString name;
    QString phone;
    QString address;
    QString type;
};

PartyFields readParty(const Json &body)
{
    PartyFields fields;
    fields.id = optionalText(body, "id", kMaxCodeLength);
    // Trimmed before the empty test, so a name of blanks is refused as missing.
    fields.name = optionalText(body, "name", kMaxNameLength).trimmed();
    if (fields.name.isEmpty())
        reject(QStringLiteral("name"), QStringLiteral("is required"));
    fields.type = optionalText(body, "type", kMaxCodeLength);
    if (!isPartyType(fields.type))
        reject(QStringLiteral("type"), QStringLiteral("must be customer or supplier"));
    // A party may have no phone number; one that is given can be dialled and messaged.
    fields.phone = optionalText(body, "phoneNumber", kMaxCodeLength).trimmed();
    // kPhoneDigits fills the %1 here and in the message below, so the two cannot drift apart. The
    // pattern is built once, on first use.
    static const QRegularExpression phone(QStringLiteral("^[0-9]{%1}$").arg(PartyApi::kPhoneDigits));
    if (!fields.phone.isEmpty() && !phone.match(fields.phone).hasMatch())
        reject(QStringLiteral("phoneNumber"), QStringLiteral("must be %1 digits").arg(PartyApi::kPhoneDigits));
    fields.address = optionalText(body, "address", kMaxNoteLength).trimmed();
    return fields;
}

Json listReply(const QList<Json> &records)
{
    // Starts as an array so that no records give an empty list, not null.
    Json list = Json::array();
    for (const Json &record : records)
        list.push_back(record);
    return Json{{"data", std::move(list)}};
}

QString textOf(const Json &record, const char *key)
{
    // Absent, null and non-text values read as an empty text, so callers can compare the result
    // without checking its kind.
    const Json value = record.value(key, Json());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

PartyApi::PartyApi(Store &store)
    : m_parties(store)
    , m_entries(store)
{}

void PartyApi::registerRoutes(Router &router)
{
    // Captured by value because the handlers run after this function has returned. They also hold
    // this, so the PartyApi has to outlive their use by the router.
    const QString customer = QLatin1String(PartyStore::kCustomer);
    const QString supplier = QLatin1String(PartyStore::kSupplier);
    router.add("GET", QStringLiteral("/party/search"),
               [this](const RequestContext &c, const Session &s) { return search(c, s); });
    router.add("GET", QStringLiteral("/party/sale/credit"),
               [this, customer](const RequestContext &, const Session &s) { return list(s, customer); });
    router.add("GET", QStringLiteral("/party/purchase/credit"),
               [this, supplier](const RequestContext &, const Session &s) { return list(s, supplier); });
    router.add("GET", QStringLiteral("/party/sale/credit/<id>"),
               [this, customer](const RequestContext &c, const Session &s) { return withBalance(c, s, customer); });
    router.add("GET", QStringLiteral("/party/purchase/credit/<id>"),
               [this, supplier](const RequestContext &c, const Session &s) { return withBalance(c, s, supplier); });
    router.add("POST", QStringLiteral("/party/new"),
               [this](const RequestContext &c, const Session &s) { return create(c, s); });
    router.add("PUT", QStringLiteral("/update/party/<id>"),
               [this](const RequestContext &c, const Session &s) { return update(c, s); });
    router.add("DELETE", QStringLiteral("/del/party/<id>"),
               [this](const RequestContext &c, const Session &s) { return remove(c, s); });
}

Reply PartyApi::search(const RequestContext &context, const Session &session)
{
    const QString query = context.queryValue(QStringLiteral("searchQuery"));
    if (query.size() > kMaxQueryLength)
        throw BadRequest(QStringLiteral("\"searchQuery\" must be at most %1 characters").arg(kMaxQueryLength));
    // The limit and type are checked even when the query is blank, so a wrong one is refused
    // either way.
    const int limit = limitOf(context);
    const QString type = typeOf(context);

    Json list = Json::array();
    // Nothing typed yet finds no one, rather than every party.
    if (!query.trimmed().isEmpty()) {
        // Only the blank test trims: the store gets the text in lower case with its outer blanks
        // kept.
        for (Json &party : m_parties.search(session.businessId, type, query.toLower(), limit))
            list.push_back(std::move(party));
    }
    return Reply::ok(Json{{"allParty", std::move(list)}});
}

Reply PartyApi::list(const Session &session, const QString &type)
{
    // Takes no limit, unlike search.
    return Reply::ok(listReply(m_parties.listWithBalances(session.businessId, type)));
}

Reply PartyApi::withBalance(const RequestContext &context, const Session &session, const QString &type)
{
    const QString id = context.param(QStringLiteral("id"));
    auto record = isRecordId(id) ? m_parties.findWithBalance(session.businessId, id) : std::nullopt;
    // A supplier is not found among the customers, nor a customer among the suppliers.
    if (!record || textOf(*record, "type") != type)
        throw NotFound(kPartyNotFound);
    return Reply::ok(Json{{"data", std::move(*record)}});
}

Reply PartyApi::create(const RequestContext &context, const Session &session)
{
    // Read before the transaction opens, so a bad body is refused without starting one.
    const PartyFields fields = readParty(context.jsonObject());
    if (!fields.id.isEmpty())
        reject(QStringLiteral("id"), QStringLiteral("must be empty for a new party"));

    WriteTransaction transaction(m_parties.database());
    // The creation time is chosen in the same transaction as the insert, so the two stay one step.
    const PartyRow row = PartyStore::newParty(
        session.businessId, fields.type, fields.name, fields.phone, fields.address,
        m_parties.nextCreatedMs(session.businessId, QDateTime::currentMSecsSinceEpoch()));
    m_parties.insert(row);
    transaction.commit();
    Reply reply = Reply::ok(Json{{"message", "Party created"}, {"party", row.record}});
    // Reply::ok supplies the body; the status is then set to 201 for a created record.
    reply.status = 201;
    return reply;
}

Reply PartyApi::update(const RequestContext &context, const Session &session)
{
    const QString id = context.param(QStringLiteral("id"));
    const PartyFields fields = readParty(context.jsonObject());
    // The body may leave its id out, but one that is given has to match the path.
    if (!fields.id.isEmpty() && fields.id != id)
        reject(QStringLiteral("id"), QStringLiteral("does not match the party being updated"));

    WriteTransaction transaction(m_parties.database());
    auto stored = isRecordId(id) ? m_parties.find(session.businessId, id) : std::nullopt;
    if (!stored)
        throw NotFound(kPartyNotFound);
    // Its sales or purchases make up its balance: a customer stays a customer.
    if (textOf(*stored, "type") != fields.type)
        reject(QStringLiteral("type"), QStringLiteral("of a party cannot change"));
    // Starts from the stored record, so keys the form does not carry survive. A phone number or
    // address missing from the body reads as empty and therefore clears the stored one.
    Json record = std::move(*stored);
    record["name"] = fields.name.toStdString();
    record["phoneNumber"] = fields.phone.toStdString();
    record["address"] = fields.address.toStdString();
    record["updatedAt"] = isoNow().toStdString();
    // A record without a version counts as 0 and becomes 1.
    record["__v"] = record.value("__v", 0) + 1;

    // The row repeats values that the record holds too, so a newly editable field has to be set in
    // both.
    PartyRow row;
    row.id = id;
    row.businessId = session.businessId;
    row.type = fields.type;
    row.name = fields.name;
    row.phone = fields.phone;
    row.address = fields.address;
    row.record = record;
    m_parties.update(row);
    // Read back before the commit so the reply carries the balance as well. It is dereferenced
    // untested because the party was found above in this transaction.
    const Json reply = *m_parties.findWithBalance(session.businessId, id);
    transaction.commit();
    return Reply::ok(Json{{"message", "Party updated"}, {"party", reply}});
}

Reply PartyApi::remove(const RequestContext &context, const Session &session)
{
    const QString id = context.param(QStringLiteral("id"));
    if (!isRecordId(id))
        throw NotFound(kPartyNotFound);
    // Its ledger entries go with it; its sales and purchases keep the party as it
    // was when they were stored.
    WriteTransaction transaction(m_parties.database());
    // Looked up first, so an unknown id answers 404 before any ledger entry is deleted.
    if (!m_parties.find(session.businessId, id))
        throw NotFound(kPartyNotFound);
    // Both stores are built on the same Store, and the entries and the party are removed before
    // the one commit.
    m_entries.removeOfParty(session.businessId, id);
    m_parties.remove(session.businessId, id);
    transaction.commit();
    return Reply::ok(Json{{"message", "Party deleted"}});
}

} // namespace svc
