/*
 * Covers online orders from the service's JSON to the filters and amounts computed from them.
 * Replies are read into OnlineOrder and Items, written back and compared, and bad ones must fail
 * with the path of the value at fault. The filter tests build small lists with the helpers below
 * and compare the ids that are kept. Dates are judged by the local day, so the time zone is fixed
 * before the first test runs.
 */
#include <QTest>

#include <cstdlib>
#include <ctime>

#include "core/models/modelreaderror.h"
#include "core/onlineorders/onlineorder.h"
#include "core/onlineorders/onlineorderfilters.h"
#include "core/onlineorders/orderservices.h"
#include "testjson.h"

namespace {

// An order with an id, a creation time and lines of (status, quantity, price).
OnlineOrder order(const QString &id, const QString &createdAt, const QList<std::tuple<QString, int, int>> &lines = {})
{
    Json items = Json::array();
    for (const auto &[status, quantity, price] : lines)
        items.push_back(Json{{"productName", "Tata Salt 1kg"},
                             {"productPrice", price},
                             {"quantity", quantity},
                             {"status", status.toStdString()}});
    Json map{{"_id", id.toStdString()}, {"createdAt", createdAt.toStdString()}};
    // Without lines the key is left out altogether, so the order is read with its items absent,
    // not as an empty list.
    if (!lines.isEmpty())
        map["items"] = items;
    return OnlineOrder::fromJson(map);
}

QStringList idsOf(const QList<OnlineOrder> &orders)
{
    QStringList ids;
    // An order without an id still takes a place, as "-", so a comparison also shows how many
    // orders were kept and in what order.
    for (const OnlineOrder &order : orders)
        ids.append(order.id.value_or(QStringLiteral("-")));
    return ids;
}

// Orders of 9 to 13 March and two without a usable date.
QList<OnlineOrder> march()
{
    // d10 and d12 sit on the first and last millisecond of their days, to show that whole days are
    // compared and not moments; d11 has no time at all.
    return {order("d9", "2025-03-09T10:00:00.000"),
            order("d10", "2025-03-10T00:00:00.000"),
            order("d11", "2025-03-11"),
            order("d12", "2025-03-12T23:59:59.999"),
            order("d13", "2025-03-13T08:00:00.000"),
            order("short", "2025-03"),
            order("none", "")};
}

// The list the status filter sees, each order's lines' statuses.
QList<OnlineOrder> statuses()
{
    // a and b hold the same two lines in opposite order, which tells a filter on the first line
    // from one on any line. e differs from the other pending orders by its capitals.
    return {order("a", "2025-03-10", {{"on the way", 1, 10}, {"delivered", 1, 10}}),
            order("b", "2025-03-10", {{"delivered", 1, 10}, {"on the way", 1, 10}}),
            order("c", "2025-03-10", {{"pending", 2, 150}}),
            order("d", "2025-03-10"), // no lines
            order("e", "2025-03-10", {{"PENDING", 1, 10}}),
            order("f", "2025-03-10", {{"pending", 1, 10}, {"confirmed", 1, 10}})};
}

} // namespace

class TestOnlineOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void readsAndWritesTheServicesForm();
    void missingLinesStayAbsent();
    void badValuesFailTheRead_data();
    void badValuesFailTheRead();
    void aBodyThatIsNotJsonIsNoList();
    void statusFilter_data();
    void statusFilter();
    void dateFilter_data();
    void dateFilter();
    void stampsCountOnTheLocalDay_data();
    void stampsCountOnTheLocalDay();
    void amountsInWholeRupees();
};

void TestOnlineOrder::initTestCase_data()
{
    // Rows added in initTestCase_data are global: QTest repeats the test functions for each of
    // them, on top of a function's own rows.
    TestJson::addSources();
}

