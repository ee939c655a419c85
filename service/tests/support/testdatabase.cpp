/*
 * Gives each test its database: a path or ":memory:" on SQLite, the URL of a newly created
 * database on PostgreSQL. There, fresh() and shared() copy a template migrated on first use, while
 * empty() starts without tables and openOlder() can then build an earlier schema in it. Created
 * names collect in one list under a mutex, and a routine run when the QCoreApplication goes drops
 * them.
 */
#include "testdatabase.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "store/migrations.h"
#include "store/postgresaddress.h"
#include "store/store.h"

namespace svctest::testdatabase {

namespace {

// CTest counts this exit as a skipped test, not a passed one.
constexpr int kSkippedExitCode = 77;

bool backendIsPostgres()
{
    return qgetenv("POS_TEST_BACKEND") == "postgres";
}

// A suite registered for PostgreSQL without a server to run on is skipped, visibly,
// before any test function runs on SQLite in its place.
const bool g_checked = [] {
    if (backendIsPostgres() && qEnvironmentVariableIsEmpty("POS_TEST_POSTGRES")) {
        std::fprintf(stderr, "POS_TEST_POSTGRES is not set: no PostgreSQL server to test on\n");
        // Runs during static initialisation, before main(); _Exit ends the process at once,
        // without destructors or exit handlers.
        std::_Exit(kSkippedExitCode);
    }
    return true;
}();

// Guards g_made, and also the statics in onServer() and migratedTemplate(), whose callers hold it
// already. It is not recursive, so those functions must not lock it again.
std::mutex g_mutex;
QStringList g_made;

svc::PostgresAddress serverAddress()
{
    QString error;
    const auto address = svc::PostgresAddress::parse(qEnvironmentVariable("POS_TEST_POSTGRES"), &error);
    if (!address)
        qFatal("POS_TEST_POSTGRES: %s", qPrintable(error));
    return *address;
}

// Returns the connection even when opening failed; callers have to check isOpen().
QSqlDatabase connectTo(const svc::PostgresAddress &address, const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    address.applyTo(db);
    db.open();
    return db;
}

// Runs one statement on the server's own database through a connection of its own.
void onServer(const QString &statement)
{
    static int serial = 0;
    const QString name = QStringLiteral("pos-test-admin-%1").arg(++serial);
    {
        QSqlDatabase db = connectTo(serverAddress(), name);
        if (!db.isOpen())
            qFatal("Cannot reach the test PostgreSQL server: %s", qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        if (!query.exec(statement))
            qFatal("%s failed: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        db.close();
    }
    // The block above ends the query and the handle first: Qt warns that a connection is still in
    // use if it is removed while either exists.
    QSqlDatabase::removeDatabase(name);
}

void dropMade()
{
    const std::lock_guard lock(g_mutex);
    // FORCE ends sessions still connected to the database, which would otherwise make the drop
    // fail.
    for (const QString &name : std::as_const(g_made))
        onServer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    g_made.clear();
}

// Parallel test programs share the server: the process id and a random part
// keep their names apart. Only digits and lower-case letters: no quoting needed.
QString newDatabaseName()
{
    // For process 4242, an empty list and the random value 0xbeef this gives
    // pos_test_4242_1_0000beef.
    return QStringLiteral("pos_test_%1_%2_%3")
        .arg(::getpid())
        .arg(g_made.size() + 1)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// A database migrated once per test program: copying it is quicker than
// migrating every new one. The service migrates it the way it does any database.
QString migratedTemplate()
{
    static QString name;
    if (!name.isEmpty())
        return name;
    name = newDatabaseName();
    onServer(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    g_made.append(name);
    // Local, so it is gone before the caller copies this database: PostgreSQL refuses to copy a
    // template while other sessions are connected to it.
    svc::Store store(QStringLiteral("pos-test-template"), true);
    QString error;
    if (!store.open(serverAddress().urlFor(name), &error))
        qFatal("Cannot migrate the test database: %s", qPrintable(error));
    return name;
}

QString newPostgresDatabase()
{
    const std::lock_guard lock(g_mutex);
    // Tested before migratedTemplate() adds the first name, so that later calls find the list
    // filled and do not register the routine again.
    if (g_made.isEmpty())
        qAddPostRoutine(dropMade);
    const QString source = migratedTemplate();
    const QString name = newDatabaseName();
    onServer(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, source));
    g_made.append(name);
    return serverAddress().urlFor(name);
}

} // namespace

bool usesPostgres()
{
    return g_checked && backendIsPostgres();
}

QString fresh()
{
    return usesPostgres() ? newPostgresDatabase() : QStringLiteral(":memory:");
}

QString shared(const QString &folder)
{
    // On SQLite the same folder gives the same file each time, but on PostgreSQL each call makes
    // another database. Services meant to share one must be given the result of a single call.
    return usesPostgres() ? newPostgresDatabase() : QDir(folder).filePath(QStringLiteral("shop.sqlite"));
}

QString empty(const QString &folder)
{
    if (!usesPostgres())
        return QDir(folder).filePath(QStringLiteral("older.sqlite"));
    const std::lock_guard lock(g_mutex);
    if (g_made.isEmpty())
        qAddPostRoutine(dropMade);
    const QString name = newDatabaseName();
    // template0 rather than the migrated template, so that none of the service's tables are there.
    onServer(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    g_made.append(name);
    return serverAddress().urlFor(name);
}

QSqlDatabase openOlder(const QString &database, int version, const QString &connectionName)
{
    const bool postgres = usesPostgres();
    QSqlDatabase db;
    if (postgres) {
        db = openPostgres(database, connectionName);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(database);
        db.open();
    }
    if (!db.isOpen())
        return {};
    QSqlQuery query(db);
    const auto run = [&query](const QString &statement) {
        if (query.exec(statement))
            return true;
        qWarning("%s failed: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return false;
    };
    if (!run(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")))
        return {};
    // Relies on migrations() being in ascending order, as the loop stops at the first one above
    // `version`: with 3, migrations 1 to 3 are applied and 4 ends it.
    for (const svc::Migration &migration : svc::migrations()) {
        if (migration.version > version)
            break;
        for (const QString &statement : migration.statements)
            if (!run(statement))
                return {};
        // Runs between the common statements and the backend's own, so it sees the tables as the
        // former left them.
        if (migration.backfill)
            migration.backfill(db);
        for (const QString &statement : postgres ? migration.postgresStatements : migration.sqliteStatements)
            if (!run(statement))
                return {};
        // One row for each migration applied, so the highest number is the schema's version.
        if (!run(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(migration.version)))
            return {};
    }
    return db;
}

// A URL that does not parse gives a default QSqlDatabase, a failed connection a closed one;
// isOpen() is false for both, which is what openOlder() tests.
QSqlDatabase openPostgres(const QString &url, const QString &connectionName)
{
    QString error;
    const auto address = svc::PostgresAddress::parse(url, &error);
    if (!address) {
        qWarning("Not a PostgreSQL URL: %s", qPrintable(error));
        return {};
    }
    QSqlDatabase db = connectTo(*address, connectionName);
    if (!db.isOpen())
        qWarning("Cannot open %s: %s", qPrintable(connectionName), qPrintable(db.lastError().text()));
    return db;
}

} // namespace svctest::testdatabase
