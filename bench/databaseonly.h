#pragma once

// What the database itself does for a request: the statements the service runs
// to answer it, caught as the service answers it once, then run again on a
// connection of the bench's own straight through the database's C library
// (SQLite or libpq) on the same database: prepared once, as the service keeps
// them, each run binding the same values and reading every column of every row.
// Only the reads are run again (a session's "last used" note is written at most
// once a minute). The gap between a request's time over HTTP and this is what
// the service adds.
#include <sqlite3.h>

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "http/requestframe.h"
#include "service.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace bench {

struct Statement
{
    QString sql;
    QVariantList values;
};

// The reads the service runs to answer `request` (its bytes as sent), answered on
// the calling thread.
inline std::vector<Statement> statementsOf(svc::Service &service, const QByteArray &request)
{
    std::vector<Statement> caught;
    svc::observeStatements([&caught](const QString &sql, const QVariantList &values) {
        if (sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
            caught.push_back({sql, values});
    });
    const auto reply = service.answerBytes(request);
    svc::observeStatements({});
    service.store().releaseThreadConnection();
    if (!reply || reply->status != 200)
        qFatal("The request for the database-only run was refused: %s", request.constData());
    return caught;
}

class DatabaseReplay
{
public:
    virtual ~DatabaseReplay() = default;
    // Runs every statement once; gives the bytes read.
    virtual std::size_t run() = 0;
};

class SqliteReplay : public DatabaseReplay
{
public:
    SqliteReplay(const QString &file, const std::vector<Statement> &statements)
        : m_statements(statements)
    {
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("Cannot open %s", qPrintable(file));
        // As the service opens its connections.
        sqlite3_exec(m_db, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
        for (const Statement &statement : m_statements) {
            sqlite3_stmt *prepared = nullptr;
            const QByteArray sql = statement.sql.toUtf8();
            if (sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &prepared,
                                   nullptr)
                != SQLITE_OK)
                qFatal("Cannot prepare %s: %s", sql.constData(), sqlite3_errmsg(m_db));
            m_prepared.push_back(prepared);
            m_texts.emplace_back();
            for (const QVariant &value : statement.values)
                m_texts.back().push_back(value.typeId() == QMetaType::QString ? value.toString().toUtf8()
                                                                              : QByteArray());
        }
    }
    ~SqliteReplay() override
    {
        for (sqlite3_stmt *prepared : m_prepared)
            sqlite3_finalize(prepared);
        sqlite3_close(m_db);
    }

    std::size_t run() override
    {
        std::size_t bytes = 0;
        for (std::size_t s = 0; s < m_prepared.size(); ++s) {
            sqlite3_stmt *prepared = m_prepared[s];
            const QVariantList &values = m_statements[s].values;
            for (int i = 0; i < int(values.size()); ++i)
                bind(prepared, i, values[i], m_texts[s][std::size_t(i)]);
            while (sqlite3_step(prepared) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(prepared); ++c) {
                    if (sqlite3_column_type(prepared, c) == SQLITE_INTEGER)
                        bytes += std::size_t(sqlite3_column_int64(prepared, c) & 1);
                    else if (sqlite3_column_blob(prepared, c))
                        bytes += std::size_t(sqlite3_column_bytes(prepared, c));
                }
            }
            sqlite3_reset(prepared);
        }
        return bytes;
    }

private:
    static void bind(sqlite3_stmt *prepared, int i, const QVariant &value, const QByteArray &text)
    {
        if (value.isNull())
            sqlite3_bind_null(prepared, i + 1);
        else if (value.typeId() == QMetaType::QString)
            sqlite3_bind_text(prepared, i + 1, text.constData(), int(text.size()), SQLITE_STATIC);
        else if (value.typeId() == QMetaType::Double)
            sqlite3_bind_double(prepared, i + 1, value.toDouble());
        else
            sqlite3_bind_int64(prepared, i + 1, value.toLongLong());
    }

    sqlite3 *m_db = nullptr;
    std::vector<Statement> m_statements;
    std::vector<sqlite3_stmt *> m_prepared;
    std::vector<std::vector<QByteArray>> m_texts;
};

