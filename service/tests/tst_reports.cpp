#include <cmath>

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include "seed/demoseed.h"
#include "servicefixture.h"
#include "store/credentials.h"
#include "store/documentstore.h"
#include "store/sqlquery.h"
#include "store/writetransaction.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// The shop's zone in these tests: an offset no test machine is likely to run in.
const QByteArray kShopZone = "Asia/Kolkata";

// The query a till sends for a range: the start day's local midnight as a UTC
// instant, the end day's last second as wall-clock time without a zone.
const QByteArray kStart = "2024-01-14T18:30:00.000Z"; // 15 Jan 2024 00:00 in Kolkata
const QByteArray kEnd = "2024-01-15T23:59:59.000";

svc::ServiceOptions shopOptions(const QByteArray &zone = kShopZone)
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.timeZone = QTimeZone(zone);
    return options;
}

// The instant of a wall-clock time in the shop's zone.
qint64 shopMs(const char *wallClock)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(wallClock), Qt::ISODateWithMs);
    return QDateTime(parsed.date(), parsed.time(), QTimeZone(kShopZone)).toMSecsSinceEpoch();
}

QByteArray reportPath(const QByteArray &type, const QByteArray &start = kStart, const QByteArray &end = kEnd)
{
    return "/report?start_date=" + QUrl::toPercentEncoding(QString::fromLatin1(start))
        + "&end_date=" + QUrl::toPercentEncoding(QString::fromLatin1(end)) + "&type=" + type;
}

QStringList valuesOf(const Json &list, const char *key)
{
    if (!list.is_array())
        return {QStringLiteral("<not a list>")};
    QStringList values;
    for (const Json &item : list)
        values.append(jsonString(item.value(key, Json())));
    return values;
}

struct Shops : TwoBusinessFixture
{
    explicit Shops(svc::ServiceOptions options = shopOptions())
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness, std::move(options))
    {}

    // A document stored at a chosen instant, the way the document routes store one.
    void storeDocument(const QString &businessId, svc::DocumentKind kind, const QString &number, qint64 createdMs)
    {
        svc::DocumentStore documents(fixture.store());
        svc::WriteTransaction transaction(documents.database());
        documents.insert(documentRow(businessId, kind, number, createdMs));
        transaction.commit();
    }

    // `count` sales of the first business a second apart from 10:00 on 15 January,
    // each with a note that makes it about `bytes` long; gives their ids in order.
    QStringList storeSales(int count, int bytes)
    {
        svc::DocumentStore documents(fixture.store());
        svc::WriteTransaction transaction(documents.database());
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            svc::DocumentRow row = documentRow(ownerId, svc::DocumentKind::Sale, QString::number(i + 1),
                                               shopMs("2024-01-15T10:00:00.000") + i * 1000);
            row.record["note"] = std::string(std::size_t(bytes), 'n');
            documents.insert(row);
            ids.append(row.id);
        }
        transaction.commit();
        return ids;
    }

    static svc::DocumentRow documentRow(const QString &businessId, svc::DocumentKind kind, const QString &number,
                                        qint64 createdMs)
    {
        svc::DocumentRow row;
        row.id = svc::credentials::newId();
        row.businessId = businessId;
        row.kind = kind;
        row.number = number;
        row.createdMs = createdMs;
        row.total = 100;
        const char *numberKey = kind == svc::DocumentKind::Estimate ? "estimateNum" : "invoiceNum";
        row.record = Json{
            {"_id", row.id.toStdString()},
            {"user", businessId.toStdString()},
            {numberKey, number.toStdString()},
            {"orderItems", Json::array()},
            {"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 100}}})},
            {"party", nullptr},
            {"total", 100},
            {"createdAt",
             QDateTime::fromMSecsSinceEpoch(createdMs, QTimeZone::utc()).toString(Qt::ISODateWithMs).toStdString()}};
        return row;
    }

    HttpResult report(const QByteArray &type, const Credentials &who, const QByteArray &start = kStart,
                      const QByteArray &end = kEnd)
    {
        return fixture.apiGet(reportPath(type, start, end), who);
    }
};

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documentRangeEdges_data();
    void documentRangeEdges();
    void expenseRangeIsReadInShopZone();
    void storedSaleComesBackWithItsBusiness();
    void recordsOfAnyKeyOrderComeBackWhole();
    void brokenStoredRecordFailsTheReport();
    void longReportComesWholeInPieces();
    void brokenRecordPastTheFirstPieceCutsTheReply();
    void stoppingEndsAReportBeingSent();
    void stockListsOwnProductsByName();
    void emptyRangeGivesEmptyList();
    void badQueriesRefused_data();
    void badQueriesRefused();
    void routesNeedSession_data();
    void routesNeedSession();
    void currentDateIsShopsDay_data();
    void currentDateIsShopsDay();
    void demoShopHasRecentReports();
};

