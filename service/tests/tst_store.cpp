#include <sys/stat.h>

#include <thread>

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTemporaryDir>
#include <QTest>

#include "json/jsontext.h"
#include "servicefixture.h"
#include "store/sqlquery.h"
#include "store/store.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// The permission bits of a file, or -1 when it does not exist.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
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
    void tooDeepStoredRecordFailsItsReadOnly_data();
    void tooDeepStoredRecordFailsItsReadOnly();
    void listsPassTheStoredTextOn_data();
    void listsPassTheStoredTextOn();
    void compactShallowObjects_data();
    void compactShallowObjects();
    void cachedStatementIsPreparedOnce();
    void cachedStatementKeepsNoReadOpen();
    void cachedStatementBindsFromTheFirstValue();
    void threadStatementsCloseWithItsConnection();
};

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

void TestStore::databaseFilesAreOwnerOnly()
{
    QFETCH(int, existingMode);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("shop.sqlite"));
    if (existingMode >= 0) {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(db).constData(), mode_t(existingMode)), 0);
    }

    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = db;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    // A write, so the journal files exist while the service is open.
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());

    QCOMPARE(modeOf(db), 0600);
    QCOMPARE(modeOf(db + QStringLiteral("-wal")), 0600);
    QCOMPARE(modeOf(db + QStringLiteral("-shm")), 0600);
}

// A write that was answered survives the process being killed and the machine
// losing power: every connection, the workers' too, writes ahead to a journal
// and syncs it on each commit.
void TestStore::fileDatabaseKeepsEveryCommit()
{
    QTemporaryDir dir;
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = dir.filePath(QStringLiteral("shop.sqlite"));
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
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
        fixture.store().releaseThreadConnection();
    });
    worker.join();
    QCOMPARE(onWorker, expected);
}

void TestStore::tooDeepStoredRecordFailsItsReadOnly_data()
{
    QTest::addColumn<QByteArray>("createPath");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("update"); // rewrites the one stored record
    QTest::addColumn<QByteArray>("readPath");

    QTest::newRow("held order") << QByteArray("/billingorder/new")
                                << QByteArray(R"({"kotId": "T1", "orderItems": [], "tableNo": "4"})")
                                << "UPDATE billing_orders SET record = ?" << QByteArray("/billingOrder/all");
    QTest::newRow("kitchen ticket entry")
        << QByteArray("/kot/new")
        << QByteArray(
               R"({"kotId": "T1", "item": [{"name": "Tea", "quantity": 1.0, "createdAt": "2024-03-05 12:00:00.000"}]})")
        << "UPDATE kot_entries SET entry = ?" << QByteArray("/kot/T1");
    QTest::newRow("product") << QByteArray("/inventory/new") << QByteArray(R"({"name": "Tea", "sellingPrice": "10"})")
                             << "UPDATE products SET record = ?" << QByteArray("/inventory/me");
}

// A record an older version let through with a value nested far deeper than
// any body is now allowed: its read fails like any broken record, and the
// service goes on answering.
void TestStore::tooDeepStoredRecordFailsItsReadOnly()
{
    QFETCH(QByteArray, createPath);
    QFETCH(QByteArray, body);
    QFETCH(QString, update);
    QFETCH(QByteArray, readPath);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());
    const Credentials owner = fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!owner.token.isEmpty());
    const HttpResult created = fixture.request("POST", "/api/v1" + createPath, body, owner.cookies());
    QCOMPARE(created.status, 201);
    QCOMPARE(fixture.apiGet(readPath, owner).status, 200);

    const int depth = 100000;
    const QString deep = QStringLiteral("{\"name\": \"Tea\", \"orderItems\": ") + QString(depth, QLatin1Char('['))
        + QString(depth, QLatin1Char(']')) + QLatin1Char('}');
    QSqlQuery rewrite = svc::preparedQuery(fixture.store().database(), update);
    rewrite.addBindValue(deep);
    svc::execQuery(rewrite);
    QCOMPARE(rewrite.numRowsAffected(), 1);

    const HttpResult read = fixture.apiGet(readPath, owner);
    QCOMPARE(read.status, 500);
    QCOMPARE(read.message(), QStringLiteral("Internal server error"));
    QCOMPARE(fixture.apiGet("/kot/T2", owner).message(), QStringLiteral("KOT not found"));
}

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
    QTest::newRow("expense report")
        << "INSERT INTO expenses (id, business_id, date_ms, created_ms, record) VALUES (?, ?, 1, 1, ?)"
        << QByteArray(
               "/report?type=expense&start_date=1970-01-01T00%3A00%3A00.000Z&end_date=1970-01-02T00%3A00%3A00.000")
        << QByteArray("{\"expense\":[");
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
    QSqlQuery query = svc::preparedQuery(fixture.store().database(), insert);
    query.addBindValue(id);
    query.addBindValue(businessId);
    query.addBindValue(QString::fromLatin1(record));
    svc::execQuery(query);

    const HttpResult reply = fixture.apiGet(path, owner);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, opening + record + (opening == "[" ? "]" : "]}"));
}

