/*
 * Checks how a report argument becomes a grid of text cells: heading, entry rows and a closing
 * total or summary row. Most tests pass a tableArg through gridOf, which builds the ReportColumns
 * first and hands them, with the filters, to ReportRows; two tests call paymentText and
 * paymentSummary directly. The order reports run on small JSON sales, and the quarterly tests put
 * a taxFile into the same kind of JSON to get the short layout. Expected totals are worked out
 * from price times quantity, so a changed fixture changes the numbers here. Tests share no grid or
 * argument, but all of them rely on the UTC zone set before main runs.
 */
#include <QTest>

#include "core/models/expense.h"
#include "core/models/product.h"
#include "core/reports/reportcolumns.h"
#include "core/reports/reportrows.h"
#include "localzone.h"
#include "reportfixtures.h"
#include "testjson.h"

using namespace ReportFixtures;

Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

// The shop's clock is UTC here, so a service time reads as it is written;
// tst_shopclock reads them in a shop of another zone.
[[maybe_unused]] const bool kUtcClock = useLocalZone("UTC");

// The kinds are matched as text, prefix included, because tableArg carries its reportType as a
// string.
const QString kSale = QStringLiteral("ReportType.sale");
const QString kPurchase = QStringLiteral("ReportType.purchase");
const QString kSaleReturn = QStringLiteral("ReportType.saleReturn");
const QString kEstimate = QStringLiteral("ReportType.estimate");

// Runs the whole path from argument to grid. The columns must be built from the same argument that
// the rows are read from, or sums and lines would describe different sales. Default filters hold
// two empty texts, which means nothing is filtered out.
ReportGrid gridOf(const tableArg &argument, const ReportFilters &filters = {})
{
    const ReportColumns columns = ReportColumns::build(argument);
    return ReportRows(argument, columns, filters).grid();
}

// Two sales of one line each, 2 x 20 = 40 paid by UPI and 3 x 20 = 60 paid in cash, so the
// unfiltered total is 100 and each party or mode picks out exactly one sale.
QString quarterlySalesJson()
{
    const QString tea = productJson(QStringLiteral("Tea"), 20, 12);
    // This fragment is what selects the short layout. It is appended after the party, whose text
    // ends in a comma, so the joined keys stay valid JSON.
    const QString user = QStringLiteral(R"("user":{"taxFile":"quarterly"})");
    return QStringLiteral("[%1,%2]").arg(
        orderJson(QStringLiteral("2024-03-05T10:05:00.000Z"), {lineJson(20, 2, tea)},
                  QStringLiteral(R"([{"mode":"UPI","amount":40,"_id":"q1"}])"),
                  QStringLiteral(
                      R"("invoiceNum":"1","party":{"_id":"c1","name":"Ravi","createdAt":"2024-01-01T00:00:00.000Z"},)")
                      + user),
        orderJson(QStringLiteral("2024-03-05T10:07:00.000Z"), {lineJson(20, 3, tea)},
                  QStringLiteral(R"([{"mode":"Cash","amount":60,"_id":"q2"}])"),
                  QStringLiteral(
                      R"("invoiceNum":"2","party":{"_id":"c2","name":"Meena","createdAt":"2024-01-01T00:00:00.000Z"},)")
                      + user));
}

// The shared three sales of a shop that files GST quarterly: the short layout.
QString quarterlyThreeSalesJson()
{
    // The replacement puts the user in front of each invoice number and ends with the key it
    // replaced, so the JSON stays well formed. Parties, lines and payments are untouched, which
    // lets a test compare both layouts over the same sales.
    return threeSalesJson().replace(QStringLiteral(R"("invoiceNum")"),
                                    QStringLiteral(R"("user":{"taxFile":"quarterly"},"invoiceNum")"));
}

// A product with the three figures that the stock report multiplies. Name and quantity are
// optional fields; a test that needs one absent resets it on the returned product.
Product stockProduct(double quantity, double selling, double purchase)
{
    Product product;
    product.name = QStringLiteral("Soap");
    product.quantity = quantity;
    product.sellingPrice = selling;
    product.purchasePrice = purchase;
    return product;
}

} // namespace

