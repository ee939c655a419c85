/*
 * Checks how the store keeps its data on disk: file permissions, journal settings, the form and
 * depth of stored JSON records, the migration of older records, and the reuse of prepared
 * statements. Tests that need real files or an older database work in a temporary folder, while
 * the others use the fixture's default store. The migration tests fill an older database over a
 * connection of their own, let a service open the same file, and then read the rows back over the
 * first connection. The worker tests release the thread's connection on that thread, and join it
 * before looking at what it left.
 */
#include <sys/stat.h>

#include <thread>

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTemporaryDir>
#include <QTest>

#include "json/jsontext.h"
#include "servicefixture.h"
#include "testdatabase.h"
#include "store/billingstore.h"
#include "store/sqlquery.h"
#include "store/writetransaction.h"
#include "store/store.h"
#include "testaccounts.h"

using namespace svctest;

// Test data columns hold their values as QVariant, so Json has to be a known metatype for
// addColumn and QFETCH. The macro belongs outside any namespace.
Q_DECLARE_METATYPE(Json)

namespace {

// The permission bits of a file, or -1 when it does not exist.
int modeOf(const QString &path)
{
    struct stat info = {};
    // Any failure of stat gives -1, which can never equal a mode the tests expect.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a comparison
    // with 0600 fails on those as well.
    return int(info.st_mode & 07777);
}

} // namespace

// The database file itself: what it is made with and kept at.
class TestStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void databaseFilesAreOwnerOnly_data();
    void databaseFilesAreOwnerOnly();
    void fileDatabaseKeepsEveryCommit();
    void recordsAreCheckedWhenWritten_data();
    void recordsAreCheckedWhenWritten();
    void recordFailingTheCheckIsNeverStored();
    void olderRecordsAreCheckedOnceWhenMigrated_data();
    void olderRecordsAreCheckedOnceWhenMigrated();
    void olderRecordsAreCheckedPastTheFirstBatch();
    void listsPassTheStoredTextOn_data();
    void listsPassTheStoredTextOn();
    void compactShallowObjects_data();
    void compactShallowObjects();
    void cachedStatementIsPreparedOnce();
    void cachedStatementKeepsNoReadOpen();
    void cachedStatementBindsFromTheFirstValue();
    void settingStatementIsKept();
    void threadStatementsCloseWithItsConnection();
};

// Qt Test runs this once before the other tests. The mask holds for the whole process, threads
// included: a file asked for with 0666 comes out as 0666 & ~022 = 0644.
void TestStore::initTestCase()
{
    // The usual default: without care a new file would be readable by everyone.
    ::umask(022);
}

void TestStore::databaseFilesAreOwnerOnly_data()
{
    QTest::addColumn<int>("existingMode"); // -1: no file yet

    QTest::newRow("new database") << -1;
    QTest::newRow("existing database readable by all") << 0644;
    QTest::newRow("existing database open to the group") << 0660;
}

// Opens a service on a new or an already existing file and expects mode 0600 either way. The
// existing file is empty, which SQLite takes as a new database.
void TestStore::databaseFilesAreOwnerOnly()
{
    QFETCH(int, existingMode);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("shop.sqlite"));
    if (existingMode >= 0) {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // chmod is not subject to the umask, so the file gets exactly the row's mode; through the
        // umask alone 0660 could not come about.
        QCOMPARE(::chmod(QFile::encodeName(db).constData(), mode_t(existingMode)), 0);
    }

    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = db;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    // A write, so the journal files exist while the service is open.
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());

    // Looked at while the fixture is still open: SQLite removes the -wal and -shm files when the
    // last connection closes cleanly.
    QCOMPARE(modeOf(db), 0600);
    QCOMPARE(modeOf(db + QStringLiteral("-wal")), 0600);
    QCOMPARE(modeOf(db + QStringLiteral("-shm")), 0600);
}