void TestReports::documentRangeEdges_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("replyKey");
    QTest::addColumn<QString>("numberKey");

    QTest::newRow("sale") << QByteArray("sale") << int(svc::DocumentKind::Sale) << "sales"
                          << "invoiceNum";
    QTest::newRow("sale return") << QByteArray("saleReturn") << int(svc::DocumentKind::SaleReturn) << "sales"
                                 << "invoiceNum";
    QTest::newRow("purchase") << QByteArray("purchase") << int(svc::DocumentKind::Purchase) << "purchase"
                              << "invoiceNum";
    QTest::newRow("estimate") << QByteArray("estimate") << int(svc::DocumentKind::Estimate) << "estimates"
                              << "estimateNum";
}

void TestReports::documentRangeEdges()
{
    QFETCH(QByteArray, type);
    QFETCH(int, kind);
    QFETCH(QString, replyKey);
    QFETCH(QString, numberKey);
    const auto documentKind = svc::DocumentKind(kind);
    // Another kind in the range: a sale report holds no sale returns and the other way round.
    const auto otherKind = documentKind == svc::DocumentKind::Sale ? svc::DocumentKind::SaleReturn
                                                                   : svc::DocumentKind::Sale;

    Shops shops;
    QVERIFY(shops.isReady());
    // Stored out of time order: the report is oldest first.
    shops.storeDocument(shops.ownerId, documentKind, QStringLiteral("late"), shopMs("2024-01-15T23:59:59.000"));
    shops.storeDocument(shops.ownerId, documentKind, QStringLiteral("before"), shopMs("2024-01-14T23:59:59.999"));
    shops.storeDocument(shops.ownerId, documentKind, QStringLiteral("first"), shopMs("2024-01-15T00:00:00.000"));
    shops.storeDocument(shops.ownerId, documentKind, QStringLiteral("lastSecond"), shopMs("2024-01-15T23:59:59.999"));
    shops.storeDocument(shops.ownerId, documentKind, QStringLiteral("after"), shopMs("2024-01-16T00:00:00.000"));
    shops.storeDocument(shops.ownerId, documentKind, QStringLiteral("noon"), shopMs("2024-01-15T12:00:00.000"));
    shops.storeDocument(shops.ownerId, otherKind, QStringLiteral("otherKind"), shopMs("2024-01-15T12:00:00.000"));
    shops.storeDocument(shops.otherId, documentKind, QStringLiteral("otherShop"), shopMs("2024-01-15T12:00:00.000"));

    const QStringList expected{QStringLiteral("first"), QStringLiteral("noon"), QStringLiteral("late"),
                               QStringLiteral("lastSecond")};
    const HttpResult reply = shops.report(type, shops.owner);
    QCOMPARE(reply.status, 200);
    QCOMPARE(valuesOf(reply.json[replyKey.toStdString()], numberKey.toLatin1().constData()), expected);
    // The shop's cashier reads the same report; the other shop reads only its own.
    const HttpResult cashier = shops.report(type, shops.cashier);
    QCOMPARE(valuesOf(cashier.json[replyKey.toStdString()], numberKey.toLatin1().constData()), expected);
    const HttpResult other = shops.report(type, shops.other);
    QCOMPARE(valuesOf(other.json[replyKey.toStdString()], numberKey.toLatin1().constData()),
             QStringList{QStringLiteral("otherShop")});
}