// Qt Test runs the slots in the order they are declared and calls a slot ending in _data first, to
// fill the table for the test of the same name. Each test builds its own argument, so the order
// does not matter to the results.
class TestReportRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerFollowsKindAndFlags_data();
    void headerFollowsKindAndFlags();
    void everyRowHasOneCellPerColumn_data();
    void everyRowHasOneCellPerColumn();
    void paymentTextOfOneMap_data();
    void paymentTextOfOneMap();
    void paymentSummaryCountsEachPartOnce();
    void totalRowCarriesSumsAndSummary();
    void filtersChooseTheEntries_data();
    void filtersChooseTheEntries();
    void modeFilterShowsWholeInvoices();
    void quarterlyLayoutFiltersByPartyAndMode();
    void quarterlyFilterAddsUpToItsRows_data();
    void quarterlyFilterAddsUpToItsRows();
    void estimateShowsEveryEntry();
    void emptyReportShowsItsTotalRow();
    void expenseRowsAndTotal();
    void stockRowsAndTotals();
};

// The rows pin down which flag counts for which kind. The name flag adds Name after Time in the
// order reports; the sale flag adds tax columns to sales and sale returns, the purchase flag to
// purchases. Where tax shows, HSN also appears, directly after Product.
void TestReportRows::headerFollowsKindAndFlags_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("showName");
    QTest::addColumn<bool>("saleGst");
    QTest::addColumn<bool>("purchaseGst");
    QTest::addColumn<QStringList>("header");
    // These five stand together between Discount and Total wherever tax is shown. With the name as
    // well, a sale has 10 + 5 + 1 = 16 columns, against 9 for the plain one.
    const QStringList tax{QStringLiteral("Taxable value"), QStringLiteral("GST Rate"), QStringLiteral("CGST"),
                          QStringLiteral("SGST"), QStringLiteral("GST")};
    QTest::newRow("sale plain") << kSale << false << false << false
                                << QStringList{"Date",    "Time", "Invoice No", "Party", "Mode of Payment",
                                               "Product", "Rate", "Discount",   "Total"};
    QTest::newRow("sale name and gst") << kSale << true << true << false
                                       << (QStringList{"Date", "Time", "Name", "Invoice No", "Party", "Mode of Payment",
                                                       "Product", "HSN", "Rate", "Discount"}
                                           + tax + QStringList{"Total"});
    QTest::newRow("sale ignores purchase gst")
        << kSale << false << false << true << QStringList{"Date",    "Time", "Invoice No", "Party", "Mode of Payment",
                                                          "Product", "Rate", "Discount",   "Total"};
    QTest::newRow("purchase gst") << kPurchase << false << false << true
                                  << (QStringList{"Date", "Time", "Party", "Mode of Payment", "Product", "HSN", "Rate",
                                                  "Discount"}
                                      + tax + QStringList{"Total"});
    QTest::newRow("purchase ignores sale gst")
        << kPurchase << true << true << false
        << QStringList{"Date", "Time", "Name", "Party", "Mode of Payment", "Product", "Rate", "Discount", "Total"};
    // A sale return has no Mode of Payment column, so Product moves one place left compared with a
    // sale.
    QTest::newRow("sale return gst") << kSaleReturn << false << true << false
                                     << (QStringList{"Date", "Time", "Invoice No", "Party", "Product", "HSN", "Rate",
                                                     "Discount"}
                                         + tax + QStringList{"Total"});
    // All flags but the name are off here and the tax columns still appear. An estimate has
    // neither a Party nor a payment column.
    QTest::newRow("estimate always gst") << kEstimate << true << false << false
                                         << (QStringList{"Date", "Time", "Name", "Estimate No", "Product", "HSN",
                                                         "Rate", "Discount"}
                                             + tax + QStringList{"Total"});
    // Expense and stock have fixed headings: all three flags are on and none of them adds a
    // column.
    QTest::newRow("expense") << QStringLiteral("ReportType.expense") << true << true << true
                             << QStringList{"Date", "Time", "Header", "Description", "M.O.P", "Amount"};
    QTest::newRow("stock") << QStringLiteral("ReportType.stock") << true << true << true
                           << QStringList{"Item Name", "Stock Quantity", "Sales Value", "Purchase Value",
                                          "profit margin"};
}