// A write that was answered survives the process being killed and the machine
// losing power: every connection, the workers' too, writes ahead to a journal
// and syncs it on each commit.
void TestStore::fileDatabaseKeepsEveryCommit()
{
    // An in-memory database cannot write ahead to a journal, so this needs a file.
    QTemporaryDir dir;
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = dir.filePath(QStringLiteral("shop.sqlite"));
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    // The connection is asked for inside the lambda, so a call on the worker looks at the
    // connection that thread gets. The synchronous setting is not stored in the file but belongs
    // to a connection, so the main thread's answer says nothing about the worker's.
    const auto settingsOf = [&fixture] {
        QSqlQuery query(fixture.store().database());
        QStringList values;
        for (const char *pragma : {"PRAGMA journal_mode", "PRAGMA synchronous"}) {
            query.exec(QString::fromLatin1(pragma));
            values.append(query.next() ? query.value(0).toString() : QStringLiteral("?"));
        }
        return values;
    };
    const QStringList expected{QStringLiteral("wal"), QStringLiteral("2")}; // 2: FULL
    QCOMPARE(settingsOf(), expected);
    QStringList onWorker;
    std::thread worker([&] {
        onWorker = settingsOf();
        // Has to be called on the worker itself, before the thread ends, as it releases the
        // connection of the calling thread.
        fixture.store().releaseThreadConnection();
    });
    worker.join();
    QCOMPARE(onWorker, expected);
}

namespace {

// One object holding `levels` levels of containers, itself included.
Json nestedRecord(int levels)
{
    // The innermost list is one level and the outer object another, so the loop adds levels - 2
    // lists. For 3 it runs once and gives {"x":[[]]}; for 2 it does not run and gives {"x":[]}.
    Json inner = Json::array();
    for (int level = 2; level < levels; ++level)
        inner = Json::array({std::move(inner)});
    return levels == 1 ? Json::object() : Json{{"x", std::move(inner)}};
}

// The same shape as nestedRecord but put together as bytes, so even 100000 levels need no nested
// value in memory. It takes 2 levels or more: 3 gives {"x":[[]]}, while 1 would leave "x" without
// a value.
QByteArray nestedText(int levels)
{
    return "{\"x\":" + QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + '}';
}

} // namespace

// The rows stand on both sides of the two rules: the outermost value is an object, and containers
// go 32 levels deep at most, that object counted.
void TestStore::recordsAreCheckedWhenWritten_data()
{
    QTest::addColumn<Json>("record");
    QTest::addColumn<bool>("stored");

    QTest::newRow("record") << Json{{"_id", "65f0"}, {"price", 1.1}, {"name", "chai \"gold\""}} << true;
    QTest::newRow("empty object") << Json::object() << true;
    QTest::newRow("32 levels") << nestedRecord(32) << true;
    QTest::newRow("33 levels") << nestedRecord(33) << false;
    QTest::newRow("a list") << Json::array({Json::object()}) << false;
    QTest::newRow("a text") << Json("chai") << false;
}

// Every record is checked as it is written: what passes is the compact form a
// list sends on unread; what fails is refused.
void TestStore::recordsAreCheckedWhenWritten()
{
    QFETCH(Json, record);
    QFETCH(bool, stored);
    // A refused record yields no text, so there is nothing further to compare.
    if (!stored) {
        QVERIFY_THROWS_EXCEPTION(svc::StoreError, svc::storedText(record));
        return;
    }
    const QByteArray text = svc::storedText(record).toUtf8();
    QVERIFY(svc::isStoredForm(text));
    // Reading the text back has to give the same values, so the compact form loses nothing.
    COMPARE_JSON(Json::parse(text.toStdString()), record);
}

