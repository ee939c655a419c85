#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

#include "store/postgresaddress.h"

class QTemporaryDir;
class QThread;

namespace svc {

class StatementCache;

using Json = nlohmann::ordered_json;

// How long a write may wait for the writes ahead of it (this process's and other
// processes'): long enough for a loaded machine, short enough that the till hears
// "busy" before its own timeout.
inline constexpr std::chrono::milliseconds kWriteWaitLimit{30'000};

// A failed statement; handlers let it through and the server answers 500.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A write refused by a unique key: callers that expect it answer as for a taken value.
class UniqueViolation : public StoreError
{
public:
    using StoreError::StoreError;
};

// A value the database connection cannot carry as it is: a text holding a NUL
// character, which PostgreSQL's driver would cut the statement at. Refused before
// any statement runs, on every database alike; the server answers 400.
class UnstorableText : public StoreError
{
public:
    using StoreError::StoreError;
};

// The database could not serve a statement for other writers: its write lock not had
// in time, or (retryable) a lock wait, deadlock or serialization failure that ended a
// transaction, which kept nothing of it. The server tries a retryable one again and
// answers 503 otherwise, never 500.
class StoreBusy : public StoreError
{
public:
    StoreBusy(const std::string &what, bool retryable)
        : StoreError(what)
        , m_retryable(retryable)
    {}
    bool retryable() const { return m_retryable; }

private:
    bool m_retryable;
};

// The database of one service, its schema and its settings. The record families
// have stores of their own over it (AccountStore, SessionStore, PinStore,
// ProductStore, BillingStore, KotStore).
//
// A connection belongs to the thread that opened it: the thread that opens the
// store gets the first one, and every other thread (the service's workers) opens
// its own on first use and closes it with releaseThreadConnection().
class Store
{
public:
    Store(QString connectionName, bool fastPasswordHashing);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // A SQLite file path, ":memory:", or postgres://user:pass@host:port/dbname.
    // A SQLite file and its journal are kept readable by their owner only.
    // ":memory:" is a throwaway database that every thread shares: a file in a
    // temporary folder, removed with the store.
    bool open(const QString &database, QString *error);
    // The calling thread's connection; throws StoreError when it cannot be opened.
    QSqlDatabase database() const;
    // Closes the calling thread's own connection (not the opening thread's).
    void releaseThreadConnection() const;
    // The statements each thread's connection keeps prepared (see CachedQuery).
    StatementCache &statements() const { return *m_statements; }
    int schemaVersion() const;
    // PostgreSQL rather than SQLite: the few statements that differ pick their form by it.
    bool isPostgres() const { return m_postgres; }
    // Minimum Argon2id cost: tests only.
    bool fastPasswordHashing() const { return m_fastHashing; }
    // How long a write may wait for its turn and the database's lock before it is
    // refused as busy; set before open().
    void setWriteWaitLimit(std::chrono::milliseconds limit) { m_writeWaitLimit = limit; }
    // Writes of this process waiting for their turn on this database.
    int writersWaiting() const;

    std::optional<QString> setting(const QString &key) const;
    void setSetting(const QString &key, const QString &value);

private:
    bool migrate(QString *error);
    bool openConnection(const QString &connectionName, QString *error) const;
    QString threadConnectionName() const;

    QString m_connectionName;
    bool m_fastHashing;
    std::chrono::milliseconds m_writeWaitLimit = kWriteWaitLimit;
    QThread *m_ownerThread = nullptr;
    QString m_database; // as opened: a SQLite path or a postgres:// URL
    bool m_postgres = false;
    std::optional<PostgresAddress> m_postgresAddress;
    bool m_throwaway = false;
    std::unique_ptr<QTemporaryDir> m_throwawayDir;
    std::unique_ptr<StatementCache> m_statements;
};

QString isoNow();

} // namespace svc
