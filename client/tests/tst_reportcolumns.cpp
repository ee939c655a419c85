/*
 * Checks how ReportColumns::build turns the JSON orders of a report into parallel lists of display
 * texts, and how plainDecimal and reportNumber read numbers. Most tests put JSON pieces together
 * with the fixture helpers, wrap them with orderReport for one report kind, build the columns and
 * compare entries by index. Those indexes rest on one layout: a separator entry before the first
 * order and wherever the time text changes, one entry per order line, and a Total entry at the
 * end. With a single order, index 0 is therefore the separator and index 1 the first line. Each
 * test builds its own columns, so no result passes from one to another.
 */
#include <optional>

#include <QTest>

#include "core/reports/reportcolumns.h"
#include "localzone.h"
#include "reportfixtures.h"
#include "testjson.h"

using namespace ReportFixtures;

// QTest carries column values through QMetaType, so the type must be declared here, outside any
// namespace and before numberReadings_data and QFETCH use it.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// The shop's clock is UTC here, so a service time reads as it is written;
// tst_shopclock reads them in a shop of another zone.
[[maybe_unused]] const bool kUtcClock = useLocalZone("UTC");

// The kinds for which build fills the lists. The expense and stock kinds are left out because they
// give no entries at all, not even a Total, and have their own test.
const QString kOrderKinds[] = {QStringLiteral("ReportType.sale"), QStringLiteral("ReportType.purchase"),
                               QStringLiteral("ReportType.estimate"), QStringLiteral("ReportType.saleReturn")};

// Tea that sells at 20 and is bought at 12. The extra text is a run of JSON members without
// braces, such as "hsn":"0902", added to the same product object.
QString product(const QString &extra = {})
{
    return productJson(QStringLiteral("Tea"), 20, 12, extra);
}

// Pointers to members let one loop check every text list here. A list missing from this table
// escapes both the size check on an empty report and isSeparator. The payments list has another
// element type, so it can't be included and is checked separately by the callers.
QList<QList<QString> ReportColumns::*> textLists()
{
    return {&ReportColumns::dates,           &ReportColumns::times,      &ReportColumns::partyNames,
            &ReportColumns::estimateNumbers, &ReportColumns::itemTexts,  &ReportColumns::taxableValues,
            &ReportColumns::gstRates,        &ReportColumns::cgstValues, &ReportColumns::sgstValues,
            &ReportColumns::igstValues,      &ReportColumns::lineTotals, &ReportColumns::unitAmounts,
            &ReportColumns::hsnCodes,        &ReportColumns::discounts,  &ReportColumns::invoiceNumbers,
            &ReportColumns::rates,           &ReportColumns::userNames};
}

// An entry is a separator when it is blank in all the text lists and has no payments. The Total
// entry doesn't qualify, since it has texts in unitAmounts and lineTotals. The index must be valid
// in every list, because at() does no recovery from a bad one.
bool isSeparator(const ReportColumns &columns, qsizetype i)
{
    for (const auto list : textLists()) {
        if (!(columns.*list).at(i).isEmpty())
            return false;
    }
    // An ordinary line has at least a placeholder payment, so an empty payments entry belongs to a
    // separator or to the Total.
    return columns.payments.at(i).empty();
}

} // namespace

// QTest runs the private slots as tests, except those ending in _data: such a slot runs before the
// test of the same name, which is then repeated for each row it adds. Renaming one of a pair
// without the other leaves the test without its rows, and its QFETCH calls then fail.
class TestReportColumns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyReportHoldsOnlyTheTotalEntry_data();
    void emptyReportHoldsOnlyTheTotalEntry();
    void lastLineCarriesInvoiceAndPayments();
    void separatorsFollowTheOrderTime();
    void saleLineTaxesFallBackToTheProduct();
    void purchaseSideReadsTheProduct_data();
    void purchaseSideReadsTheProduct();
    void saleReturnShowsWhatWasRefunded();
    void totalSumsTheLineTotals();
    void userNameTakesTheFirstPresent_data();
    void userNameTakesTheFirstPresent();
    void missingPartsShowNotAvailable();
    void taxFileIsTheLastLinesUser();
    void expenseAndStockBuildNoLists_data();
    void expenseAndStockBuildNoLists();
    void timeTextsOfTheTwelveHourClock_data();
    void timeTextsOfTheTwelveHourClock();
    void numberReadings_data();
    void numberReadings();
};

