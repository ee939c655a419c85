// The product form's price computation: base prices and CGST/SGST/IGST parts
// from the rate, in both modes and on the purchase side, with each part
// rounded on its own and exact ties going away from zero.
#include <QTest>

#include "core/products/gstcalculation.h"
#include "testjson.h"

// Mode and optional text travel through QTest data columns, which need a declared metatype.
Q_DECLARE_METATYPE(GstMode)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A text, or none for a null pointer.
std::optional<QString> text(const char *value)
{
    // Null stands for a field never filled in and "" for one filled in with nothing;
    // nothingWithoutGstDetails() has a row for both.
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

} // namespace

// The tests fill a ProductFormInput and pass it to calculateGst(), which has two results: the
// input, changed in place, and the returned GstFieldTexts, which holds a text just for the
// selling-side field that the form must rewrite.
class TestGstCalculation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sellingSide_data();
    void sellingSide();
    void purchaseSide_data();
    void purchaseSide();
    void nothingWithoutGstDetails_data();
    void nothingWithoutGstDetails();
    void unreadableTextStopsWhereItIsRead();
    void includedWithoutSellingPriceRunsThePurchaseSide();
    void eachModeKeepsItsTypedPrice();
};

// Expected amounts are texts, so the number of decimals is checked along with the value. Example
// for 118 at 18% included: the base is 118 / 1.18 = 100.00, IGST is 118 - 100 = 18.00, and each
// half is 9.00.
void TestGstCalculation::sellingSide_data()
{
    QTest::addColumn<GstMode>("mode");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("typed"); // the selling price (Included) or the base (Excluded)
    QTest::addColumn<QString>("sellingPrice");
    QTest::addColumn<QString>("sellingField");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("half");
    QTest::addColumn<QString>("igst");

    // The typed text is also the expected selling price, because this mode leaves it alone. The
    // sellingField column stays empty, as sellingSide() does not compare it in this mode.
    const auto in = [](const char *name, const char *rate, const char *selling, const char *base, const char *half,
                       const char *igst) {
        QTest::newRow(name) << GstMode::Included << QString(rate) << QString(selling) << QString(selling) << QString()
                            << QString(base) << QString(half) << QString(igst);
    };
    // The selling price is given twice: unrounded, as the input keeps it, and with two decimals,
    // as the field shows it.
    const auto ex = [](const char *name, const char *rate, const char *base, const char *selling, const char *field,
                       const char *half, const char *igst) {
        QTest::newRow(name) << GstMode::Excluded << QString(rate) << QString(base) << QString(selling) << QString(field)
                            << QString(base) << QString(half) << QString(igst);
    };

    // The worked values the product form is held to.
    in("included 18% of 118", "18", "118", "100.00", "9.00", "18.00");
    in("included 18% of 100", "18", "100", "84.75", "7.63", "15.25");
    in("included 5% of 100", "5", "100", "95.24", "2.38", "4.76");
    // Shows that the half comes from the unrounded tax: 100 - 99.7506 = 0.2494, and half of that
    // is 0.1247, so 0.12. Halving the rounded 0.25 would give 0.125 and end as 0.13.
    in("included 0.25% of 100", "0.25", "100", "99.75", "0.12", "0.25");
    ex("excluded 12% on 100", "12", "100", "112.0", "112.00", "6.00", "12.00");
    // The input keeps the full text of the binary result while the field shows 117.99. Arithmetic
    // done in another order may move the last digit and fail this row.
    ex("excluded 18% on 99.99", "18", "99.99", "117.98819999999999", "117.99", "9.00", "18.00");
    // Half the tax would be 0.825 on paper, but the computed binary value lies just below that, so
    // it gives 0.82 and not 0.83.
    ex("excluded 5% on 33", "5", "33", "34.65", "34.65", "0.82", "1.65");

    // The rates of the GST slabs.
    in("included 0%", "0", "250", "250.00", "0.00", "0.00");
    in("included 3% of 1030", "3", "1030", "1000.00", "15.00", "30.00");
    in("included 12% of 56", "12", "56", "50.00", "3.00", "6.00");
    // Half of 218.75 is 109.375, a tie that goes up to 109.38; the two halves then add up to
    // 218.76, a paisa more than the IGST.
    in("included 28% of 1000", "28", "1000", "781.25", "109.38", "218.75");
    ex("excluded 0%", "0", "250", "250.0", "250.00", "0.00", "0.00");
    ex("excluded 3% on 1000", "3", "1000", "1030.0", "1030.00", "15.00", "30.00");
    ex("excluded 28% on 781.25", "28", "781.25", "1000.0", "1000.00", "109.38", "218.75");

    // Half a paisa exactly: the tie goes away from zero, each part on its own.
    in("included tie of a paisa and a quarter", "25", "0.625", "0.50", "0.06", "0.13");
    // These values are exact in binary. The price 0.625 is a tie and becomes 0.63, the tax 0.125
    // is a tie and becomes 0.13, and the half 0.0625 is below the middle and becomes 0.06.
    ex("excluded tie of a paisa and a quarter", "25", "0.5", "0.625", "0.63", "0.06", "0.13");
    // Halves rounded apart may not add up to the whole.
    in("halves apart from the whole", "3", "1.03", "1.00", "0.02", "0.03");
    // Typed texts are read with their blanks and exponents.
    in("typed with blanks", " 18 ", " 118 ", "100.00", "9.00", "18.00");
    // 1.8e1 reads as 18 and 1.18e2 as 118, yet the selling price must keep the text as it was
    // typed.
    in("typed with an exponent", "1.8e1", "1.18e2", "100.00", "9.00", "18.00");
}

