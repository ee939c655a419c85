/*
 * Checks how a cart line changes when a discount is entered and when its quantity is stepped,
 * typed, picked or scanned. pricedProduct and lineOf build a consistent starting line, which the
 * tests hand to LineDiscount or CartLines and then inspect in place. The two areas meet in the
 * line's discount text: a discount entry rewrites it together with the product's prices, and the
 * plus and minus steps scale it with the quantity. Refused operations are checked for their
 * message and for leaving the line as it was.
 */
#include <QTest>

#include "core/sale/cartlines.h"
#include "core/sale/linediscount.h"
#include "core/support/numbertext.h"

// Needed for the table column that must tell a missing base from an empty one; a plain QString
// column could not express that difference clearly.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A catalogue product whose base and GST parts follow from its selling price.
Product pricedProduct(const QString &rate, double base)
{
    Product product;
    product.id = QStringLiteral("p1");
    product.name = QStringLiteral("Atta");
    // This is the stock, not the quantity sold. Ten is enough for the tests that don't set their
    // own, such as the merge to 3.
    product.quantity = 10;
    const double r = rate == QLatin1String("null") ? 0 : rate.toDouble();
    product.gstRate = rate;
    product.baseSellingPrice = rate == QLatin1String("null") ? QStringLiteral("null") : plainNumberText(base);
    product.saleIGST = twoDecimals(base * r / 100);
    product.saleCGST = twoDecimals(base * r / 200);
    product.saleSGST = product.saleCGST;
    product.sellingPrice = base + base * r / 100;
    return product;
}

// Builds the line through CartLines::newLine, as a cart would, and then sets the discount
// directly. Without the last argument the line has no discount at all, which is different from a
// discount of "0.00".
OrderItemInput lineOf(Product product, double quantity, std::optional<QString> discount = {})
{
    OrderItemInput line = CartLines::newLine(std::move(product), quantity);
    line.discountAmt = std::move(discount);
    return line;
}

} // namespace

class TestLineDiscount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void submitRewritesPricesAndDiscount_data();
    void submitRewritesPricesAndDiscount();
    void secondDiscountReplacesTheFirst();
    void refusedDiscountsChangeNothing_data();
    void refusedDiscountsChangeNothing();
    void percentEntries_data();
    void percentEntries();
    void fieldsStartFromTheirBases_data();
    void fieldsStartFromTheirBases();
    void cartSteps_data();
    void cartSteps();
    void pickedProductsMergeIntoTheirLines();
    void scannedProductAlreadyPresentIsRefused();
    void whiteSpaceIsTakenOutOfCodes();
};

