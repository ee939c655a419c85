#pragma once

#include <functional>
#include <optional>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

namespace svc {

// A failure that says the statement met other writers' locks rather than any fault of
// its own: SQLite busy or locked; PostgreSQL a serialization failure, a deadlock or a
// lock wait that ran out.
bool isBusyError(const QSqlError &error);

// What the database said of a failure, fit for a log line and an exception: never
// the statement's text or its values (PostgreSQL's messages quote both, and the
// values are a request's e-mails, names and tokens).
std::string errorSummary(const QSqlError &error);

class StatementCache;
class Store;

// A forward-only prepared statement; throws StoreError when it cannot be prepared.
QSqlQuery preparedQuery(const QSqlDatabase &db, const QString &sql);

// A prepared statement of the calling thread's connection, taken from the
// store's cache and given back to it (finished) when it goes out of scope, so
// the next use of the same text runs without preparing again. Values are bound
// by position from the first on each use, whatever an earlier use left bound.
class CachedQuery : public QSqlQuery
{
public:
    CachedQuery(const Store &store, const QString &sql);
    ~CachedQuery();
    CachedQuery(const CachedQuery &) = delete;
    CachedQuery &operator=(const CachedQuery &) = delete;

    void addBindValue(const QVariant &value) { bindValue(m_nextBind++, value); }

private:
    StatementCache &m_cache;
    QString m_sql;
    int m_nextBind = 0;
};
// Runs a prepared statement; throws StoreError when it fails, UniqueViolation
// when a unique key refused it, StoreBusy (retryable) when it met other writers' locks,
// UnstorableText before it runs when a bound text holds a NUL character.
void execQuery(QSqlQuery &query);

// Sees every statement the calling thread runs through execQuery(), with its
// values, before it runs: for tools that measure what the database itself does
// for a request by running the same statements on their own. Empty: none.
using StatementObserver = std::function<void(const QString &sql, const QVariantList &values)>;
void observeStatements(StatementObserver observer);

// Runs a fixed statement that takes no values: the schema's own statements,
// which PostgreSQL cannot prepare. Throws like execQuery().
void execFixedStatement(const QSqlDatabase &db, const QString &sql);

// A record kept as JSON text: read back (it must be an object; `what` names it
// in the error) and written compactly, bad UTF-8 replaced rather than thrown on.
nlohmann::ordered_json parseStoredObject(const QString &text, const char *what);
// The text a record is stored as. Every record is checked here, once, as it is
// written: one that is not an object, or is nested deeper than a request body
// may be, throws StoreError and is never stored. So every stored text is one
// compact object of valid UTF-8 that the lists send on as it is.
QString storedText(const nlohmann::ordered_json &record);
// Whether the bytes are a record as storedText() writes them (see isCompactShallowObject).
bool isStoredForm(const QByteArray &text);
// A record column (`column`, as the statement names it) selected as the driver
// hands over its stored UTF-8 bytes most directly: SQLite as a blob, without
// the trip through UTF-16 and back.
QString storedBytesColumn(const Store &store, const QString &column);
// Each row's record, the query's first column, as its stored text, to be put
// into a reply as it is: it was checked when it was written (see storedText()).
void eachStoredText(QSqlQuery &query, const std::function<void(QByteArray)> &each);

// How far ahead of the clock a new row's creation time may run to stay after
// the rows stored within the same milliseconds.
inline constexpr qint64 kCreatedLeadMs = 100;

// The creation time of a new row of `table` (one of the store's own table names)
// for the business: now, or just after its newest row when that is as new, so
// "newest first" stays a total order; never later than now + kCreatedLeadMs, so
// a row dated ahead of the clock does not carry the times of the rows after it.
// Read from the database inside the caller's write transaction, so every
// service process on the database counts alike.
qint64 nextCreatedMs(const QSqlDatabase &db, const char *table, const QString &businessId, qint64 nowMs);

// NULL for an absent value, so the column's unique keys and "IS NULL" see none.
QVariant nullableText(const QString &text);
// Never NULL, for a column that must hold a text: a body that left the value
// out gives the empty text (a null QString would be bound as NULL).
QVariant requiredText(const QString &text);
std::optional<qint64> optionalLong(const QVariant &value);

} // namespace svc
