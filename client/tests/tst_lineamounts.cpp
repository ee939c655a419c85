/*
 * Pins down the texts that lineAmounts produces for one order line: amount, tax, rate, total and
 * discount, for sale-like orders and for purchases. Each test pairs a table of rows with a check
 * that runs once per row. productOf builds the product from its sale-side prices, and the purchase
 * tests add the purchase fields on top. The expected texts are literals, not computed here, so a
 * change in rounding or in the choice of price field shows up as a failed row.
 */
#include <QTest>

#include "core/models/ordertype.h"
#include "core/sale/lineamounts.h"
#include "core/support/numbertext.h"

namespace {

// Fills the rate and the sale-side prices and leaves the purchase fields at their defaults, so a
// test that prices a purchase has to set those itself. Rate, base and GST are texts; the tables
// also pass the word "null" or an empty text for a value that is not there.
Product productOf(const QString &rate, const QString &base, const QString &igst, double sellingPrice)
{
    Product product;
    product.id = QStringLiteral("p1");
    product.name = QStringLiteral("Atta");
    product.gstRate = rate;
    product.baseSellingPrice = base;
    product.saleIGST = igst;
    product.sellingPrice = sellingPrice;
    return product;
}

} // namespace

// Lets OrderType travel through the QVariant-based test tables. The macro has to stand outside any
// namespace, and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(OrderType)

class TestLineAmounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the slots by name: it runs the one ending in _data first, then calls its
    // partner once for each row. Renaming one without the other leaves the check without its rows,
    // and its QFETCH calls fail.
    void saleSideAmounts_data();
    void saleSideAmounts();
    void purchaseAmounts_data();
    void purchaseAmounts();
    void eachCartPricesItsOwnSide_data();
    void eachCartPricesItsOwnSide();
};

void TestLineAmounts::saleSideAmounts_data()
{
    QTest::addColumn<OrderType>("type");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("igst");
    QTest::addColumn<double>("sellingPrice");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("rateShown");
    QTest::addColumn<QString>("total");
    const auto sale = OrderType::sale;
    QTest::newRow("0%") << sale << "0"
                        << "100"
                        << "0" << 100.0 << 2.0 << "0.0"
                        << "200.00"
                        << "0.00"
                        << "0"
                        << "200.00";
    QTest::newRow("5%") << sale << "5"
                        << "100"
                        << "5" << 105.0 << 3.0 << "0.0"
                        << "300.00"
                        << "15.00"
                        << "5"
                        << "315.00";
    QTest::newRow("12%") << sale << "12"
                         << "50"
                         << "6" << 56.0 << 1.5 << "0.0"
                         << "75.00"
                         << "9.00"
                         << "12"
                         << "84.00";
    QTest::newRow("18%") << sale << "18"
                         << "100"
                         << "18" << 118.0 << 2.0 << "0.0"
                         << "200.00"
                         << "36.00"
                         << "18"
                         << "236.00";
    QTest::newRow("28%") << sale << "28"
                         << "10"
                         << "2.80" << 12.8 << 7.0 << "0.0"
                         << "70.00"
                         << "19.60"
                         << "28"
                         << "89.60";
    // With "null" as the rate there is no base to work from, so the amount comes from the selling
    // price: 50 x 3 = 150.00. The shown rate becomes "0", not the stored word.
    QTest::newRow("no rate") << sale << "null"
                             << "null"
                             << "null" << 50.0 << 3.0 << "0.0"
                             << "150.00"
                             << "0.00"
                             << "0"
                             << "150.00";
    // The base of 40 and the GST of 7 are there to be ignored. An empty rate counts as no rate, so
    // the amount is the selling price of 50 and no tax is shown.
    QTest::newRow("empty rate") << sale << ""
                                << "40"
                                << "7" << 50.0 << 1.0 << "0.0"
                                << "50.00"
                                << "0.00"
                                << "0"
                                << "50.00";
    // The discount is added back to the taxable value, 200 + 12.50 = 212.50, so that the line
    // shows its value before the discount. Tax and total stay at 36.00 and 236.00, because the
    // stored prices already have the discount taken off.
    QTest::newRow("discount raises Amount only") << sale << "18"
                                                 << "100"
                                                 << "18" << 118.0 << 2.0 << "12.5"
                                                 << "212.50"
                                                 << "36.00"
                                                 << "18"
                                                 << "236.00";
    // A line as it looks after a discount of 10 per unit on a base of 100: the stored base is 90,
    // and 90 x 2 + 20 gives back the 200.00 of the undiscounted line. The total is 106.2 x 2 =
    // 212.40.
    QTest::newRow("discounted line") << sale << "18"
                                     << "90"
                                     << "16.20" << 106.2 << 2.0 << "20.00"
                                     << "200.00"
                                     << "32.40"
                                     << "18"
                                     << "212.40";
    // Rounding must come last. The tax is 18 x 0.3333 = 5.9994, shown as 6.00, and the total is
    // 118 x 0.3333 = 39.3294, shown as 39.33. Cutting the quantity to 0.33 first would give 33.00
    // for the amount.
    QTest::newRow("fraction rounded from the exact product") << OrderType::estimate << "18"
                                                             << "100"
                                                             << "18" << 118.0 << 0.3333 << "0.0"
                                                             << "33.33"
                                                             << "6.00"
                                                             << "18"
                                                             << "39.33";
    QTest::newRow("sale return discounted line") << OrderType::saleReturn << "18"
                                                 << "90"
                                                 << "16.20" << 106.2 << 2.0 << "20.00"
                                                 << "200.00"
                                                 << "32.40"
                                                 << "18"
                                                 << "212.40";
}