// The discount is the drop in base times the quantity: from 100 to 90 on two units is 20.00 at any
// rate. The GST parts and selling price follow from the new base, so at 5% they are 4.50, 2.25 and
// 94.5. An empty taxable or total means that the field was not filled in.
void TestLineDiscount::submitRewritesPricesAndDiscount_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("taxable");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("newBase");
    QTest::addColumn<double>("newSellingPrice");
    QTest::addColumn<QString>("igst");
    QTest::addColumn<QString>("cgst");
    QTest::addColumn<QString>("discount");

    // Taxable values at every rate: base 100, quantity 2, taxable 90.
    QTest::newRow("taxable 0%") << "0" << 100.0 << 2.0 << "90"
                                << ""
                                << "90" << 90.0 << "0.00"
                                << "0.00"
                                << "20.00";
    QTest::newRow("taxable 5%") << "5" << 100.0 << 2.0 << "90"
                                << ""
                                << "90" << 94.5 << "4.50"
                                << "2.25"
                                << "20.00";
    QTest::newRow("taxable 12%") << "12" << 100.0 << 2.0 << "90"
                                 << ""
                                 << "90" << 100.8 << "10.80"
                                 << "5.40"
                                 << "20.00";
    QTest::newRow("taxable 18%") << "18" << 100.0 << 2.0 << "90"
                                 << ""
                                 << "90" << 106.2 << "16.20"
                                 << "8.10"
                                 << "20.00";
    QTest::newRow("taxable 28%") << "28" << 100.0 << 2.0 << "90"
                                 << ""
                                 << "90" << 115.2 << "25.20"
                                 << "12.60"
                                 << "20.00";
    // Total values: the base is worked back out of the total.
    QTest::newRow("total 0%") << "0" << 100.0 << 2.0 << ""
                              << "80"
                              << "80.0" << 80.0 << "0.00"
                              << "0.00"
                              << "40.00";
    // The base is 100 / 1.05 = 95.238..., kept with all its places, while GST and discount are
    // rounded to two: 4.76 and (100 - 95.238...) x 2 = 9.52. Rounding the base first would let the
    // selling price drift from the total that was typed.
    QTest::newRow("total 5%") << "5" << 100.0 << 2.0 << ""
                              << "100"
                              << "95.23809523809524" << 100.0 << "4.76"
                              << "2.38"
                              << "9.52";
    // Each half is rounded from the unrounded base, not from the rounded GST: 89.2857... x 6% =
    // 5.357..., shown as 5.36. Two halves therefore make 10.72 beside a GST of 10.71.
    QTest::newRow("total 12%") << "12" << 100.0 << 2.0 << ""
                               << "100"
                               << "89.28571428571429" << 100.0 << "10.71"
                               << "5.36"
                               << "21.43";
    QTest::newRow("total 18%") << "18" << 100.0 << 2.0 << ""
                               << "100"
                               << "84.7457627118644" << 100.0 << "15.25"
                               << "7.63"
                               << "30.51";
    QTest::newRow("total 28%") << "28" << 100.0 << 2.0 << ""
                               << "100"
                               << "78.125" << 100.0 << "21.88"
                               << "10.94"
                               << "43.75";
    // Without a rate the selling price is the base.
    QTest::newRow("no rate") << "null" << 60.0 << 1.0 << "50"
                             << ""
                             << "50" << 50.0 << "0.00"
                             << "0.00"
                             << "10.00";
    // When both fields are filled, the total of 100 is ignored; using it would give a base of
    // 84.7457... instead of 90.
    QTest::newRow("taxable wins over total") << "18" << 100.0 << 2.0 << "90"
                                             << "100"
                                             << "90" << 106.2 << "16.20"
                                             << "8.10"
                                             << "20.00";
    // Zero is a valid entry and the lower limit: the discount then equals the whole taxable value,
    // 100 x 3 = 300.00.
    QTest::newRow("whole line free") << "18" << 100.0 << 3.0 << "0"
                                     << ""
                                     << "0" << 0.0 << "0.00"
                                     << "0.00"
                                     << "300.00";
}

void TestLineDiscount::submitRewritesPricesAndDiscount()
{
    QFETCH(QString, rate);
    QFETCH(double, base);
    QFETCH(double, quantity);
    QFETCH(QString, taxable);
    QFETCH(QString, total);
    OrderItemInput line = lineOf(pricedProduct(rate, base), quantity);
    LineDiscount::Entries entries;
    // An entry is set only when the row has text for it, so that submit can tell an untouched
    // field from one holding a value.
    if (!taxable.isEmpty())
        entries.taxable = taxable;
    if (!total.isEmpty())
        entries.total = total;

    const auto result = LineDiscount::submit(line, entries);
    QCOMPARE(result.outcome, LineDiscount::Outcome::applied);
    QTEST(*line.product->baseSellingPrice, "newBase");
    // QCOMPARE compares doubles with a small relative tolerance, which a price worked out by
    // multiplying and dividing needs. The lambda gives the fetched column a scope of its own.
    QCOMPARE(line.product->sellingPrice, [] {
        QFETCH(double, newSellingPrice);
        return newSellingPrice;
    }());
    QTEST(*line.product->saleIGST, "igst");
    QTEST(*line.product->saleCGST, "cgst");
    QCOMPARE(*line.product->saleSGST, *line.product->saleCGST);
    QTEST(*line.discountAmt, "discount");
    // Entering a discount changes prices, never how many are sold.
    QCOMPARE(line.quantity, quantity);
}

// A new entry is measured from the catalogue base, not from the already reduced one. After 90, an
// entry of 80 on two units gives (100 - 80) x 2 = 40.00; measured from 90 it would give 20.00 and
// lose the first discount.
void TestLineDiscount::secondDiscountReplacesTheFirst()
{
    OrderItemInput line = lineOf(pricedProduct(QStringLiteral("18"), 100), 2);
    QCOMPARE(LineDiscount::submit(line, {.taxable = QStringLiteral("90")}).outcome, LineDiscount::Outcome::applied);
    QCOMPARE(*line.discountAmt, QStringLiteral("20.00"));
    QCOMPARE(LineDiscount::submit(line, {.taxable = QStringLiteral("80")}).outcome, LineDiscount::Outcome::applied);
    QCOMPARE(*line.discountAmt, QStringLiteral("40.00"));
    QCOMPARE(*line.product->baseSellingPrice, QStringLiteral("80"));
    QCOMPARE(line.product->sellingPrice, 94.4);
    // Back to the catalogue price: no discount left.
    QCOMPARE(LineDiscount::submit(line, {.total = QStringLiteral("118")}).outcome, LineDiscount::Outcome::applied);
    QCOMPARE(*line.discountAmt, QStringLiteral("0.00"));
}

