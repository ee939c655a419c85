#include "store/store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include "store/migrations.h"
#include "store/sqlquery.h"
#include "store/statementcache.h"
#include "store/writequeue.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

bool isSqliteFile(const QString &database)
{
    return database != QLatin1String(":memory:") && !database.startsWith(QLatin1String("file:"));
}

// The file holds password and token hashes: it is made before SQLite opens it,
// so it never exists with the process's default permissions.
bool createOwnerOnly(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST)
        return true;
    if (error)
        *error = QStringLiteral("Cannot create database file ") + path;
    return false;
}

// SQLite gives its -wal and -shm files the database file's permissions; a file
// made by an older version, or by hand, is narrowed to its owner as well.
void restrictToOwner(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) == 0 && (info.st_mode & 0777) != kOwnerOnly)
        ::chmod(name.constData(), kOwnerOnly);
}

// Tells threads apart for their connection names; unlike a thread id it is never
// reused by a later thread.
quint64 threadSerial()
{
    static std::atomic<quint64> next{0};
    thread_local const quint64 serial = ++next;
    return serial;
}

// One wait for a PostgreSQL lock: a few of them fit in the write wait limit.
qint64 lockTimeoutMs(std::chrono::milliseconds writeWaitLimit)
{
    return std::clamp<qint64>(writeWaitLimit.count() / 6, 1, 5000);
}

} // namespace

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

Store::Store(QString connectionName, bool fastPasswordHashing)
    : m_connectionName(std::move(connectionName))
    , m_fastHashing(fastPasswordHashing)
    , m_ownerThread(QThread::currentThread())
    , m_statements(std::make_unique<StatementCache>(*this))
{}

Store::~Store()
{
    m_statements.reset();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString Store::threadConnectionName() const
{
    if (QThread::currentThread() == m_ownerThread)
        return m_connectionName;
    return m_connectionName + QLatin1Char('@') + QString::number(threadSerial());
}

QSqlDatabase Store::database() const
{
    const QString name = threadConnectionName();
    if (name != m_connectionName && !QSqlDatabase::contains(name) && !m_database.isEmpty()) {
        QString error;
        if (!openConnection(name, &error))
            throw StoreError(error.toStdString());
    }
    return QSqlDatabase::database(name, false);
}

void Store::releaseThreadConnection() const
{
    const QString name = threadConnectionName();
    if (name == m_connectionName || !QSqlDatabase::contains(name))
        return;
    m_statements->dropThread();
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool Store::openConnection(const QString &connectionName, QString *error) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(m_postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                connectionName);
    if (m_postgres) {
        m_postgresAddress->applyTo(db);
    } else {
        db.setDatabaseName(m_database);
    }
    if (!db.open()) {
        if (error)
            *error = QStringLiteral("Cannot open database: ") + db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return false;
    }
    if (m_postgres) {
        // Messages, dates and number texts the same whatever the server's defaults;
        // a statement stuck behind a lock fails instead of holding its worker forever,
        // soon enough to be tried again within the write wait limit.
        QSqlQuery settings(db);
        settings.exec(QStringLiteral("SET client_min_messages = warning"));
        settings.exec(QStringLiteral("SET TIME ZONE 'UTC'"));
        settings.exec(QStringLiteral("SET lock_timeout = %1").arg(lockTimeoutMs(m_writeWaitLimit)));
    } else {
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Writes set it to the time they have left; this covers the rest (a checkpoint).
        pragma.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_writeWaitLimit.count()));
        pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        // Long reads (a month's report) come straight from the mapped file
        // rather than copied through read calls page by page.
        pragma.exec(QStringLiteral("PRAGMA mmap_size = 268435456"));
        // An answered write survives a killed process and a power cut: the journal is
        // synced on every commit (said here, not left to how SQLite was built).
        // Nothing of a throwaway database has to survive a crash.
        pragma.exec(m_throwaway ? QStringLiteral("PRAGMA synchronous = OFF")
                                : QStringLiteral("PRAGMA synchronous = FULL"));
    }
    return true;
}

bool Store::open(const QString &database, QString *error)
{
    m_postgres = PostgresAddress::isPostgresUrl(database);
    if (m_postgres) {
        m_postgresAddress = PostgresAddress::parse(database, error);
        if (!m_postgresAddress)
            return false;
    }
    m_throwaway = database == QLatin1String(":memory:");
    if (m_throwaway) {
        m_throwawayDir = std::make_unique<QTemporaryDir>();
        if (!m_throwawayDir->isValid()) {
            if (error)
                *error = QStringLiteral("Cannot create a temporary folder for the database");
            return false;
        }
        m_database = m_throwawayDir->filePath(QStringLiteral("store.sqlite"));
    } else {
        m_database = database;
    }
    const bool sqliteFile = !m_postgres && isSqliteFile(m_database);
    if (sqliteFile && !createOwnerOnly(m_database, error))
        return false;
    if (!openConnection(m_connectionName, error))
        return false;
    WriteQueue::of(QSqlDatabase::database(m_connectionName, false))->setWaitLimit(m_writeWaitLimit);
    if (sqliteFile) {
        for (const char *suffix : {"", "-wal", "-shm"})
            restrictToOwner(m_database + QLatin1String(suffix));
    }
    return migrate(error);
}

bool Store::migrate(QString *error)
{
    const QSqlDatabase db = database();
    try {
        {
            // Under the write lock: PostgreSQL refuses one of two services creating
            // the table at the very same moment instead of letting it find the table made.
            WriteTransaction transaction(db);
            execFixedStatement(db,
                               QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
            transaction.commit();
        }
        for (const Migration &migration : migrations()) {
            // Read inside the transaction: two services opening one database at once
            // run each migration once.
            WriteTransaction transaction(db);
            if (migration.version <= schemaVersion())
                continue;
            for (const QString &statement : migration.statements)
                execFixedStatement(db, statement);
            if (migration.backfill)
                migration.backfill(db);
            for (const QString &statement : m_postgres ? migration.postgresStatements : migration.sqliteStatements)
                execFixedStatement(db, statement);
            QSqlQuery record = preparedQuery(db, QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
            record.addBindValue(migration.version);
            execQuery(record);
            transaction.commit();
        }
    } catch (const StoreError &failure) {
        if (error)
            *error = QStringLiteral("Cannot migrate database: ") + QString::fromUtf8(failure.what());
        return false;
    }
    return true;
}

int Store::writersWaiting() const
{
    return WriteQueue::of(database())->waiting();
}

int Store::schemaVersion() const
{
    QSqlQuery query = preparedQuery(database(), QStringLiteral("SELECT MAX(version) FROM schema_version"));
    execQuery(query);
    return query.next() ? query.value(0).toInt() : 0;
}

std::optional<QString> Store::setting(const QString &key) const
{
    // The version route reads it on every request: prepared once per connection.
    CachedQuery query(*this, QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    query.addBindValue(key);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

void Store::setSetting(const QString &key, const QString &value)
{
    const QSqlDatabase db = database();
    WriteTransaction transaction(db);
    QSqlQuery query = preparedQuery(
        db,
        QStringLiteral(
            "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
    query.addBindValue(key);
    query.addBindValue(value);
    execQuery(query);
    transaction.commit();
}

} // namespace svc