class PostgresReplay : public DatabaseReplay
{
public:
    PostgresReplay(const QString &url, const std::vector<Statement> &statements)
    {
        m_connection = PQconnectdb(url.toUtf8().constData());
        if (PQstatus(m_connection) != CONNECTION_OK)
            qFatal("Cannot connect to %s: %s", qPrintable(url), PQerrorMessage(m_connection));
        PQclear(PQexec(m_connection, "SET TIME ZONE 'UTC'"));
        for (std::size_t s = 0; s < statements.size(); ++s) {
            const std::string name = "replay" + std::to_string(s);
            const QByteArray sql = numbered(statements[s].sql);
            PGresult *prepared = PQprepare(m_connection, name.c_str(), sql.constData(), 0, nullptr);
            if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
                qFatal("Cannot prepare %s: %s", sql.constData(), PQerrorMessage(m_connection));
            PQclear(prepared);
            Prepared kept{name, {}};
            for (const QVariant &value : statements[s].values)
                kept.values.push_back(value.isNull() ? std::nullopt : std::optional<QByteArray>(text(value)));
            m_prepared.push_back(std::move(kept));
        }
    }
    ~PostgresReplay() override { PQfinish(m_connection); }

    std::size_t run() override
    {
        std::size_t bytes = 0;
        for (const Prepared &prepared : m_prepared) {
            std::vector<const char *> values;
            values.reserve(prepared.values.size());
            for (const auto &value : prepared.values)
                values.push_back(value ? value->constData() : nullptr);
            PGresult *result = PQexecPrepared(m_connection, prepared.name.c_str(), int(values.size()), values.data(),
                                              nullptr, nullptr, 0);
            if (PQresultStatus(result) != PGRES_TUPLES_OK)
                qFatal("Statement failed: %s", PQerrorMessage(m_connection));
            for (int row = 0; row < PQntuples(result); ++row) {
                for (int column = 0; column < PQnfields(result); ++column)
                    bytes += std::size_t(PQgetlength(result, row, column));
            }
            PQclear(result);
        }
        return bytes;
    }

private:
    struct Prepared
    {
        std::string name;
        std::vector<std::optional<QByteArray>> values;
    };

    static QByteArray text(const QVariant &value)
    {
        if (value.typeId() == QMetaType::QString)
            return value.toString().toUtf8();
        if (value.typeId() == QMetaType::Double)
            return QByteArray::number(value.toDouble(), 'g', 17);
        return QByteArray::number(value.toLongLong());
    }
    // "?" placeholders as libpq numbers them; the service's statements hold no "?" in a literal.
    static QByteArray numbered(const QString &sql)
    {
        QByteArray out;
        int n = 0;
        for (const char c : sql.toUtf8()) {
            if (c == '?')
                out += '$' + QByteArray::number(++n);
            else
                out += c;
        }
        return out;
    }

    PGconn *m_connection = nullptr;
    std::vector<Prepared> m_prepared;
};

// As a running server's autovacuum leaves a database between the bench's writes
// and its reads: statistics, and the visibility map that lets a read stay in an
// index. Run once everything is stored, from a connection of its own.
inline void settlePostgres(const QString &url)
{
    PGconn *connection = PQconnectdb(url.toUtf8().constData());
    PGresult *result = PQexec(connection, "VACUUM ANALYZE");
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        qFatal("VACUUM failed: %s", PQerrorMessage(connection));
    PQclear(result);
    PQfinish(connection);
}

inline std::unique_ptr<DatabaseReplay> replayOf(const QString &database, const std::vector<Statement> &statements)
{
    if (database.startsWith(QLatin1String("postgres")))
        return std::make_unique<PostgresReplay>(database, statements);
    return std::make_unique<SqliteReplay>(database, statements);
}

} // namespace bench