// A held order nested deeper than any body may be (built by the service
// itself, not read from a body) is refused by the store and leaves nothing.
void TestStore::recordFailingTheCheckIsNeverStored()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    const QString businessId = fixture.createBusiness(kOwnerEmail, kOwnerPassword);
    QVERIFY(!businessId.isEmpty());
    svc::BillingStore orders(fixture.store());
    Json record = nestedRecord(33);
    // Added beside "x" in the outer object, so the record stays 33 levels deep.
    record["kotId"] = "T1";
    {
        // The block ends the transaction before the rows are counted, so the count shows what is
        // left after it.
        svc::WriteTransaction transaction(orders.database());
        QVERIFY_THROWS_EXCEPTION(svc::StoreError, orders.insertHeld(businessId, QStringLiteral("T1"), record, 1));
    }
    QCOMPARE(fixture.select(QStringLiteral("SELECT id FROM billing_orders")).size(), 0);
}

void TestStore::olderRecordsAreCheckedOnceWhenMigrated_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("text"); // as an older version stored it
    QTest::addColumn<QByteArray>("after"); // empty: the service refuses the database

    // Compact but not as the service would write it today: parsing and writing it again would turn
    // 1.10 into 1.1, for one. Getting the same bytes back shows that the record was only checked.
    const QByteArray compact = R"({"_id":"65f0aa0000000000000000e1","name":"\u00e9t\u00e9","price":1.10,"n":-0})";
    QTest::newRow("compact record kept as it is") << "products" << compact << compact;
    QTest::newRow("spaces written again")
        << "products" << QByteArray(R"({"_id": "65f0aa0000000000000000e1", "price": 1.5, "tags": [1, 2]})")
        << QByteArray(R"({"_id":"65f0aa0000000000000000e1","price":1.5,"tags":[1,2]})");
    QTest::newRow("line break at the end") << "products" << QByteArray("{\"a\":1}\n") << QByteArray("{\"a\":1}");
    QTest::newRow("deepest allowed") << "products" << nestedText(32) << nestedText(32);
    // Brackets inside a string are text, so 200 of them add no level to this object.
    QTest::newRow("deep inside a text") << "products" << QByteArray("{\"name\":\"" + QByteArray(200, '[') + "\"}")
                                        << QByteArray("{\"name\":\"" + QByteArray(200, '[') + "\"}");
    QTest::newRow("one level too deep") << "products" << nestedText(33) << QByteArray();
    // Depth has to be refused without running out of stack, which a reader calling itself once for
    // each level would risk here.
    QTest::newRow("far too deep") << "products" << nestedText(100000) << QByteArray();
    QTest::newRow("a list") << "products" << QByteArray(R"([{"name":"Tea"}])") << QByteArray();
    QTest::newRow("two objects") << "products" << QByteArray(R"({"name":"Tea"}{"name":"Tea"})") << QByteArray();
    QTest::newRow("unclosed string") << "products" << QByteArray(R"({"name":"Tea})") << QByteArray();
    QTest::newRow("crossed brackets") << "products" << QByteArray(R"({"x":[1}]})") << QByteArray();
    // In a raw literal the backslash reaches the record as it is, and \q is no escape in JSON.
    QTest::newRow("bad escape") << "products" << QByteArray(R"({"name":"T\qa"})") << QByteArray();
    QTest::newRow("empty") << "products" << QByteArray("") << QByteArray();
    QTest::newRow("held order respaced") << "billing_orders" << QByteArray(R"({ "kotId" : "T1" })")
                                         << QByteArray(R"({"kotId":"T1"})");
    QTest::newRow("held order too deep") << "billing_orders" << nestedText(40) << QByteArray();
    // The tables from here on show that the check is not for products alone; kitchen ticket
    // entries and business profiles also keep their JSON in a column with another name.
    QTest::newRow("kitchen ticket entry respaced")
        << "kot_entries" << QByteArray(R"({"name": "Tea"})") << QByteArray(R"({"name":"Tea"})");
    QTest::newRow("kitchen ticket entry too deep") << "kot_entries" << nestedText(40) << QByteArray();
    QTest::newRow("document too deep") << "documents" << nestedText(40) << QByteArray();
    QTest::newRow("expense respaced") << "expenses" << QByteArray(R"({"amount": 5})") << QByteArray(R"({"amount":5})");
    QTest::newRow("business profile respaced")
        << "users" << QByteArray(R"({"name": "Asha"})") << QByteArray(R"({"name":"Asha"})");
}