void TestReportRows::headerFollowsKindAndFlags()
{
    QFETCH(QString, kind);
    QFETCH(bool, showName);
    QFETCH(bool, saleGst);
    QFETCH(bool, purchaseGst);
    QFETCH(QStringList, header);
    // Only the heading is compared, so the expense and stock kinds can be given the sales JSON
    // too; what their rows would hold plays no part here.
    QCOMPARE(gridOf(orderReport(kind, threeSalesJson(), showName, saleGst, purchaseGst)).header, header);
}

// Four kinds with three filter choices each give twelve data rows. The test body runs each with
// the flags off and on, so 24 grids are measured.
void TestReportRows::everyRowHasOneCellPerColumn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("partyFilter");
    QTest::addColumn<QString>("modeFilter");
    for (const QString &kind : {kSale, kPurchase, kSaleReturn, kEstimate}) {
        QTest::newRow(qPrintable(kind + QStringLiteral(" unfiltered"))) << kind << QString() << QString();
        QTest::newRow(qPrintable(kind + QStringLiteral(" party"))) << kind << QStringLiteral("Ravi") << QString();
        QTest::newRow(qPrintable(kind + QStringLiteral(" mode"))) << kind << QString() << QStringLiteral("UPI");
    }
}

void TestReportRows::everyRowHasOneCellPerColumn()
{
    QFETCH(QString, kind);
    QFETCH(QString, partyFilter);
    QFETCH(QString, modeFilter);
    for (const bool flags : {false, true}) {
        // The one value drives the name, sale tax and purchase tax flags together, giving the
        // narrowest and the widest layout of each kind.
        const ReportGrid grid = gridOf(orderReport(kind, threeSalesJson(), flags, flags, flags),
                                       {partyFilter, modeFilter});
        // Without this an empty grid would pass, since the loop below would compare nothing. A
        // filter that matches no entry still leaves a summary row.
        QVERIFY(!grid.rows.isEmpty());
        // Cells are matched to headings by position alone. One cell too few or too many would
        // shift the amounts under the wrong heading, and the tests that look up a column by its
        // heading depend on this width.
        for (const QStringList &row : grid.rows)
            QCOMPARE(row.size(), grid.header.size());
    }
}

// Each row is one payment map and the text of its cell. The number may come as an integer, a
// decimal or a text, and the result has two decimals in all of these cases.
void TestReportRows::paymentTextOfOneMap_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("text");
    // Every amount in rupees and paise: a whole amount reads the same whether
    // the till sent it as 132, 132.0 or "132".
    QTest::newRow("integer amount") << QStringLiteral(R"({"mode":"Cash","amount":100,"_id":"a"})")
                                    << QStringLiteral("Cash : 100.00");
    QTest::newRow("decimal amount") << QStringLiteral(R"({"mode":"UPI","amount":40.5})")
                                    << QStringLiteral("UPI : 40.50");
    QTest::newRow("whole double") << QStringLiteral(R"({"mode":"Cash","amount":132.0})")
                                  << QStringLiteral("Cash : 132.00");
    QTest::newRow("amount as text") << QStringLiteral(R"({"mode":"Cash","amount":"132"})")
                                    << QStringLiteral("Cash : 132.00");
    QTest::newRow("empty row's text") << QStringLiteral(R"({"mode":"UPI","amount":"0"})")
                                      << QStringLiteral("UPI : 0.00");
    // The other lines of an order carry no payment: their cell is empty.
    QTest::newRow("not the last line") << QStringLiteral(R"({"mode":null})") << QString();
    QTest::newRow("no keys") << QStringLiteral(R"({})") << QString();
    // An amount alone is still shown, with a blank in the mode's place. The cell is empty only
    // when both mode and amount are absent.
    QTest::newRow("amount without a mode") << QStringLiteral(R"({"amount":50})") << QStringLiteral("  : 50.00");
    // The opposite case: the mode and the colon stay, and nothing follows them. A zero amount
    // differs from this, since it prints as 0.00.
    QTest::newRow("mode without an amount") << QStringLiteral(R"({"mode":"UPI"})") << QStringLiteral("UPI : ");
}

void TestReportRows::paymentTextOfOneMap()
{
    QFETCH(QString, map);
    QFETCH(QString, text);
    QCOMPARE(paymentText(TestJson::parse(map)), text);
}