void TestGstCalculation::sellingSide()
{
    QFETCH(GstMode, mode);
    QFETCH(QString, rate);
    QFETCH(QString, typed);
    QFETCH(QString, sellingPrice);
    QFETCH(QString, sellingField);
    QFETCH(QString, base);
    QFETCH(QString, half);
    QFETCH(QString, igst);

    ProductFormInput input;
    // Without this flag calculateGst() leaves the input untouched, as nothingWithoutGstDetails()
    // checks.
    input.condition = true;
    input.gstRate = rate;
    // Fills in just the price that the mode reads. The other stays null, so a value found there
    // afterwards came from the calculation.
    if (mode == GstMode::Included)
        input.sellingPrice = typed;
    else
        input.baseSellingPrice = typed;

    const GstFieldTexts fields = calculateGst(input, mode);

    QCOMPARE(input.saleSGST, std::optional<QString>(half));
    QCOMPARE(input.saleCGST, std::optional<QString>(half));
    QCOMPARE(input.saleIGST, std::optional<QString>(igst));
    QCOMPARE(input.sellingPrice, std::optional<QString>(sellingPrice));
    if (mode == GstMode::Included) {
        QCOMPARE(input.baseSellingPrice, std::optional<QString>(base));
        QCOMPARE(fields.baseSellingPrice, std::optional<QString>(base));
        // No text is returned for the field the user typed in, so the form has nothing to
        // overwrite it with.
        QCOMPARE(fields.sellingPrice, std::nullopt);
    } else {
        // The typed base stays as typed; the field shows the selling price rounded.
        QCOMPARE(input.baseSellingPrice, std::optional<QString>(typed));
        QCOMPARE(fields.sellingPrice, std::optional<QString>(sellingField));
        QCOMPARE(fields.baseSellingPrice, std::nullopt);
    }
}

