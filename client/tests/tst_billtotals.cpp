/*
 * Checks the amounts printed for a held order and the name it was taken by, without a window or a
 * service. Orders are written as short text lines, which orderOf() turns into order objects, and
 * the results are compared as finished strings. The data rows pin down where rounding happens:
 * once at the end for the sub total, discount and grand total, but at every step for the tax. They
 * also settle what null prices, missing products and missing names lead to.
 */
#include <QStringList>
#include <QTest>

#include "core/models/order.h"
#include "core/heldorders/billtotals.h"

namespace {

// Lines as "quantity base igst selling discount" separated by ";", each value
// as the product holds it; "-" for a line without a product, whose quantity
// and discount still stand.
Order orderOf(const QString &text)
{
    Order order;
    // Empty parts are skipped, so an empty text gives an order without lines, which the "no lines"
    // row relies on.
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        OrderItemInput line;
        line.quantity = fields[0].toDouble();
        // A dash in the second field leaves the product unset. Quantity and discount are read
        // outside this block, so they are kept for such a line.
        if (fields[1] != QLatin1String("-")) {
            Product product;
            // Numbered by the lines already added, so the first product is p0 and the next p1.
            product.id = QStringLiteral("p%1").arg(order.orderItems.size());
            // Base price and tax are handed over as text, so "null" reaches the product as that
            // word and is left to BillTotals to deal with.
            product.baseSellingPrice = fields[1];
            product.saleIGST = fields[2];
            product.sellingPrice = fields[3].toDouble();
            line.product = product;
        }
        // The discount is the last field with or without a product, so one rule serves both forms.
        line.discountAmt = fields.last();
        order.orderItems.append(line);
    }
    return order;
}

} // namespace

// Each test function has a data function with its rows, and no state is shared between them: every
// row builds its own order.
class TestBillTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardTotals_data();
    void cardTotals();
    void takenBy_data();
    void takenBy();
};

void TestBillTotals::cardTotals_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("subTotal");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("grandTotal");

    // Four units in all: 4 x 42.37 = 169.48, 4 x 7.63 = 30.52 and 4 x 50 = 200.00. The discount of
    // 15.50 is reported by itself and does not lower the grand total.
    QTest::newRow("two lines of tea and cake") << "2 42.37 7.63 50 10;2 42.37 7.63 50 5.5"
                                               << "169.48"
                                               << "30.52"
                                               << "15.50"
                                               << "200.00";
    // Three times 0.004: rounded once 0.012 gives 0.01, rounded per line 0.00.
    QTest::newRow("sub total and grand total rounded once") << "1 0.004 0 0.004 0;1 0.004 0 0.004 0;1 0.004 0 0.004 0"
                                                            << "0.01"
                                                            << "0.00"
                                                            << "0.00"
                                                            << "0.01";
    // The same amounts of tax are rounded at every step and never add up.
    QTest::newRow("tax rounded at every line") << "1 0 0.004 0 0;1 0 0.004 0 0;1 0 0.004 0 0"
                                               << "0.00"
                                               << "0.00"
                                               << "0.00"
                                               << "0.00";
    // 0.006 rounds up to 0.01 at each of the three steps: 0.03, not 0.02.
    QTest::newRow("tax steps rounding up") << "1 0 0.006 0 0;1 0 0.006 0 0;1 0 0.006 0 0"
                                           << "0.00"
                                           << "0.03"
                                           << "0.00"
                                           << "0.00";
    // 0.333 + 0.333 + 0.334 is exactly 1.00. Rounded line by line it would be three times 0.33,
    // which is 0.99.
    QTest::newRow("discounts rounded once") << "1 1 0 1 0.333;1 1 0 1 0.333;1 1 0 1 0.334"
                                            << "3.00"
                                            << "0.00"
                                            << "1.00"
                                            << "3.00";
    // The first line has no base price, so the sub total is 2 x 12.25 + 10 = 34.50. The tax is 2 x
    // 1.5 + 1.8 = 4.80. The grand total comes from the selling prices, 2 x 12.25 + 11.8 = 36.30,
    // and not from sub total plus tax, which would be 39.30.
    QTest::newRow("null base price counts the selling price") << "2 null 1.5 12.25 0;1 10 1.8 11.8 0"
                                                              << "34.50"
                                                              << "4.80"
                                                              << "0.00"
                                                              << "36.30";
    // The grand total is 3 x 11.8 = 35.40 although no tax is counted, because it does not depend
    // on the tax field.
    QTest::newRow("null tax adds nothing") << "3 10 null 11.8 0"
                                           << "30.00"
                                           << "0.00"
                                           << "0.00"
                                           << "35.40";
    // Quantities are not cut to whole numbers: 1.5 x 10.1 = 15.15, 1.5 x 1.2 = 1.80 and 1.5 x 11.3
    // = 16.95.
    QTest::newRow("fractional quantity") << "1.5 10.1 1.2 11.3 0"
                                         << "15.15"
                                         << "1.80"
                                         << "0.00"
                                         << "16.95";
    // The three units without a product add nothing to the prices, yet the discount of 2 on that
    // line still counts.
    QTest::newRow("line without a product counts as empty") << "3 - - - 2;1 42.37 7.63 50 0"
                                                            << "42.37"
                                                            << "7.63"
                                                            << "2.00"
                                                            << "50.00";
    QTest::newRow("no lines") << ""
                              << "0.00"
                              << "0.00"
                              << "0.00"
                              << "0.00";
}

