// The checkout's money rules: the four totals, the re-pricing of a reopened
// sale, the payment list the rows become, the amount check and the amount
// validators.
#include <QTest>

#include "core/checkout/checkouttotals.h"
#include "core/models/order.h"
#include "core/sale/cartlines.h"
#include "core/support/numbertext.h"
#include "testjson.h"

// QTest keeps each cell of a data table as a QVariant, so a type used in addColumn and QFETCH has
// to be known to the metatype system. Order, OrderType and QList<PaymentRow> are all used as
// columns below.
Q_DECLARE_METATYPE(Order)
Q_DECLARE_METATYPE(OrderType)
Q_DECLARE_METATYPE(QList<PaymentRow>)

namespace {

// The sale side of one line, filled by position in the tables: quantity, selling price, unit base,
// unit tax, discount. {2, 118, "100", "18", "0"} is two pieces at 118, each made of 100 base and
// 18 tax.
struct Sale
{
    double quantity = 1;
    double sellingPrice = 0;
    // The default is the text "null", not an empty optional. The two are different inputs, and the
    // row "absent texts count as null" passes std::nullopt to cover the other one.
    std::optional<QString> baseSellingPrice = QStringLiteral("null");
    std::optional<QString> saleIGST = QStringLiteral("null");
    std::optional<QString> discountAmt{};
};

// Builds a line whose figures sit on its product. The line's own price is not set here, so the
// totals expected from these lines can only come from the product's prices.
OrderItemInput saleLine(const Sale &sale)
{
    Product product;
    product.id = QStringLiteral("65f0c0ffee0000000000b001");
    product.sellingPrice = sale.sellingPrice;
    product.baseSellingPrice = sale.baseSellingPrice;
    product.saleIGST = sale.saleIGST;
    // The purchase side differs, so a mix-up shows.
    product.purchasePrice = 1000;
    product.basePurchasePrice = QStringLiteral("900");
    product.purchaseIGST = QStringLiteral("100");
    OrderItemInput line;
    line.quantity = sale.quantity;
    line.product = product;
    line.discountAmt = sale.discountAmt;
    return line;
}

// Keeps the lines in the order they are listed, one order item for each Sale.
Order saleOf(std::initializer_list<Sale> sales)
{
    Order order;
    for (const Sale &sale : sales)
        order.orderItems.append(saleLine(sale));
    return order;
}

// The mirror of saleLine: the purchase side carries the figures under test and the sale side holds
// small fixed ones, 7 = 6 + 1. Totals taken from the wrong side therefore come out plainly
// different, which the row "the same lines in a sale" uses.
OrderItemInput purchaseLine(double quantity, double price, const QString &base, const QString &igst)
{
    Product product;
    product.id = QStringLiteral("65f0c0ffee0000000000b002");
    product.purchasePrice = price;
    product.basePurchasePrice = base;
    product.purchaseIGST = igst;
    product.sellingPrice = 7;
    product.baseSellingPrice = QStringLiteral("6");
    product.saleIGST = QStringLiteral("1");
    OrderItemInput line;
    line.quantity = quantity;
    line.product = product;
    return line;
}

// The product stays unset, so there is neither a base nor a tax to read from it.
OrderItemInput lineWithoutProduct(double quantity)
{
    OrderItemInput line;
    line.quantity = quantity;
    line.price = 250; // the stored price does not count: no product, unit price 1
    return line;
}

// Each pair is a mode and an amount, both as the text a payment row holds. An empty second text
// stands for a row whose amount was not filled in.
QList<PaymentRow> rowsOf(std::initializer_list<std::pair<const char *, const char *>> rows)
{
    QList<PaymentRow> list;
    for (const auto &[mode, amount] : rows)
        list.append({QString::fromUtf8(mode), QString::fromUtf8(amount)});
    return list;
}

// Builds a line as a reopened sale holds it: the price sold at is on the line, while the product
// carries another price and no base or tax. Without CartLines::repriceFromLinePrices the totals
// would count 1 for each piece, so a skipped re-pricing can't go unnoticed.
OrderItemInput reopenedLine(double price, const std::optional<QString> &gstRate, double quantity = 1)
{
    Product product;
    product.id = QStringLiteral("65f0c0ffee0000000000b003");
    product.sellingPrice = 1; // as stored on the product now, not on the sale
    product.gstRate = gstRate;
    product.baseSellingPrice = QStringLiteral("null");
    product.saleIGST = QStringLiteral("null");
    OrderItemInput line;
    line.price = price;
    line.quantity = quantity;
    line.product = product;
    return line;
}

} // namespace