void TestOnlineOrder::initTestCase()
{
    // A shop in India: UTC stamps of the small hours belong to the day before there.
    qputenv("TZ", "Asia/Kolkata");
    // The C library may have read the zone already; this makes it take up the changed TZ. India is
    // at UTC+05:30 all year, so the expected days don't depend on the season.
    tzset();
}

void TestOnlineOrder::readsAndWritesTheServicesForm()
{
    // The phone number 9840012345 is over the unsigned 32-bit limit of 4294967295, so a 32-bit
    // field would not bring it back whole.
    const QString text = QStringLiteral(R"({"addresses":{"name":"Latha","state":"Tamil Nadu","city":"Chennai",
        "phoneNumber":9840012345,"pinCode":"600004","streetAddress":"4 Luz Church Road","additionalInfo":null,
        "landmark":null,"latitude":null,"longitude":null},"_id":"65f0aa0000000000000000e1",
        "items":[{"productId":"p1","productName":"Masala Dosa","productPrice":60,"productImage":null,"quantity":2,
        "status":"pending","sellerId":"s1","sellerName":"Cafe Madras","_id":"l1"}],"consumer":"Latha",
        "createdAt":"2025-03-10T08:00:00.000Z","__v":0})");
    const Json sent = TestJson::parse(text);
    const OnlineOrder read = TestJson::readAs(text, &OnlineOrder::fromJson, &OnlineOrder::fromElement);
    QCOMPARE(read.id, std::optional<QString>(QStringLiteral("65f0aa0000000000000000e1")));
    QCOMPARE(read.addresses->city, std::optional<QString>(QStringLiteral("Chennai")));
    QCOMPARE(read.items->size(), 1);
    QCOMPARE(read.items->first().productPrice, std::optional<qint64>(60));
    QCOMPARE(read.items->first().status, std::optional<QString>(QStringLiteral("pending")));
    // The whole document is compared, so the address fields sent as null have to be written as
    // null again and not dropped.
    COMPARE_JSON(read.toJson(), sent);

    // Only what is there is written; absent values as null.
    const Json bare = OnlineOrder::fromJson(Json{{"_id", "x"}}).toJson();
    // The two kinds of absence differ: addresses and items leave their keys out, while consumer,
    // createdAt and __v are written as null.
    COMPARE_JSON(bare, TestJson::parse(QStringLiteral(R"({"_id":"x","consumer":null,"createdAt":null,"__v":null})")));
    COMPARE_JSON(Items::fromJson(Json::object()).toJson(),
                 TestJson::parse(QStringLiteral(R"({"productId":null,"productName":null,"productPrice":null,
                     "productImage":null,"quantity":null,"status":null,"sellerId":null,"sellerName":null,"_id":null})")));
}

void TestOnlineOrder::missingLinesStayAbsent()
{
    // A missing key and an explicit null read alike, as no list. An empty array remains a list, of
    // size 0, so callers must check that items is there before using it.
    QVERIFY(!OnlineOrder::fromJson(Json{{"_id", "x"}}).items);
    QVERIFY(!OnlineOrder::fromJson(Json{{"_id", "x"}, {"items", nullptr}}).items);
    QCOMPARE(OnlineOrder::fromJson(Json{{"_id", "x"}, {"items", Json::array()}}).items->size(), 0);
}

void TestOnlineOrder::badValuesFailTheRead_data()
{
    // The key is the path to the value at fault, with indexes from 0.
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("key");

    // Amounts are whole numbers (qint64), so a fraction is refused rather than cut to 12.
    QTest::newRow("price of 12.5") << R"([{"_id":"a","items":[{"productPrice":12.5}]}])"
                                   << "[0].items[0].productPrice";
    // The first order is fine, yet the read still fails: one bad value refuses the whole reply,
    // and [1] points at the second order.
    QTest::newRow("quantity as text") << R"([{"_id":"a"},{"_id":"b","items":[{"quantity":"2"}]}])"
                                      << "[1].items[0].quantity";
    QTest::newRow("lines not a list") << R"([{"_id":"a","items":{"quantity":2}}])"
                                      << "[0].items";
    QTest::newRow("a line not a map") << R"([{"_id":"a","items":[3]}])"
                                      << "[0].items[0]";
    QTest::newRow("id as number") << R"([{"_id":7}])"
                                  << "[0]._id";
    QTest::newRow("address not a map") << R"([{"_id":"a","addresses":"Chennai"}])"
                                       << "[0].addresses";
    QTest::newRow("an order not a map") << R"(["a"])"
                                        << "[0]";
    // The root itself is wrong here, so there is no path to name and the key is empty.
    QTest::newRow("no list") << R"({"orders":[]})"
                             << "";
}

