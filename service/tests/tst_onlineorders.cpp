/*
 * Checks the /myorders requests: the list of a shop's online orders, accepting and rejecting them,
 * and the orders of the demo shop. Tests that need known orders put them straight into the store
 * with addOrder() and send requests as one of the fixture's accounts. The accept and reject tests
 * then read the row back with stored(), so the reply and the saved record are both checked. Each
 * test run builds its own fixture, and the expected list sizes rely on it starting without orders.
 * The last test looks at what seedDemo() creates instead.
 */
#include <QDateTime>
#include <QSet>
#include <QTest>
#include <QUrl>

#include "seed/demoseed.h"
#include "servicefixture.h"
#include "store/credentials.h"
#include "store/onlineorderstore.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

struct Shops : TwoBusinessFixture
{
    Shops()
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness)
    {}

    // An online order as customers' orders are stored, with one line per status.
    Json addOrder(const QString &businessId, const QStringList &statuses, qint64 createdMs)
    {
        svc::OnlineOrderStore store(fixture.store());
        // Starting from an explicit array keeps "items" a list even when no statuses are given; a
        // default Json would be null.
        Json items = Json::array();
        for (const QString &status : statuses) {
            items.push_back(Json{{"productId", "65f0aa0000000000000000c1"},
                                 {"productName", "Tata Salt 1kg"},
                                 {"productPrice", 28},
                                 {"productImage", nullptr},
                                 {"quantity", 2},
                                 {"status", status.toStdString()},
                                 {"sellerId", businessId.toStdString()},
                                 {"sellerName", kFirstBusinessName.toStdString()},
                                 {"_id", svc::credentials::newId().toStdString()}});
        }
        Json order{
            {"_id", svc::credentials::newId().toStdString()},
            {"items", items},
            {"consumer", "Latha"},
            {"createdAt", QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString()},
            {"__v", 0}};
        // The time goes in twice, as createdMs here and as text in the record's createdAt, and
        // both must come from the same value. The record is returned as inserted, with its new id
        // and "__v" 0, so that a test can later compare it whole.
        store.insert(businessId, order, createdMs);
        return order;
    }

    // Reads the record from the table instead of through a request, so a test sees what was saved
    // whatever the reply said. An id without a row gives a null Json, which equals no order.
    Json stored(const std::string &id)
    {
        const auto rows = fixture.select(QStringLiteral("SELECT record FROM online_orders WHERE id = ?"),
                                         {QString::fromStdString(id)});
        return rows.isEmpty() ? Json()
                              : Json::parse(rows.first().value(QStringLiteral("record")).toString().toStdString());
    }
};

// Keeps the order of the lines, so a comparison also shows which line changed.
QStringList statusesOf(const Json &order)
{
    QStringList statuses;
    for (const Json &item : order["items"])
        statuses.append(jsonString(item["status"]));
    return statuses;
}

} // namespace

// Qt Test runs a slot named like a test with "_data" added before that test, then calls the test
// once for each row. The two names must therefore stay in step.
class TestOnlineOrders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listIsTheBusinessesOwnOldestFirst();
    void acceptAndRejectSettlePendingLines_data();
    void acceptAndRejectSettlePendingLines();
    void anotherBusinessesOrderIsUnknown_data();
    void anotherBusinessesOrderIsUnknown();
    void demoShopHasOrdersInEveryStatus();
};

void TestOnlineOrders::listIsTheBusinessesOwnOldestFirst()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The newer order is inserted first, so returning rows in the order of insertion would fail:
    // the one from 60 seconds ago has to come before the one from 1 second ago. The other shop's
    // order is the newest and must not show up at all.
    const Json newer = shops.addOrder(shops.ownerId, {"pending"}, now - 1000);
    const Json older = shops.addOrder(shops.ownerId, {"delivered"}, now - 60000);
    shops.addOrder(shops.otherId, {"pending"}, now);

    for (const Credentials &who : {shops.owner, shops.cashier}) {
        const HttpResult reply = shops.fixture.apiGet("/myorders", who);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.json.is_array());
        QCOMPARE(reply.json.size(), size_t(2));
        COMPARE_JSON(reply.json[0], older);
        COMPARE_JSON(reply.json[1], newer);
    }
    // The other shop's list holds just its own order, so the separation works in both directions.
    QCOMPARE(shops.fixture.apiGet("/myorders", shops.other).json.size(), size_t(1));
}

void TestOnlineOrders::acceptAndRejectSettlePendingLines_data()
{
    // The casts to QByteArray in the rows are needed: a bare string literal streamed into a row
    // becomes a QString, which doesn't match this column's type.
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("accept a pending order")
        << QByteArray("acceptall") << QStringList{"pending", "pending"} << 200 << QStringList{"confirmed", "confirmed"};
    QTest::newRow("reject a pending order")
        << QByteArray("rejectall") << QStringList{"pending", "pending"} << 200 << QStringList{"rejected", "rejected"};
    // One pending line is enough for success, and just that line changes: pending, delivered
    // becomes confirmed, delivered.
    QTest::newRow("accept leaves a delivered line") << QByteArray("acceptall") << QStringList{"pending", "delivered"}
                                                    << 200 << QStringList{"confirmed", "delivered"};
    // From here on no line is pending, so the request answers 409 and the statuses stay as they
    // were. A repeated accept is a conflict, not a silent success.
    QTest::newRow("accept twice") << QByteArray("acceptall") << QStringList{"confirmed"} << 409
                                  << QStringList{"confirmed"};
    QTest::newRow("reject what was accepted") << QByteArray("rejectall") << QStringList{"confirmed", "on the way"}
                                              << 409 << QStringList{"confirmed", "on the way"};
    QTest::newRow("accept what was rejected")
        << QByteArray("acceptall") << QStringList{"rejected"} << 409 << QStringList{"rejected"};
}

