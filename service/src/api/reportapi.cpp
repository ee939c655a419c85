#include "api/reportapi.h"

#include <optional>

#include <QDateTime>

#include "api/bodyrules.h"
#include "http/bodywriter.h"
#include "http/httperror.h"
#include "http/recordlist.h"
#include "http/reply.h"
#include "http/router.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

constexpr qint64 kSecondMs = 1000;

// Report kinds of a date range, by the name the tills send as "type".
struct RangeKind
{
    const char *type;
    const char *replyKey;
    std::optional<DocumentKind> documents; // none: the expenses
};

const RangeKind kRangeKinds[] = {
    {"sale", "sales", DocumentKind::Sale},
    {"saleReturn", "sales", DocumentKind::SaleReturn},
    {"purchase", "purchase", DocumentKind::Purchase},
    {"estimate", "estimates", DocumentKind::Estimate},
    {"expense", "expense", std::nullopt},
};

// The stock report's "type"; "stock" is taken for it too.
bool isStockType(const QString &type)
{
    return type == QLatin1String("report") || type == QLatin1String("stock");
}

const RangeKind *rangeKindOf(const QString &type)
{
    for (const RangeKind &kind : kRangeKinds) {
        if (type == QLatin1String(kind.type))
            return &kind;
    }
    return nullptr;
}

qint64 requireInstant(const RequestContext &context, const char *key, const QTimeZone &shopZone)
{
    const QString name = QString::fromUtf8(key);
    const QString text = context.queryValue(name).trimmed();
    if (text.isEmpty())
        bodyrules::reject(name, QStringLiteral("is required"));
    const auto instant = bodyrules::instantOf(text, shopZone);
    if (!instant)
        bodyrules::reject(name, QStringLiteral("must be an ISO-8601 date-time"));
    return *instant;
}

// The end of a range takes in the whole second it names: a till sends the last
// second of its end day, and what was stored within that second belongs to the day.
qint64 endOfSecond(qint64 ms)
{
    const qint64 second = ms >= 0 ? ms / kSecondMs : (ms - kSecondMs + 1) / kSecondMs;
    return (second + 1) * kSecondMs;
}

// Writes the stored record (compact, as read) with `business` in place of its
// "user" id. The document routes write "_id" and then "user" first, so the id
// is swapped in the text itself, as it is written out; a record written
// otherwise is read and written again.
void writeWithBusiness(BodyWriter &out, const QByteArray &record, const QByteArray &userMember,
                       const QByteArray &business)
{
    static const QByteArray idStart = QByteArrayLiteral("{\"_id\":\"");
    constexpr qsizetype kIdLength = 24;
    const qsizetype userAt = idStart.size() + kIdLength + 2; // after the id's closing quote and comma
    const QByteArrayView text(record);
    if (text.startsWith(idStart) && text.size() > userAt + userMember.size() && text.at(userAt - 2) == '"'
        && text.at(userAt - 1) == ',' && text.sliced(userAt, userMember.size()) == userMember) {
        const QByteArrayView rest = text.sliced(userAt + userMember.size());
        if (rest.startsWith(',') || rest.startsWith('}')) {
            out.write(text.first(userAt));
            out.write("\"user\":");
            out.write(business);
            out.write(rest);
            return;
        }
    }
    Json parsed = parseStoredObject(QString::fromUtf8(record), "document");
    parsed["user"] = Json::parse(business.toStdString());
    out.write(toWire(parsed));
}

Json textMember(const Json &profile, const char *key)
{
    const Json value = profile.value(key, Json());
    return value.is_null() ? Json() : value;
}

} // namespace

ReportApi::ReportApi(Store &store, const QTimeZone &shopZone)
    : m_documents(store)
    , m_expenses(store)
    , m_products(store)
    , m_accounts(store)
    , m_shopZone(shopZone)
{}

void ReportApi::registerRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/report"),
               [this](const RequestContext &c, const Session &s) { return report(c, s); });
    router.add("GET", QStringLiteral("/current-date"),
               [this](const RequestContext &c, const Session &s) { return currentDate(c, s); });
}

Reply ReportApi::report(const RequestContext &context, const Session &session)
{
    const QString type = context.queryValue(QStringLiteral("type"));
    const QString businessId = session.businessId;
    if (isStockType(type)) {
        return recordListReply("inventories",
                               [this, businessId](const auto &each) { m_products.eachTextByName(businessId, each); });
    }
    const RangeKind *kind = rangeKindOf(type);
    if (!kind) {
        bodyrules::reject(QStringLiteral("type"),
                          QStringLiteral("must be one of sale, saleReturn, purchase, expense, estimate or report"));
    }
    const qint64 fromMs = requireInstant(context, "start_date", m_shopZone);
    const qint64 untilMs = endOfSecond(requireInstant(context, "end_date", m_shopZone));
    if (fromMs >= untilMs)
        throw BadRequest(QStringLiteral("\"start_date\" is after \"end_date\""));
    if (!kind->documents) {
        return recordListReply(kind->replyKey, [this, businessId, fromMs, untilMs](const auto &each) {
            m_expenses.eachTextInRange(businessId, fromMs, untilMs - 1, each);
        });
    }
    Reply reply;
    reply.streamBody = [this, session, kind, fromMs, untilMs](BodyWriter &out) {
        writeDocuments(out, session, kind->replyKey, *kind->documents, fromMs, untilMs);
    };
    return reply;
}

Reply ReportApi::currentDate(const RequestContext &, const Session &)
{
    const QDateTime now = QDateTime::currentDateTime().toTimeZone(m_shopZone);
    return Reply::ok(Json{{"date", now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString()}});
}

Json ReportApi::businessOf(const Session &session) const
{
    const auto account = m_accounts.accountById(session.businessId);
    if (!account)
        throw StoreError("the session's business has no account");
    const Json &profile = account->profile;
    return Json{
        {"_id", session.businessId.toStdString()},
        {"name", textMember(profile, "name")},
        {"businessName", textMember(profile, "businessName")},
        {"address", textMember(profile, "address")},
        {"taxFile", textMember(profile, "taxFile")},
        {"GstIN", textMember(profile, "GstIN")},
    };
}

void ReportApi::writeDocuments(BodyWriter &out, const Session &session, const char *replyKey, DocumentKind kind,
                               qint64 fromMs, qint64 untilMs) const
{
    // Stored documents name their business by id; the table reads its tax filing from it.
    // Read before the documents: their read stays open while the reply is written.
    const QByteArray business = toWire(businessOf(session));
    const QByteArray userMember = "\"user\":" + toWire(Json(session.businessId.toStdString()));
    out.write(QByteArray("{" + toWire(Json(replyKey)) + ":["));
    bool first = true;
    m_documents.eachTextInRange(session.businessId, kind, fromMs, untilMs, [&](const QByteArray &record) {
        if (!first)
            out.write(',');
        first = false;
        writeWithBusiness(out, record, userMember, business);
    });
    out.write("]}");
}

} // namespace svc