// Records an older version stored are checked once, as the database is
// migrated: one kept otherwise is written again as this version writes it; one
// that cannot be read stops the service from opening the database, with its
// table and row named and the database left as it was.
void TestStore::olderRecordsAreCheckedOnceWhenMigrated()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, after);
    QTemporaryDir folder;
    const QString database = testdatabase::empty(folder.path());
    // A named connection of the test's own, so the rows can be put in and read back apart from the
    // service.
    const QString connection = QStringLiteral("older");
    const QString businessId = QStringLiteral("65f0aa0000000000000000b1");
    const QString rowId = QStringLiteral("65f0aa0000000000000000e1");
    // Reads the row under test as it is now. Its column and key depend on the table: "profile" by
    // id for users, "entry" by ticket_id for kot_entries, "record" by id for the rest. A missing
    // row gives "(none)", which equals no row's text, so a lost record fails the comparison.
    const auto storedNow = [&]() -> QByteArray {
        QSqlDatabase db = QSqlDatabase::database(connection);
        QSqlQuery query(db);
        const QString column = table == QLatin1String("users") ? QStringLiteral("profile")
            : table == QLatin1String("kot_entries")            ? QStringLiteral("entry")
                                                               : QStringLiteral("record");
        const QString key = table == QLatin1String("kot_entries") ? QStringLiteral("ticket_id") : QStringLiteral("id");
        if (!query.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'").arg(column, table, key, rowId))
            || !query.next())
            return "(none)";
        return query.value(0).toString().toUtf8();
    };
    {
        // This handle and the query on it live only in the block: Qt warns that a connection is
        // still in use if either is left when removeDatabase is called.
        QSqlDatabase db = testdatabase::openOlder(database, 23, connection);
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        // A failed QVERIFY2 in here leaves the lambda only, not the test. The comparison at the
        // end of the block then stops the test, as the row is not there.
        const auto run = [&query](const QString &sql, const QVariantList &values) {
            QVERIFY2(query.prepare(sql), qPrintable(query.lastError().text()));
            for (const QVariant &value : values)
                query.addBindValue(value);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        };
        const QString record = QString::fromUtf8(text);
        const bool profile = table == QLatin1String("users");
        // The business goes in first because the other rows carry its id. When users is the table
        // under test, this row takes rowId and the text itself; otherwise its profile is a plain
        // {}, so only the row under test can decide the outcome.
        run(QStringLiteral("INSERT INTO users (id, email, password_hash, role, profile, created_at, updated_at)"
                           " VALUES (?, 'owner@example.com', 'x', 'business', ?, '', '')"),
            {profile ? rowId : businessId, profile ? record : QStringLiteral("{}")});
        if (table == QLatin1String("products")) {
            run(QStringLiteral("INSERT INTO products (id, business_id, name_lower, search_text, created_ms, record)"
                               " VALUES (?, ?, 'tea', 'tea\n', 1, ?)"),
                {rowId, businessId, record});
        } else if (table == QLatin1String("billing_orders")) {
            run(QStringLiteral("INSERT INTO billing_orders (id, business_id, kot_id, created_ms, record)"
                               " VALUES (?, ?, 'T1', 1, ?)"),
                {rowId, businessId, record});
        } else if (table == QLatin1String("kot_entries")) {
            // The ticket comes before its entry. The entry has no id of its own here, so the
            // ticket's id is what the error is expected to name.
            run(QStringLiteral("INSERT INTO kot_tickets (id, business_id, kot_id, entry_count, created_at, updated_at)"
                               " VALUES (?, ?, 'T1', 1, '', '')"),
                {rowId, businessId});
            run(QStringLiteral("INSERT INTO kot_entries (ticket_id, seq, entry) VALUES (?, 0, ?)"), {rowId, record});
        } else if (table == QLatin1String("documents")) {
            run(QStringLiteral("INSERT INTO documents (id, business_id, kind, number, created_ms, total, record)"
                               " VALUES (?, ?, 'sale', '1', 1, 0, ?)"),
                {rowId, businessId, record});
        } else if (table == QLatin1String("expenses")) {
            run(QStringLiteral("INSERT INTO expenses (id, business_id, date_ms, created_ms, record)"
                               " VALUES (?, ?, 1, 1, ?)"),
                {rowId, businessId, record});
        }
        // Makes sure the text went in byte for byte before the service touches it; otherwise a
        // respaced record could not be put down to the migration.
        QCOMPARE(storedNow(), text);
    }

    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = database;
    {
        // The block destroys the service before the row is read again, whether it opened or not.
        svc::Service service(options);
        QString error;
        const bool opened = service.open(&error);
        QCOMPARE(opened, !after.isEmpty());
        if (!opened) {
            // The message has to lead to the record, for example "products row
            // 65f0aa0000000000000000e1".
            QVERIFY2(error.contains(table + QStringLiteral(" row ") + rowId), qPrintable(error));
            // The message must not repeat the start of the record itself. An empty text is let
            // through because every string contains the empty one.
            QVERIFY(!error.contains(QString::fromUtf8(text.left(20))) || text.isEmpty());
        }
    }
    // After a refusal the old text must still be there; otherwise it is the form the row expects.
    QCOMPARE(storedNow(), after.isEmpty() ? text : after);
    // The handle made here is a temporary and gone by the end of the statement, so nothing holds
    // the connection when it is removed.
    QSqlDatabase::database(connection).close();
    QSqlDatabase::removeDatabase(connection);
}