void TestGstCalculation::purchaseSide_data()
{
    QTest::addColumn<GstMode>("mode");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("purchase");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("half");
    QTest::addColumn<QString>("igst");

    // The rows run once per mode with the same expectations: a purchase price is read as having
    // GST in it whichever mode the selling side uses.
    for (const GstMode mode : {GstMode::Included, GstMode::Excluded}) {
        const char *suffix = mode == GstMode::Included ? " (included)" : " (excluded)";
        const auto row = [&](const char *name, const char *rate, const char *purchase, const char *base,
                             const char *half, const char *igst) {
            // newRow() copies its tag, so the temporary behind qPrintable() may end with this
            // statement.
            QTest::newRow(qPrintable(QString::fromUtf8(name) + QString::fromUtf8(suffix)))
                << mode << QString(rate) << QString(purchase) << QString(base) << QString(half) << QString(igst);
        };
        row("12% of 112", "12", "112", "100.00", "6.00", "12.00");
        // 56.50 / 1.05 = 53.8095, the tax is 2.6905 and its half 1.3452, which gives 53.81, 2.69
        // and 1.35.
        row("5% of 56.50", "5", "56.50", "53.81", "1.35", "2.69");
        row("18% of 59", "18", "59", "50.00", "4.50", "9.00");
        row("28% of 128", "28", "128", "100.00", "14.00", "28.00");
        row("0% of 80", "0", "80", "80.00", "0.00", "0.00");
        // What Save puts in place of an empty purchase price.
        row("purchase price 0", "18", "0", "0.00", "0.00", "0.00");
        row("tie of a paisa and a quarter", "25", "0.625", "0.50", "0.06", "0.13");
    }
}

void TestGstCalculation::purchaseSide()
{
    QFETCH(GstMode, mode);
    QFETCH(QString, rate);
    QFETCH(QString, purchase);
    QFETCH(QString, base);
    QFETCH(QString, half);
    QFETCH(QString, igst);

    ProductFormInput input;
    input.condition = true;
    input.gstRate = rate;
    // Both selling prices are readable, so either mode gets past its selling side; an unreadable
    // base in mode Excluded would end the calculation before the purchase side.
    input.sellingPrice = QStringLiteral("10");
    input.baseSellingPrice = QStringLiteral("10");
    input.purchasePrice = purchase;

    calculateGst(input, mode);

    QCOMPARE(input.basePurchasePrice, std::optional<QString>(base));
    QCOMPARE(input.purchaseSGST, std::optional<QString>(half));
    QCOMPARE(input.purchaseCGST, std::optional<QString>(half));
    QCOMPARE(input.purchaseIGST, std::optional<QString>(igst));
    // The purchase price is read but not written back: "56.50" keeps its last zero.
    QCOMPARE(input.purchasePrice, std::optional<QString>(purchase));
}

// Each row must stop the calculation before it writes anything. A rate of -100 makes the divisor 1
// + rate / 100 zero, so there is no finite base.
void TestGstCalculation::nothingWithoutGstDetails_data()
{
    QTest::addColumn<bool>("condition");
    QTest::addColumn<std::optional<QString>>("rate");

    // The rate is usable here, so the condition alone has to stop the calculation.
    QTest::newRow("GST details never turned on") << false << text("18");
    QTest::newRow("no rate") << true << text(nullptr);
    QTest::newRow("empty rate") << true << text("");
    // The word "null" counts as no rate at all, just like an empty text.
    QTest::newRow("rate null text") << true << text("null");
    QTest::newRow("rate in words") << true << text("eighteen");
    QTest::newRow("rate of -100") << true << text("-100");
}

void TestGstCalculation::nothingWithoutGstDetails()
{
    QFETCH(bool, condition);
    QFETCH(std::optional<QString>, rate);

    ProductFormInput input;
    input.condition = condition;
    input.gstRate = rate;
    input.sellingPrice = QStringLiteral("118");
    input.purchasePrice = QStringLiteral("112");
    // Taken before the call, so that comparing the two maps shows a change in any mapped field and
    // not just in those named below.
    const ProductFormInput before = input;

    const GstFieldTexts fields = calculateGst(input, GstMode::Included);

    QCOMPARE(fields.baseSellingPrice, std::nullopt);
    QCOMPARE(fields.sellingPrice, std::nullopt);
    COMPARE_JSON(input.toMap(), before.toMap());
    QCOMPARE(input.saleIGST, std::nullopt);
    QCOMPARE(input.basePurchasePrice, std::nullopt);
}