// Sums payments by mode while remembering the ids already met, so a part that turns up again is
// not added twice. The columns are filled by hand here, which leaves ReportColumns::build out of
// the test.
void TestReportRows::paymentSummaryCountsEachPartOnce()
{
    ReportColumns columns;
    // Turns a JSON array into the list type that the columns hold, one element per payment map and
    // in the same order, which matters because the first part with an id wins.
    const auto parts = [](const QString &json) {
        PaymentParts list;
        for (const Json &part : TestJson::parse(json))
            list.push_back(part);
        return list;
    };
    columns.payments = {
        parts(QStringLiteral(R"([{"mode":"Cash","amount":100,"_id":"a"},{"mode":"UPI","amount":"20.5","_id":"b"}])")),
        // The same part again, as a sale listed twice would carry it.
        parts(QStringLiteral(R"([{"mode":"Cash","amount":100,"_id":"a"}])")),
        // Counted as seen, added to no sum: a later "Cash" with its id stays out too.
        parts(QStringLiteral(R"([{"mode":"Cheque","amount":70,"_id":"c"},{"mode":"Cash","amount":70,"_id":"c"}])")),
        // Without an id it is not counted.
        parts(QStringLiteral(R"([{"mode":"Credit","amount":30},{"mode":null}])")),
        parts(QStringLiteral(
            R"([{"mode":"Bank Transfer","amount":12.345,"_id":"d"},{"mode":"Credit","amount":5,"_id":"e"}])")),
        PaymentParts(),
    };
    // Cash is 100 once, as its repeat has the same id and the later 70 shares the cheque's id. UPI
    // adds 20.5 given as text, 12.345 rounds to 12.35, and Credit is 5 because the 30 had no id.
    // The mode "Bank Transfer" is summed under the shorter label Bank, and the four labels come in
    // this fixed order.
    QCOMPARE(paymentSummary(columns), QStringLiteral("Cash: 100.00, UPI: 20.50, Bank: 12.35, Credit: 5.00"));
}

// One taxed sale with lines of 2 and 1 tea. It checks the closing row cell by cell, and also which
// line of a sale carries its payments and its number.
void TestReportRows::totalRowCarriesSumsAndSummary()
{
    // The tax amounts are per piece and come as text, so they have to be converted and multiplied
    // by the quantity before they are summed.
    const QString taxed = productJson(
        QStringLiteral("Tea"), 20, 12,
        QStringLiteral(R"("saleCGST":"1.5","saleSGST":"1.5","saleIGST":"0","baseSellingPrice":"17","GSTRate":"18")"));
    const QString order = orderJson(
        QStringLiteral("2024-03-05T10:05:00.000Z"), {lineJson(20, 2, taxed), lineJson(20, 1, taxed)},
        QStringLiteral(R"([{"mode":"Cash","amount":60,"_id":"m1"}])"),
        QStringLiteral(R"("invoiceNum":"9","party":{"_id":"c","name":"Ravi","createdAt":"2024-01-01T00:00:00.000Z"})"));
    const ReportGrid grid = gridOf(orderReport(kSale, QLatin1Char('[') + order + QLatin1Char(']'), false, true));
    // A separator, two lines and the total row.
    QCOMPARE(grid.rows.size(), 4);
    // The separator is a row of blanks as wide as the heading, so it obeys the one cell per column
    // rule too.
    QCOMPARE(grid.rows.at(0), QStringList(grid.header.size(), QString()));
    // Column 4 is the mode of payment. It stays empty on the first line and is filled on the last,
    // so a sale's payment is shown once however many lines it has.
    QCOMPARE(grid.rows.at(1).at(4), QString());
    QCOMPARE(grid.rows.at(2).at(4), QStringLiteral("Cash : 60.00"));
    QCOMPARE(grid.rows.at(2).at(2), QStringLiteral("9"));
    // For three pieces the taxable value is 3 x 17 = 51, CGST and SGST are 3 x 1.5 = 4.50 each,
    // and the total is 3 x 20 = 60. The GST cell is 0.00, following the IGST of 0 and not the sum
    // of the two halves. Columns without a sum, such as Rate and GST Rate, stay blank.
    const QStringList expected{QString(),
                               QString(),
                               QString(),
                               QString(),
                               QStringLiteral("Cash: 60.00, UPI: 0.00, Bank: 0.00, Credit: 0.00"),
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               QStringLiteral("51.00"),
                               QString(),
                               QStringLiteral("4.50"),
                               QStringLiteral("4.50"),
                               QStringLiteral("0.00"),
                               QStringLiteral("60.00")};
    QCOMPARE(grid.rows.at(3), expected);
}