// Each slot X runs once for every row that X_data adds, because QTest pairs the two by name.
// Renaming one of them without the other leaves the test without its table.
class TestCheckoutTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The four expected figures are texts with two decimals, as checkoutTotals returns them.
    // Selling prices include the tax, so where base and tax are both given, the sub total and the
    // tax normally add up to the grand total.
    void totals_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<QString>("subTotal");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("grandTotal");

        // Two pieces: 2 x 100 = 200.00 base, 2 x 18 = 36.00 tax, 2 x 118 = 236.00 in all.
        QTest::newRow("one line at 18%") << saleOf({{2, 118, "100", "18", "0"}}) << OrderType::sale << "200.00"
                                         << "36.00"
                                         << "0.00"
                                         << "236.00";
        // The quantities weigh in at each rate: the base is 100 + 200 + 100 = 400, the tax 5 + 24
        // + 28 = 57, the grand total 105 + 224 + 128 = 457.
        QTest::newRow("several rates") << saleOf({{1, 105, "100", "5"}, {2, 112, "100", "12"}, {1, 128, "100", "28"}})
                                       << OrderType::sale << "400.00"
                                       << "57.00"
                                       << "0.00"
                                       << "457.00";
        // 0.125 -> 0.13, then 0.255 -> 0.26; rounding once at the end would give 0.25.
        QTest::newRow("tax kept to paise line by line")
            << saleOf({{1, 10, "9.875", "0.125"}, {1, 10, "9.875", "0.125"}}) << OrderType::sale << "19.75"
            << "0.26"
            << "0.00"
            << "20.00";
        // 3 x 0.333 = 0.999 becomes 1.00. Rounding the unit tax to 0.33 before multiplying would
        // give 0.99.
        QTest::newRow("tax is quantity times the unit tax")
            << saleOf({{3, 10, "9.667", "0.333"}}) << OrderType::sale << "29.00"
            << "1.00"
            << "0.00"
            << "30.00";
        // 1.005 is just below itself: each line alone would give 1.00, the sum 2.01.
        QTest::newRow("grand and sub totals rounded once")
            << saleOf({{1, 1.005, "1.005", "0"}, {1, 1.005, "1.005", "0"}}) << OrderType::sale << "2.01"
            << "0.00"
            << "0.00"
            << "2.01";
        // The grand total is 100 + 50 + 10 = 160.00 and the discounts 5 + 2.5 = 7.50 are reported
        // beside it, not taken off. The third line has no discount at all and adds 0.
        QTest::newRow("discounts summed, the grand total keeps them")
            << saleOf({{1, 100, "90", "10", "5"}, {1, 50, "45", "5", "2.5"}, {1, 10, "9", "1", std::nullopt}})
            << OrderType::sale << "144.00"
            << "16.00"
            << "7.50"
            << "160.00";
        // The discount takes the text "null" as well as an absent value, and both add 0.
        QTest::newRow("discount null text counts 0")
            << saleOf({{1, 100, "90", "10", "null"}}) << OrderType::sale << "90.00"
            << "10.00"
            << "0.00"
            << "100.00";
        // Without a base the sub total takes the selling price, 2 x 59 = 118.00, while the tax
        // still counts 2 x 9 = 18.00. The grand total stays at 118.00, so it is not the sum of the
        // other two here.
        QTest::newRow("null base counts the selling price")
            << saleOf({{2, 59, "null", "9"}}) << OrderType::sale << "118.00"
            << "18.00"
            << "0.00"
            << "118.00";
        // The tax falls to 0 but the grand total is still 2 x 59 = 118.00. It comes from the
        // selling price and not from the 100.00 base plus the tax.
        QTest::newRow("null tax adds nothing") << saleOf({{2, 59, "50", "null"}}) << OrderType::sale << "100.00"
                                               << "0.00"
                                               << "0.00"
                                               << "118.00";
        // With both texts missing the base falls back to the selling price of 40 and the tax to 0,
        // as for the text "null".
        QTest::newRow("absent texts count as null")
            << saleOf({{1, 40, std::nullopt, std::nullopt}}) << OrderType::sale << "40.00"
            << "0.00"
            << "0.00"
            << "40.00";
        // An estimate reads the sale side of the product: the purchase price of 1000 set in
        // saleLine must not appear.
        QTest::newRow("estimate prices like a sale")
            << saleOf({{1, 118, "100", "18"}}) << OrderType::estimate << "100.00"
            << "18.00"
            << "0.00"
            << "118.00";

        // This order is used by two rows, once as a purchase and once as a sale, so only the order
        // type decides which side of the product is counted.
        Order purchase;
        purchase.orderItems = {purchaseLine(2, 112, QStringLiteral("100"), QStringLiteral("12")),
                               purchaseLine(1, 50, QStringLiteral("null"), QStringLiteral("null"))};
        // The second line has no base or tax, so its purchase price of 50 fills in: 2 x 100 + 50 =
        // 250.00 base, 2 x 12 = 24.00 tax, 2 x 112 + 50 = 274.00 in all.
        QTest::newRow("purchase uses the purchase prices") << purchase << OrderType::purchase << "250.00"
                                                           << "24.00"
                                                           << "0.00"
                                                           << "274.00";
        // Three pieces in all on the sale side: 3 x 6 = 18.00, 3 x 1 = 3.00 and 3 x 7 = 21.00.
        QTest::newRow("the same lines in a sale") << purchase << OrderType::sale << "18.00"
                                                  << "3.00"
                                                  << "0.00"
                                                  << "21.00";

        // The line without a product adds 3 x 1 to both the sub total and the grand total, and
        // nothing to the tax: 100 + 3 = 103.00 and 118 + 3 = 121.00.
        Order noProduct = saleOf({{1, 118, "100", "18"}});
        noProduct.orderItems.append(lineWithoutProduct(3));
        QTest::newRow("line without a product counts unit price 1") << noProduct << OrderType::sale << "103.00"
                                                                    << "18.00"
                                                                    << "0.00"
                                                                    << "121.00";
        // An order without lines still gives texts with two decimals, not empty ones.
        QTest::newRow("no lines") << Order{} << OrderType::sale << "0.00"
                                  << "0.00"
                                  << "0.00"
                                  << "0.00";
    }

    // QTEST compares a result with the column of the given name in the current row, so the strings
    // here must match those in totals_data.
    void totals()
    {
        QFETCH(Order, order);
        QFETCH(OrderType, type);
        const CheckoutTotals totals = checkoutTotals(order, type);
        QTEST(totals.totalbasePrice, "subTotal");
        QTEST(totals.totalgstPrice, "tax");
        QTEST(totals.totalDiscount, "discount");
        QTEST(totals.totalPrice, "grandTotal");
        // The A4 invoice's total amount adds the two figures printed above it.
        QFETCH(QString, subTotal);
        QFETCH(QString, discount);
        // The expected amount is built from the row's own texts, already rounded to two decimals:
        // 144.00 + 7.50 gives 151.50 in the row with discounts.
        QCOMPARE(totals.totalAmount, twoDecimals(subTotal.toDouble() + discount.toDouble()));
    }

    // The function takes unrounded figures, rounds each to paise and only then adds them. The rows
    // with long fractions separate this from rounding the sum.
    void invoiceTotalAmount_data()
    {
        QTest::addColumn<double>("subTotal");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("totalAmount");

        QTest::newRow("no discount") << 200.0 << 0.0 << "200.00";
        // The sub total is given with the discount already off, so adding it back gives 144.00 +
        // 7.50 = 151.50.
        QTest::newRow("discount added back") << 144.0 << 7.5 << "151.50";
        QTest::newRow("nothing sold") << 0.0 << 0.0 << "0.00";
        // Each figure as printed: 2.00 + 2.00, not 4.008 rounded to 4.01.
        QTest::newRow("each figure to paise first") << 2.004 << 2.004 << "4.00";
        // 10.006 becomes 10.01 and 0.006 becomes 0.01, together 10.02. The plain sum 10.012 would
        // round to 10.01.
        QTest::newRow("each figure rounded up first") << 10.006 << 0.006 << "10.02";
        // Rounded first, the two are 84.75 and 15.25, which add up to exactly 100.00.
        QTest::newRow("long fractions") << 84.7457627118644 << 15.254237288135599 << "100.00";
    }

    void invoiceTotalAmount()
    {
        QFETCH(double, subTotal);
        QFETCH(double, discount);
        // The slot has the same name as the function it tests, so the leading :: is needed to
        // reach the free function and not the member.
        QTEST(::invoiceTotalAmount(subTotal, discount), "totalAmount");
    }

    // The first three columns go into the line, the next four are what re-pricing writes on the
    // product, and the last three are the totals that follow from it. The column "half" serves for
    // both CGST and SGST.
    void repricedLine_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("gstRate");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("sellingPrice");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("igst");
        QTest::addColumn<QString>("half");
        QTest::addColumn<QString>("subTotal");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("grandTotal");

        // The base in whole paise: the sub total and the tax add up to what was sold.
        QTest::newRow("100 at 18%") << 100.0 << "18" << 1.0 << 100.0 << "84.75"
                                    << "15.25"
                                    << "7.63"
                                    << "84.75"
                                    << "15.25"
                                    << "100.00";
        // 275 / 1.05 = 261.9047..., kept as 261.90, and the unit tax is what remains, 13.10. For
        // two pieces this gives 523.80 + 26.20 = 550.00. The base text is written without its
        // trailing zero, as "261.9", while the taxes keep two decimals.
        QTest::newRow("2 x 275 at 5%") << 275.0 << "5" << 2.0 << 275.0 << "261.9"
                                       << "13.10"
                                       << "6.55"
                                       << "523.80"
                                       << "26.20"
                                       << "550.00";
        // 118 / 1.18 is exactly 100, and the base text still keeps one decimal: "100.0", not
        // "100".
        QTest::newRow("118 at 18%") << 118.0 << "18" << 1.0 << 118.0 << "100.0"
                                    << "18.00"
                                    << "9.00"
                                    << "100.00"
                                    << "18.00"
                                    << "118.00";
        // The rate is read as a number, so "5.0" works like "5": 105 / 1.05 = 100 and the tax is
        // 5.00.
        QTest::newRow("rate as decimal text") << 105.0 << "5.0" << 1.0 << 105.0 << "100.0"
                                              << "5.00"
                                              << "2.50"
                                              << "100.00"
                                              << "5.00"
                                              << "105.00";
        // Without a rate the whole price is base. The taxes are written as "0.00" and are not left
        // as "null".
        QTest::newRow("null rate counts 0") << 99.5 << "null" << 1.0 << 99.5 << "99.5"
                                            << "0.00"
                                            << "0.00"
                                            << "99.50"
                                            << "0.00"
                                            << "99.50";
        // The price is rounded before it is multiplied: 2 x 100.00 = 200.00, where the raw price
        // would give 199.998.
        QTest::newRow("stored price taken with two decimals") << 99.999 << "null" << 2.0 << 100.0 << "100.0"
                                                              << "0.00"
                                                              << "0.00"
                                                              << "200.00"
                                                              << "0.00"
                                                              << "200.00";
    }

    // Follows one line through both steps, as a reopened sale goes: re-pricing fills the product
    // from the line's price, then checkoutTotals reads those texts. The totals have to be taken
    // after the re-pricing, since the product starts with a price of 1 and no base.
    void repricedLine()
    {
        QFETCH(double, price);
        QFETCH(QString, gstRate);
        QFETCH(double, quantity);
        Order order;
        order.orderItems = {reopenedLine(price, gstRate, quantity)};
        // Works on the order's own list in place, so the product read below is the re-priced one.
        CartLines::repriceFromLinePrices(order.orderItems);
        const Product &product = *order.orderItems.first().product;
        QTEST(product.sellingPrice, "sellingPrice");
        QTEST(product.baseSellingPrice.value_or(QString()), "base");
        QTEST(product.saleIGST.value_or(QString()), "igst");
        // CGST and SGST are each half the tax, rounded on its own. At 15.25 the half is 7.625 and
        // becomes 7.63, so the two halves can add up to a paisa more than the IGST.
        QTEST(product.saleCGST.value_or(QString()), "half");
        QTEST(product.saleSGST.value_or(QString()), "half");
        const CheckoutTotals totals = checkoutTotals(order, OrderType::sale);
        QTEST(totals.totalbasePrice, "subTotal");
        QTEST(totals.totalgstPrice, "tax");
        QTEST(totals.totalPrice, "grandTotal");
    }

    // Two lines with and without a rate in one order: 118 splits into 100 + 18, and the other adds
    // 2 x 100.00 without tax. That makes 300.00 + 18.00 = 318.00.
    void reopenedSaleShowsItsStoredPrices()
    {
        Order order;
        order.orderItems = {reopenedLine(118, QStringLiteral("18")), reopenedLine(99.999, QStringLiteral("null"), 2)};
        CartLines::repriceFromLinePrices(order.orderItems);
        // The stored price is taken with two decimals: 99.999 is sold at 100.00.
        QCOMPARE(order.orderItems[1].product->sellingPrice, 100.0);
        const CheckoutTotals totals = checkoutTotals(order, OrderType::sale);
        QCOMPARE(totals.totalbasePrice, QStringLiteral("300.00"));
        QCOMPARE(totals.totalgstPrice, QStringLiteral("18.00"));
        QCOMPARE(totals.totalPrice, QStringLiteral("318.00"));
    }

    // The product's present price is 1, so 118.00 can only come from the price stored on the line.
    void reopenedSaleWithOneLineAt18()
    {
        Order order;
        order.orderItems = {reopenedLine(118, QStringLiteral("18"))};
        CartLines::repriceFromLinePrices(order.orderItems);
        const CheckoutTotals totals = checkoutTotals(order, OrderType::sale);
        QCOMPARE(totals.totalbasePrice, QStringLiteral("100.00"));
        QCOMPARE(totals.totalgstPrice, QStringLiteral("18.00"));
        QCOMPARE(totals.totalPrice, QStringLiteral("118.00"));
    }

    // With one row or none, the list is a single entry for the whole grand total. With more, each
    // row gives its own amount, and rows without a mode drop out.
    void paymentListFromRows_data()
    {
        QTest::addColumn<QList<PaymentRow>>("rows");
        QTest::addColumn<QString>("grandTotal");
        QTest::addColumn<QString>("expected");

        // The amount field is empty, and the grand total takes its place. It goes out as a JSON
        // number, so 236.50 appears as 236.5.
        QTest::newRow("one row pays the grand total") << rowsOf({{"UPI", ""}}) << "236.50"
                                                      << R"([{"mode":"UPI","amount":236.5}])";
        // The typed 10 is replaced by the grand total. This is why the amount check lets a single
        // row pass whatever it holds.
        QTest::newRow("one row, typed amount ignored") << rowsOf({{"Cash", "10"}}) << "100.00"
                                                       << R"([{"mode":"Cash","amount":100.0}])";
        QTest::newRow("one row without a mode") << rowsOf({{"", ""}}) << "118.00"
                                                << R"([{"mode":"","amount":118.0}])";
        // Even with no row there is one entry, with an empty mode and the full amount.
        QTest::newRow("no rows, as a sale return") << QList<PaymentRow>{} << "50.00"
                                                   << R"([{"mode":"","amount":50.0}])";
        QTest::newRow("several rows") << rowsOf({{"Cash", "50.00"}, {"UPI", "49.50"}}) << "99.50"
                                      << R"([{"mode":"Cash","amount":50.0},{"mode":"UPI","amount":49.5}])";
        // Among several rows an empty amount is not replaced by the rest that is due. It goes out
        // as the string "0", while filled amounts are numbers.
        QTest::newRow("empty amount goes out as the text 0")
            << rowsOf({{"Cash", "100"}, {"Credit", ""}}) << "100.00"
            << R"([{"mode":"Cash","amount":100.0},{"mode":"Credit","amount":"0"}])";
        QTest::newRow("rows without a mode left out")
            << rowsOf({{"Cash", "30"}, {"", "20"}, {"Bank Transfer", "50"}}) << "100.00"
            << R"([{"mode":"Cash","amount":30.0},{"mode":"Bank Transfer","amount":50.0}])";
        // With two rows and no mode in either, nothing is left: the list is empty and does not
        // fall back to the single entry used for no rows.
        QTest::newRow("no row with a mode") << rowsOf({{"", "30"}, {"", "70"}}) << "100.00"
                                            << "[]";
    }

    void paymentListFromRows()
    {
        QFETCH(QList<PaymentRow>, rows);
        QFETCH(QString, grandTotal);
        QFETCH(QString, expected);
        // The expected text is parsed first, so its spacing plays no part in the comparison.
        COMPARE_JSON(Json(paymentList(rows, grandTotal)), TestJson::parse(expected));
    }

    // With several rows the sum may differ from the grand total by up to 0.99 either way, and a
    // whole rupee is refused. The rows sit on both sides of that limit, below and above the total.
    void amountCheck_data()
    {
        QTest::addColumn<QList<PaymentRow>>("rows");
        QTest::addColumn<QString>("grandTotal");
        QTest::addColumn<bool>("passes");

        // A single row passes with 1 against 100.00, because paymentList sends the grand total in
        // its place.
        QTest::newRow("one row always") << rowsOf({{"Cash", "1"}}) << "100.00" << true;
        QTest::newRow("50.00 + 49.50 of 100.00") << rowsOf({{"Cash", "50.00"}, {"UPI", "49.50"}}) << "100.00" << true;
        // Short by exactly 1.00, the first difference in paise that is refused.
        QTest::newRow("50.00 + 49.00 of 100.00") << rowsOf({{"Cash", "50.00"}, {"UPI", "49.00"}}) << "100.00" << false;
        QTest::newRow("100.00 + 0.98 of 100.00") << rowsOf({{"Cash", "100.00"}, {"UPI", "0.98"}}) << "100.00" << true;
        QTest::newRow("100.00 + 0.99 of 100.00") << rowsOf({{"Cash", "100.00"}, {"UPI", "0.99"}}) << "100.00" << true;
        // The upper limit mirrors the lower one: 100.99 passes in the row before, 101.00 does not.
        QTest::newRow("100.00 + 1.00 of 100.00") << rowsOf({{"Cash", "100.00"}, {"UPI", "1.00"}}) << "100.00" << false;
        // Off by exactly 0.99: plain doubles make it 0.9900000000000091.
        QTest::newRow("50 + 49.01 of 100.00") << rowsOf({{"Cash", "50"}, {"UPI", "49.01"}}) << "100.00" << true;
        // 4 x 25.25 = 101.00, so every row takes part in the sum and not just the first two.
        QTest::newRow("four rows") << rowsOf(
            {{"Cash", "25.25"}, {"UPI", "25.25"}, {"Credit", "25.25"}, {"Bank Transfer", "25.25"}})
                                   << "101.00" << true;
        QTest::newRow("four rows short by a rupee")
            << rowsOf({{"Cash", "25"}, {"UPI", "25"}, {"Credit", "25"}, {"Bank Transfer", "25"}}) << "101.00" << false;
        QTest::newRow("an empty row counts 0") << rowsOf({{"Cash", "100"}, {"UPI", ""}}) << "100.00" << true;
        QTest::newRow("only empty rows") << rowsOf({{"Cash", ""}, {"UPI", ""}}) << "100.00" << false;
        // 60 + 40 matches only if the row without a mode is counted. paymentList leaves such a row
        // out, so the check and the list treat it differently.
        QTest::newRow("rows without a mode still count") << rowsOf({{"Cash", "60"}, {"", "40"}}) << "100.00" << true;
        QTest::newRow("a row without a mode can overpay") << rowsOf({{"Cash", "100"}, {"", "40"}}) << "100.00" << false;
        QTest::newRow("over by less than a rupee") << rowsOf({{"Cash", "60"}, {"UPI", "40.99"}}) << "100.00" << true;
        // The second amount ends in the letter o. Read as 40 it would make the sum exact, so the
        // row shows that such a text is not guessed at.
        QTest::newRow("an amount that is no number") << rowsOf({{"Cash", "60"}, {"UPI", "4o"}}) << "100.00" << false;
    }

    void amountCheck()
    {
        QFETCH(QList<PaymentRow>, rows);
        QFETCH(QString, grandTotal);
        QTEST(checkAmounts(rows, grandTotal), "passes");
    }

    void creditRow_data()
    {
        QTest::addColumn<QList<PaymentRow>>("rows");
        QTest::addColumn<bool>("credit");

        QTest::newRow("cash") << rowsOf({{"Cash", ""}}) << false;
        QTest::newRow("credit in the second row") << rowsOf({{"Cash", ""}, {"Credit", ""}}) << true;
        QTest::newRow("no mode chosen") << rowsOf({{"", ""}}) << false;
        // The mode is compared as it stands: neither another case nor a trailing space counts as
        // credit.
        QTest::newRow("exactly the mode") << rowsOf({{"credit", ""}, {"Credit ", ""}}) << false;
    }

    void creditRow()
    {
        QFETCH(QList<PaymentRow>, rows);
        QTEST(hasCredit(rows), "credit");
    }

    // Each text goes through both validators. They differ only in the message above the maximum,
    // so the other rows repeat one expected message in both columns.
    void amountValidators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first"); // "" = valid
        QTest::addColumn<QString>("further");

        const QString comma = QStringLiteral("(,) character are not allowed");
        const QString invalid = QStringLiteral("Enter a valid amount");
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("plain") << "250.75"
                               << ""
                               << "";
        // The limit itself is allowed; 99999.01 below is already above it.
        QTest::newRow("99999 itself") << "99999"
                                      << ""
                                      << "";
        QTest::newRow("100000") << "100000"
                                << "Maximum value is 99999"
                                << "Amount not correct";
        QTest::newRow("a fraction above") << "99999.01"
                                          << "Maximum value is 99999"
                                          << "Amount not correct";
        QTest::newRow("comma") << "1,000" << comma << comma;
        // The text has both faults, and the comma's message comes first.
        QTest::newRow("comma wins over letters") << "a,b" << comma << comma;
        QTest::newRow("letters") << "abc" << invalid << invalid;
        QTest::newRow("two points") << "1.2.3" << invalid << invalid;
        QTest::newRow("negative") << "-5" << invalid << invalid;
        QTest::newRow("not a number text") << "nan" << invalid << invalid;
        QTest::newRow("zero") << "0"
                              << ""
                              << "";
        // Spaces around the number are tolerated, unlike a comma inside it.
        QTest::newRow("spaces around") << " 42 "
                                       << ""
                                       << "";
        // Money is paid to the paisa; the service refuses a fraction of one.
        const QString paise = QStringLiteral("Enter at most two decimals");
        QTest::newRow("a tenth of a paisa") << "100.001" << paise << paise;
        QTest::newRow("a fraction of a paisa") << "0.005" << paise << paise;
        // Three digits after the point, but the value is 12.50 in whole paise. What counts is the
        // value and not how many digits were typed.
        QTest::newRow("trailing zeros") << "12.500"
                                        << ""
                                        << "";
    }

    // A validator returns no value for a good text and a message otherwise. value_or turns the
    // first case into the empty text that the table uses for valid.
    void amountValidators()
    {
        QFETCH(QString, text);
        QTEST(numberFieldValidator(text).value_or(QString()), "first");
        QTEST(furtherAmountValidator(text).value_or(QString()), "further");
    }
};

// The rules need no window, so the test runs on a QCoreApplication without the GUI.
QTEST_GUILESS_MAIN(TestCheckoutTotals)
#include "tst_checkouttotals.moc"
