// The client's one GST split of a price, in both forms: with GST in it
// (the product form's Included side and purchase side, a line discount's total
// value, a stored line reopened) and before GST, the GST added on top (the
// product form's Excluded side, a line discount's taxable value).
#include <QTest>

#include "core/products/gstsplit.h"
#include "core/support/numbertext.h"

Q_DECLARE_METATYPE(GstMode)

class TestGstSplit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsThePrice_data();
    void splitsThePrice();
    void sellingSideTakesTheSplit();
};

void TestGstSplit::splitsThePrice_data()
{
    QTest::addColumn<GstMode>("mode");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("rate");
    // The exact parts as the shortest texts that read back as them, so a
    // change in the last binary digit shows.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("withGst");
    QTest::addColumn<QString>("igst");
    QTest::addColumn<QString>("half");
    QTest::addColumn<bool>("finite");

    const auto row = [](const char *name, GstMode mode, double price, double rate, const char *base,
                        const char *withGst, const char *igst, const char *half) {
        QTest::newRow(name) << mode << price << rate << QString::fromUtf8(base) << QString::fromUtf8(withGst)
                            << QString::fromUtf8(igst) << QString::fromUtf8(half) << true;
    };
    const GstMode in = GstMode::Included;
    const GstMode ex = GstMode::Excluded;
    row("118 with 18% in it", in, 118, 18, "100.0", "118.0", "18.00", "9.00");
    row("100 with 18% in it", in, 100, 18, "84.7457627118644", "100.0", "15.25", "7.63");
    row("100 with 5% in it", in, 100, 5, "95.23809523809524", "100.0", "4.76", "2.38");
    row("100 with 12% in it", in, 100, 12, "89.28571428571429", "100.0", "10.71", "5.36");
    row("100 with 28% in it", in, 100, 28, "78.125", "100.0", "21.88", "10.94");
    row("100 with 0.25% in it", in, 100, 0.25, "99.75062344139651", "100.0", "0.25", "0.12");
    row("56.50 with 5% in it", in, 56.5, 5, "53.80952380952381", "56.5", "2.69", "1.35");
    row("275 with 5% in it", in, 275, 5, "261.9047619047619", "275.0", "13.10", "6.55");
    row("ten paise with 18% in it", in, 0.1, 18, "0.0847457627118644", "0.1", "0.02", "0.01");
    row("1.1 at 0%", in, 1.1, 0, "1.1", "1.1", "0.00", "0.00");
    row("18% on 90", ex, 90, 18, "90.0", "106.2", "16.20", "8.10");
    row("18% on 80", ex, 80, 18, "80.0", "94.4", "14.40", "7.20");
    row("12% on 100", ex, 100, 12, "100.0", "112.0", "12.00", "6.00");
    row("18% on 99.99", ex, 99.99, 18, "99.99", "117.98819999999999", "18.00", "9.00");
    row("5% on 33", ex, 33, 5, "33.0", "34.65", "1.65", "0.82");
    row("5% on 33.33, a tie rounded away from zero", ex, 33.33, 5, "33.33", "34.9965", "1.67", "0.83");
    // The GST is rate percent of the base (1.75 x 18 / 100), not what the base
    // plus its rate's fraction leaves over it (0.31499999999999995).
    row("18% on 1.75", ex, 1.75, 18, "1.75", "2.065", "0.32", "0.16");
    row("0% on 50", ex, 50, 0, "50.0", "50.0", "0.00", "0.00");
    row("18% on nothing", ex, 0, 18, "0.0", "0.0", "0.00", "0.00");
    QTest::newRow("a rate of -100 divides by zero") << in << 100.0 << -100.0 << "Infinity"
                                                    << "100.0"
                                                    << "-inf"
                                                    << "-inf" << false;
}

void TestGstSplit::splitsThePrice()
{
    QFETCH(GstMode, mode);
    QFETCH(double, price);
    QFETCH(double, rate);

    const GstSplit split = splitGst(price, rate, mode);
    QTEST(plainNumberText(split.base), "base");
    QTEST(plainNumberText(split.withGst), "withGst");
    QTEST(split.igst(), "igst");
    QTEST(split.half(), "half");
    QTEST(split.isFinite(), "finite");
    if (split.isFinite())
        QCOMPARE(split.gst, split.withGst - split.base);
}

void TestGstSplit::sellingSideTakesTheSplit()
{
    Product product;
    product.gstRate = QStringLiteral("18");
    QCOMPARE(saleGstRate(product), std::optional<double>(18));
    setSellingSide(product, splitGst(100, *saleGstRate(product), GstMode::Included), QStringLiteral("84.75"));
    QCOMPARE(product.sellingPrice, 100.0);
    QCOMPARE(product.baseSellingPrice, std::optional<QString>(QStringLiteral("84.75")));
    QCOMPARE(product.saleIGST, std::optional<QString>(QStringLiteral("15.25")));
    QCOMPARE(product.saleCGST, std::optional<QString>(QStringLiteral("7.63")));
    QCOMPARE(product.saleSGST, std::optional<QString>(QStringLiteral("7.63")));

    // "null", empty and unreadable rates are no rate.
    for (const QString &none : {QStringLiteral("null"), QString(), QStringLiteral("eighteen")}) {
        product.gstRate = none;
        QVERIFY(!saleGstRate(product));
    }
    product.gstRate.reset();
    QVERIFY(!saleGstRate(product));
}

QTEST_APPLESS_MAIN(TestGstSplit)
#include "tst_gstsplit.moc"