// Each row names a filter, the lines that survive it and the final total. The filter works on
// whole sales: either all lines of a sale are listed or none.
void TestReportRows::filtersChooseTheEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("partyFilter");
    QTest::addColumn<QString>("modeFilter");
    QTest::addColumn<QStringList>("products"); // the Product cells of the rows, in order
    QTest::addColumn<QString>("lastTotal"); // the Total cell of the last row

    // The blanks are a separator before each of the three sales and the total row at the end. The
    // lines come to 40 + 50, 100 and 20 + 80, which makes 290. Filtered lists below have no
    // separators, only the closing blank.
    const QStringList all{"", "2.0 x Tea", "1.0 x Cake", "", "2.0 x Cake", "", "1.0 x Tea", "4.0 x Tea", ""};
    QTest::newRow("sale unfiltered") << kSale << QString() << QString() << all << QStringLiteral("290.00");
    QTest::newRow("sale party") << kSale << QStringLiteral("Ravi") << QString()
                                << QStringList{"2.0 x Tea", "1.0 x Cake", "1.0 x Tea", "4.0 x Tea", ""}
                                << QStringLiteral("190.00");
    // A filter that matches nothing is no error: the summary row alone remains, with a total of
    // zero.
    QTest::newRow("sale unknown party") << kSale << QStringLiteral("Nobody") << QString() << QStringList{""}
                                        << QStringLiteral("0.00");
    // Whole invoices with a part in the mode, though only their closing line carries
    // the payments; the total is the invoices' (100 + 20 + 80), not their UPI part.
    QTest::newRow("sale mode UPI") << kSale << QString() << QStringLiteral("UPI")
                                   << QStringList{"2.0 x Cake", "1.0 x Tea", "4.0 x Tea", ""}
                                   << QStringLiteral("200.00");
    // The first sale was paid in cash and the third partly so, which gives 90 + 100 = 190. The
    // third also matches UPI, so the totals of the modes can add up to more than the unfiltered
    // 290.
    QTest::newRow("sale mode Cash") << kSale << QString() << QStringLiteral("Cash")
                                    << QStringList{"2.0 x Tea", "1.0 x Cake", "1.0 x Tea", "4.0 x Tea", ""}
                                    << QStringLiteral("190.00");
    QTest::newRow("sale mode Credit") << kSale << QString() << QStringLiteral("Credit") << QStringList{""}
                                      << QStringLiteral("0.00");
    // At purchase prices: 2 x 12 + 30, and 12 + 4 x 12.
    QTest::newRow("purchase mode Cash") << kPurchase << QString() << QStringLiteral("Cash")
                                        << QStringList{"2.0 x Tea", "1.0 x Cake", "1.0 x Tea", "4.0 x Tea", ""}
                                        << QStringLiteral("114.00");
    // The party filter also works where there is no payment column. Meena has a single return of
    // two cakes, 2 x 50 = 100.
    QTest::newRow("sale return party") << kSaleReturn << QStringLiteral("Meena") << QString()
                                       << QStringList{"2.0 x Cake", ""} << QStringLiteral("100.00");
}