void TestReportColumns::emptyReportHoldsOnlyTheTotalEntry_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : kOrderKinds)
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestReportColumns::emptyReportHoldsOnlyTheTotalEntry()
{
    QFETCH(QString, kind);
    const ReportColumns columns = ReportColumns::build(orderReport(kind, QStringLiteral("[]")));
    // One entry in each list shows that the Total is added to all of them, blank where it has
    // nothing to say. This keeps an index meaning the same entry across lists.
    for (const auto list : textLists())
        QCOMPARE((columns.*list).size(), 1);
    QCOMPARE(columns.payments.size(), 1);
    QCOMPARE(columns.unitAmounts.at(0), QStringLiteral("Total"));
    QCOMPARE(columns.lineTotals.at(0), QStringLiteral("0.00"));
    QVERIFY(columns.payments.at(0).empty());
    QCOMPARE(columns.dates.at(0), QString());
}

void TestReportColumns::lastLineCarriesInvoiceAndPayments()
{
    const QString order = orderJson(
        QStringLiteral("2024-03-05T10:05:00.000Z"),
        {lineJson(20, 1, product()), lineJson(20, 2, product()), lineJson(20, 3, product())},
        QStringLiteral(R"([{"mode":"Cash","amount":120,"_id":"m1"}])"), QStringLiteral(R"("invoiceNum":"42")"));
    const ReportColumns columns = ReportColumns::build(
        orderReport(QStringLiteral("ReportType.sale"), QLatin1Char('[') + order + QLatin1Char(']')));

    // One separator, three lines and the Total make five entries.
    QCOMPARE(columns.size(), 5);
    QVERIFY(isSeparator(columns, 0));
    // mid(1, 3) skips the separator and takes the three lines: the first two are blank and the
    // last has the number. The extra parentheses keep the macro from splitting the braced list at
    // its commas.
    QCOMPARE(columns.invoiceNumbers.mid(1, 3), (QList<QString>{QString(), QString(), QStringLiteral("42")}));
    for (int i = 1; i <= 2; ++i) {
        QCOMPARE(columns.payments.at(i).size(), qsizetype(1));
        // Lines before the last one still hold one payment object, with a null mode, so the real
        // payment appears once per order and these lines can't be taken for separators.
        COMPARE_JSON(columns.payments.at(i).front(), TestJson::parse(QStringLiteral(R"({"mode":null})")));
    }
    QCOMPARE(columns.payments.at(3).size(), qsizetype(1));
    COMPARE_JSON(columns.payments.at(3).front(),
                 TestJson::parse(QStringLiteral(R"({"mode":"Cash","amount":120,"_id":"m1"})")));
    QCOMPARE(columns.dates.at(1), QStringLiteral("05 Mar, 2024"));
    QCOMPARE(columns.times.at(1), QStringLiteral("10:05 AM"));
    // The quantity is written with one decimal even when it is whole: 3 becomes 3.0.
    QCOMPARE(columns.itemTexts.at(3), QStringLiteral("3.0 x Tea"));
    QCOMPARE(columns.lineTotals.at(3), QStringLiteral("60.00"));
    QCOMPARE(columns.unitAmounts.at(4), QStringLiteral("Total"));
    // Lines of 20 x 1, 20 x 2 and 20 x 3 add up to 20 + 40 + 60 = 120.
    QCOMPARE(columns.lineTotals.at(4), QStringLiteral("120.00"));
}

void TestReportColumns::separatorsFollowTheOrderTime()
{
    const QString one = orderJson(QStringLiteral("2024-03-05T22:05:10.000Z"), {lineJson(20, 1, product())});
    // Same hour and minute as the first order but another day and other seconds. Both read 10:05
    // PM, so no separator comes between them: the comparison is on the shown time, not on the date
    // or the full timestamp.
    const QString sameMinuteNextDay = orderJson(QStringLiteral("2024-03-06T22:05:50.000Z"),
                                                {lineJson(20, 1, product())});
    const QString nextMinute = orderJson(QStringLiteral("2024-03-06T22:06:00.000Z"), {lineJson(20, 1, product())});
    const ReportColumns columns = ReportColumns::build(orderReport(
        QStringLiteral("ReportType.purchase"), QStringLiteral("[%1,%2,%3]").arg(one, sameMinuteNextDay, nextMinute)));

    // The entries are separator, first order, second order, separator, third order, Total.
    QCOMPARE(columns.size(), 6);
    QVERIFY(isSeparator(columns, 0));
    QVERIFY(!isSeparator(columns, 1));
    QVERIFY(!isSeparator(columns, 2));
    QVERIFY(isSeparator(columns, 3));
    QCOMPARE(columns.times.at(1), QStringLiteral("10:05 PM"));
    QCOMPARE(columns.dates.at(2), QStringLiteral("06 Mar, 2024"));
    QCOMPARE(columns.times.at(4), QStringLiteral("10:06 PM"));
}