// The check reads a table a batch at a time: a record far into a long table is
// checked like the first.
void TestStore::olderRecordsAreCheckedPastTheFirstBatch()
{
    QTemporaryDir folder;
    const QString database = testdatabase::empty(folder.path());
    const QString connection = QStringLiteral("older");
    const QString businessId = QStringLiteral("65f0aa0000000000000000b1");
    // Has to stay larger than the batch the check reads at a time, or the last record would fall
    // into the first batch and the test would show nothing.
    const int count = 4500;
    // Padded to seven digits, so 4499 ends in 0004499 and the ids sort as text in the order they
    // are inserted. The last record is therefore last by id too.
    const auto idOf = [](int i) { return QStringLiteral("65f0aa00000000000%1").arg(i, 7, 10, QLatin1Char('0')); };
    {
        QSqlDatabase db = testdatabase::openOlder(database, 23, connection);
        QVERIFY(db.isOpen());
        // One transaction for all inserts, as otherwise each of them would be a commit of its own.
        QVERIFY(db.transaction());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("INSERT INTO users (id, email, password_hash, role, profile, created_at,"
                                          " updated_at) VALUES ('%1', 'owner@example.com', 'x', 'business', '{}',"
                                          " '', '')")
                               .arg(businessId)));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO expenses (id, business_id, date_ms, created_ms, record)"
                                             " VALUES (?, ?, 1, 1, ?)")));
        for (int i = 0; i < count; ++i) {
            // Binding by position replaces the values of the round before, so one prepared
            // statement serves all the rows.
            query.bindValue(0, idOf(i));
            query.bindValue(1, businessId);
            // Only the last record has a space to be taken out.
            query.bindValue(2, i == count - 1 ? QStringLiteral("{\"amount\": 5}") : QStringLiteral("{\"amount\":5}"));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        // Committed before the service opens the file, so it sees the rows and finds no write lock
        // in its way.
        QVERIFY(db.commit());
    }
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = database;
    {
        svc::Service service(options);
        QString error;
        QVERIFY2(service.open(&error), qPrintable(error));
    }
    {
        QSqlQuery query(QSqlDatabase::database(connection));
        // Counts the records in compact form: 4499 before the migration, and all 4500 only if the
        // last one was reached and written again.
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM expenses WHERE record = '{\"amount\":5}'")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), count);
    }
    QSqlDatabase::database(connection).close();
    QSqlDatabase::removeDatabase(connection);
}