void TestLineDiscount::refusedDiscountsChangeNothing_data()
{
    QTest::addColumn<QString>("taxable");
    QTest::addColumn<QString>("total");
    // The outcome is held as an int, which spares the enum a meta-type declaration; the check
    // casts the result the same way.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    const int refused = int(LineDiscount::Outcome::refused);
    const int nan = int(LineDiscount::Outcome::notANumber);
    // The message names the discount, not the entry: a taxable value of 120 against a base of 100
    // would make the discount negative.
    QTest::newRow("taxable above the price") << "120"
                                             << "" << refused << LineDiscount::kNegative;
    QTest::newRow("total above the price") << ""
                                           << "130" << refused << LineDiscount::kNegative;
    // A taxable value of -5 would mean a discount of 105 x 2 = 210 on a line worth 200, hence the
    // message for a discount above the value.
    QTest::newRow("negative taxable") << "-5"
                                      << "" << refused << LineDiscount::kAboveValue;
    QTest::newRow("negative total") << ""
                                    << "-1" << refused << LineDiscount::kAboveValue;
    QTest::newRow("nan") << "nan"
                         << "" << nan << "";
    QTest::newRow("inf") << ""
                         << "inf" << nan << "";
    QTest::newRow("words") << "ninety"
                           << "" << nan << "";
    // Too large for a double, so it is turned down like text that is no number.
    QTest::newRow("huge") << "1e400"
                          << "" << nan << "";
}

void TestLineDiscount::refusedDiscountsChangeNothing()
{
    QFETCH(QString, taxable);
    QFETCH(QString, total);
    // The untouched copy that the line is compared with after the refusal. It starts with a
    // discount of "0.00", so clearing the discount would be noticed as well as changing it.
    const OrderItemInput before = lineOf(pricedProduct(QStringLiteral("18"), 100), 2, QStringLiteral("0.00"));
    OrderItemInput line = before;
    LineDiscount::Entries entries;
    if (!taxable.isEmpty())
        entries.taxable = taxable;
    if (!total.isEmpty())
        entries.total = total;
    const auto result = LineDiscount::submit(line, entries);
    QTEST(int(result.outcome), "outcome");
    QTEST(result.message, "message");
    QCOMPARE(line.discountAmt, before.discountAmt);
    QCOMPARE(line.product->baseSellingPrice, before.product->baseSellingPrice);
    QCOMPARE(line.product->sellingPrice, before.product->sellingPrice);
    QCOMPARE(line.product->saleIGST, before.product->saleIGST);
}

// The entry is what remains of the base after the percentage: 118 less 12.5% is 103.25. Entry and
// refusal are worked out separately, so 101% still gives "-1.0" next to its refusal, and -10%
// gives "110.0".
void TestLineDiscount::percentEntries_data()
{
    QTest::addColumn<double>("base");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("10% of 100") << 100.0 << "10"
                                << "90.0"
                                << "";
    QTest::newRow("12.5% of 118") << 118.0 << "12.5"
                                  << "103.25"
                                  << "";
    QTest::newRow("100%") << 100.0 << "100"
                          << "0.0"
                          << "";
    QTest::newRow("above 100%") << 100.0 << "101"
                                << "-1.0" << LineDiscount::kAbovePercent;
    QTest::newRow("negative") << 100.0 << "-10"
                              << "110.0" << LineDiscount::kNegative;
    // Neither an entry nor a refusal is expected here. The check turns a missing result into an
    // empty text, so the row says "" for both.
    QTest::newRow("not a number") << 100.0 << "inf"
                                  << ""
                                  << "";
}

void TestLineDiscount::percentEntries()
{
    QFETCH(double, base);
    QFETCH(QString, percent);
    QFETCH(QString, entry);
    QCOMPARE(LineDiscount::percentEntry(base, percent).value_or(QString()), entry);
    QCOMPARE(LineDiscount::percentRefusal(percent).value_or(QString()), [] {
        QFETCH(QString, refusal);
        return refusal;
    }());
}