void TestReportColumns::saleLineTaxesFallBackToTheProduct()
{
    const QString withTaxes = product(QStringLiteral(
        R"("saleCGST":"9","saleSGST":"9","saleIGST":"0","baseSellingPrice":"16.5","GSTRate":"18","hsn":"0902")"));
    const QString ownTaxes = QStringLiteral(
        R"("saleCGST":"1.25","saleSGST":"1.25","saleIGST":"2.5","baseSellingPrice":"17.5")");
    // The first line gives its tax once as the text "null" and once as a real JSON null. Both
    // count as absent, so the product's values are used; the second line's own values win over the
    // product's.
    const QString order = orderJson(QStringLiteral("2024-03-05T10:05:00.000Z"),
                                    {lineJson(20, 2, withTaxes, QStringLiteral(R"("saleCGST":"null","saleSGST":null)")),
                                     lineJson(20, 2, withTaxes, ownTaxes)});
    const ReportColumns columns = ReportColumns::build(
        orderReport(QStringLiteral("ReportType.estimate"), QLatin1Char('[') + order + QLatin1Char(']')));

    // From the product: per unit times the quantity, in two decimals.
    QCOMPARE(columns.cgstValues.at(1), QStringLiteral("18.00"));
    // The product's 9 per unit times a quantity of 2.
    QCOMPARE(columns.sgstValues.at(1), QStringLiteral("18.00"));
    QCOMPARE(columns.igstValues.at(1), QStringLiteral("0.00"));
    // The line has no base price of its own, so the product's 16.5 x 2 = 33 is shown.
    QCOMPARE(columns.taxableValues.at(1), QStringLiteral("33.00"));
    // The line's own texts times the quantity, in two decimals.
    QCOMPARE(columns.cgstValues.at(2), QStringLiteral("2.50"));
    QCOMPARE(columns.igstValues.at(2), QStringLiteral("5.00"));
    QCOMPARE(columns.taxableValues.at(2), QStringLiteral("35.00"));
    // The second line brings no GST rate or HSN code, so these still come from the product. The
    // code stays text and keeps its leading zero.
    QCOMPARE(columns.gstRates.at(2), QStringLiteral("18%"));
    QCOMPARE(columns.hsnCodes.at(2), QStringLiteral("0902"));
    QCOMPARE(columns.unitAmounts.at(2), QStringLiteral("20.00"));
    QCOMPARE(columns.rates.at(2), QStringLiteral("20.00"));
    // An order given no estimate number shows the text "null" here, unlike the other columns,
    // which show N/A for an absent value.
    QCOMPARE(columns.estimateNumbers.at(2), QStringLiteral("null"));
}

void TestReportColumns::purchaseSideReadsTheProduct_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("purchase") << QStringLiteral("ReportType.purchase");
}

void TestReportColumns::purchaseSideReadsTheProduct()
{
    QFETCH(QString, kind);
    // The selling price of 120, the purchase price of 100 and the line's price of 999 all differ,
    // so the result tells which one was read.
    const QString bought = productJson(
        QStringLiteral("Rice"), 120, 100,
        QStringLiteral(
            R"("basePurchasePrice":"84.75","purchaseCGST":"7.63","purchaseSGST":"7.62","purchaseIGST":"null")"));
    // The line's own price and taxes are not what these reports show.
    const QString order = orderJson(
        QStringLiteral("2024-03-05T10:05:00.000Z"),
        {lineJson(999, 3, bought, QStringLiteral(R"("saleCGST":"50","baseSellingPrice":"1")"))});
    const ReportColumns columns = ReportColumns::build(orderReport(kind, QLatin1Char('[') + order + QLatin1Char(']')));

    QCOMPARE(columns.unitAmounts.at(1), QStringLiteral("100.00"));
    // 84.75 x 3 = 254.25, from the product's purchase base price; the line's base price of 1 would
    // have given 3.00.
    QCOMPARE(columns.taxableValues.at(1), QStringLiteral("254.25"));
    // The line's tax parts, like its taxable value: the unit's times the quantity.
    QCOMPARE(columns.cgstValues.at(1), QStringLiteral("22.89"));
    QCOMPARE(columns.sgstValues.at(1), QStringLiteral("22.86"));
    // A tax given as the text "null" is shown as N/A, not multiplied as if it were zero.
    QCOMPARE(columns.igstValues.at(1), QStringLiteral("N/A"));
    QCOMPARE(columns.lineTotals.at(1), QStringLiteral("300.00"));
    // What was paid for a unit, not what it sells at.
    QCOMPARE(columns.rates.at(1), QStringLiteral("100.00"));
    QCOMPARE(columns.lineTotals.last(), QStringLiteral("300.00"));
}