void TestReports::expenseRangeIsReadInShopZone()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const auto add = [&](const char *header, const char *date, const Credentials &who) {
        const Json body{{"header", header}, {"description", nullptr}, {"modeOfPayment", "Cash"},
                        {"amount", "250"},  {"id", nullptr},          {"date", date}};
        const HttpResult reply = shops.fixture.api("POST", "/add/expense", body, who);
        QCOMPARE(reply.status, 201);
    };
    // Dates without a zone are the till's wall clock in the shop's zone, like the report's end.
    add("last second", "2024-01-15T23:59:59.500", shops.owner);
    add("next day", "2024-01-16T00:00:00.000", shops.owner);
    add("start", "2024-01-14T18:30:00.000Z", shops.owner);
    add("before start", "2024-01-14T18:29:59.999Z", shops.owner);
    add("midday", "2024-01-15T12:00:00.000", shops.cashier);
    add("other shop", "2024-01-15T12:00:00.000", shops.other);

    const HttpResult reply = shops.report("expense", shops.owner);
    QCOMPARE(reply.status, 200);
    QCOMPARE(valuesOf(reply.json["expense"], "header"),
             (QStringList{QStringLiteral("start"), QStringLiteral("midday"), QStringLiteral("last second")}));
    COMPARE_JSON(reply.json["expense"][0]["amount"], 250);
}

void TestReports::storedSaleComesBackWithItsBusiness()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const Json product{{"name", "Tata Tea Premium 500g"},
                       {"purchasePrice", "246"},
                       {"sellingPrice", "275"},
                       {"barCode", nullptr},
                       {"quantity", "12"},
                       {"hsn", "0902"},
                       {"id", nullptr},
                       {"GSTRate", "5"},
                       {"saleSGST", "6.55"},
                       {"saleCGST", "6.55"},
                       {"saleIGST", "13.10"},
                       {"purchaseSGST", "5.86"},
                       {"purchaseCGST", "5.86"},
                       {"purchaseIGST", "11.71"},
                       {"baseSellingPrice", "261.90"},
                       {"basePurchasePrice", "234.29"},
                       {"sellerName", nullptr},
                       {"available", true},
                       {"GSTincluded", true},
                       {"mrp", "290"},
                       {"subProducts", Json::array()}};
    const HttpResult created = shops.fixture.api("POST", "/inventory/new", product, shops.owner);
    QCOMPARE(created.status, 201);
    const Json line{{"price", 275},        {"quantity", 2},      {"product", created.json["inventory"]["_id"]},
                    {"saleCGST", "6.55"},  {"saleSGST", "6.55"}, {"baseSellingPrice", "261.90"},
                    {"saleIGST", "13.10"}, {"discountAmt", "0"}, {"originalbaseSellingPrice", "261.9"}};
    const Json sale{{"kotId", "1702622405123"},
                    {"orderItems", Json::array({line})},
                    {"modeOfPayment", Json::array({Json{{"mode", "UPI"}, {"amount", 550.0}}})},
                    {"party", nullptr},
                    {"invoiceNum", "7"},
                    {"reciverName", "Ravi"},
                    {"businessName", nullptr},
                    {"businessAddress", nullptr},
                    {"gst", nullptr},
                    {"subUserName", "NIL"}};
    QCOMPARE(shops.fixture.api("POST", "/salesOrder/new", sale, shops.cashier).status, 201);

    // Today in the shop's zone, as the till asks for it.
    const QDateTime now = QDateTime::currentDateTime().toTimeZone(QTimeZone(kShopZone));
    const QDateTime midnight(now.date(), QTime(0, 0), QTimeZone(kShopZone));
    const QByteArray start = midnight.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    const QByteArray end = now.date().toString(Qt::ISODate).toLatin1() + "T23:59:59.000";
    const HttpResult reply = shops.report("sale", shops.owner, start, end);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json["sales"].size(), size_t(1));
    const Json reported = reply.json["sales"][0];

    // The document as its own read gives it, with the business in place of its id.
    Json stored = shops.fixture.apiGet("/salesOrder/7", shops.owner).json["salesOrder"];
    QCOMPARE(jsonString(stored["user"]), shops.ownerId);
    stored["user"] = reported["user"];
    COMPARE_JSON(reported, stored);
    COMPARE_JSON(reported["user"]["_id"], shops.ownerId.toStdString());
    COMPARE_JSON(reported["user"]["businessName"], "Asha General Store");
    QVERIFY(reported["user"]["taxFile"].is_string());
    QVERIFY(!reported["user"].contains("email"));
    COMPARE_JSON(reported["orderItems"][0]["product"]["name"], "Tata Tea Premium 500g");
    COMPARE_JSON(reported["kotId"], "1702622405123");
}