// The hint is the text shown in the field, while the number is the base that percentages are taken
// from. They part ways when the stored base can't be read: "abc" is still shown, but the number
// falls back to the selling price of 118.
void TestLineDiscount::fieldsStartFromTheirBases_data()
{
    QTest::addColumn<std::optional<QString>>("storedBase");
    QTest::addColumn<bool>("hasRate");
    QTest::addColumn<QString>("taxableHint");
    QTest::addColumn<double>("taxable");

    // The selling price is 118 throughout; the total field always starts from it.
    QTest::newRow("rate: the stored base") << std::optional<QString>("100.0") << true << "100.0" << 100.0;
    QTest::newRow("rate: a base with many places")
        << std::optional<QString>("84.7457627118644") << true << "84.7457627118644" << 84.7457627118644;
    QTest::newRow("rate, base null: null shown, percent of the selling price")
        << std::optional<QString>("null") << true << "null" << 118.0;
    QTest::newRow("rate, no base") << std::optional<QString>() << true << "null" << 118.0;
    QTest::newRow("rate, empty base") << std::optional<QString>("") << true << "null" << 118.0;
    QTest::newRow("rate, unreadable base: shown, percent of the selling price")
        << std::optional<QString>("abc") << true << "abc" << 118.0;
    // The hasRate argument decides, not the product: its rate is 18 in every row, yet with false
    // the stored base of 100.0 is passed over.
    QTest::newRow("no rate: the selling price, whatever the base")
        << std::optional<QString>("100.0") << false << "118.0" << 118.0;
    QTest::newRow("no rate, no base") << std::optional<QString>() << false << "118.0" << 118.0;
}

void TestLineDiscount::fieldsStartFromTheirBases()
{
    QFETCH(std::optional<QString>, storedBase);
    QFETCH(bool, hasRate);
    Product product = pricedProduct(QStringLiteral("18"), 100);
    product.baseSellingPrice = storedBase;
    const LineDiscount::Bases bases = LineDiscount::bases(product, hasRate);
    QTEST(bases.taxableHint, "taxableHint");
    QTEST(bases.taxable, "taxable");
    QCOMPARE(bases.totalHint, QStringLiteral("118.0"));
    QCOMPARE(bases.total, 118.0);
}

// Plus and minus keep the discount per unit: 10.00 on 2 becomes 15.00 on 3, and 20.00 on 4 becomes
// 15.00 on 3. A typed quantity leaves the discount text as it is. The typed column has no effect
// on the plus and minus rows.
void TestLineDiscount::cartSteps_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("typed");
    QTest::addColumn<double>("newQuantity"); // -1: the line is gone
    QTest::addColumn<QString>("newDiscount");
    QTest::addColumn<QString>("message");
    QTest::newRow("+ within stock") << "+" << 2.0 << "10.00" << 5.0 << 0.0 << 3.0 << "15.00"
                                    << "";
    // One more would make 3 with 2 in stock, so the step returns a message and both quantity and
    // discount stay.
    QTest::newRow("+ beyond stock") << "+" << 2.0 << "10.00" << 2.0 << 0.0 << 2.0 << "10.00"
                                    << CartLines::kQuantityNotAvailable;
    // 0.33333 + 1 is cut to 1.3333. The step also writes "0.00" where the line had no discount
    // before.
    QTest::newRow("+ rounds to four decimals") << "+" << 0.33333 << "" << 5.0 << 0.0 << 1.3333 << "0.00"
                                               << "";
    QTest::newRow("- on 1.5") << "-" << 1.5 << "" << 5.0 << 0.0 << 0.5 << "0.00"
                              << "";
    // Less than one unit is left, so taking one away would go below zero and the line is removed.
    QTest::newRow("- on 0.5 removes") << "-" << 0.5 << "" << 5.0 << 0.0 << -1.0 << ""
                                      << "";
    QTest::newRow("- shares the discount") << "-" << 4.0 << "20.00" << 5.0 << 0.0 << 3.0 << "15.00"
                                           << "";
    QTest::newRow("typed within stock") << "=" << 1.0 << "5.00" << 3.0 << 2.5 << 2.5 << "5.00"
                                        << "";
    QTest::newRow("typed beyond stock") << "=" << 1.0 << "" << 3.0 << 4.0 << 1.0 << ""
                                        << CartLines::kQuantityNotAvailable;
    QTest::newRow("typed 0 removes") << "=" << 1.0 << "" << 3.0 << 0.0 << -1.0 << ""
                                     << "";
    QTest::newRow("typed negative removes") << "=" << 1.0 << "" << 3.0 << -2.0 << -1.0 << ""
                                            << "";
    // Unlike the plus step, a typed quantity is stored with all its places.
    QTest::newRow("typed unrounded") << "=" << 1.0 << "" << 3.0 << 1.23456 << 1.23456 << ""
                                     << "";
}