void TestLineAmounts::saleSideAmounts()
{
    // QFETCH finds a column by the name and type of the variable it declares, so these must match
    // the addColumn calls exactly.
    QFETCH(OrderType, type);
    QFETCH(QString, rate);
    QFETCH(QString, base);
    QFETCH(QString, igst);
    QFETCH(double, sellingPrice);
    QFETCH(double, quantity);
    QFETCH(QString, discount);
    const LineAmounts a = lineAmounts(productOf(rate, base, igst, sellingPrice), quantity, type, discount);
    QTEST(a.amountText, "amount");
    QTEST(a.taxText, "tax");
    QTEST(a.rateText, "rateShown");
    QTEST(a.totalText, "total");
    // The cart's discount text in two decimals, like the other rows.
    QCOMPARE(a.discountText, twoDecimalsText(discount));
}

void TestLineAmounts::purchaseAmounts_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<double>("purchasePrice");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("igst");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("total");
    QTest::newRow("5%") << "5" << 105.0 << "100"
                        << "5" << 1.5 << "150.00"
                        << "7.50"
                        << "157.50";
    QTest::newRow("28%") << "28" << 128.0 << "100"
                         << "28" << 2.0 << "200.00"
                         << "56.00"
                         << "256.00";
    // A purchase price of 0 wins over the stored base of 100 and GST of 18: all three amounts are
    // 0.00 instead of 200.00 and 36.00.
    QTest::newRow("price 0") << "18" << 0.0 << "100"
                             << "18" << 2.0 << "0.00"
                             << "0.00"
                             << "0.00";
    QTest::newRow("no rate") << "null" << 40.0 << "null"
                             << "null" << 2.0 << "80.00"
                             << "0.00"
                             << "80.00";
}

void TestLineAmounts::purchaseAmounts()
{
    QFETCH(QString, rate);
    QFETCH(double, purchasePrice);
    QFETCH(QString, base);
    QFETCH(QString, igst);
    QFETCH(double, quantity);
    // The sale side is filled with 999 so that a purchase line priced from the wrong fields gives
    // amounts far from the expected ones.
    Product product = productOf(rate, QStringLiteral("999"), QStringLiteral("999"), 999);
    product.purchasePrice = purchasePrice;
    product.basePurchasePrice = base;
    product.purchaseIGST = igst;
    // A purchase line shows no discount: "Amount" is the taxable value alone.
    const LineAmounts a = lineAmounts(product, quantity, OrderType::purchase, QStringLiteral("5"));
    QTEST(a.amountText, "amount");
    QTEST(a.taxText, "tax");
    QTEST(a.totalText, "total");
}

void TestLineAmounts::eachCartPricesItsOwnSide_data()
{
    QTest::addColumn<OrderType>("type");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("total");
    // One product, sold at 118 (base 100, GST 18) and bought at 59 (base 50, GST 9); two of it, discount 4.
    QTest::newRow("sale") << OrderType::sale << "204.00"
                          << "36.00"
                          << "236.00";
    QTest::newRow("estimate") << OrderType::estimate << "204.00"
                              << "36.00"
                              << "236.00";
    QTest::newRow("sale return") << OrderType::saleReturn << "204.00"
                                 << "36.00"
                                 << "236.00";
    // OrderType::none is priced like a sale, including the discount added to the amount: 100 x 2 +
    // 4 = 204.00.
    QTest::newRow("catalogue") << OrderType::none << "204.00"
                               << "36.00"
                               << "236.00";
    // The same call now uses the purchase fields: 50 x 2 = 100.00 and 9 x 2 = 18.00. The discount
    // of 4 leaves the amount alone.
    QTest::newRow("purchase") << OrderType::purchase << "100.00"
                              << "18.00"
                              << "118.00";
}

void TestLineAmounts::eachCartPricesItsOwnSide()
{
    QFETCH(OrderType, type);
    Product product = productOf(QStringLiteral("18"), QStringLiteral("100"), QStringLiteral("18"), 118);
    product.purchasePrice = 59;
    product.basePurchasePrice = QStringLiteral("50");
    product.purchaseIGST = QStringLiteral("9");
    const LineAmounts a = lineAmounts(product, 2, type, QStringLiteral("4"));
    QTEST(a.amountText, "amount");
    QTEST(a.taxText, "tax");
    QTEST(a.totalText, "total");
    // The rate belongs to the product and not to one side, so the same text is expected for every
    // order type in the table.
    QCOMPARE(a.rateText, QStringLiteral("18"));
}

// Supplies main() for the test program. The .moc include after it is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestLineAmounts)
#include "tst_lineamounts.moc"