void TestOnlineOrders::acceptAndRejectSettlePendingLines()
{
    QFETCH(QByteArray, action);
    QFETCH(QStringList, before);
    QFETCH(int, status);
    QFETCH(QStringList, after);
    Shops shops;
    QVERIFY(shops.isReady());
    const Json order = shops.addOrder(shops.ownerId, before, QDateTime::currentMSecsSinceEpoch());
    const std::string id = order["_id"].get<std::string>();

    // The action is part of the path and is sent as a GET, like the list. The cashier sends it, so
    // settling orders is not kept to the owner.
    const HttpResult reply = shops.fixture.apiGet("/myorders/" + action + "/" + segment(id), shops.cashier);
    QCOMPARE(reply.status, status);
    const Json stored = shops.stored(id);
    QCOMPARE(statusesOf(stored), after);
    // A refusal must leave the whole record alone, not just the statuses; "__v" still being 0 is
    // part of that comparison.
    if (status != 200) {
        QCOMPARE(reply.message(), QStringLiteral("This order has no pending items"));
        COMPARE_JSON(stored, order);
        return;
    }
    // Success answers with a list, here holding the shop's single order as it now stands in the
    // store. The change raises "__v" from 0 to 1 and keeps createdAt.
    QVERIFY(reply.json.is_array());
    QCOMPARE(reply.json.size(), size_t(1));
    COMPARE_JSON(reply.json[0], stored);
    COMPARE_JSON(stored["__v"], 1);
    COMPARE_JSON(stored["createdAt"], order["createdAt"]);
}

void TestOnlineOrders::anotherBusinessesOrderIsUnknown_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::newRow("accept") << QByteArray("acceptall");
    QTest::newRow("reject") << QByteArray("rejectall");
}

void TestOnlineOrders::anotherBusinessesOrderIsUnknown()
{
    QFETCH(QByteArray, action);
    Shops shops;
    QVERIFY(shops.isReady());
    const Json others = shops.addOrder(shops.otherId, {"pending"}, QDateTime::currentMSecsSinceEpoch());
    const std::string id = others["_id"].get<std::string>();

    // An order of another shop and an id that was never inserted must get the same status and
    // message, so the reply doesn't tell whether the order exists elsewhere.
    for (const std::string &path : {id, std::string("65f0aa0000000000000000e9")}) {
        const HttpResult reply = shops.fixture.apiGet("/myorders/" + action + "/" + segment(path), shops.owner);
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.message(), QStringLiteral("Online order not found"));
    }
    // The 404 alone would not show that nothing was written, so the other shop's record is
    // compared too.
    COMPARE_JSON(shops.stored(id), others);
}

void TestOnlineOrders::demoShopHasOrdersInEveryStatus()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QString error;
    const auto seeded = svc::seedDemo(fixture.store(), &error);
    // The order of the conditions matters: created is read only once a result is known to be
    // there. The error text is shown if seeding fails.
    QVERIFY2(seeded && seeded->created, qPrintable(error));
    const Credentials demo = fixture.login(svc::kDemoEmail, seeded->password);

    const HttpResult reply = fixture.apiGet("/myorders", demo);
    QCOMPARE(reply.status, 200);
    QSet<QString> statuses;
    int pending = 0;
    for (const Json &order : reply.json) {
        QVERIFY(QDateTime::fromString(jsonString(order["createdAt"]), Qt::ISODateWithMs).isValid());
        // This has to stay ahead of the items[0] read below, as indexing past the end of a
        // constant JSON array is undefined.
        QVERIFY(!order["items"].empty());
        for (const Json &item : order["items"]) {
            // The type is checked before the value is read. A price stored as 28.0 would fail,
            // since it is a floating-point number in JSON.
            QVERIFY(item["productPrice"].is_number_integer() && item["productPrice"].get<qint64>() > 0);
            QVERIFY(item["quantity"].is_number_integer());
            QVERIFY(!jsonString(item["productName"]).isEmpty());
        }
        // The first line's status stands for the whole order in the counts below.
        const QString status = jsonString(order["items"][0]["status"]);
        statuses.insert(status);
        pending += status == QLatin1String("pending");
    }
    // Comparing sets asks for each of these statuses at least once and for no other, however many
    // orders there are. Pending orders are counted apart because a set would hide that there are
    // two or more.
    QCOMPARE(statuses,
             (QSet<QString>{"pending", "confirmed", "on the way", "delivered", "completed", "returned", "rejected"}));
    QVERIFY(pending >= 2);
}

// Runs without a GUI, so no display is needed. The .moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOnlineOrders)
#include "tst_onlineorders.moc"