void TestLineDiscount::cartSteps()
{
    QFETCH(QString, step);
    QFETCH(double, quantity);
    QFETCH(QString, discount);
    QFETCH(double, stock);
    QFETCH(double, typed);
    QFETCH(double, newQuantity);
    Product product = pricedProduct(QStringLiteral("18"), 100);
    product.quantity = stock;
    QList<OrderItemInput> lines{lineOf(product, quantity, discount.isEmpty() ? std::nullopt : std::optional(discount))};
    std::optional<QString> message;
    // increment takes just the line, while the other two take the list and an index because they
    // may remove the line. Anything other than plus or minus counts as typing a quantity.
    if (step == QLatin1String("+"))
        message = CartLines::increment(lines[0]);
    else if (step == QLatin1String("-"))
        CartLines::decrement(lines, 0);
    else
        message = CartLines::setQuantityToBeSold(lines, 0, typed);
    // The column has the same name as the local optional, so it is fetched inside a lambda to keep
    // the two apart.
    QCOMPARE(message.value_or(QString()), [] {
        QFETCH(QString, message);
        return message;
    }());
    // The return is needed: the checks below read lines[0], which no longer exists once the line
    // is removed.
    if (newQuantity < 0) {
        QVERIFY(lines.isEmpty());
        return;
    }
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].quantity, newQuantity);
    QTEST(lines[0].discountAmt.value_or(QString()), "newDiscount");
    // After an accepted step the product's own quantityToBeSold must match the line's quantity.
    // The fallback of -1 makes a missing value fail.
    if (!message)
        QCOMPARE(lines[0].product->quantityToBeSold.value_or(-1), newQuantity);
}

// A pick for a product already in the cart adds to its line, 1 + 2 = 3, and the line keeps its
// place although dal was picked first. A new product gets a line at the end, with its quantity
// rounded to four decimals: 1.00004 becomes 1.
void TestLineDiscount::pickedProductsMergeIntoTheirLines()
{
    Product atta = pricedProduct(QStringLiteral("5"), 40);
    Product dal = atta;
    dal.id = QStringLiteral("p2");
    Product ghee = atta;
    ghee.id = QStringLiteral("p3");
    atta.quantityToBeSold = 1;
    QList<OrderItemInput> lines{lineOf(atta, 1)};

    Product pickedAtta = atta;
    pickedAtta.quantityToBeSold = 2;
    Product pickedDal = dal;
    pickedDal.quantityToBeSold = 1.00004;
    // A second pick of the same new product in one batch is ignored: dal ends at 1, not at 8 or 7.
    Product dalAgain = dal;
    dalAgain.quantityToBeSold = 7;
    Product noGhee = ghee;
    noGhee.quantityToBeSold = 0.00004; // rounds to 0: no line
    CartLines::mergePicked(lines, {pickedDal, pickedAtta, dalAgain, noGhee});

    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].product->id, atta.id);
    QCOMPARE(lines[0].quantity, 3.0);
    QCOMPARE(lines[0].product->quantityToBeSold.value_or(0), 3.0);
    QCOMPARE(lines[1].product->id, dal.id);
    QCOMPARE(lines[1].quantity, 1.0);
    // A merged line starts with a zero price, "0" as its own GST and no discount; the prices to
    // sell at are on its product.
    QCOMPARE(lines[1].price, 0.0);
    QCOMPARE(lines[1].saleIGST, QStringLiteral("0"));
    QVERIFY(!lines[1].discountAmt);
}

// An empty result means the product was added. Scanning it again returns the message and does not
// raise the quantity, in contrast to picking, which adds up.
void TestLineDiscount::scannedProductAlreadyPresentIsRefused()
{
    const Product atta = pricedProduct(QStringLiteral("5"), 40);
    QList<OrderItemInput> lines;
    QVERIFY(!CartLines::addScanned(lines, atta));
    QCOMPARE(CartLines::addScanned(lines, atta).value_or(QString()), CartLines::kProductAlreadyPresent);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].quantity, 1.0);
}

void TestLineDiscount::whiteSpaceIsTakenOutOfCodes()
{
    QCOMPARE(CartLines::withoutWhiteSpace(QStringLiteral(" 12 34\t\n")), QStringLiteral("1234"));
    QCOMPARE(CartLines::withoutWhiteSpace(QString::fromUtf8("AB\u00a0c\u2003-1")), QStringLiteral("ABc-1"));
}

// Runs on a QCoreApplication, so these tests need no display. Code that uses GUI classes would
// need a different main macro.
QTEST_GUILESS_MAIN(TestLineDiscount)
#include "tst_linediscount.moc"