void TestReportColumns::saleReturnShowsWhatWasRefunded()
{
    // Refunded at 97.00 a unit, bought at 80: the report shows the refund.
    const QString product = productJson(
        QStringLiteral("Ghee"), 97, 80,
        QStringLiteral(R"("GSTRate":"5","baseSellingPrice":"92.38","saleCGST":"2.31",)"
                       R"("saleSGST":"2.31","saleIGST":"4.62","basePurchasePrice":"76.19",)"
                       R"("purchaseCGST":"1.90","purchaseSGST":"1.90","purchaseIGST":"3.81")"));
    const QString order = orderJson(QStringLiteral("2024-03-05T10:05:00.000Z"), {lineJson(97, 2, product)});
    const ReportColumns columns = ReportColumns::build(
        orderReport(QStringLiteral("ReportType.saleReturn"), QLatin1Char('[') + order + QLatin1Char(']')));
    QCOMPARE(columns.unitAmounts.at(1), QStringLiteral("97.00"));
    QCOMPARE(columns.lineTotals.at(1), QStringLiteral("194.00"));
    QCOMPARE(columns.rates.at(1), QStringLiteral("97.00"));
    QCOMPARE(columns.taxableValues.at(1), QStringLiteral("184.76"));
    QCOMPARE(columns.cgstValues.at(1), QStringLiteral("4.62"));
    QCOMPARE(columns.igstValues.at(1), QStringLiteral("9.24"));
    QCOMPARE(columns.lineTotals.last(), QStringLiteral("194.00"));
}

void TestReportColumns::totalSumsTheLineTotals()
{
    const QString order = orderJson(
        QStringLiteral("2024-03-05T10:05:00.000Z"),
        {lineJson(10.5, 1, product()), lineJson(20.25, 1, product()), lineJson(5, 1, product())});
    // Another minute puts a separator at index 4, between the two orders. The price 0.125 is exact
    // in binary and lies halfway between two cents, so the expected 0.13 fixes the rounding as
    // upwards.
    const QString later = orderJson(QStringLiteral("2024-03-05T10:09:00.000Z"), {lineJson(0.125, 1, product())});
    const ReportColumns columns = ReportColumns::build(
        orderReport(QStringLiteral("ReportType.sale"), QStringLiteral("[%1,%2]").arg(order, later)));
    // The separator's blank line total is in the list being summed and must add nothing.
    QCOMPARE(columns.lineTotals.at(4), QString());
    QCOMPARE(columns.lineTotals.at(5), QStringLiteral("0.13"));
    // 10.50 + 20.25 + 5.00 + 0.13
    QCOMPARE(columns.lineTotals.last(), QStringLiteral("35.88"));
    // total() adds up the list as it stands: 35.88 for the lines plus 35.88 for the Total entry.
    // Calling it on finished columns therefore gives double the report's total.
    QCOMPARE(columns.total(), QStringLiteral("71.76")); // the Total entry is now in the list too
}

void TestReportColumns::userNameTakesTheFirstPresent_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    // The three sources are tried in order: subUserName, userName, then the business name inside
    // user. Empty text counts as absent, so the search goes on to the next one.
    QTest::newRow("sub-user first") << QStringLiteral(
        R"("subUserName":"Asha","userName":"Owner","user":{"businessName":"Shop"})")
                                    << QStringLiteral("Asha");
    QTest::newRow("empty sub-user skipped")
        << QStringLiteral(R"("subUserName":"","userName":"Owner","user":{"businessName":"Shop"})")
        << QStringLiteral("Owner");
    QTest::newRow("business name") << QStringLiteral(R"("user":{"businessName":"Shop"})") << QStringLiteral("Shop");
    QTest::newRow("none") << QStringLiteral(R"("userName":"")") << QStringLiteral("N/A");
    // An owner's sale carries "NIL" for its sub-user: that is no name.
    QTest::newRow("owner's sale") << QStringLiteral(R"("subUserName":"NIL","user":{"businessName":"Shop"})")
                                  << QStringLiteral("Shop");
    QTest::newRow("owner's sale without a user") << QStringLiteral(R"("subUserName":"NIL")") << QStringLiteral("N/A");
}

