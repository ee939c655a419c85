// The carts' line rules on their own: a camera scan raising a line, the
// purchase cart's quantities, a line's discount scaled with "+" and "-", and
// a reopened estimate priced from its saved lines.
#include <QTest>

#include "core/sale/cartlines.h"
#include "core/support/numbertext.h"

namespace {

// Builds a catalogue product whose id doubles as its name, which is enough to match a scan to a
// cart line. The stock goes into the product's own quantity, apart from the quantity of a line.
// Price and base price agree at the default rate of 18: 127.12 × 1.18 comes to 150 after rounding.
Product productOf(const QString &id, double stock, const QString &rate = QStringLiteral("18"))
{
    Product product;
    product.id = id;
    product.name = id;
    product.quantity = stock;
    product.gstRate = rate;
    product.sellingPrice = 150;
    product.baseSellingPrice = QStringLiteral("127.12");
    return product;
}

// Makes a line through CartLines::newLine, then overwrites the picked quantity and the discount,
// so a test starts from known figures whatever newLine puts there. Leaving out the discount gives
// an empty optional, which the tests tell apart from a discount of "0".
OrderItemInput lineOf(const Product &product, double quantity, std::optional<QString> discount = {})
{
    OrderItemInput line = CartLines::newLine(product, quantity);
    line.product->quantityToBeSold = quantity;
    line.discountAmt = std::move(discount);
    return line;
}

} // namespace

// Qt Test runs the private slots as test functions and feeds a function row by row from the slot
// of the same name ending in _data. The cases share no state: they build their carts as local
// lists and pass them to CartLines.
class TestCartLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cameraScanRaisesTheFirstLine();
    void discountFollowsPlusAndMinus();
    void typedQuantityAgainstTheStock_data();
    void typedQuantityAgainstTheStock();
    void returnPlusIgnoresTheStock();
    void dishWithoutStockFigureIsNeverShort();
    void purchaseQuantities_data();
    void purchaseQuantities();
    void purchasePlusAndMinus();
    void reopenedEstimateKeepsItsPrices();
    void quantitiesRoundToFourDecimals_data();
    void quantitiesRoundToFourDecimals();
};

void TestCartLines::cameraScanRaisesTheFirstLine()
{
    // Stock and quantity both start at 1, so the next scan has to go past the stock to raise the
    // line.
    QList<OrderItemInput> lines{lineOf(productOf(QStringLiteral("tea"), 1), 1, QStringLiteral("5.00"))};
    // Past the stock, discount and picked quantity left as they are.
    CartLines::addScannedRaising(lines, productOf(QStringLiteral("tea"), 1));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].quantity, 2.0);
    QCOMPARE(lines[0].discountAmt, std::optional<QString>(QStringLiteral("5.00")));
    // The scan moves the line's quantity to 2 while the picked quantity stays at 1, so the two
    // figures may differ after a camera scan. Typed quantities, by contrast, set both.
    QCOMPARE(lines[0].product->quantityToBeSold, std::optional<double>(1));

    // A product not yet in the cart gets a new line at the end with quantity 1, even with a stock
    // of 0.
    CartLines::addScannedRaising(lines, productOf(QStringLiteral("milk"), 0));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[1].quantity, 1.0);
    // The new line carries a price of 0 and a tax of "0", although the product itself sells at 150
    // with a rate of 18. Code that reads a scanned line's own price has to allow for this.
    QCOMPARE(lines[1].price, 0.0);
    QCOMPARE(lines[1].saleIGST, std::optional<QString>(QStringLiteral("0")));
    QVERIFY(!lines[1].discountAmt);
}

void TestCartLines::discountFollowsPlusAndMinus()
{
    // A discount of 10.00 on two units is 5.00 a unit, so three units give 15.00 and stepping back
    // to two gives 10.00 again.
    QList<OrderItemInput> lines{lineOf(productOf(QStringLiteral("tea"), 10), 2, QStringLiteral("10.00"))};
    // An empty result means the step was taken; a refusal comes back as the text to show.
    QCOMPARE(CartLines::increment(lines[0]), std::nullopt);
    QCOMPARE(lines[0].quantity, 3.0);
    QCOMPARE(lines[0].discountAmt, std::optional<QString>(QStringLiteral("15.00")));
    CartLines::decrement(lines, 0);
    QCOMPARE(lines[0].quantity, 2.0);
    QCOMPARE(lines[0].discountAmt, std::optional<QString>(QStringLiteral("10.00")));
    QCOMPARE(lines[0].product->quantityToBeSold, std::optional<double>(2));

    // At the stock "+" is refused and nothing moves.
    QList<OrderItemInput> full{lineOf(productOf(QStringLiteral("rice"), 2), 2, QStringLiteral("4.00"))};
    // Two of two are already in the cart, so a third is refused. The discount must stay at 4.00 as
    // well; scaling it before the stock check would leave 6.00 on an unchanged line.
    QCOMPARE(CartLines::increment(full[0]), std::optional<QString>(QStringLiteral("Quantity not available")));
    QCOMPARE(full[0].quantity, 2.0);
    QCOMPARE(full[0].discountAmt, std::optional<QString>(QStringLiteral("4.00")));
}