void TestOnlineOrder::badValuesFailTheRead()
{
    QFETCH(QString, reply);
    QFETCH(QString, key);
    // A list held in memory is read from the document of its wire text.
    const JsonDocument body = TestJson::currentSource() == TestJson::Source::Tree
        ? JsonDocument::fromJson(TestJson::parse(reply))
        : TestJson::document(reply);
    // The read has to throw. Should it return, QFAIL records the failure; an exception of another
    // type is not caught here.
    try {
        OrderServices::ordersOf(&body);
        QFAIL("the reply was read");
    } catch (const ModelReadError &error) {
        QCOMPARE(error.key(), key);
    }
}

void TestOnlineOrder::aBodyThatIsNotJsonIsNoList()
{
    try {
        // A null document stands for a body that did not parse. It must end in the same error type
        // as a bad value, not in a crash or an empty list.
        OrderServices::ordersOf(nullptr);
        QFAIL("the reply was read");
    } catch (const ModelReadError &error) {
        QCOMPARE(error.key(), QString());
        QCOMPARE(error.problem(), QStringLiteral("the reply is not a list of orders"));
    }
}

void TestOnlineOrder::statusFilter_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("on the way: the first line only") << "ON THE WAY" << QStringList{"a"};
    QTest::newRow("delivered") << "DELIVERED" << QStringList{"b"};
    // The wanted status is given in capitals but matches the lower-case text of the order, so e,
    // stored as "PENDING", is left out. f is kept for its first line, although its second is
    // confirmed.
    QTest::newRow("pending, in lower case only") << "PENDING" << QStringList{"c", "f"};
    QTest::newRow("confirmed is not the first line") << "CONFIRMED" << QStringList{};
    QTest::newRow("returned: none") << "RETURNED" << QStringList{};
}

void TestOnlineOrder::statusFilter()
{
    QFETCH(QString, status);
    QFETCH(QStringList, kept);
    QCOMPARE(idsOf(OnlineOrderFilters::filterData(statuses(), status)), kept);
}

void TestOnlineOrder::dateFilter_data()
{
    // Both bounds are exclusive, and the orders "short" and "none" are in no expected list because
    // they have no full date.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("kept");

    // Picking 10 and 12 March keeps the bounds a day outside: 9 and 13.
    QTest::newRow("10 to 12 March") << "2025-03-09"
                                    << "2025-03-13" << QStringList{"d10", "d11", "d12"};
    // d10 and d12 fall on the bounds themselves and drop out, d12 despite being a moment before
    // midnight.
    QTest::newRow("one day") << "2025-03-10"
                             << "2025-03-12" << QStringList{"d11"};
    QTest::newRow("end before start") << "2025-03-13"
                                      << "2025-03-09" << QStringList{};
    // "End date" is a text that is not a date, and one such bound is enough to keep nothing: the
    // range is not left open on that side.
    QTest::newRow("only a start") << "2025-03-09"
                                  << "End date" << QStringList{};
    QTest::newRow("only an end") << "Start date"
                                 << "2025-03-13" << QStringList{};
}

void TestOnlineOrder::dateFilter()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, kept);
    QCOMPARE(idsOf(OnlineOrderFilters::dateFilterData(march(), start, end)), kept);
}

