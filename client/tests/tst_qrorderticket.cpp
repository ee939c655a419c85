/*
 * Checks how a QR order becomes a kitchen ticket and how its lines read as dialog rows. Each case
 * builds an Order through qrOrder, passes it to QrOrders::kitchenTicket or, line by line, to
 * QrOrders::lineText, and compares the result with entries or texts written out in the row. Qt
 * Test runs a slot once for each row that its _data slot adds. The two paths treat a line without
 * its product differently: the ticket drops it, while the dialog still shows it.
 */
#include <QDateTime>
#include <QTest>

#include "core/models/order.h"
#include "core/onlineorders/qrorders.h"
#include "testjson.h"

namespace {

// A QR order as the service lists it: lines of (product id, name, quantity);
// an empty id stands for a line without its product.
Order qrOrder(const QList<std::tuple<QString, QString, double>> &lines)
{
    // Starting from an array keeps "orderItems" a list even when no lines are given; a default
    // Json would be null.
    Json items = Json::array();
    for (const auto &[id, name, quantity] : lines) {
        Json product = id.isEmpty() ? Json()
                                    : Json{{"_id", id.toStdString()},
                                           {"name", name.toStdString()},
                                           {"sellingPrice", 60.0},
                                           {"createdAt", "2024-03-01T10:00:00.000Z"}};
        items.push_back(Json{{"price", 60.0}, {"quantity", quantity}, {"product", product}});
    }
    Order order = Order::fromMap(Json{{"_id", "65f0aa0000000000000000e1"}, {"tableNo", "9"}, {"orderItems", items}});
    // Set on the model after reading, as the map above has no such key; ticketEntries expects the
    // ticket to carry it unchanged.
    order.kotId = QStringLiteral("2025-03-10 13:05:22.417");
    return order;
}

using Entries = QList<std::pair<QString, double>>;

} // namespace

// QVariant needs both types declared before they can be column types, and the alias Entries hides
// the comma in its pair, which would split the macro's argument.
Q_DECLARE_METATYPE(Order)
Q_DECLARE_METATYPE(Entries)

class TestQrOrderTicket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ticketEntries_data();
    void ticketEntries();
    void entriesCarryTheTicketsTime();
    void dialogRows_data();
    void dialogRows();
};

void TestQrOrderTicket::ticketEntries_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<Entries>("entries");

    QTest::newRow("lines in order") << qrOrder({{"p1", "Masala Dosa", 2}, {"p2", "Filter Coffee", 1}})
                                    << Entries{{"Masala Dosa", 2.0}, {"Filter Coffee", 1.0}};
    // The first line of a product counts; later ones of it are not added.
    QTest::newRow("a product on two lines")
        << qrOrder({{"p1", "Masala Dosa", 1}, {"p2", "Filter Coffee", 1}, {"p1", "Masala Dosa", 2}})
        << Entries{{"Masala Dosa", 1.0}, {"Filter Coffee", 1.0}};
    // The pairs are compared with ==, so 1.23456 must come out as exactly the double 1.2346.
    QTest::newRow("four decimals") << qrOrder({{"p1", "Basmati Rice", 1.23456}}) << Entries{{"Basmati Rice", 1.2346}};
    // At four decimals 0.00001 becomes 0, and an entry of quantity 0 is left off the ticket.
    QTest::newRow("rounds to nothing") << qrOrder({{"p1", "Saffron", 0.00001}, {"p2", "Filter Coffee", 1}})
                                       << Entries{{"Filter Coffee", 1.0}};
    QTest::newRow("a line without its product")
        << qrOrder({{"", "", 3}, {"p2", "Filter Coffee", 2}}) << Entries{{"Filter Coffee", 2.0}};
    QTest::newRow("no lines") << qrOrder({}) << Entries{};
}

void TestQrOrderTicket::ticketEntries()
{
    QFETCH(Order, order);
    QFETCH(Entries, entries);
    const Kot kot = QrOrders::kitchenTicket(order, QDateTime::currentDateTime());
    QCOMPARE(kot.kotId, order.kotId);
    QVERIFY(!kot.id);
    Entries made;
    for (const Item &item : kot.item)
        made.append({item.name, item.quantity});
    QCOMPARE(made, entries);
}

void TestQrOrderTicket::entriesCarryTheTicketsTime()
{
    // A fixed time, down to 417 milliseconds, lets the expected createdAt be written out as text.
    const QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(13, 5, 22, 417));
    const Kot kot = QrOrders::kitchenTicket(qrOrder({{"p1", "Masala Dosa", 2}, {"p2", "Filter Coffee", 1}}), now);
    const Json body = kot.itemsToJson();
    COMPARE_JSON(body,
                 TestJson::parse(QStringLiteral(
                     R"([{"name":"Masala Dosa","quantity":2.0,"createdAt":"2025-03-10 13:05:22.417"},
                               {"name":"Filter Coffee","quantity":1.0,"createdAt":"2025-03-10 13:05:22.417"}])")));
}

void TestQrOrderTicket::dialogRows_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("whole and part quantities") << qrOrder({{"p1", "Paneer Tikka", 2}, {"p2", "Butter Naan", 1.5}})
                                               << QStringList{"2.0x   Paneer Tikka", "1.5x   Butter Naan"};
    // The quantity is kept with one decimal, 3 as "3.0x", and the word null takes the missing
    // name's place.
    QTest::newRow("a line without its product") << qrOrder({{"", "", 3}}) << QStringList{"3.0x   null"};
}

void TestQrOrderTicket::dialogRows()
{
    QFETCH(Order, order);
    QFETCH(QStringList, rows);
    QStringList made;
    for (const OrderItemInput &line : order.orderItems)
        made.append(QrOrders::lineText(line));
    QCOMPARE(made, rows);
}

QTEST_GUILESS_MAIN(TestQrOrderTicket)
#include "tst_qrorderticket.moc"