void TestReportColumns::userNameTakesTheFirstPresent()
{
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    const QString order = orderJson(QStringLiteral("2024-03-05T10:05:00.000Z"), {lineJson(20, 1, product())},
                                    QStringLiteral("[]"), keys);
    const ReportColumns columns = ReportColumns::build(
        orderReport(QStringLiteral("ReportType.sale"), QLatin1Char('[') + order + QLatin1Char(']')));
    QCOMPARE(columns.userNames.at(1), expected);
}

void TestReportColumns::missingPartsShowNotAvailable()
{
    // The party has no name, the product is null and the discount is the text "null". Each gives a
    // fallback text instead of stopping the build, whatever the report kind.
    const QString order = orderJson(
        QStringLiteral("2024-03-05T10:05:00.000Z"),
        {QStringLiteral(R"({"price":15,"quantity":2,"product":null,"discountAmt":"null"})")}, QStringLiteral("[]"),
        QStringLiteral(R"("party":{"_id":"x","createdAt":"2024-01-01T00:00:00.000Z"})"));
    for (const QString &kind : kOrderKinds) {
        const ReportColumns columns = ReportColumns::build(
            orderReport(kind, QLatin1Char('[') + order + QLatin1Char(']')));
        QCOMPARE(columns.partyNames.at(1), QStringLiteral("N/A"));
        QCOMPARE(columns.itemTexts.at(1), QStringLiteral("2.0 x "));
        // The percent sign is added after the fallback, so an unknown rate reads N/A% and not N/A.
        QCOMPARE(columns.gstRates.at(1), QStringLiteral("N/A%"));
        QCOMPARE(columns.hsnCodes.at(1), QStringLiteral("N/A"));
        QCOMPARE(columns.discounts.at(1), QStringLiteral("N/A"));
        QCOMPARE(columns.invoiceNumbers.at(1), QStringLiteral("N/A"));
        QCOMPARE(columns.rates.at(1), QStringLiteral("N/A"));
        QCOMPARE(columns.taxableValues.at(1), QStringLiteral("N/A"));
        const bool purchaseSide = kind.endsWith(QLatin1String("purchase"));
        // A purchase takes its price from the product, which is null here, so the amount is N/A
        // and the line total 0.00. The other kinds use the line's own price: 15 x 2 = 30.
        QCOMPARE(columns.lineTotals.at(1), purchaseSide ? QStringLiteral("0.00") : QStringLiteral("30.00"));
        QCOMPARE(columns.unitAmounts.at(1), purchaseSide ? QStringLiteral("N/A") : QStringLiteral("15.00"));
    }
}

void TestReportColumns::taxFileIsTheLastLinesUser()
{
    const QString quarterly = orderJson(QStringLiteral("2024-03-05T10:05:00.000Z"), {lineJson(20, 1, product())},
                                        QStringLiteral("[]"), QStringLiteral(R"("user":{"taxFile":"quarterly"})"));
    const QString noUser = orderJson(QStringLiteral("2024-03-05T10:06:00.000Z"), {lineJson(20, 1, product())});
    const QString empty = orderJson(QStringLiteral("2024-03-05T10:07:00.000Z"), {}, QStringLiteral("[]"),
                                    QStringLiteral(R"("user":{"taxFile":"monthly"})"));
    QCOMPARE(ReportColumns::build(
                 orderReport(QStringLiteral("ReportType.sale"), QLatin1Char('[') + quarterly + QLatin1Char(']')))
                 .taxFile,
             QStringLiteral("quarterly"));
    // A later line whose order has no user replaces "quarterly" with "notdone"; the earlier value
    // is not kept.
    QCOMPARE(ReportColumns::build(
                 orderReport(QStringLiteral("ReportType.sale"), QStringLiteral("[%1,%2]").arg(quarterly, noUser)))
                 .taxFile,
             QStringLiteral("notdone"));
    // An order without lines sets nothing.
    QCOMPARE(ReportColumns::build(
                 orderReport(QStringLiteral("ReportType.sale"), QStringLiteral("[%1,%2]").arg(quarterly, empty)))
                 .taxFile,
             QStringLiteral("quarterly"));
}

void TestReportColumns::expenseAndStockBuildNoLists_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("expense") << QStringLiteral("ReportType.expense");
    QTest::newRow("stock") << QStringLiteral("ReportType.stock");
}