// The insert statements take their three values in the same order, so the test can bind them alike
// for any table.
void TestStore::listsPassTheStoredTextOn_data()
{
    QTest::addColumn<QString>("insert"); // takes the id, the business and the record
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("opening"); // the reply before the record

    QTest::newRow("held orders") << "INSERT INTO billing_orders (id, business_id, kot_id, created_ms, record)"
                                    " VALUES (?, ?, 'T1', 1, ?)"
                                 << QByteArray("/billingOrder/all") << QByteArray("{\"allBillingOrder\":[");
    QTest::newRow("QR orders") << "INSERT INTO qr_orders (id, business_id, created_ms, record) VALUES (?, ?, 1, ?)"
                               << QByteArray("/qrOrder/all") << QByteArray("{\"allQrOrder\":[");
    QTest::newRow("expenses")
        << "INSERT INTO expenses (id, business_id, date_ms, created_ms, record) VALUES (?, ?, 1, 1, ?)"
        << QByteArray("/expense/all") << QByteArray("{\"allExpense\":[");
    // The range covers the first day of 1970, and the expense is dated at millisecond 1, so the
    // report includes it.
    QTest::newRow("expense report")
        << "INSERT INTO expenses (id, business_id, date_ms, created_ms, record) VALUES (?, ?, 1, 1, ?)"
        << QByteArray(
               "/report?type=expense&start_date=1970-01-01T00%3A00%3A00.000Z&end_date=1970-01-02T00%3A00%3A00.000")
        << QByteArray("{\"expense\":[");
    // This reply is a bare list, not an object with a named one, so its closing differs as well.
    QTest::newRow("online orders")
        << "INSERT INTO online_orders (id, business_id, created_ms, record) VALUES (?, ?, 1, ?)"
        << QByteArray("/myorders") << QByteArray("[");
    QTest::newRow("stock report")
        << "INSERT INTO products (id, business_id, name_lower, search_text, created_ms, record)"
           " VALUES (?, ?, 'chai', 'chai\n', 1, ?)"
        << QByteArray("/report?type=report") << QByteArray("{\"inventories\":[");
}

// Lists hand each stored record on as it was stored, never read into values
// and written again: a number or an escape written otherwise than this version
// writes it comes back as it was.
void TestStore::listsPassTheStoredTextOn()
{
    QFETCH(QString, insert);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, opening);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    const QString businessId = fixture.createBusiness(kOwnerEmail, kOwnerPassword);
    const Credentials owner = fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!owner.token.isEmpty());
    const QString id = QStringLiteral("65f0aa0000000000000000e1");
    const QByteArray record = "{\"_id\":\"" + id.toLatin1()
        + "\",\"name\":\"\\u00e9t\\u00e9 chai\",\"price\":1.10,"
          "\"date\":\"1970-01-01T00:00:00.001Z\",\"user\":\""
        + businessId.toLatin1() + "\"}";
    // Goes straight to the table, since svc::storedText would write the record in the service's
    // own form and the difference under test would be lost.
    QSqlQuery query = svc::preparedQuery(fixture.store().database(), insert);
    query.addBindValue(id);
    query.addBindValue(businessId);
    query.addBindValue(QString::fromLatin1(record));
    svc::execQuery(query);

    const HttpResult reply = fixture.apiGet(path, owner);
    QCOMPARE(reply.status, 200);
    // Compares the whole body byte by byte, so neither a changed record nor an extra one gets
    // through. The end follows from the opening: "[" closes with "]", an object around the list
    // with "]}".
    QCOMPARE(reply.body, opening + record + (opening == "[" ? "]" : "]}"));
}