void TestStore::compactShallowObjects_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("passed"); // handed on as it is, unread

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
    QByteArray objects32 = "{";
    for (int level = 1; level < 32; ++level)
        objects32 += "\"b\":{";
    objects32 += QByteArray(32, '}');
    QTest::newRow("32 levels of objects") << objects32 << true;
    QTest::newRow("33 levels of objects") << QByteArray("{\"c\":" + objects32 + "}") << false;
    QTest::newRow("space between members") << QByteArray(R"({"a":1, "b":2})") << false;
    QTest::newRow("line break at the end") << QByteArray("{\"a\":1}\n") << false;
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
    QTest::newRow("leading zero") << QByteArray(R"({"a":01})") << false;
    QTest::newRow("bare point") << QByteArray(R"({"a":1.})") << false;
    QTest::newRow("cut word") << QByteArray(R"({"a":tru})") << false;
}

// What a list may hand on unread: one compact object, no deeper than a body may be.
void TestStore::compactShallowObjects()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, passed);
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
    const QSqlResult *first = nullptr;
    {
        svc::CachedQuery query(store, sql);
        first = query.result();
    }
    svc::CachedQuery again(store, sql);
    QCOMPARE(again.result(), first);
    svc::CachedQuery alongside(store, sql);
    QVERIFY(alongside.result() != first);
    again.addBindValue(QStringLiteral("nothing"));
    svc::execQuery(again);
    QVERIFY(!again.next());
}

// A statement given back with rows still unread must not keep its read open:
// on SQLite every later statement of the connection would go on reading the
// database as it was then.
void TestStore::cachedStatementKeepsNoReadOpen()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    svc::Store &store = fixture.store();
    store.setSetting(QStringLiteral("a"), QStringLiteral("1"));
    store.setSetting(QStringLiteral("b"), QStringLiteral("2"));
    {
        svc::CachedQuery query(store, QStringLiteral("SELECT key FROM settings ORDER BY key"));
        svc::execQuery(query);
        QVERIFY(query.next());
    }
    std::thread writer([&store] {
        store.setSetting(QStringLiteral("later"), QStringLiteral("3"));
        store.releaseThreadConnection();
    });
    writer.join();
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
        svc::CachedQuery abandoned(store, sql);
        abandoned.addBindValue(QStringLiteral("b"));
    }
    svc::CachedQuery query(store, sql);
    query.addBindValue(QStringLiteral("a"));
    svc::execQuery(query);
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("1"));
}

// A worker's kept statements end with its connection, before the connection
// is removed, so nothing still uses it.
void TestStore::threadStatementsCloseWithItsConnection()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    const svc::Store &store = fixture.store();
    std::optional<QString> read;
    std::thread worker([&store, &read] {
        {
            svc::CachedQuery query(store, QStringLiteral("SELECT value FROM settings WHERE key = ?"));
            query.addBindValue(QStringLiteral("latestVersion"));
            svc::execQuery(query);
            if (query.next())
                read = query.value(0).toString();
        }
        store.releaseThreadConnection();
    });
    worker.join();
    QVERIFY(read.has_value());
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
