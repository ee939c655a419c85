/*
 * Serves the expense routes over the expense store. A write first checks what it can from the
 * request alone, then opens a write transaction, does its store work and commits last, so a thrown
 * error leaves before the commit. ExpenseBody turns the request into the JSON record, and the row
 * carries beside it the date in milliseconds, which must name the same instant as the record's own
 * date text. The business id comes from the session, not from the request.
 */
#include "api/expenseapi.h"

#include <QDateTime>
#include <QRegularExpression>

#include "api/expensebody.h"
#include "http/httperror.h"
#include "http/recordlist.h"
#include "http/router.h"
#include "store/credentials.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

const QString kExpenseNotFound = QStringLiteral("Expense not found");

bool isRecordId(const QString &id)
{
    // Exactly 24 lowercase hex digits; an id with uppercase letters is answered as unknown.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{24}$"));
    return pattern.match(id).hasMatch();
}

QString utcText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Every stored record was dated through ExpenseBody, so its date reads back.
qint64 storedDateMs(const Json &record, const QTimeZone &localZone)
{
    const Json date = record.value("date", Json());
    const auto instant = date.is_string()
        ? ExpenseBody::instantOf(QString::fromStdString(date.get<std::string>()), localZone)
        : std::nullopt;
    // A StoreError and not a BadRequest, because the unreadable date lies in the stored record and
    // not in what the client sent.
    if (!instant)
        throw StoreError("stored expense has no readable date");
    return *instant;
}

} // namespace

ExpenseApi::ExpenseApi(Store &store, const QTimeZone &localZone)
    : m_expenses(store)
    , m_localZone(localZone)
{}

void ExpenseApi::registerRoutes(Router &router)
{
    // The router tries routes in this order: the fixed word "all" comes before the id.
    router.add("GET", QStringLiteral("/expense/all"),
               [this](const RequestContext &c, const Session &s) { return list(c, s); });
    router.add("GET", QStringLiteral("/expense/<id>"),
               [this](const RequestContext &c, const Session &s) { return byId(c, s); });
    router.add("POST", QStringLiteral("/add/expense"),
               [this](const RequestContext &c, const Session &s) { return create(c, s); });
    router.add("PUT", QStringLiteral("/update/expense/<id>"),
               [this](const RequestContext &c, const Session &s) { return update(c, s); });
    router.add("DELETE", QStringLiteral("/del/expense/<id>"),
               [this](const RequestContext &c, const Session &s) { return remove(c, s); });
}

Json ExpenseApi::requireExpense(const Session &session, const QString &id) const
{
    // A malformed id gets the same answer as an unknown one, and no query is made for it.
    if (!isRecordId(id))
        throw NotFound(kExpenseNotFound);
    auto record = m_expenses.find(session.businessId, id);
    if (!record)
        throw NotFound(kExpenseNotFound);
    return std::move(*record);
}

Reply ExpenseApi::list(const RequestContext &, const Session &session)
{
    // The business id is captured by value, so the callback does not depend on the session
    // reference outliving this call.
    return recordListReply("allExpense", [this, businessId = session.businessId](const auto &each) {
        m_expenses.eachTextNewestFirst(businessId, each);
    });
}

Reply ExpenseApi::byId(const RequestContext &context, const Session &session)
{
    return Reply::ok(Json{{"expense", requireExpense(session, context.param(QStringLiteral("id")))}});
}

Reply ExpenseApi::create(const RequestContext &context, const Session &session)
{
    const ExpenseBody body = ExpenseBody::read(context.jsonObject(), m_localZone);

    WriteTransaction transaction(m_expenses.database());
    ExpenseRow row;
    row.id = credentials::newId();
    row.businessId = session.businessId;
    // The creation time comes from the store, which is given the clock's time, so take it from
    // row.createdMs from here on and do not read the clock again.
    row.createdMs = m_expenses.nextCreatedMs(session.businessId, QDateTime::currentMSecsSinceEpoch());
    row.record = body.createRecord(row.id, session.businessId, utcText(row.createdMs));
    // Without a date in the body, this falls back to the same instant whose text createRecord
    // writes as the record's date, so column and record agree.
    row.dateMs = body.dateMs().value_or(row.createdMs);
    m_expenses.insert(row);
    transaction.commit();

    Reply reply = Reply::ok(Json{{"message", "Expense created"}, {"expense", row.record}});
    reply.status = 201;
    return reply;
}

Reply ExpenseApi::update(const RequestContext &context, const Session &session)
{
    const QString id = context.param(QStringLiteral("id"));
    const ExpenseBody body = ExpenseBody::read(context.jsonObject(), m_localZone);
    // The path decides which expense is changed; an id in the body is optional but must equal it.
    if (body.bodyId() && *body.bodyId() != id)
        throw BadRequest(QStringLiteral("\"id\" does not match the expense being updated"));

    // The stored record is read inside the transaction that replaces it, because the new record is
    // built on it: a stored __v of 3 becomes 4.
    WriteTransaction transaction(m_expenses.database());
    const Json stored = requireExpense(session, id);
    ExpenseRow row;
    row.id = id;
    row.businessId = session.businessId;
    row.record = body.updateRecord(stored, isoNow());
    // When the body has no date the record keeps its old text, so the instant is worked out again
    // from that text.
    row.dateMs = body.dateMs() ? *body.dateMs() : storedDateMs(stored, m_localZone);
    m_expenses.replace(row);
    transaction.commit();
    return Reply::ok(Json{{"message", "Expense updated"}, {"expense", row.record}});
}

Reply ExpenseApi::remove(const RequestContext &context, const Session &session)
{
    const QString id = context.param(QStringLiteral("id"));
    if (!isRecordId(id))
        throw NotFound(kExpenseNotFound);
    WriteTransaction transaction(m_expenses.database());
    if (!m_expenses.remove(session.businessId, id))
        throw NotFound(kExpenseNotFound);
    transaction.commit();
    return Reply::ok(Json{{"message", "Expense deleted"}});
}

} // namespace svc