void TestOnlineOrder::stampsCountOnTheLocalDay_data()
{
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("onTheTenth");

    // 19:30 UTC plus 5:30 is 01:00 on the 10th. Taking the first ten characters of the stamp would
    // show the 9th.
    QTest::newRow("UTC evening, the next morning here") << "2025-03-09T19:30:00.000Z"
                                                        << "2025-03-10" << true;
    QTest::newRow("UTC, the same day here") << "2025-03-10T08:00:00.000Z"
                                            << "2025-03-10" << true;
    // 18:45 UTC plus 5:30 is 00:15 on the 11th, the opposite case: written as the 10th but not
    // counted there.
    QTest::newRow("UTC, the day after here") << "2025-03-10T18:45:00.000Z"
                                             << "2025-03-11" << false;
    QTest::newRow("an offset") << "2025-03-10T23:30:00.000+05:30"
                               << "2025-03-10" << true;
    // Without a zone there is nothing to convert, so the written day stands even a second before
    // midnight.
    QTest::newRow("no zone: as written") << "2025-03-10 23:59:59.123"
                                         << "2025-03-10" << true;
    QTest::newRow("a date and other text") << "2025-03-10 at noon"
                                           << "2025-03-10" << true;
    QTest::newRow("short") << "2025-03"
                           << "2025-03" << false;
    // Text that gives no date is still shown, but it falls in no range.
    QTest::newRow("not a date") << "yesterday!"
                                << "yesterday!" << false;
    // 30 February cannot be converted, so the date part is shown as it was written.
    QTest::newRow("a day that is not") << "2025-02-30T10:00:00.000Z"
                                       << "2025-02-30" << false;
}

void TestOnlineOrder::stampsCountOnTheLocalDay()
{
    QFETCH(QString, createdAt);
    QFETCH(QString, shown);
    QFETCH(bool, onTheTenth);
    const OnlineOrder placed = order(QStringLiteral("x"), createdAt);
    QCOMPARE(OnlineOrderFilters::dateText(placed), shown);
    // With exclusive bounds of the 9th and 11th, the 10th is the one day that passes.
    const QStringList kept = idsOf(OnlineOrderFilters::dateFilterData({placed}, "2025-03-09", "2025-03-11"));
    QCOMPARE(kept, onTheTenth ? QStringList{"x"} : QStringList{});
}

void TestOnlineOrder::amountsInWholeRupees()
{
    const OnlineOrder placed = order(QStringLiteral("x"), QStringLiteral("2025-03-10"),
                                     {{"pending", 2, 150}, {"pending", 1, 99}});
    // Quantity times price: 2 * 150 = 300, and with the second line's 1 * 99 the order comes to
    // 399.
    QCOMPARE(OnlineOrderFilters::lineAmount(placed.items->at(0)), 300);
    QCOMPARE(OnlineOrderFilters::lineAmount(placed.items->at(1)), 99);
    QCOMPARE(OnlineOrderFilters::orderTotal(placed), 399);
    QCOMPARE(OnlineOrderFilters::orderTotal(order(QStringLiteral("y"), QString())), 0);
    // A line without its price or quantity adds nothing; a broken huge one stops at the limit.
    Items half;
    half.quantity = 3;
    QCOMPARE(OnlineOrderFilters::lineAmount(half), 0);
    Items huge;
    // Half the maximum times 4 is about 1.8e19, twice what a qint64 holds. Signed overflow is
    // undefined in C++, so the amount must be held at the maximum instead of being multiplied out
    // blindly.
    huge.quantity = std::numeric_limits<qint64>::max() / 2;
    huge.productPrice = 4;
    QCOMPARE(OnlineOrderFilters::lineAmount(huge), std::numeric_limits<qint64>::max());
}

QTEST_GUILESS_MAIN(TestOnlineOrder)
#include "tst_onlineorder.moc"