void TestReports::recordsOfAnyKeyOrderComeBackWhole()
{
    Shops shops;
    QVERIFY(shops.isReady());
    // Records written before the document routes put "_id" and "user" first,
    // and one naming its business in another way.
    const auto store = [&](const Json &record, const char *number) {
        svc::DocumentStore documents(shops.fixture.store());
        svc::WriteTransaction transaction(documents.database());
        svc::DocumentRow row;
        row.id = QString::fromStdString(record["_id"].get<std::string>());
        row.businessId = shops.ownerId;
        row.kind = svc::DocumentKind::Purchase;
        row.number = QString::fromLatin1(number);
        row.createdMs = shopMs("2024-01-15T10:00:00.000") + std::atoi(number);
        row.record = record;
        documents.insert(row);
        transaction.commit();
    };
    const std::string owner = shops.ownerId.toStdString();
    store(Json{{"invoiceNum", "1"}, {"user", owner}, {"_id", "65f0aa0000000000000000a1"}, {"note", "\"user\":\"x\""}},
          "1");
    store(Json{{"_id", "65f0aa0000000000000000a2"}, {"invoiceNum", "2"}}, "2");
    store(Json{{"_id", "65f0aa0000000000000000a3"}, {"user", owner}}, "3");
    store(Json{{"_id", "65f0aa0000000000000000a4"}, {"user", {{"_id", owner}}}, {"invoiceNum", "4"}}, "4");

    const HttpResult reply = shops.report("purchase", shops.owner);
    QCOMPARE(reply.status, 200);
    const Json list = reply.json["purchase"];
    QCOMPARE(valuesOf(list, "_id"),
             (QStringList{"65f0aa0000000000000000a1", "65f0aa0000000000000000a2", "65f0aa0000000000000000a3",
                          "65f0aa0000000000000000a4"}));
    for (const Json &record : list)
        COMPARE_JSON(record["user"]["businessName"], "Asha General Store");
    COMPARE_JSON(list[0]["note"], "\"user\":\"x\"");
    COMPARE_JSON(list[0]["invoiceNum"], "1");
    COMPARE_JSON(list[2].size(), 2);
}

void TestReports::brokenStoredRecordFailsTheReport()
{
    Shops shops;
    QVERIFY(shops.isReady());
    svc::DocumentStore documents(shops.fixture.store());
    {
        svc::WriteTransaction transaction(documents.database());
        svc::DocumentRow row;
        row.id = QStringLiteral("65f0aa0000000000000000b1");
        row.businessId = shops.ownerId;
        row.kind = svc::DocumentKind::Purchase;
        row.number = QStringLiteral("1");
        row.createdMs = shopMs("2024-01-15T10:00:00.000");
        row.record = Json{{"_id", "65f0aa0000000000000000b1"}, {"user", shops.ownerId.toStdString()}};
        documents.insert(row);
        transaction.commit();
    }
    // A record that does not start as the document routes write it is read
    // again to put the business in; one that cannot be read fails the report.
    const QByteArray deep = "{\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']')
        + ",\"_id\":\"65f0aa0000000000000000b1\",\"user\":\"" + shops.ownerId.toLatin1() + "\"}";
    QSqlQuery rewrite = svc::preparedQuery(shops.fixture.store().database(),
                                           QStringLiteral("UPDATE documents SET record = ? WHERE id = ?"));
    rewrite.addBindValue(QString::fromLatin1(deep));
    rewrite.addBindValue(QStringLiteral("65f0aa0000000000000000b1"));
    svc::execQuery(rewrite);
    QCOMPARE(rewrite.numRowsAffected(), 1);

    QCOMPARE(shops.report("purchase", shops.owner).status, 500);
    // The service goes on answering.
    QCOMPARE(shops.report("sale", shops.owner).status, 200);
}