// The selling side is worked out first. A price that cannot be read there keeps the purchase side
// from running, while a bad purchase price comes too late to undo the selling side.
void TestGstCalculation::unreadableTextStopsWhereItIsRead()
{
    // An empty base in mode Excluded leaves both sides as they were.
    ProductFormInput excluded;
    excluded.condition = true;
    excluded.gstRate = QStringLiteral("12");
    // The optional is set but its text is empty: a value is present that does not read as a
    // number.
    excluded.baseSellingPrice = QString();
    excluded.sellingPrice = QStringLiteral("50");
    // This price is readable, so a base purchase price that stays null shows that the purchase
    // side was not reached.
    excluded.purchasePrice = QStringLiteral("112");
    const GstFieldTexts none = calculateGst(excluded, GstMode::Excluded);
    QCOMPARE(none.sellingPrice, std::nullopt);
    QCOMPARE(excluded.sellingPrice, std::optional<QString>(QStringLiteral("50")));
    QCOMPARE(excluded.basePurchasePrice, std::nullopt);

    // A purchase price in words leaves only the purchase side as it was.
    ProductFormInput included;
    included.condition = true;
    included.gstRate = QStringLiteral("18");
    included.sellingPrice = QStringLiteral("118");
    included.purchasePrice = QStringLiteral("cheap");
    // An earlier result, there to show that a purchase side that fails neither overwrites nor
    // clears it.
    included.basePurchasePrice = QStringLiteral("1.00");
    const GstFieldTexts fields = calculateGst(included, GstMode::Included);
    QCOMPARE(fields.baseSellingPrice, std::optional<QString>(QStringLiteral("100.00")));
    QCOMPARE(included.saleIGST, std::optional<QString>(QStringLiteral("18.00")));
    QCOMPARE(included.basePurchasePrice, std::optional<QString>(QStringLiteral("1.00")));
    QCOMPARE(included.purchaseIGST, std::nullopt);
}

// A selling price that is null in mode Included skips the selling side alone, unlike the empty
// base in mode Excluded, which ends the calculation. The purchase side still gives 112 / 1.12 =
// 100.00 and a tax of 12.00.
void TestGstCalculation::includedWithoutSellingPriceRunsThePurchaseSide()
{
    ProductFormInput input;
    input.condition = true;
    input.gstRate = QStringLiteral("12");
    input.purchasePrice = QStringLiteral("112");

    const GstFieldTexts fields = calculateGst(input, GstMode::Included);

    QCOMPARE(fields.baseSellingPrice, std::nullopt);
    QCOMPARE(input.saleIGST, std::nullopt);
    QCOMPARE(input.baseSellingPrice, std::nullopt);
    QCOMPARE(input.basePurchasePrice, std::optional<QString>(QStringLiteral("100.00")));
    QCOMPARE(input.purchaseIGST, std::optional<QString>(QStringLiteral("12.00")));
}

// The typed text keeps its own form: "100.0" and "99.990" would lose or gain zeros if the price
// were read as a number and written back.
void TestGstCalculation::eachModeKeepsItsTypedPrice()
{
    ProductFormInput included;
    included.condition = true;
    included.gstRate = QStringLiteral("18");
    included.sellingPrice = QStringLiteral("100.0");
    calculateGst(included, GstMode::Included);
    QCOMPARE(included.sellingPrice, std::optional<QString>(QStringLiteral("100.0")));

    ProductFormInput excluded;
    excluded.condition = true;
    excluded.gstRate = QStringLiteral("18");
    excluded.baseSellingPrice = QStringLiteral("99.990");
    calculateGst(excluded, GstMode::Excluded);
    QCOMPARE(excluded.baseSellingPrice, std::optional<QString>(QStringLiteral("99.990")));
}

QTEST_GUILESS_MAIN(TestGstCalculation)
#include "tst_gstcalculation.moc"
