/*
 * Stores expenses with their date, creation time and JSON record, and reads them back either as
 * parsed records or as raw text. The two eachText methods hold the SQL; newestFirst and inRange
 * run through them by way of recordsOf, so both forms share one order and one filter. Sorting goes
 * by the expense's date first, then by created_ms and id, so an expense entered late still appears
 * under its own date.
 */
#include "store/expensestore.h"

#include <algorithm>

#include <QSqlQuery>
#include <QVariant>

#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

// Turns a reader that hands out texts into a list: `read` is given a callback that parses and
// appends each text. A record that cannot be parsed ends the whole read with an exception, so no
// partial list is returned.
QList<Json> recordsOf(const std::function<void(const std::function<void(QByteArray)> &)> &read)
{
    QList<Json> records;
    read([&records](const QByteArray &text) { records.append(parseStoredObject(QString::fromUtf8(text), "expense")); });
    return records;
}

} // namespace

ExpenseStore::ExpenseStore(Store &store)
    : m_store(store)
{}

QSqlDatabase ExpenseStore::database() const
{
    return m_store.database();
}

std::optional<Json> ExpenseStore::find(const QString &businessId, const QString &id) const
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("SELECT record FROM expenses WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "expense");
}

QList<Json> ExpenseStore::newestFirst(const QString &businessId) const
{
    // The lambda fixes the business and leaves the callback open, which is the shape recordsOf
    // expects.
    return recordsOf([&](const auto &each) { eachTextNewestFirst(businessId, each); });
}

QList<Json> ExpenseStore::inRange(const QString &businessId, qint64 fromMs, qint64 toMs) const
{
    return recordsOf([&](const auto &each) { eachTextInRange(businessId, fromMs, toMs, each); });
}

// Passes the stored text on unparsed, which suits a caller that sends records out as they are and
// saves building JSON for each.
void ExpenseStore::eachTextNewestFirst(const QString &businessId, const std::function<void(QByteArray)> &each) const
{
    CachedQuery query(m_store,
                      QStringLiteral("SELECT %1 FROM expenses WHERE business_id = ?"
                                     " ORDER BY date_ms DESC, created_ms DESC, id DESC")
                          .arg(storedBytesColumn(m_store, QStringLiteral("record"))));
    query.addBindValue(businessId);
    execQuery(query);
    eachStoredText(query, each);
}

// Both ends belong to the range, unlike DocumentStore::eachTextInRange, which leaves out its upper
// end. For one day, toMs must be its last millisecond; the next midnight would let in expenses
// dated exactly then.
void ExpenseStore::eachTextInRange(const QString &businessId, qint64 fromMs, qint64 toMs,
                                   const std::function<void(QByteArray)> &each) const
{
    CachedQuery query(m_store,
                      QStringLiteral("SELECT %1 FROM expenses WHERE business_id = ? AND date_ms >= ? AND date_ms <= ?"
                                     " ORDER BY date_ms, created_ms, id")
                          .arg(storedBytesColumn(m_store, QStringLiteral("record"))));
    query.addBindValue(businessId);
    query.addBindValue(fromMs);
    query.addBindValue(toMs);
    execQuery(query);
    eachStoredText(query, each);
}

// date_ms is a copy of the expense's date for sorting and ranges. It is not read from the record
// here, so the caller must set both alike.
void ExpenseStore::insert(const ExpenseRow &row)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("INSERT INTO expenses (id, business_id, date_ms, created_ms, record) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(row.id);
    query.addBindValue(row.businessId);
    query.addBindValue(row.dateMs);
    query.addBindValue(row.createdMs);
    query.addBindValue(storedText(row.record));
    execQuery(query);
}

// row.createdMs is ignored. False means that the business has no expense with this id; none is
// inserted in its place.
bool ExpenseStore::replace(const ExpenseRow &row)
{
    // The creation time stays: it orders expenses of one date as they were first stored.
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("UPDATE expenses SET date_ms = ?, record = ? WHERE business_id = ? AND id = ?"));
    query.addBindValue(row.dateMs);
    query.addBindValue(storedText(row.record));
    query.addBindValue(row.businessId);
    query.addBindValue(row.id);
    execQuery(query);
    return query.numRowsAffected() > 0;
}

bool ExpenseStore::remove(const QString &businessId, const QString &id)
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("DELETE FROM expenses WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    return query.numRowsAffected() > 0;
}

qint64 ExpenseStore::nextCreatedMs(const QString &businessId, qint64 nowMs) const
{
    // The qualified name picks the shared function over this member of the same name; the table
    // name tells it whose times to look at.
    return svc::nextCreatedMs(database(), "expenses", businessId, nowMs);
}

} // namespace svc