// A report longer than a piece goes out in chunks as it is read, and comes
// whole: every sale in order, each with its business; a short one as before.
void TestReports::longReportComesWholeInPieces()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const QStringList ids = shops.storeSales(400, 1000);
    const HttpResult reply = shops.report("sale", shops.owner);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.networkError, 0);
    QCOMPARE(reply.header("Transfer-Encoding"), QByteArray("chunked"));
    const Json &list = reply.json["sales"];
    QCOMPARE(valuesOf(list, "_id"), ids);
    for (const Json &sale : list)
        COMPARE_JSON(sale["user"]["businessName"], "Asha General Store");

    const HttpResult other = shops.report("sale", shops.other);
    QCOMPARE(other.status, 200);
    QVERIFY(other.header("Transfer-Encoding").isEmpty());
    QCOMPARE(other.header("Content-Length"), QByteArray::number(other.body.size()));
    COMPARE_JSON(other.json, (Json{{"sales", Json::array()}}));
}

// A stored record that cannot be sent, met once the reply has started, cuts the
// reply short: the till sees the transfer fail, never a shorter list.
void TestReports::brokenRecordPastTheFirstPieceCutsTheReply()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const QStringList ids = shops.storeSales(400, 1000);
    const QByteArray deep = "{\"x\":" + QByteArray(1000, '[') + QByteArray(1000, ']') + ",\"_id\":\""
        + ids.at(300).toLatin1() + "\",\"user\":\"" + shops.ownerId.toLatin1() + "\"}";
    QSqlQuery rewrite = svc::preparedQuery(shops.fixture.store().database(),
                                           QStringLiteral("UPDATE documents SET record = ? WHERE id = ?"));
    rewrite.addBindValue(QString::fromLatin1(deep));
    rewrite.addBindValue(ids.at(300));
    svc::execQuery(rewrite);
    QCOMPARE(rewrite.numRowsAffected(), 1);

    const HttpResult cut = shops.report("sale", shops.owner);
    QCOMPARE(cut.status, 200);
    QCOMPARE(cut.networkError, int(QNetworkReply::RemoteHostClosedError));
    QVERIFY(cut.json.is_null());
    // The service goes on answering.
    QCOMPARE(shops.report("purchase", shops.owner).status, 200);
}

// A service that stops while it sends a report to a till that reads nothing
// stops at once: the worker writing the report does not wait for that till.
void TestReports::stoppingEndsAReportBeingSent()
{
    // The connection's buffers kept small on both ends, so that a report of a few
    // megabytes cannot be sent whole before the till reads it, whatever sizes the
    // kernel would give the sockets on its own.
    svc::ServiceOptions options = shopOptions();
    options.sendBufferBytes = 4096;
    auto shops = std::make_unique<Shops>(std::move(options));
    QVERIFY(shops->isReady());
    // Several times what the reply's own queue holds.
    shops->storeSales(500, 4000);
    QTcpSocket till;
    till.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    till.connectToHost(QHostAddress::LocalHost, shops->fixture.port());
    QVERIFY(till.waitForConnected(60000));
    QByteArray cookie = "Cookie: ";
    for (const auto &[name, value] : shops->owner.cookies())
        cookie += name + '=' + value + "; ";
    till.write("GET /api/v1" + reportPath("sale") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie + "\r\n\r\n");
    QVERIFY(till.waitForBytesWritten(60000));
    QTRY_COMPARE_WITH_TIMEOUT(shops->fixture.service().requestsInProgress(), 1, 60000);
    shops.reset();
}

