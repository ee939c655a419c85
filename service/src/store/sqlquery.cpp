#include "store/sqlquery.h"

#include <QLoggingCategory>
#include <QSqlError>

#include <algorithm>
#include <string>

#include "json/jsontext.h"
#include "store/statementcache.h"
#include "store/store.h"

Q_LOGGING_CATEGORY(lcSql, "pos.service.sql", QtWarningMsg)

namespace svc {

bool isBusyError(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("40001") || code == QLatin1String("40P01") || code == QLatin1String("55P03"))
        return true;
    // SQLite's primary codes SQLITE_BUSY and SQLITE_LOCKED, alone or extended (its
    // numbers are shorter than PostgreSQL's five-character codes).
    bool number = false;
    const int sqliteCode = code.toInt(&number);
    return number && code.size() < 5 && ((sqliteCode & 0xff) == 5 || (sqliteCode & 0xff) == 6);
}

std::string errorSummary(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // A five-character code is PostgreSQL's: its message may quote the statement
    // ("at or near ...") and the values ("Key (email)=(...)"), so only the code
    // and the driver's own words are kept. SQLite's messages name tables and
    // columns only, its values being bound apart from the statement.
    if (code.size() == 5)
        return "SQLSTATE " + code.toStdString() + " (" + error.driverText().toStdString() + ")";
    return error.text().toStdString();
}

QSqlQuery preparedQuery(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    // Rows are read once, in order: no need to cache them.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        const QSqlError error = query.lastError();
        const std::string summary = errorSummary(error);
        qCWarning(lcSql, "Cannot prepare statement: %s", summary.c_str());
        // PostgreSQL takes the tables' locks as it prepares.
        if (isBusyError(error))
            throw StoreBusy("cannot prepare statement: " + summary, true);
        throw StoreError("cannot prepare statement: " + summary);
    }
    return query;
}

CachedQuery::CachedQuery(const Store &store, const QString &sql)
    : QSqlQuery(store.statements().take(sql))
    , m_cache(store.statements())
    , m_sql(sql)
{}

CachedQuery::~CachedQuery()
{
    m_cache.give(m_sql, std::move(static_cast<QSqlQuery &>(*this)));
}

namespace {

// SQLite reports every kind of constraint with one code (19, or 2067 and 1555 as
// extended codes) and names the kind in its text; PostgreSQL has a code of its own.
bool isUniqueViolation(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("23505") || code == QLatin1String("2067") || code == QLatin1String("1555"))
        return true;
    return code == QLatin1String("19") && error.databaseText().contains(QLatin1String("UNIQUE constraint failed"));
}

} // namespace

namespace {

thread_local StatementObserver t_statementObserver;

} // namespace

void observeStatements(StatementObserver observer)
{
    t_statementObserver = std::move(observer);
}

namespace {

// Qt's PostgreSQL driver writes bound values into the text it sends, as
// C strings: a NUL would cut the statement short. No text of a record holds one.
void refuseUnstorableValues(const QSqlQuery &query)
{
    const QVariantList values = query.boundValues();
    for (const QVariant &value : values) {
        if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
            throw UnstorableText("a text holds a NUL character");
    }
}

} // namespace

void execQuery(QSqlQuery &query)
{
    refuseUnstorableValues(query);
    if (t_statementObserver)
        t_statementObserver(query.lastQuery(), query.boundValues());
    if (query.exec())
        return;
    const QSqlError error = query.lastError();
    const std::string summary = errorSummary(error);
    if (isUniqueViolation(error))
        throw UniqueViolation("unique key taken: " + summary);
    if (isBusyError(error)) {
        qCWarning(lcSql, "Statement met other writers' locks: %s", summary.c_str());
        throw StoreBusy("statement met other writers' locks: " + summary, true);
    }
    qCWarning(lcSql, "Statement failed: %s", summary.c_str());
    throw StoreError("statement failed: " + summary);
}

void execFixedStatement(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return;
    const std::string summary = errorSummary(query.lastError());
    qCWarning(lcSql, "Statement failed: %s", summary.c_str());
    throw StoreError("statement failed: " + summary);
}

nlohmann::ordered_json parseStoredObject(const QString &text, const char *what)
{
    // Read with the request bodies' nesting limit: a deeper value kept by an
    // older version fails this one read instead of the whole service.
    JsonTextError error = JsonTextError::NotJson;
    auto record = parseJsonLimited(text.toStdString(), &error);
    if (!record && error == JsonTextError::TooDeep)
        throw StoreError(std::string("stored ") + what + " is nested too deeply");
    if (!record || !record->is_object())
        throw StoreError(std::string("stored ") + what + " is not a JSON object");
    return std::move(*record);
}

namespace {

// Containers within `levels` levels, the value itself counted; recurses at most that deep.
bool nestedWithin(const nlohmann::ordered_json &value, int levels)
{
    if (!value.is_structured())
        return true;
    if (levels == 0)
        return false;
    for (const auto &item : value)
        if (!nestedWithin(item, levels - 1))
            return false;
    return true;
}

} // namespace

QString storedText(const nlohmann::ordered_json &record)
{
    if (!record.is_object())
        throw StoreError("a record to store is not a JSON object");
    if (!nestedWithin(record, kMaxJsonNesting))
        throw StoreError("a record to store is nested too deeply");
    return QString::fromStdString(record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

bool isStoredForm(const QByteArray &text)
{
    return QByteArrayView(text).isValidUtf8()
        && isCompactShallowObject(std::string_view(text.data(), std::size_t(text.size())));
}

QString storedBytesColumn(const Store &store, const QString &column)
{
    return store.isPostgres() ? column : QStringLiteral("CAST(%1 AS BLOB)").arg(column);
}

void eachStoredText(QSqlQuery &query, const std::function<void(QByteArray)> &each)
{
    while (query.next()) {
        const QVariant value = query.value(0);
        each(value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8());
    }
}

QVariant requiredText(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

qint64 nextCreatedMs(const QSqlDatabase &db, const char *table, const QString &businessId, qint64 nowMs)
{
    QSqlQuery query = preparedQuery(
        db, QStringLiteral("SELECT MAX(created_ms) FROM %1 WHERE business_id = ?").arg(QLatin1String(table)));
    query.addBindValue(businessId);
    execQuery(query);
    const qint64 newest = query.next() && !query.value(0).isNull() ? query.value(0).toLongLong() : 0;
    return std::clamp(newest + 1, nowMs, nowMs + kCreatedLeadMs);
}

QVariant nullableText(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

std::optional<qint64> optionalLong(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

} // namespace svc