void TestStore::compactShallowObjects_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("passed"); // handed on as it is, unread

    // The outer object is the first level, so 32 levels mean 31 brackets inside it.
    const auto nested = [](int levels, char open, char close) -> QByteArray {
        return "{\"a\":" + QByteArray(levels - 1, open) + QByteArray(levels - 1, close) + "}";
    };
    QTest::newRow("record") << QByteArray(
        R"({"_id":"65f0","name":"\u00e9t\u00e9 \"chai\"","price":1.10,"n":-0,"e":1E-5})")
                            << true;
    QTest::newRow("empty") << QByteArray("{}") << true;
    QTest::newRow("every kind") << QByteArray(R"({"a":[1,{"b":null},true,false,"x\/\b\f\n\r\t"],"c":{}})") << true;
    QTest::newRow("32 levels of lists") << nested(32, '[', ']') << true;
    QTest::newRow("33 levels of lists") << nested(33, '[', ']') << false;
    // Starts with one open brace and adds 31 more, each as the value of "b", then closes all 32.
    // The innermost object is empty. Wrapping the result under "c" makes the 33rd level.
    QByteArray objects32 = "{";
    for (int level = 1; level < 32; ++level)
        objects32 += "\"b\":{";
    objects32 += QByteArray(32, '}');
    QTest::newRow("32 levels of objects") << objects32 << true;
    QTest::newRow("33 levels of objects") << QByteArray("{\"c\":" + objects32 + "}") << false;
    QTest::newRow("space between members") << QByteArray(R"({"a":1, "b":2})") << false;
    QTest::newRow("line break at the end") << QByteArray("{\"a\":1}\n") << false;
    // Spaces count against the compact form only between tokens; inside a key or a value they are
    // content.
    QTest::newRow("space inside a string") << QByteArray(R"({"a b":"c d"})") << true;
    QTest::newRow("a list") << QByteArray("[1]") << false;
    QTest::newRow("two objects") << QByteArray("{}{}") << false;
    QTest::newRow("unclosed string") << QByteArray(R"({"a":"b})") << false;
    QTest::newRow("control character in a string") << QByteArray("{\"a\":\"b\x01\"}") << false;
    QTest::newRow("unknown escape") << QByteArray(R"({"a":"\x"})") << false;
    QTest::newRow("short unicode escape") << QByteArray(R"({"a":"\u12"})") << false;
    QTest::newRow("bracket closing a brace") << QByteArray(R"({"a":[1}})") << false;
    QTest::newRow("missing value") << QByteArray(R"({"a":})") << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"a":1,})") << false;
    QTest::newRow("key without quotes") << QByteArray("{a:1}") << false;
    // This and the two rows after it show that numbers and words are checked to their end, not
    // just by their first character.
    QTest::newRow("leading zero") << QByteArray(R"({"a":01})") << false;
    QTest::newRow("bare point") << QByteArray(R"({"a":1.})") << false;
    QTest::newRow("cut word") << QByteArray(R"({"a":tru})") << false;
}

// What a list may hand on unread: one compact object, no deeper than a body may be.
void TestStore::compactShallowObjects()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, passed);
    // The view gets its length from the array, so the check depends on no terminating zero.
    QCOMPARE(svc::isCompactShallowObject(std::string_view(text.constData(), std::size_t(text.size()))), passed);
}

// A statement run again on the same connection is the one prepared the first
// time; one asked for while that one is in use is a statement of its own.
void TestStore::cachedStatementIsPreparedOnce()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    const svc::Store &store = fixture.store();
    const QString sql = QStringLiteral("SELECT value FROM settings WHERE key = ?");
    // The address of the result object stands for the prepared statement. It is only compared,
    // never followed.
    const QSqlResult *first = nullptr;
    {
        // The end of the block gives the statement back, which makes it free for `again`.
        svc::CachedQuery query(store, sql);
        first = query.result();
    }
    svc::CachedQuery again(store, sql);
    QCOMPARE(again.result(), first);
    // `again` still holds the kept statement here, so this one has to be different.
    svc::CachedQuery alongside(store, sql);
    QVERIFY(alongside.result() != first);
    // The reused statement must still work and not just be the same object: no setting has this
    // key, so it runs and finds no row.
    again.addBindValue(QStringLiteral("nothing"));
    svc::execQuery(again);
    QVERIFY(!again.next());
}