void TestReports::stockListsOwnProductsByName()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const auto add = [&](const char *name, const char *quantity, const Credentials &who) {
        const Json form{{"name", name},
                        {"purchasePrice", "10"},
                        {"sellingPrice", "12"},
                        {"barCode", nullptr},
                        {"quantity", quantity},
                        {"hsn", nullptr},
                        {"id", nullptr},
                        {"GSTRate", "0"},
                        {"available", true},
                        {"GSTincluded", true},
                        {"subProducts", Json::array()}};
        const HttpResult reply = shops.fixture.api("POST", "/inventory/new", form, who);
        QCOMPARE(reply.status, 201);
    };
    add("Tata Salt 1kg", "40", shops.owner);
    add("amul Butter 500g", "0", shops.owner);
    add("Parle-G Gold 1kg", "-2", shops.cashier);
    add("Haldiram's Bhujia", "7", shops.other);

    // The stock takes no dates: whatever dates come along are not looked at.
    for (const QByteArray &path : {QByteArray("/report?type=report"), reportPath("report", "junk", "")}) {
        const HttpResult reply = shops.fixture.apiGet(path, shops.owner);
        QCOMPARE(reply.status, 200);
        QCOMPARE(valuesOf(reply.json["inventories"], "name"),
                 (QStringList{QStringLiteral("amul Butter 500g"), QStringLiteral("Parle-G Gold 1kg"),
                              QStringLiteral("Tata Salt 1kg")}));
        COMPARE_JSON(reply.json["inventories"][1]["quantity"], -2);
    }
    const HttpResult other = shops.fixture.apiGet("/report?type=report", shops.other);
    QCOMPARE(valuesOf(other.json["inventories"], "name"), QStringList{QStringLiteral("Haldiram's Bhujia")});
}

void TestReports::emptyRangeGivesEmptyList()
{
    Shops shops;
    QVERIFY(shops.isReady());
    for (const char *type : {"sale", "saleReturn", "purchase", "expense", "estimate"}) {
        const HttpResult reply = shops.report(type, shops.owner);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json.size(), size_t(1));
        QVERIFY2(reply.json.begin()->is_array() && reply.json.begin()->empty(), type);
    }
    const HttpResult stock = shops.fixture.apiGet("/report?type=report", shops.owner);
    COMPARE_JSON(stock.json, (Json{{"inventories", Json::array()}}));
}

void TestReports::badQueriesRefused_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("message");

    QTest::newRow("no type") << QByteArray("/report?start_date=2024-01-14T18:30:00.000Z&end_date=2024-01-15T23:59:59")
                             << "\"type\" must be one of sale, saleReturn, purchase, expense, estimate or report";
    QTest::newRow("unknown type") << reportPath("sales")
                                  << "\"type\" must be one of sale, saleReturn, purchase, expense, estimate or report";
    QTest::newRow("no start") << QByteArray("/report?end_date=2024-01-15T23:59:59.000&type=sale")
                              << "\"start_date\" is required";
    QTest::newRow("blank start") << reportPath("sale", "  ") << "\"start_date\" is required";
    QTest::newRow("no end") << QByteArray("/report?start_date=2024-01-14T18:30:00.000Z&type=purchase")
                            << "\"end_date\" is required";
    QTest::newRow("not a date") << reportPath("sale", "yesterday") << "\"start_date\" must be an ISO-8601 date-time";
    QTest::newRow("no such day") << reportPath("expense", kStart, "2024-02-30T23:59:59.000")
                                 << "\"end_date\" must be an ISO-8601 date-time";
    QTest::newRow("no such hour") << reportPath("estimate", "2024-01-14T24:30:00.000Z")
                                  << "\"start_date\" must be an ISO-8601 date-time";
    QTest::newRow("a number") << reportPath("sale", kStart, "1705343399000")
                              << "\"end_date\" must be an ISO-8601 date-time";
    QTest::newRow("start after end") << reportPath("saleReturn", "2024-01-16T18:30:00.000Z")
                                     << "\"start_date\" is after \"end_date\"";
}

void TestReports::badQueriesRefused()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, message);
    Shops shops;
    QVERIFY(shops.isReady());
    const HttpResult reply = shops.fixture.apiGet(path, shops.owner);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
}

void TestReports::routesNeedSession_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("report") << reportPath("sale");
    QTest::newRow("stock") << QByteArray("/report?type=report");
    QTest::newRow("current date") << QByteArray("/current-date");
}

void TestReports::routesNeedSession()
{
    QFETCH(QByteArray, path);
    Shops shops;
    QVERIFY(shops.isReady());
    shops.storeDocument(shops.ownerId, svc::DocumentKind::Sale, QStringLiteral("1"), shopMs("2024-01-15T12:00:00"));
    QCOMPARE(shops.fixture.apiGet(path).status, 401);
    Credentials forged;
    forged.token = QByteArray(64, 'a');
    QCOMPARE(shops.fixture.apiGet(path, forged).status, 401);
}