void TestBillTotals::cardTotals()
{
    QFETCH(QString, lines);
    QFETCH(QString, subTotal);
    QFETCH(QString, tax);
    QFETCH(QString, discount);
    QFETCH(QString, grandTotal);
    const Order order = orderOf(lines);
    // The results are strings with two decimals and no currency sign, so the format is tested
    // along with the amount.
    QCOMPARE(BillTotals::totalbasePrice(order), subTotal);
    QCOMPARE(BillTotals::totalgstPrice(order), tax);
    QCOMPARE(BillTotals::totalDiscount(order), discount);
    QCOMPARE(BillTotals::totalPrice(order), grandTotal);
}

// The rows walk down the order of choice: sub-user, user name, business name of the embedded user,
// and at last an empty string. An empty name is passed over just like an absent one.
void TestBillTotals::takenBy_data()
{
    QTest::addColumn<QString>("subUserName"); // "<absent>" for none
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("businessName"); // of the embedded user; "<no user>" for none
    QTest::addColumn<QString>("expected");

    QTest::newRow("sub-user first") << "Ravi"
                                    << "Owner"
                                    << "Shop"
                                    << "Ravi";
    QTest::newRow("empty sub-user gives the user name") << ""
                                                        << "Owner"
                                                        << "Shop"
                                                        << "Owner";
    QTest::newRow("absent sub-user gives the user name") << "<absent>"
                                                         << "Owner"
                                                         << "Shop"
                                                         << "Owner";
    QTest::newRow("no names gives the business") << ""
                                                 << ""
                                                 << "Shop"
                                                 << "Shop";
    QTest::newRow("absent names give the business") << "<absent>"
                                                    << "<absent>"
                                                    << "Shop"
                                                    << "Shop";
    // Here the embedded user exists but has no business name, unlike the last row, where there is
    // no user at all. Both have to give an empty string.
    QTest::newRow("user without a business name") << ""
                                                  << "<absent>"
                                                  << "<absent>"
                                                  << "";
    QTest::newRow("nothing at all") << "<absent>"
                                    << "<absent>"
                                    << "<no user>"
                                    << "";
}

void TestBillTotals::takenBy()
{
    QFETCH(QString, subUserName);
    QFETCH(QString, userName);
    QFETCH(QString, businessName);
    QFETCH(QString, expected);
    // Turns the marker into an unset optional. An empty text stays a set but empty value, so the
    // rows can tell the two cases apart.
    const auto field = [](const QString &value) {
        return value == QLatin1String("<absent>") ? std::nullopt : std::optional<QString>(value);
    };
    Order order;
    order.subUserName = field(subUserName);
    order.userName = field(userName);
    // Without a user the order's field is left unset, so takenBy() has to check for the user
    // before it reads the business name.
    if (businessName != QLatin1String("<no user>")) {
        User user;
        user.businessName = field(businessName);
        order.user = user;
    }
    QCOMPARE(BillTotals::takenBy(order), expected);
}

// These tests use no widgets, so a main without a GUI application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestBillTotals)
#include "tst_billtotals.moc"