void TestReportRows::filtersChooseTheEntries()
{
    QFETCH(QString, kind);
    QFETCH(QString, partyFilter);
    QFETCH(QString, modeFilter);
    QFETCH(QStringList, products);
    QFETCH(QString, lastTotal);
    const ReportGrid grid = gridOf(orderReport(kind, threeSalesJson()), {partyFilter, modeFilter});
    // The column is looked up by its heading because its place depends on the kind: 5 in a plain
    // sale, 4 in a purchase or a sale return.
    const qsizetype product = grid.header.indexOf(QStringLiteral("Product"));
    QStringList shown;
    for (const QStringList &row : grid.rows)
        shown.append(row.at(product));
    QCOMPARE(shown, products);
    // Total is the last column in each of these layouts, so the last cell of the last row is the
    // sum.
    QCOMPARE(grid.rows.last().last(), lastTotal);
    // An unfiltered sale ends in a total row that also holds the payment summary, so the blank
    // check applies to filtered grids alone.
    if (!partyFilter.isEmpty() || !modeFilter.isEmpty()) {
        // The filter summary row: blank but for its total.
        QStringList blank = grid.rows.last();
        // This drops the total from a copy of the row; the grid keeps its own. Comparing with one
        // blank fewer than the heading also checks the row's width.
        blank.removeLast();
        QCOMPARE(blank, QStringList(grid.header.size() - 1, QString()));
    }
}

// Looks at the payment and invoice cells of a mode filter. A sale that matches is shown with all
// its payments, including the part in another mode.
void TestReportRows::modeFilterShowsWholeInvoices()
{
    const ReportGrid grid = gridOf(orderReport(kSale, threeSalesJson()), {QString(), QStringLiteral("UPI")});
    const qsizetype mode = grid.header.indexOf(QStringLiteral("Mode of Payment"));
    const qsizetype invoice = grid.header.indexOf(QStringLiteral("Invoice No"));
    QStringList modes;
    QStringList invoices;
    for (const QStringList &row : grid.rows) {
        modes.append(row.at(mode));
        invoices.append(row.at(invoice));
    }
    // The invoices' other lines show an empty cell; the summary row is blank but for its total.
    QCOMPARE(modes, (QStringList{"UPI : 100.00", "", "Cash : 60.00, UPI : 40.50", ""}));
    // The invoice number sits on the same closing line as the payments, so the first line of sale
    // 3 has neither.
    QCOMPARE(invoices, (QStringList{"2", "", "3", ""}));
    // The two invoices come to 100 + 100 = 200. Adding just their UPI parts would give 140.50.
    QCOMPARE(grid.rows.last().last(), QStringLiteral("200.00"));
}

// Follows the short layout through no filter, a mode filter and a party filter, on sales small
// enough to compare whole rows.
void TestReportRows::quarterlyLayoutFiltersByPartyAndMode()
{
    // The name and sale tax flags are on to show that the short layout ignores them: its heading
    // has seven fixed columns with no Name and no tax.
    const tableArg argument = orderReport(kSale, quarterlySalesJson(), true, true);
    const ReportGrid unfiltered = gridOf(argument);
    QCOMPARE(unfiltered.header, (QStringList{"Date", "Time", "Party", "M.O.P.", "Product", "MRP/Unit", "Total"}));
    // Two sales of a separator and one line each, then the total row.
    QCOMPARE(unfiltered.rows.size(), 5);
    // Unlike the longer layout, this one writes the word Total in the cell before the amount,
    // filtered or not.
    QCOMPARE(unfiltered.rows.last(), (QStringList{"", "", "", "", "", "Total", "100.00"}));
    // Row 0 is the separator, so the first sale is at 1. Its time reads 10:05 AM because the zone
    // is UTC, as in the JSON.
    QCOMPARE(unfiltered.rows.at(1),
             (QStringList{"05 Mar, 2024", "10:05 AM", "Ravi", "UPI : 40.00", "2.0 x Tea", "20.00", "40.00"}));

    // A payment mode narrows the short layout too: Ravi's UPI sale, then its own total.
    const ReportGrid upi = gridOf(argument, {QString(), QStringLiteral("UPI")});
    QCOMPARE(upi.rows,
             (QList<QStringList>{{"05 Mar, 2024", "10:05 AM", "Ravi", "UPI : 40.00", "2.0 x Tea", "20.00", "40.00"},
                                 {"", "", "", "", "", "Total", "40.00"}}));

    const ReportGrid meena = gridOf(argument, {QStringLiteral("Meena"), QString()});
    // Filtering removes the separators here too, so Meena's line is at 0 and her total of 3 x 20 =
    // 60 at 1.
    QCOMPARE(meena.rows.size(), 2);
    QCOMPARE(meena.rows.at(0).at(4), QStringLiteral("3.0 x Tea"));
    QCOMPARE(meena.rows.at(1), (QStringList{"", "", "", "", "", "Total", "60.00"}));
}