void TestReports::currentDateIsShopsDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    // Fourteen hours ahead of UTC and eleven behind: at most hours the shop's day
    // is not the machine's.
    QTest::newRow("Kiritimati") << QByteArray("Pacific/Kiritimati");
    QTest::newRow("Pago Pago") << QByteArray("Pacific/Pago_Pago");
    QTest::newRow("Kolkata") << kShopZone;
}

void TestReports::currentDateIsShopsDay()
{
    QFETCH(QByteArray, zone);
    Shops shops(shopOptions(zone));
    QVERIFY(shops.isReady());
    const QTimeZone shopZone(zone);
    const QDate before = QDateTime::currentDateTime().toTimeZone(shopZone).date();
    const HttpResult reply = shops.fixture.apiGet("/current-date", shops.cashier);
    const QDate after = QDateTime::currentDateTime().toTimeZone(shopZone).date();
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.json["date"].is_string());
    const QString date = jsonString(reply.json["date"]);
    QVERIFY2(date.left(10) == before.toString(Qt::ISODate) || date.left(10) == after.toString(Qt::ISODate),
             qPrintable(date));
    // The till's own date-time form: "yyyy-MM-dd HH:mm:ss.zzz".
    QVERIFY2(QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid(), qPrintable(date));
}

void TestReports::demoShopHasRecentReports()
{
    ServiceFixture fixture(shopOptions());
    QVERIFY(fixture.isReady());
    QString error;
    const auto seeded = svc::seedDemo(fixture.store(), &error, QTimeZone(kShopZone));
    QVERIFY2(seeded, qPrintable(error));
    const Credentials owner = fixture.login(svc::kDemoEmail, seeded->password);
    QVERIFY(!owner.token.isEmpty());

    // The last week, as a till asks for it on the shop's day.
    const QTimeZone zone(kShopZone);
    const QDate today = QDateTime::currentDateTime().toTimeZone(zone).date();
    const QByteArray start =
        QDateTime(today.addDays(-7), QTime(0, 0), zone).toUTC().toString(Qt::ISODateWithMs).toLatin1();
    const QByteArray end = today.toString(Qt::ISODate).toLatin1() + "T23:59:59.000";
    const QList<QPair<QByteArray, std::string>> kinds{{"sale", "sales"},
                                                      {"saleReturn", "sales"},
                                                      {"purchase", "purchase"},
                                                      {"estimate", "estimates"},
                                                      {"expense", "expense"}};
    for (const auto &[type, key] : kinds) {
        const HttpResult reply = fixture.apiGet(reportPath(type, start, end), owner);
        QCOMPARE(reply.status, 200);
        QVERIFY2(reply.json[key].is_array() && !reply.json[key].empty(), type.constData());
        if (type == "expense")
            continue;
        // Each demo document has priced lines, and its payments add up to its lines.
        for (const auto &document : reply.json[key]) {
            double lines = 0;
            for (const auto &line : document["orderItems"]) {
                QVERIFY2(line["price"].is_number() && line["price"].get<double>() > 0, type.constData());
                lines += line["price"].get<double>() * line["quantity"].get<double>();
            }
            double paid = 0;
            for (const auto &payment : document.value("modeOfPayment", Json::array()))
                paid += payment["amount"].get<double>();
            if (document.contains("modeOfPayment") && !document["modeOfPayment"].empty())
                QVERIFY2(std::abs(paid - lines) < 0.05, type.constData());
        }
    }
    // Today's sales are there too, so a report of the shop's day needs no PIN.
    const QByteArray todayStart = QDateTime(today, QTime(0, 0), zone).toUTC().toString(Qt::ISODateWithMs).toLatin1();
    const HttpResult todays = fixture.apiGet(reportPath("sale", todayStart, end), owner);
    QVERIFY(!todays.json["sales"].empty());
    QVERIFY(!fixture.apiGet("/report?type=report", owner).json["inventories"].empty());
}

QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