// An empty message marks an accepted quantity. The result column is what the line must hold
// afterwards, which for a refusal is the old quantity.
void TestCartLines::typedQuantityAgainstTheStock_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("typed");
    QTest::addColumn<bool>("returned"); // a sale return's line
    QTest::addColumn<double>("result");
    QTest::addColumn<QString>("message");

    const QString refused = QStringLiteral("Quantity not available");
    QTest::newRow("within the stock") << 5.0 << 2.0 << 4.0 << false << 4.0 << QString();
    QTest::newRow("raise past the stock") << 5.0 << 2.0 << 6.0 << false << 2.0 << refused;
    // The stock limits raises, not the quantity as such: going from 3 to 2 is accepted with a
    // stock of 0. Otherwise a line already past the stock could not be corrected downwards.
    QTest::newRow("lower, still past the stock") << 0.0 << 3.0 << 2.0 << false << 2.0 << QString();
    QTest::newRow("unchanged past the stock") << 0.0 << 3.0 << 3.0 << false << 3.0 << QString();
    QTest::newRow("a fraction less without stock") << 0.0 << 1.0 << 0.25 << false << 0.25 << QString();
    QTest::newRow("a return raised past the stock") << 0.0 << 2.0 << 9.0 << true << 9.0 << QString();
}

void TestCartLines::typedQuantityAgainstTheStock()
{
    QFETCH(double, stock);
    QFETCH(double, quantity);
    QFETCH(double, typed);
    QFETCH(bool, returned);
    QFETCH(double, result);
    QFETCH(QString, message);

    QList<OrderItemInput> lines{lineOf(productOf(QStringLiteral("dal"), stock), quantity, QStringLiteral("6.00"))};
    const auto limit = returned ? CartLines::StockLimit::none : CartLines::StockLimit::withinStock;
    // An empty optional is turned into an empty string so that one text column can describe both
    // acceptance and refusal.
    QCOMPARE(CartLines::setQuantityToBeSold(lines, 0, typed, limit).value_or(QString()), message);
    QCOMPARE(lines[0].quantity, result);
    QCOMPARE(lines[0].product->quantityToBeSold, std::optional<double>(result));
    // Typing a quantity leaves the discount alone, unlike "+" and "-": going from 2 to 4 keeps
    // 6.00 where scaling would give 12.00.
    QCOMPARE(lines[0].discountAmt, std::optional<QString>(QStringLiteral("6.00")));
}

void TestCartLines::returnPlusIgnoresTheStock()
{
    QList<OrderItemInput> lines{lineOf(productOf(QStringLiteral("soap"), 0), 1, QStringLiteral("4.00"))};
    QCOMPARE(CartLines::increment(lines[0], CartLines::StockLimit::none), std::nullopt);
    QCOMPARE(lines[0].quantity, 2.0);
    QCOMPARE(lines[0].discountAmt, std::optional<QString>(QStringLiteral("8.00")));
    // Without the second argument the same line is held to its stock of 0, so a caller handling
    // returns has to pass StockLimit::none itself.
    QCOMPARE(CartLines::increment(lines[0]), std::optional<QString>(QStringLiteral("Quantity not available")));
}

void TestCartLines::dishWithoutStockFigureIsNeverShort()
{
    // Made to order: the product keeps no stock, so a sale's "+" and typed raises go through.
    Product dosa = productOf(QStringLiteral("dosa"), 0);
    // No stock figure is not the same as a stock of 0: the empty optional lifts the limit, while 0
    // refuses a raise.
    dosa.quantity.reset();
    QList<OrderItemInput> lines{lineOf(dosa, 1)};
    QCOMPARE(CartLines::increment(lines[0]), std::nullopt);
    QCOMPARE(lines[0].quantity, 2.0);
    QCOMPARE(CartLines::setQuantityToBeSold(lines, 0, 40, CartLines::StockLimit::withinStock), std::nullopt);
    QCOMPARE(lines[0].quantity, 40.0);
}