// The version and setting routes read a setting on every request: its
// statement is kept, and the next read of the same text runs it again (the
// values it was given last are still bound to it).
void TestStore::settingStatementIsKept()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    svc::Store &store = fixture.store();
    QCOMPARE(store.setting(QStringLiteral("probe")), std::optional<QString>());
    // Statements are found by their text, so this has to match the SQL that setting() runs, letter
    // for letter. A newly prepared statement would have no "probe" bound to it.
    svc::CachedQuery again(store, QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    QCOMPARE(again.boundValue(0).toString(), QStringLiteral("probe"));
}

// A statement given back with rows still unread must not keep its read open:
// on SQLite every later statement of the connection would go on reading the
// database as it was then.
void TestStore::cachedStatementKeepsNoReadOpen()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    svc::Store &store = fixture.store();
    // Two settings, so that at least one row is still unread after the single next() below.
    store.setSetting(QStringLiteral("a"), QStringLiteral("1"));
    store.setSetting(QStringLiteral("b"), QStringLiteral("2"));
    {
        svc::CachedQuery query(store, QStringLiteral("SELECT key FROM settings ORDER BY key"));
        svc::execQuery(query);
        QVERIFY(query.next());
    }
    // Writes from another thread and so over another connection: a write on this thread's own
    // connection would be visible to it in any case.
    std::thread writer([&store] {
        store.setSetting(QStringLiteral("later"), QStringLiteral("3"));
        store.releaseThreadConnection();
    });
    writer.join();
    // Comes back empty if the abandoned read still held this connection to the earlier state.
    QCOMPARE(store.setting(QStringLiteral("later")), std::optional<QString>(QStringLiteral("3")));
}

// A use that bound values and then failed before running leaves them behind;
// the next use binds its own from the first place on.
void TestStore::cachedStatementBindsFromTheFirstValue()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    svc::Store &store = fixture.store();
    store.setSetting(QStringLiteral("a"), QStringLiteral("1"));
    const QString sql = QStringLiteral("SELECT value FROM settings WHERE key = ?");
    {
        // Left without having run, with "b" bound to the only placeholder.
        svc::CachedQuery abandoned(store, sql);
        abandoned.addBindValue(QStringLiteral("b"));
    }
    svc::CachedQuery query(store, sql);
    // addBindValue fills the next free place. If counting went on after the leftover "b", this "a"
    // would land in the second place, which the statement does not have, and the search would be
    // for "b", a key never set.
    query.addBindValue(QStringLiteral("a"));
    svc::execQuery(query);
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("1"));
}

// A worker's kept statements end with its connection, before the connection
// is removed, so nothing still uses it.
void TestStore::threadStatementsCloseWithItsConnection()
{
    // Qt only warns when a connection is removed while a query still uses it; this turns the
    // warning into a failure. It has to be set before the worker starts.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    const svc::Store &store = fixture.store();
    std::optional<QString> read;
    std::thread worker([&store, &read] {
        {
            // The inner block gives the statement back before the connection is released. What
            // remains then is the kept statement alone, and that is the one under test.
            svc::CachedQuery query(store, QStringLiteral("SELECT value FROM settings WHERE key = ?"));
            query.addBindValue(QStringLiteral("latestVersion"));
            svc::execQuery(query);
            if (query.next())
                read = query.value(0).toString();
        }
        store.releaseThreadConnection();
    });
    worker.join();
    // Shows that the statement really ran on the worker and found a row; without that, the missing
    // warning would prove little.
    QVERIFY(read.has_value());
}

// Runs the tests with a QCoreApplication and no GUI. The include below it is needed because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