// The expected totals are those of the three shared sales, the same figures that the long layout
// gives: Ravi 90 + 100, Meena 100, and UPI 100 + 100.
void TestReportRows::quarterlyFilterAddsUpToItsRows_data()
{
    QTest::addColumn<QString>("partyFilter");
    QTest::addColumn<QString>("modeFilter");
    QTest::addColumn<QString>("total");
    QTest::newRow("party Ravi") << QStringLiteral("Ravi") << QString() << QStringLiteral("190.00");
    QTest::newRow("party Meena") << QStringLiteral("Meena") << QString() << QStringLiteral("100.00");
    QTest::newRow("mode Cash") << QString() << QStringLiteral("Cash") << QStringLiteral("190.00");
    QTest::newRow("mode UPI") << QString() << QStringLiteral("UPI") << QStringLiteral("200.00");
    // No credit sale: no line, and a total of nothing, never the day's takings.
    QTest::newRow("mode Credit") << QString() << QStringLiteral("Credit") << QStringLiteral("0.00");
    QTest::newRow("mode Bank Transfer") << QString() << QStringLiteral("Bank Transfer") << QStringLiteral("0.00");
}

// Applies one filter to both layouts of the same sales and expects the same lines and the same
// total, then adds up the shown lines as a further check.
void TestReportRows::quarterlyFilterAddsUpToItsRows()
{
    QFETCH(QString, partyFilter);
    QFETCH(QString, modeFilter);
    QFETCH(QString, total);
    const ReportFilters filters{partyFilter, modeFilter};
    const ReportGrid quarterly = gridOf(orderReport(kSale, quarterlyThreeSalesJson()), filters);
    const ReportGrid monthly = gridOf(orderReport(kSale, threeSalesJson()), filters);
    // Proves that the short layout was really chosen. The long one has Party at this place, and
    // without the check the test might compare one layout with itself.
    QCOMPARE(quarterly.header.at(3), QStringLiteral("M.O.P."));

    // The same lines as the monthly layout shows for the filter, then the summary row.
    const auto products = [](const ReportGrid &grid) {
        // Looked up separately in each grid, as Product is column 4 in the short layout and 5 in
        // the long one.
        const qsizetype product = grid.header.indexOf(QStringLiteral("Product"));
        QStringList shown;
        for (const QStringList &row : grid.rows)
            shown.append(row.at(product));
        return shown;
    };
    QCOMPARE(products(quarterly), products(monthly));
    QCOMPARE(quarterly.rows.last(), (QStringList{"", "", "", "", "", "Total", total}));
    QCOMPARE(monthly.rows.last().last(), total);

    // The summary is the shown lines added up.
    double shown = 0;
    // Stops before the last row, or the summary would be added to the lines it sums. With no match
    // the loop does not run and the sum stays 0.
    for (qsizetype i = 0; i + 1 < quarterly.rows.size(); ++i)
        shown += quarterly.rows.at(i).last().toDouble();
    // Compared as text with two decimals, as the cell is, so tiny binary rounding differences in
    // the sum do not matter.
    QCOMPARE(QString::number(shown, 'f', 2), total);
}

// The party filter has no effect on an estimate: the rows, separators and total included, equal
// those without a filter.
void TestReportRows::estimateShowsEveryEntry()
{
    const tableArg argument = orderReport(kEstimate, threeSalesJson());
    QCOMPARE(gridOf(argument, {QStringLiteral("Ravi"), QString()}).rows, gridOf(argument).rows);
}

// With no orders there is no line and no separator, but the total row is still built, with zeros
// in the summed columns.
void TestReportRows::emptyReportShowsItsTotalRow()
{
    const ReportGrid sale = gridOf(orderReport(kSale, QStringLiteral("[]"), false, true));
    QCOMPARE(sale.rows.size(), 1);
    QCOMPARE(sale.rows.at(0).at(4), QStringLiteral("Cash: 0.00, UPI: 0.00, Bank: 0.00, Credit: 0.00"));
    QCOMPARE(sale.rows.at(0).at(sale.header.indexOf(QStringLiteral("CGST"))), QStringLiteral("0.00"));
    QCOMPARE(sale.rows.at(0).last(), QStringLiteral("0.00"));
    // A return without tax has eight columns and none for payments, so its total row has no
    // payment summary, just the final 0.00.
    const ReportGrid saleReturn = gridOf(orderReport(kSaleReturn, QStringLiteral("[]")));
    QCOMPARE(saleReturn.rows, (QList<QStringList>{QStringList{"", "", "", "", "", "", "", "0.00"}}));
}

