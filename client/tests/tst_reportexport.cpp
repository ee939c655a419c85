/*
 * Exports order, expense and stock reports to real .xlsx files and reads them back cell by cell,
 * checking file names, headings, cell kinds, totals and what is left in the folder. A test fills a
 * tableArg, for orders from JSON text, and exported() builds the columns, awaits the export and
 * returns the path that XlsxSheet then opens. Rows and columns count from 1. A sheet of orders has
 * its headings in row 1, then for each order an empty separator row and one row per line, and a
 * Total row at the end. Each test runs in its own DocumentSandbox, and reading needs the unzip
 * tool.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "awaittask.h"
#include "core/documents/documenterror.h"
#include "core/models/expense.h"
#include "core/models/product.h"
#include "core/reports/reportcolumns.h"
#include "core/reports/reportexport.h"
#include "documentsandbox.h"
#include "localzone.h"
#include "reportfixtures.h"
#include "xlsxsheet.h"

using namespace ReportFixtures;

namespace {

// The shop's clock is UTC here, so a service time reads as it is written;
// tst_shopclock reads them in a shop of another zone.
[[maybe_unused]] const bool kUtcClock = useLocalZone("UTC");

// The export takes the kind as text with the "ReportType." prefix, not as an enum value.
const QString kSale = QStringLiteral("ReportType.sale");
const QString kPurchase = QStringLiteral("ReportType.purchase");
const QString kSaleReturn = QStringLiteral("ReportType.saleReturn");
const QString kEstimate = QStringLiteral("ReportType.estimate");

// One sale at 10:05 of two lines, paid 100 in cash.
QString cashSaleJson(const QString &user = {})
{
    // Sells at 20 and was bought at 12, with 0.5 each of CGST and SGST a unit. The price and the
    // cost differ so that a test can tell which of them a cell was worked out from.
    const QString tea = productJson(
        QStringLiteral("Tea"), 20, 12,
        QStringLiteral(R"("hsn":"0902","GSTRate":"5","saleCGST":"0.5","saleSGST":"0.5","saleIGST":"1")"));
    // The two lines, 2 and 3 units at 20, make 40 + 60 = 100, the same as the cash paid. The user
    // text is added unchanged after the party field, so a caller that passes one has to begin it
    // with a comma.
    return QLatin1Char('[')
        + orderJson(QStringLiteral("2024-03-05T10:05:00.000Z"), {lineJson(20, 2, tea), lineJson(20, 3, tea)},
                    QStringLiteral(R"([{"mode":"Cash","amount":100,"_id":"m1"}])"),
                    QStringLiteral(
                        R"("invoiceNum":"17","party":{"_id":"c","name":"Ravi","createdAt":"2024-01-01T00:00:00.000Z"})")
                        + user)
        + QLatin1Char(']');
}

// The same argument supplies both the columns and the export, so the two cannot disagree on the
// kind. A failed export comes out of here as an exception, which unwritableTargetFailsWithAMessage
// relies on.
QString exported(const tableArg &argument)
{
    return awaitTask(exportReport(argument, ReportColumns::build(argument)));
}

} // namespace

class TestReportExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fileNamesByKind_data();
    void fileNamesByKind();
    void saleRowsWithSeparatorAndTotal();
    void purchaseWritesEveryPartOnTheLastLine();
    void purchaseCellsAreWhatWasPaidPerLine();
    void quarterlyLayoutsAreShort_data();
    void quarterlyLayoutsAreShort();
    void saleReturnAndEstimateLayouts_data();
    void saleReturnAndEstimateLayouts();
    void estimateThenSaleLeavesTheSale();
    void expenseRows();
    void stockValuesAreNumberCells();
    void madeToOrderItemsAreNotValued();
    void textsNeverBecomeFormulas();
    void replacesTheFileInOneStep();
    void unwritableTargetFailsWithAMessage();

private:
    // Made by init and dropped by cleanup around each test. Tests that list the documents folder
    // count on finding only their own files there.
    std::unique_ptr<DocumentSandbox> m_sandbox;
};

void TestReportExport::initTestCase()
{
    // scripts/install-deps installs it; a run without it fails rather than passing unread.
    QVERIFY2(unzipAvailable(), "unzip is not installed");
}

void TestReportExport::init()
{
    m_sandbox = std::make_unique<DocumentSandbox>();
}

void TestReportExport::cleanup()
{
    m_sandbox.reset();
}

void TestReportExport::fileNamesByKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("mimeType");
    const QString sheet = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    // The sale is the one row without a MIME type, and it is also the one kind for which
    // announcesPath is expected to be true.
    QTest::newRow("sale") << kSale << QStringLiteral("Sale.xlsx") << QString();
    QTest::newRow("purchase") << kPurchase << QStringLiteral("Purchase.xlsx") << sheet;
    QTest::newRow("sale return") << kSaleReturn << QStringLiteral("SaleReturn.xlsx") << sheet;
    // An estimate goes to the sale's file name, so the two kinds overwrite each other;
    // estimateThenSaleLeavesTheSale builds on this.
    QTest::newRow("estimate") << kEstimate << QStringLiteral("Sale.xlsx") << sheet;
    QTest::newRow("expense") << QStringLiteral("ReportType.expense") << QStringLiteral("Expense.xlsx") << sheet;
    QTest::newRow("stock") << QStringLiteral("ReportType.stock") << QStringLiteral("Stock.xlsx") << sheet;
}

void TestReportExport::fileNamesByKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(QString, mimeType);
    const ReportExportFile file = reportExportFile(kind);
    QCOMPARE(file.fileName, fileName);
    QCOMPARE(file.mimeType, mimeType);
    QCOMPARE(file.announcesPath, kind == kSale);

    // Orders, expenses and products are all present but empty, so one argument suits every kind in
    // the table and the kind alone decides which list is used.
    tableArg argument = orderReport(kind, QStringLiteral("[]"));
    argument.expenses = QList<Expense>{};
    argument.products = QList<Product>{};
    const QString path = exported(argument);
    QCOMPARE(path, m_sandbox->documentsFolder() + QLatin1Char('/') + fileName);
    QVERIFY(QFile::exists(path));
}

void TestReportExport::saleRowsWithSeparatorAndTotal()
{
    const XlsxSheet sheet = XlsxSheet::read(exported(orderReport(kSale, cashSaleJson())));
    QVERIFY2(sheet.error().isEmpty(), qPrintable(sheet.error()));
    QCOMPARE(sheet.row(1),
             (QStringList{"Date", "Time", "invoice No", "Party", "M.O.P.", "Product", "HSN", "Rate", "Discount",
                          "Taxable value", "GST Rate", "CGST", "SGST", "GST/Unit", "Amount", "Total"}));
    // Five rows: headings, separator, the two lines and the Total.
    QCOMPARE(sheet.lastRow(), 5);
    // The separator row holds nothing.
    QCOMPARE(sheet.width(2), 0);
    // Row 3 is the order's first line. Invoice number and payment are written only on the order's
    // last line, row 4, so that they appear once for each order.
    QCOMPARE(sheet.cell(3, 3).value, QString());
    QCOMPARE(sheet.cell(3, 5).value, QString());
    // The quantity is printed with one decimal even when it is whole.
    QCOMPARE(sheet.cell(3, 6).value, QStringLiteral("2.0 x Tea"));
    QCOMPARE(sheet.cell(4, 3).value, QStringLiteral("17"));
    QCOMPARE(sheet.cell(4, 3).kind, XlsxCell::Kind::text);
    QCOMPARE(sheet.cell(4, 4).value, QStringLiteral("Ravi"));
    // A whole amount reads in rupees and paise like every other: 100.00.
    QCOMPARE(sheet.cell(4, 5).value, QStringLiteral("Cash : 100.00"));
    // Kept as text so that the leading zero survives; a number cell would hold 902.
    QCOMPARE(sheet.cell(4, 7).value, QStringLiteral("0902"));
    QCOMPARE(sheet.cell(4, 7).kind, XlsxCell::Kind::text);
    QCOMPARE(sheet.cell(4, 11).value, QStringLiteral("5%"));
    // Dates, names, numbers that name something and the product text stay text.
    for (const int column : {1, 2, 3, 4, 5, 6, 7, 11})
        QVERIFY2(sheet.cell(4, column).kind == XlsxCell::Kind::text, qPrintable(QString::number(column)));
    // Amounts are number cells shown with the grid's two decimals, so a SUM adds them.
    for (const int column : {8, 12, 13, 14, 15, 16}) {
        QVERIFY2(sheet.cell(4, column).kind == XlsxCell::Kind::number, qPrintable(QString::number(column)));
        QCOMPARE(sheet.cell(4, column).numberFormat, QStringLiteral("0.00"));
    }
    QCOMPARE(sheet.cell(4, 8).value.toDouble(), 20.0);
    // Row 4 is the line of 3 units, and its tax is for the line: 0.5 x 3 = 1.5. The total in
    // column 16 is 20 x 3 = 60 in the same way.
    QCOMPARE(sheet.cell(4, 12).value.toDouble(), 1.5);
    QCOMPARE(sheet.cell(4, 16).value.toDouble(), 60.0);
    // An entry of an amount column that is no number stays text.
    QCOMPARE(sheet.cell(4, 10).value, QStringLiteral("N/A"));
    QCOMPARE(sheet.cell(4, 10).kind, XlsxCell::Kind::text);
    // The Total row: the label under Amount, the report total under Total.
    QCOMPARE(sheet.cell(5, 15).value, QStringLiteral("Total"));
    QCOMPARE(sheet.cell(5, 15).kind, XlsxCell::Kind::text);
    QCOMPARE(sheet.cell(5, 16).kind, XlsxCell::Kind::number);
    // The sum of both lines, 40 + 60.
    QCOMPARE(sheet.cell(5, 16).value.toDouble(), 100.0);
    QCOMPARE(sheet.width(5), 16);
    QVERIFY(!sheet.hasFormula());
}

void TestReportExport::purchaseWritesEveryPartOnTheLastLine()
{
    // Bought at 50. The lines below are stored at price 0, so the amounts this test expects can
    // come only from the product's purchase price.
    const QString rice = productJson(QStringLiteral("Rice"), 60, 50);
    const QString orders = QStringLiteral("[%1,%2]").arg(
        orderJson(
            QStringLiteral("2024-03-05T10:05:00.000Z"),
            {lineJson(0, 1, rice), lineJson(0, 2, rice), lineJson(0, 3, rice)},
            QStringLiteral(R"([{"mode":"Cash","amount":200,"_id":"a"},{"mode":"Credit","amount":100.5,"_id":"b"}])")),
        orderJson(QStringLiteral("2024-03-05T11:00:00.000Z"), {lineJson(0, 1, rice)},
                  QStringLiteral(R"([{"amount":50},{"mode":"UPI"}])")));
    const XlsxSheet sheet = XlsxSheet::read(exported(orderReport(kPurchase, orders)));
    QCOMPARE(sheet.row(1),
             (QStringList{"Date", "Time", "Party", "M.O.P.", "Product", "HSN", "Rate", "Discount", "Taxable value",
                          "GST Rate", "CGST", "SGST", "GST/Unit", "Amount", "Total"}));
    // separator, three lines, separator, one line, Total
    QCOMPARE(sheet.lastRow(), 8);
    // The lines before an order's last carry no payment: an empty cell.
    QCOMPARE(sheet.cell(3, 4).value, QString());
    QCOMPARE(sheet.cell(4, 4).value, QString());
    // A purchase with several payment parts lists them all in one cell, joined by commas, each as
    // mode, colon and amount with two decimals.
    QCOMPARE(sheet.cell(5, 4).value, QStringLiteral("Cash: 200.00, Credit: 100.50"));
    // Parts with a field missing are kept. Without a mode, a single space stands in its place,
    // giving " : 50.00"; without an amount, nothing follows "UPI: ".
    QCOMPARE(sheet.cell(7, 4).value, QStringLiteral(" : 50.00, UPI: "));
    // This order names no party, and the cell says so with "N/A" instead of staying empty.
    QCOMPARE(sheet.cell(7, 3).value, QStringLiteral("N/A"));
    QCOMPARE(sheet.cell(8, 14).value, QStringLiteral("Total"));
    QCOMPARE(sheet.cell(8, 15).kind, XlsxCell::Kind::number);
    // The total comes from the lines and not from the payments: 50 x (1 + 2 + 3) + 50 x 1 = 350,
    // while the payments add up to 350.50.
    QCOMPARE(sheet.cell(8, 15).value.toDouble(), 350.0);
}

void TestReportExport::purchaseCellsAreWhatWasPaidPerLine()
{
    // 3 bought at 100 (GST included), sold at 120: the rate is what was paid, and
    // the tax cells are the line's, as its taxable value is, so the row adds up.
    const QString rice = productJson(
        QStringLiteral("Rice"), 120, 100,
        QStringLiteral(R"("GSTRate":"18","basePurchasePrice":"84.75","purchaseCGST":"7.63","purchaseSGST":"7.62",)"
                       R"("purchaseIGST":"15.25")"));
    const QString orders = QLatin1Char('[')
        + orderJson(QStringLiteral("2024-03-05T10:05:00.000Z"), {lineJson(100, 3, rice)},
                    QStringLiteral(R"([{"mode":"Cash","amount":300,"_id":"a"}])"))
        + QLatin1Char(']');
    const XlsxSheet sheet = XlsxSheet::read(exported(orderReport(kPurchase, orders)));
    QVERIFY2(sheet.error().isEmpty(), qPrintable(sheet.error()));
    const QStringList header = sheet.row(1);
    // Finds the column by its heading, so the checks hold if columns move. indexOf counts from 0
    // and cell from 1, hence the + 1; a heading that is not there gives column 0, which is no
    // column of the sheet.
    const auto number = [&](const char *column) {
        return sheet.cell(3, int(header.indexOf(QString::fromLatin1(column))) + 1).value.toDouble();
    };
    QCOMPARE(number("Rate"), 100.0);
    QCOMPARE(number("Amount"), 100.0);
    // The product's base price times the quantity: 84.75 x 3 = 254.25. The tax cells follow the
    // same rule, 7.63 x 3 = 22.89 and 7.62 x 3 = 22.86.
    QCOMPARE(number("Taxable value"), 254.25);
    QCOMPARE(number("CGST"), 22.89);
    QCOMPARE(number("SGST"), 22.86);
    // In spite of its heading this cell holds the tax of the whole line: 15.25 x 3 = 45.75.
    QCOMPARE(number("GST/Unit"), 45.75);
    QCOMPARE(number("Total"), 300.0);
    QCOMPARE(number("Rate") * 3, number("Total"));
    // 254.25 + 22.89 + 22.86 = 300. The margin leaves room for per-unit values rounded to two
    // decimals and for floating-point sums.
    QVERIFY(qAbs(number("Taxable value") + number("CGST") + number("SGST") - number("Total")) < 0.05);
}

void TestReportExport::quarterlyLayoutsAreShort_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("header");
    // Counted from 1. The label stands under Amount, the last column but one: 7 of 8 for a sale, 6
    // of 7 for a purchase, which has no invoice number.
    QTest::addColumn<int>("totalLabelColumn");
    QTest::newRow("sale") << kSale
                          << QStringList{"Date", "Time", "invoice No", "Party", "M.O.P.", "Product", "Amount", "Total"}
                          << 7;
    QTest::newRow("purchase") << kPurchase
                              << QStringList{"Date", "Time", "Party", "M.O.P.", "Product", "Amount", "Total"} << 6;
}

void TestReportExport::quarterlyLayoutsAreShort()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, header);
    QFETCH(int, totalLabelColumn);
    // The short layout is chosen by the tax filing in the order's own user field, so the kind
    // stays the same as in the full layouts.
    const XlsxSheet sheet = XlsxSheet::read(
        exported(orderReport(kind, cashSaleJson(QStringLiteral(R"(,"user":{"taxFile":"quarterly"})")))));
    QCOMPARE(sheet.row(1), header);
    // Starts at row 3, the first with an order line. No row may reach past the headings, which
    // would happen if a value of the full layout were still written.
    for (int row = 3; row <= sheet.lastRow(); ++row)
        QVERIFY(sheet.width(row) <= header.size());
    QCOMPARE(sheet.width(4), header.size());
    // Both kinds write this single payment with a space before the colon, unlike the joined parts
    // in purchaseWritesEveryPartOnTheLastLine.
    QCOMPARE(sheet.cell(4, header.indexOf(QStringLiteral("M.O.P.")) + 1).value, QStringLiteral("Cash : 100.00"));
    QCOMPARE(sheet.cell(4, header.size()).kind, XlsxCell::Kind::number);
    QCOMPARE(sheet.cell(5, totalLabelColumn).value, QStringLiteral("Total"));
}

void TestReportExport::saleReturnAndEstimateLayouts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QString>("number");
    // The columns that both layouts end in. Neither has a payment column, and the estimate has no
    // party either, so these parts of the sample order do not show.
    const QStringList tail{"Product", "HSN",  "Rate",     "Discount", "Taxable value", "GST Rate",
                           "CGST",    "SGST", "GST/Unit", "Amount",   "Total"};
    QTest::newRow("sale return") << kSaleReturn << (QStringList{"Date", "Time", "Invoice No", "Party"} + tail)
                                 << QStringLiteral("17");
    // The sample order has an invoice number but no estimate number, and the missing number is
    // written as the text "null".
    QTest::newRow("estimate") << kEstimate << (QStringList{"Date", "Time", "Estimate No"} + tail)
                              << QStringLiteral("null");
}

void TestReportExport::saleReturnAndEstimateLayouts()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, header);
    QFETCH(QString, number);
    const XlsxSheet sheet = XlsxSheet::read(exported(orderReport(kind, cashSaleJson(), true, false, false)));
    QCOMPARE(sheet.row(1), header);
    QCOMPARE(sheet.cell(4, 3).value, number);
    QCOMPARE(sheet.width(4), header.size());
    // What the line was stored at (20 a unit), not the product's purchase price (12).
    QCOMPARE(sheet.cell(4, header.indexOf(QStringLiteral("Amount")) + 1).value.toDouble(), 20.0);
    // The second line again, 3 units at the stored 20. With the purchase price it would be 36.
    QCOMPARE(sheet.cell(4, header.size()).value.toDouble(), 60.0);
    QCOMPARE(sheet.cell(5, header.size() - 1).value, QStringLiteral("Total"));
}

void TestReportExport::estimateThenSaleLeavesTheSale()
{
    const QString estimatePath = exported(orderReport(kEstimate, cashSaleJson()));
    const QString salePath = exported(orderReport(kSale, cashSaleJson()));
    QCOMPARE(estimatePath, salePath);
    // Both exports write the same path, so the third heading tells whose content is there:
    // "invoice No" for the sale, where an estimate would have "Estimate No".
    QCOMPARE(XlsxSheet::read(salePath).cell(1, 3).value, QStringLiteral("invoice No"));
}

void TestReportExport::expenseRows()
{
    tableArg argument;
    argument.reportType = QStringLiteral("ReportType.expense");
    argument.expenses = QList<Expense>{};
    XlsxSheet sheet = XlsxSheet::read(exported(argument));
    QCOMPARE(sheet.row(1), (QStringList{"Date", "Time", "Header", "Description", "M.O.P", "Amount"}));
    // With no expenses the sheet is the heading row alone; this layout has neither separator nor
    // Total rows.
    QCOMPARE(sheet.lastRow(), 1);

    Expense rent;
    rent.header = QStringLiteral("Rent");
    rent.amount = 1500.5;
    rent.modeOfPayment = QStringLiteral("Cash");
    // Given in UTC, which is also the zone set for this suite, so 14:30 is expected as 02:30 PM
    // without a shift.
    rent.date = QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC);
    argument.expenses = QList<Expense>{rent};
    sheet = XlsxSheet::read(exported(argument));
    QCOMPARE(sheet.lastRow(), 2);
    QCOMPARE(sheet.cell(2, 1).value, QStringLiteral("05 Mar, 2024"));
    QCOMPARE(sheet.cell(2, 2).value, QStringLiteral("02:30 PM"));
    QCOMPARE(sheet.cell(2, 3).value, QStringLiteral("Rent"));
    // No description: the cell stays empty.
    QCOMPARE(sheet.cell(2, 4).kind, XlsxCell::Kind::other);
    QCOMPARE(sheet.cell(2, 5).value, QStringLiteral("Cash"));
    QCOMPARE(sheet.cell(2, 6).kind, XlsxCell::Kind::number);
    QCOMPARE(sheet.cell(2, 6).numberFormat, QStringLiteral("0.00"));
    QCOMPARE(sheet.cell(2, 6).value.toDouble(), 1500.5);
}

void TestReportExport::stockValuesAreNumberCells()
{
    Product soap;
    soap.name = QStringLiteral("Soap");
    soap.quantity = 2;
    soap.sellingPrice = 10;
    soap.purchasePrice = 7.5;
    tableArg argument;
    argument.reportType = QStringLiteral("ReportType.stock");
    argument.products = QList<Product>{soap};
    const XlsxSheet sheet = XlsxSheet::read(exported(argument));
    QCOMPARE(sheet.row(1),
             (QStringList{"Item Name", "Stock Quantity", "Sales Value", "Purchase Value", "profit margin"}));
    QCOMPARE(sheet.lastRow(), 2);
    QCOMPARE(sheet.cell(2, 1).value, QStringLiteral("Soap"));
    // Quantity 2, sales value 2 x 10 = 20, purchase value 2 x 7.5 = 15, and the margin is their
    // difference, 5. The loop starts at column 2, so column - 2 is the index in this list.
    const QList<double> values{2, 20, 15, 5};
    for (int column = 2; column <= 5; ++column) {
        QCOMPARE(sheet.cell(2, column).kind, XlsxCell::Kind::number);
        QCOMPARE(sheet.cell(2, column).numberFormat, QStringLiteral("0.00"));
        QCOMPARE(sheet.cell(2, column).value.toDouble(), values.at(column - 2));
    }
}

void TestReportExport::madeToOrderItemsAreNotValued()
{
    // A dish made to order has no stock figure: nothing in hand, so no value.
    Product dosa;
    // The quantity is left unset, which is not the same as 0: the sheet says "Unlimited" for it.
    // Both prices are given, so the missing values below are due to the quantity alone.
    dosa.name = QStringLiteral("Masala Dosa");
    dosa.sellingPrice = 120;
    dosa.purchasePrice = 55;
    tableArg argument;
    argument.reportType = QStringLiteral("ReportType.stock");
    argument.products = QList<Product>{dosa};
    const XlsxSheet sheet = XlsxSheet::read(exported(argument));
    QVERIFY2(sheet.error().isEmpty(), qPrintable(sheet.error()));
    // Its value cells are empty texts, which leave no cell.
    QCOMPARE(sheet.row(2), (QStringList{"Masala Dosa", "Unlimited"}));
    QCOMPARE(sheet.width(2), 2);
    QCOMPARE(sheet.cell(2, 2).kind, XlsxCell::Kind::text);
}

void TestReportExport::textsNeverBecomeFormulas()
{
    // The backslashes reach the JSON as escaped quotes, so the product's name has plain quotes
    // around the address, as the check of column 6 expects.
    const QString evil = productJson(QStringLiteral("=HYPERLINK(\\\"http://x\\\")"), 20, 12);
    // Texts that begin like a formula come in by four ways: product name, discount, payment mode
    // and party. The order has a single line, so row 3 is both its first and its last and holds
    // all of them.
    const QString order = orderJson(
        QStringLiteral("2024-03-05T10:05:00.000Z"), {lineJson(20, 1, evil, QStringLiteral(R"("discountAmt":"=1+1")"))},
        QStringLiteral(R"([{"mode":"=cmd|' /C calc'!A0","amount":20,"_id":"x"}])"),
        QStringLiteral(R"j("party":{"_id":"c","name":"@SUM(A1)","createdAt":"2024-01-01T00:00:00.000Z"})j"));
    const XlsxSheet sheet = XlsxSheet::read(exported(orderReport(kSale, QLatin1Char('[') + order + QLatin1Char(']'))));
    QVERIFY2(sheet.error().isEmpty(), qPrintable(sheet.error()));
    // Looks at the whole sheet, while the checks below show that the texts arrive unchanged, with
    // no quote or other sign put in front, and as text cells.
    QVERIFY(!sheet.hasFormula());
    QCOMPARE(sheet.cell(3, 4).value, QStringLiteral("@SUM(A1)"));
    QCOMPARE(sheet.cell(3, 5).value, QStringLiteral("=cmd|' /C calc'!A0 : 20.00"));
    QCOMPARE(sheet.cell(3, 6).value, QStringLiteral("1.0 x =HYPERLINK(\"http://x\")"));
    QCOMPARE(sheet.cell(3, 9).value, QStringLiteral("=1+1"));
    for (const int column : {4, 5, 6, 9})
        QCOMPARE(sheet.cell(3, column).kind, XlsxCell::Kind::text);
}

void TestReportExport::replacesTheFileInOneStep()
{
    const tableArg sale = orderReport(kSale, cashSaleJson());
    const QString first = exported(sale);
    QFile old(first);
    QVERIFY(old.open(QIODevice::ReadOnly)); // a reader holding the earlier file keeps reading it whole
    // Reads the earlier file before the second export replaces it, to show at the end that there
    // was content to replace.
    const QByteArray before = old.readAll();
    const QString second = exported(orderReport(kSale, QStringLiteral("[]")));
    QCOMPARE(second, first);
    // Without orders the sheet has two rows, where the first export had five, so the new content
    // really took the old file's place.
    QCOMPARE(XlsxSheet::read(second).lastRow(), 2);
    QVERIFY(!before.isEmpty());
    // No partial file is left behind next to it.
    QCOMPARE(QDir(m_sandbox->documentsFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Sale.xlsx")});
}

void TestReportExport::unwritableTargetFailsWithAMessage()
{
    // A folder where the file should go: the rename cannot replace it.
    QVERIFY(QDir().mkpath(m_sandbox->documentPath(QStringLiteral("Stock.xlsx"))));
    tableArg argument;
    argument.reportType = QStringLiteral("ReportType.stock");
    argument.products = QList<Product>{};
    try {
        exported(argument);
        // Reached only if nothing was thrown; without it the test would pass when the export
        // wrongly succeeds.
        QFAIL("the export reported success");
    } catch (const DocumentError &error) {
        // The message has to name the file, since that text is what tells the user which report
        // was not saved.
        QVERIFY2(error.message().startsWith(QStringLiteral("Could not save Stock.xlsx")), qPrintable(error.message()));
    }
    // The folder named Stock.xlsx is not counted, as only files are listed. Hidden files are
    // included, so a leftover partial file with a dot name would show up too.
    QCOMPARE(QDir(m_sandbox->documentsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestReportExport)
#include "tst_reportexport.moc"