// The lines column is the number of lines left in the cart, which starts with one line of quantity
// 4. The refused row therefore expects 4 again, and the quantity of the removed row is not looked
// at.
void TestCartLines::purchaseQuantities_data()
{
    QTest::addColumn<double>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("quantity");

    QTest::newRow("a fraction") << 2.75 << QString() << 1 << 2.75;
    QTest::newRow("far past the stock") << 5000.0 << QString() << 1 << 5000.0;
    QTest::newRow("zero removes") << 0.0 << QString() << 0 << 0.0;
    QTest::newRow("negative refused") << -3.0 << QStringLiteral("Quantity cannot be negative") << 1 << 4.0;
}

void TestCartLines::purchaseQuantities()
{
    QFETCH(double, typed);
    QFETCH(QString, message);
    QFETCH(int, lines);
    QFETCH(double, quantity);

    QList<OrderItemInput> cart{lineOf(productOf(QStringLiteral("oil"), 1), 4)};
    QCOMPARE(CartLines::setPurchaseQuantity(cart, 0, typed).value_or(QString()), message);
    QCOMPARE(int(cart.size()), lines);
    // After a typed zero the cart is empty, so there is no first line to read.
    if (lines > 0) {
        QCOMPARE(cart[0].quantity, quantity);
        QCOMPARE(cart[0].product->quantityToBeSold, std::optional<double>(quantity));
    }
}

void TestCartLines::purchasePlusAndMinus()
{
    QList<OrderItemInput> cart{lineOf(productOf(QStringLiteral("oil"), 0), 1)};
    // No stock limit, and never a discount.
    CartLines::incrementPurchase(cart[0]);
    CartLines::incrementPurchase(cart[0]);
    QCOMPARE(cart[0].quantity, 3.0);
    QVERIFY(!cart[0].discountAmt);
    CartLines::decrementPurchase(cart, 0);
    QCOMPARE(cart[0].quantity, 2.0);
    QVERIFY(!cart[0].discountAmt);
    // Sets the quantity directly to reach the edge: the next "-" would give 0, and the line is
    // removed instead of staying with nothing on it.
    cart[0].quantity = 1;
    CartLines::decrementPurchase(cart, 0);
    QVERIFY(cart.isEmpty());
}

// Repricing works from the line's price, tax included, back to the product. At a rate of 18, 118 /
// 1.18 gives a base of 100, and the tax of 18 splits into two halves of 9. The product's earlier
// 150 and 127.12 are replaced.
void TestCartLines::reopenedEstimateKeepsItsPrices()
{
    OrderItemInput saved = lineOf(productOf(QStringLiteral("tea"), 10), 2, QStringLiteral("0"));
    saved.price = 118;
    // The rate here is the text "null", not a missing value. It counts as no tax, so the price of
    // 20.5 is taken over and the tax becomes "0.00".
    OrderItemInput withoutRate = lineOf(productOf(QStringLiteral("salt"), 10, QStringLiteral("null")), 1);
    withoutRate.price = 20.5;
    // A line without a product has nothing to reprice; it must be passed over and stay in the
    // list.
    OrderItemInput noProduct;
    noProduct.price = 9;
    QList<OrderItemInput> lines{saved, withoutRate, noProduct};

    CartLines::repriceFromLinePrices(lines);

    QCOMPARE(lines[0].product->sellingPrice, 118.0);
    // These figures are compared as text, so their form counts too: one decimal for the base
    // price, two for the taxes.
    QCOMPARE(lines[0].product->baseSellingPrice, std::optional<QString>(QStringLiteral("100.0")));
    QCOMPARE(lines[0].product->saleIGST, std::optional<QString>(QStringLiteral("18.00")));
    QCOMPARE(lines[0].product->saleCGST, std::optional<QString>(QStringLiteral("9.00")));
    QCOMPARE(lines[0].product->saleSGST, std::optional<QString>(QStringLiteral("9.00")));
    QCOMPARE(lines[1].product->sellingPrice, 20.5);
    QCOMPARE(lines[1].product->saleIGST, std::optional<QString>(QStringLiteral("0.00")));
    QVERIFY(!lines[2].product);
}

void TestCartLines::quantitiesRoundToFourDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("1.23456") << 1.23456 << 1.2346;
    // Halfway at the fifth decimal goes up: 0.00005 becomes 0.0001, not 0. In the next row the
    // carry runs through to the whole number.
    QTest::newRow("0.00005") << 0.00005 << 0.0001;
    QTest::newRow("1.99999") << 1.99999 << 2.0;
}

void TestCartLines::quantitiesRoundToFourDecimals()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    // QCOMPARE allows doubles a tiny relative difference, so the check does not hang on the last
    // bits of 1.2346.
    QCOMPARE(roundToDecimalPlaces(value, 4), rounded);
}

// The line rules need no window, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestCartLines)
#include "tst_cartlines.moc"