// Covers the expense table with an empty list and then with two entries, each lacking a different
// optional text.
void TestReportRows::expenseRowsAndTotal()
{
    tableArg argument;
    argument.reportType = QStringLiteral("ReportType.expense");
    // The list is optional in the argument, so it is set to an empty list here, which is different
    // from leaving it unset.
    argument.expenses = QList<Expense>{};
    QCOMPARE(gridOf(argument).rows, (QList<QStringList>{QStringList{"", "", "", "", "", "0.00"}}));

    Expense rent;
    rent.header = QStringLiteral("Rent");
    rent.amount = 1500;
    rent.modeOfPayment = QStringLiteral("Cash");
    // Given in UTC, the zone set for this program, so 14:30 is shown as 02:30 PM without a shift.
    rent.date = QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC);
    Expense tea;
    tea.header = QStringLiteral("Tea");
    tea.description = QStringLiteral("Staff");
    tea.amount = 40.5;
    tea.date = QDateTime(QDate(2024, 3, 6), QTime(9, 5), Qt::UTC);
    // Rent has no description and tea no mode of payment; those cells stay blank. The total is
    // 1500 + 40.50 = 1540.50.
    argument.expenses = QList<Expense>{rent, tea};
    // A text stored without shows nothing.
    const QList<QStringList> expected{{"05 Mar, 2024", "02:30 PM", "Rent", "", "Cash", "1500.00"},
                                      {"06 Mar, 2024", "09:05 AM", "Tea", "Staff", "", "40.50"},
                                      {"", "", "", "", "", "1540.50"}};
    QCOMPARE(gridOf(argument).rows, expected);
}

// Stock values are quantity times price, and the margin is sales value less purchase value. The
// row of totals is built even when there are no products.
void TestReportRows::stockRowsAndTotals()
{
    tableArg argument;
    argument.reportType = QStringLiteral("ReportType.stock");
    argument.products = QList<Product>{};
    // The quantity total has one decimal, though a product's own quantity is shown with two: 0.0
    // here, and 5.5 against 2.00 and 3.50 further down.
    QCOMPARE(gridOf(argument).rows, (QList<QStringList>{QStringList{"", "0.0", "0.00", "0.00", "0.00"}}));

    // The totals add the rows' amounts as shown, paise included (21.80 + 21.00 is 42.80, not 42).
    Product unnamed = stockProduct(3.5, 10, 6);
    // A product without a name is listed with the text "null", and its figures count in the
    // totals.
    unnamed.name.reset();
    // A dish made to order has no stock figure: it is listed, not valued, and adds to no total.
    Product dosa = stockProduct(0, 120, 55);
    dosa.name = QStringLiteral("Masala Dosa");
    // An absent quantity is not the same as zero: the cell reads Unlimited and the three amounts
    // stay blank, where a quantity of 0 would be a figure to value.
    dosa.quantity.reset();
    argument.products = QList<Product>{stockProduct(2, 12.5, 10.9), dosa, unnamed};
    // Soap gives 2 x 12.5 = 25.00 and 2 x 10.9 = 21.80, leaving 3.20; the unnamed one gives 35.00
    // and 21.00, leaving 14.00. The totals are 60.00, 42.80 and 17.20, and the quantities add up
    // to 5.5 without the dish.
    const QList<QStringList> expected{{"Soap", "2.00", "25.00", "21.80", "3.20"},
                                      {"Masala Dosa", "Unlimited", "", "", ""},
                                      {"null", "3.50", "35.00", "21.00", "14.00"},
                                      {"", "5.5", "60.00", "42.80", "17.20"}};
    QCOMPARE(gridOf(argument).rows, expected);
}

// These tests need no window, so the main function starts a core application. The moc file is
// included below because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestReportRows)
#include "tst_reportrows.moc"