void TestReportColumns::expenseAndStockBuildNoLists()
{
    QFETCH(QString, kind);
    // Real orders are passed in, so the empty lists below come from the report kind and not from a
    // lack of data.
    tableArg argument = orderReport(kind, threeSalesJson());
    const ReportColumns columns = ReportColumns::build(argument);
    QCOMPARE(columns.size(), 0);
    QVERIFY(columns.payments.isEmpty());
    // The text is compared letter by letter, spelling included, so it can't be changed in
    // ReportColumns without changing it here.
    QCOMPARE(columns.taxFile, QStringLiteral("initailized"));
}

void TestReportColumns::timeTextsOfTheTwelveHourClock_data()
{
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    // Hour 0 is shown as 12 AM and, in the next row, hour 12 as 12 PM; these are the two cases
    // where taking the hour modulo 12 alone would show 00.
    QTest::newRow("after midnight") << QStringLiteral("2024-01-09T00:05:00.000Z") << QStringLiteral("09 Jan, 2024")
                                    << QStringLiteral("12:05 AM");
    // Seconds are cut off, not rounded: 12:30:59.999 stays 12:30.
    QTest::newRow("noon") << QStringLiteral("2024-12-31T12:30:59.999Z") << QStringLiteral("31 Dec, 2024")
                          << QStringLiteral("12:30 PM");
    QTest::newRow("late") << QStringLiteral("2024-07-15T23:59:00.000Z") << QStringLiteral("15 Jul, 2024")
                          << QStringLiteral("11:59 PM");
    QTest::newRow("morning") << QStringLiteral("2024-05-01T09:07:00.000Z") << QStringLiteral("01 May, 2024")
                             << QStringLiteral("09:07 AM");
    // No zone: local wall-clock time, shown as it is.
    QTest::newRow("local") << QStringLiteral("2024-02-29 13:00:00.000") << QStringLiteral("29 Feb, 2024")
                           << QStringLiteral("01:00 PM");
}

void TestReportColumns::timeTextsOfTheTwelveHourClock()
{
    QFETCH(QString, createdAt);
    QFETCH(QString, date);
    QFETCH(QString, time);
    const QString order = orderJson(createdAt, {lineJson(20, 1, product())});
    const ReportColumns columns = ReportColumns::build(
        orderReport(QStringLiteral("ReportType.sale"), QLatin1Char('[') + order + QLatin1Char(']')));
    QCOMPARE(columns.dates.at(1), date);
    QCOMPARE(columns.times.at(1), time);
}

// The plain column is for plainDecimal and the number column for reportNumber. In these rows the
// first accepts just an optional minus and digits, with a point only between digits; the second
// also takes exponents, surrounding blanks and a point at either end.
void TestReportColumns::numberReadings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("plain");
    QTest::addColumn<std::optional<double>>("number");
    const std::optional<double> none;
    QTest::newRow("two decimals") << QStringLiteral("12.50") << std::optional(12.5) << std::optional(12.5);
    QTest::newRow("negative") << QStringLiteral("-3") << std::optional(-3.0) << std::optional(-3.0);
    QTest::newRow("exponent") << QStringLiteral("1e-7") << none << std::optional(1e-7);
    QTest::newRow("blanks") << QStringLiteral(" 4 ") << none << std::optional(4.0);
    QTest::newRow("leading point") << QStringLiteral(".5") << none << std::optional(0.5);
    QTest::newRow("trailing point") << QStringLiteral("5.") << none << std::optional(5.0);
    QTest::newRow("two points") << QStringLiteral("1.2.3") << none << none;
    QTest::newRow("not available") << QStringLiteral("N/A") << none << none;
    QTest::newRow("null") << QStringLiteral("null") << none << none;
    QTest::newRow("empty") << QString() << none << none;
    // Qt's own text conversion can read "nan" as a number, so this row makes sure it is turned
    // down and can't spread through a sum.
    QTest::newRow("nan") << QStringLiteral("nan") << none << none;
    // A code made of digits reads as a number and loses its leading zero, so a successful reading
    // doesn't mean that the text is an amount.
    QTest::newRow("code") << QStringLiteral("0902") << std::optional(902.0) << std::optional(902.0);
}

void TestReportColumns::numberReadings()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, plain);
    QFETCH(std::optional<double>, number);
    QCOMPARE(plainDecimal(text), plain);
    QCOMPARE(reportNumber(text), number);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc include after
// it is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestReportColumns)
#include "tst_reportcolumns.moc"
