/*
 * Prints A4 invoices through generatePdf and checks the finished Invoice.pdf by reading it back
 * with the poppler tools. The fixtures and saleOf() put together an input, build() deletes the old
 * file and waits for the new one, and the tests then look at page sizes, fonts or text. Two
 * readings of the text are used: paintedText(), compared without blanks, for rows and cells, and
 * text(), split into lines and words, for blocks and totals. The tests share one sandbox, made in
 * initTestCase(), which supplies the document folder and records the opened URLs; init() empties
 * that record before a test runs.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "awaittask.h"
#include "core/documents/a4invoice.h"
#include "core/documents/documenterror.h"
#include "documentfixtures.h"
#include "documentsandbox.h"

// QTest keeps the values of a data row by meta-type, so types used with addColumn and QFETCH must
// be known to the meta-type system.
Q_DECLARE_METATYPE(OrderType)
Q_DECLARE_METATYPE(QList<OrderItemInput>)

namespace {

// The totals are fixed texts and are not worked out from the lines: 201.68 + 10.00 = 211.68 holds
// for the defaults whatever is sold. A test that checks other totals has to set them itself.
A4InvoiceInput saleOf(QList<OrderItemInput> lines, OrderType type = OrderType::sale)
{
    A4InvoiceInput input;
    input.order.orderItems = std::move(lines);
    input.shopName = QStringLiteral("Sharma Stores");
    input.createdAt = QStringLiteral("2025-01-05 10:15:00.000");
    input.totalDiscount = QStringLiteral("10.00");
    input.totalGst = QStringLiteral("36.30");
    input.headerText = QStringLiteral("Invoice No: 42");
    input.orderType = type;
    input.subTotal = QStringLiteral("201.68");
    input.totalAmount = QStringLiteral("211.68");
    input.user = shopUser();
    return input;
}

// The texts appear one after the other in what was painted.
bool inOrder(const QString &painted, const QStringList &texts)
{
    // The next search begins one character after the start of the last match, so two equal
    // neighbours such as "3.30", "3.30" need two occurrences.
    qsizetype from = 0;
    for (const QString &text : texts) {
        // Blanks are taken out of the wanted text because the painted text is compared without
        // them: "Grand Total:" would have to be looked for as "GrandTotal:".
        const qsizetype at = painted.indexOf(QString(text).remove(QLatin1Char(' ')), from);
        if (at < 0)
            return false;
        from = at + 1;
    }
    return true;
}

// Turns the line breaks and runs of blanks that come from the page layout into single blanks, so
// an expected text can be written as one plain sentence.
QString simplified(const QString &text)
{
    return text.simplified();
}

// Works on its own copy, so the caller's product stays without these values. The three values are
// what brings in the MRP, HSN and Expiry columns; the date prints as 31/3/2025, without leading
// zeros.
Product withMrpHsnExpiry(Product product)
{
    product.mrp = 120;
    product.hsn = QStringLiteral("1006");
    product.expiryDate = QDateTime(QDate(2025, 3, 31), QTime(0, 0));
    return product;
}

} // namespace

// QTest runs a slot once for each row of the slot with the same name and "_data", and calls init()
// before each of those runs.
class A4InvoicePdfTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DocumentSandbox> m_sandbox;

    // Where generatePdf is expected to save. The file name is fixed, so one invoice replaces the
    // one before it.
    QString path() const { return m_sandbox->documentPath(QStringLiteral("Invoice.pdf")); }

    void build(const A4InvoiceInput &in)
    {
        // Without this a run that saved nothing could pass on the file left by the test before it.
        QFile::remove(path());
        awaitTask(generatePdf(in.order, in.shopName, in.convertToSale, in.createdAt, in.totalDiscount, in.dlNumber,
                              in.totalGst, in.headerText, in.orderType, in.subTotal, in.totalAmount, in.user));
    }

private Q_SLOTS:
    // When this slot fails QTest skips the test functions, so none of them meets an m_sandbox that
    // was not created.
    void initTestCase()
    {
        // scripts/install-deps installs them; a run without them fails rather than passing unread.
        QVERIFY2(PdfTools::available(), "the poppler tools are not installed");
        m_sandbox = std::make_unique<DocumentSandbox>();
    }

    // Runs before each data row too, so the counts of opened URLs cover the current row alone.
    void init() { m_sandbox->clearOpened(); }

    void a4PagesInTheDocumentFontAndOpened()
    {
        build(saleOf({orderLine(plainProduct(QStringLiteral("Sugar"), 45), 2)}));
        const QList<QSizeF> sizes = PdfTools::pageSizes(path());
        // QCOMPARE leaves the function on failure, which guards the sizes[0] below against an
        // empty list.
        QCOMPARE(sizes.size(), 1);
        // A4 in points: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 = 841.89. The tolerance
        // takes up the rounding in the reported sizes.
        QVERIFY2(qAbs(sizes[0].width() - 595.28) < 0.01 && qAbs(sizes[0].height() - 841.89) < 0.01,
                 qPrintable(QStringLiteral("%1 x %2").arg(sizes[0].width()).arg(sizes[0].height())));
        const QStringList fonts = PdfTools::fonts(path());
        // An empty list would pass the loop below without checking anything.
        QVERIFY2(!fonts.isEmpty(), "no fonts");
        for (const QString &font : fonts)
            QVERIFY2(font.startsWith(QLatin1String("OpenSans")) && font.endsWith(QLatin1String(" yes")),
                     qPrintable(font));
        // Comparing the whole list also proves that the file was opened once, not twice.
        QCOMPARE(m_sandbox->openedUrls(), QList<QUrl>{QUrl::fromLocalFile(path())});
    }

    // Which columns the table gets. Name, Qty, Rate, Amount and Total are in every row; the others
    // appear when a line of the order needs them.
    void columns_data()
    {
        QTest::addColumn<QList<OrderItemInput>>("lines");
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<QStringList>("headers");

        const Product sugar = plainProduct(QStringLiteral("Sugar"), 45);
        const Product rice = gstProduct(QStringLiteral("Rice"), 59.5, QStringLiteral("18"), QStringLiteral("50.42"),
                                        QStringLiteral("9.08"));
        // The base price is the text "null", which is no number. The row still expects a finished
        // table, so a rate of 0 must not depend on that price.
        const Product zeroRated = gstProduct(QStringLiteral("Milk"), 30, QStringLiteral("0"), QStringLiteral("null"),
                                             QStringLiteral("0.00"));
        const QStringList plain = {"Name", "Qty", "Rate", "Amount", "Total"};

        QTest::newRow("no flags") << QList<OrderItemInput>{orderLine(sugar, 2)} << OrderType::sale << plain;
        QTest::newRow("no lines") << QList<OrderItemInput>{} << OrderType::sale << plain;
        // One line with a GST rate is enough to open both Taxable value and GST for the whole
        // table, even though the sugar line has no rate.
        QTest::newRow("GST rate on one line")
            << QList<OrderItemInput>{orderLine(sugar, 1), orderLine(rice, 2)} << OrderType::sale
            << QStringList{"Name", "Qty", "Rate", "Amount", "Taxable value", "GST", "Total"};
        QTest::newRow("rate 0 still counts")
            << QList<OrderItemInput>{orderLine(zeroRated, 1)} << OrderType::sale
            << QStringList{"Name", "Qty", "Rate", "Amount", "Taxable value", "GST", "Total"};
        QTest::newRow("discount") << QList<OrderItemInput>{orderLine(sugar, 1, QStringLiteral("12.50"))}
                                  << OrderType::sale
                                  << QStringList{"Name", "Qty", "Rate", "Amount", "Discount", "Total"};
        QTest::newRow("negative discount is none")
            << QList<OrderItemInput>{orderLine(sugar, 1, QStringLiteral("-5"))} << OrderType::sale << plain;
        QTest::newRow("MRP, HSN, expiry on a sale")
            << QList<OrderItemInput>{orderLine(withMrpHsnExpiry(sugar), 1)} << OrderType::sale
            << QStringList{"Name", "Qty", "Expiry", "HSN", "Rate", "Amount", "MRP", "Total"};
        // The same product as in the sale above: the order type drops Expiry and HSN, while MRP
        // stays.
        QTest::newRow("a purchase has no HSN and expiry")
            << QList<OrderItemInput>{orderLine(withMrpHsnExpiry(sugar), 1)} << OrderType::purchase
            << QStringList{"Name", "Qty", "Rate", "Amount", "MRP", "Total"};
        QTest::newRow("every flag") << QList<OrderItemInput>{orderLine(withMrpHsnExpiry(rice), 2, QStringLiteral("10"))}
                                    << OrderType::sale
                                    << QStringList{"Name",     "Qty", "Expiry",        "HSN", "Rate", "Amount",
                                                   "Discount", "MRP", "Taxable value", "GST", "Total"};
    }

    // The rows need a product with a name in their first line, because the expected text is built
    // by dereferencing both.
    void columns()
    {
        QFETCH(QList<OrderItemInput>, lines);
        QFETCH(OrderType, type);
        QFETCH(QStringList, headers);
        build(saleOf(lines, type));
        const QString painted = PdfTools::paintedText(path());
        // The header row, then the first row's name or, without lines, the totals.
        const QString next = lines.isEmpty() ? QStringLiteral("SubTotal:")
                                             : QStringLiteral("%1").arg(*lines[0].product->name);
        // Without blanks, the header must run straight into what follows, as in
        // "NameQtyRateAmountTotalSugar". An unexpected column after Name therefore breaks the
        // match, and so does a wrong order.
        QVERIFY2(painted.contains(headers.join(QString()).remove(QLatin1Char(' ')) + next), qPrintable(painted));
        // saleOf() passes a GST total of 36.30 and a discount of 10.00 in every row, so these four
        // checks show that the shop's GSTIN and the extra totals follow the lines and not the
        // totals handed in. The colon in "Discount:" keeps the column header from counting as the
        // totals line.
        QCOMPARE(painted.contains(QLatin1String("GSTIN:29")), headers.contains(QLatin1String("GST")));
        QCOMPARE(painted.contains(QLatin1String("GSTTotal:")), headers.contains(QLatin1String("GST")));
        QCOMPARE(painted.contains(QLatin1String("TotalAmount:")), headers.contains(QLatin1String("Discount")));
        QCOMPARE(painted.contains(QLatin1String("Discount:")), headers.contains(QLatin1String("Discount")));
    }

    // The cells of one line, in printed order. They pin down how rate, amount and total are
    // derived from the price, the discount and the quantity.
    void cells_data()
    {
        QTest::addColumn<OrderItemInput>("line");
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<QStringList>("cells");

        const Product rice = gstProduct(QStringLiteral("Rice"), 118, QStringLiteral("18"), QStringLiteral("100"),
                                        QStringLiteral("18.00"));
        OrderItemInput ownBase = orderLine(rice, 2, QStringLiteral("10"));
        // The line has a base price of its own, 90, against the product's 100; the line's price
        // must win.
        ownBase.baseSellingPrice = QStringLiteral("90");
        Product zeroRated = gstProduct(QStringLiteral("Milk"), 30, QStringLiteral("0"), QStringLiteral("25"),
                                       QStringLiteral("0.00"));
        Product withMrp = plainProduct(QStringLiteral("Ghee"), 59.5);
        withMrp.mrp = 120;

        // The discount is spread over the units and added to the base price: 100 + 10 / 2 = 105.00
        // a unit, and 2 x 105 = 210.00. The total uses the selling price instead: 2 x 118 =
        // 236.00.
        QTest::newRow("discount added back")
            << orderLine(rice, 2, QStringLiteral("10")) << OrderType::sale
            << QStringList{"Rice", "2.0", "105.00", "210.00", "10.00", "100.00", "18.00", "236.00"};
        // Same sums from the line's own price: 90 + 10 / 2 = 95.00 and 2 x 95 = 190.00. The total
        // stays at 236.00, as the selling price has not changed.
        QTest::newRow("line's own base price")
            << ownBase << OrderType::sale
            << QStringList{"Rice", "2.0", "95.00", "190.00", "10.00", "90.00", "18.00", "236.00"};
        // 3 x 1.1 is 3.3000000000000003 in binary floating point and must still print as 3.30.
        QTest::newRow("shortest form") << orderLine(plainProduct(QStringLiteral("Pens"), 1.1), 3) << OrderType::sale
                                       << QStringList{"Pens", "3.0", "1.10", "3.30", "3.30"};
        QTest::newRow("quantity 0 prints the unit value")
            << orderLine(plainProduct(QStringLiteral("Salt"), 25), 0) << OrderType::sale
            << QStringList{"Salt", "0.0", "25.00", "0.00", "0.00"};
        // A discount cannot be shared among 0 units, so the rate stays at the plain 100.00. The
        // amount is the discount alone, 100 x 0 + 5 = 5.00, and the total is 118 x 0 = 0.00.
        QTest::newRow("quantity 0 with a discount")
            << orderLine(rice, 0, QStringLiteral("5")) << OrderType::sale
            << QStringList{"Rice", "0.0", "100.00", "5.00", "5.00", "100.00", "18.00", "0.00"};
        // The product's base price of 25 is passed over at rate 0: rate and taxable value both
        // show the selling price, 30.00.
        QTest::newRow("rate 0: selling price is the unit value")
            << orderLine(zeroRated, 2) << OrderType::sale
            << QStringList{"Milk", "2.0", "30.00", "60.00", "30.00", "0.00", "60.00"};
        QTest::newRow("MRP") << orderLine(withMrp, 2) << OrderType::sale
                             << QStringList{"Ghee", "2.0", "59.50", "119.00", "120.00MRP", "119.00"};
        // A discount of -5 neither opens a Discount column nor moves the rate: 25.00 a unit and 2
        // x 25 = 50.00.
        QTest::newRow("negative discount prints 0.0")
            << orderLine(plainProduct(QStringLiteral("Salt"), 25), 2, QStringLiteral("-5")) << OrderType::sale
            << QStringList{"Salt", "2.0", "25.00", "50.00", "50.00"};
        // Rate and amount still come from the selling price, 2 x 100 = 200.00, but the total of
        // 160.00 is 2 x 80, the purchase price. The next two rows sell the same product and total
        // 200.00.
        QTest::newRow("purchase totals by purchase price")
            << orderLine(plainProduct(QStringLiteral("Oil"), 100), 2) << OrderType::purchase
            << QStringList{"Oil", "2.0", "100.00", "200.00", "160.00"};
        QTest::newRow("sale return totals by selling price")
            << orderLine(plainProduct(QStringLiteral("Oil"), 100), 2) << OrderType::saleReturn
            << QStringList{"Oil", "2.0", "100.00", "200.00", "200.00"};
        QTest::newRow("estimate totals by selling price")
            << orderLine(withMrpHsnExpiry(plainProduct(QStringLiteral("Oil"), 100)), 2) << OrderType::estimate
            << QStringList{"Oil", "2.0", "31/3/2025", "1006", "100.00", "200.00", "120.00MRP", "200.00"};
        // The first 30 characters are the 26 letters and "0123". With the blanks gone the quantity
        // 1.0 follows directly, so a cut one character later would read "...012341.0" and not
        // match.
        QTest::newRow("long name cut to 30")
            << orderLine(plainProduct(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ"), 5), 1)
            << OrderType::sale << QStringList{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01231.0", "5.00"};
    }

    void cells()
    {
        QFETCH(OrderItemInput, line);
        QFETCH(OrderType, type);
        QFETCH(QStringList, cells);
        build(saleOf({line}, type));
        const QString painted = PdfTools::paintedText(path());
        // "Total" is the last column header, so "Total" followed by the start of the name marks
        // the first row. Skipping its 5 letters leaves the row itself, and numbers from the blocks
        // above the table cannot satisfy the checks.
        const QString row = painted.mid(painted.indexOf(QLatin1String("Total") + cells.constFirst().left(4)) + 5);
        QVERIFY2(inOrder(row, cells), qPrintable(row));
        // The rows with quantity 0 would print such a value if a division by the quantity slipped
        // through. The whole page is searched, so names used in the rows must not contain "nan"
        // themselves.
        QVERIFY2(!painted.contains(QLatin1String("nan"), Qt::CaseInsensitive)
                     && !painted.contains(QLatin1String("inf")),
                 qPrintable(painted));
    }

    void everyColumnKeepsNumbersAndHeaderWordsWhole()
    {
        // Every column on, with wide amounts: nothing may break inside a
        // number or a header word, whatever type size the table needs.
        Product rice = withMrpHsnExpiry(gstProduct(QStringLiteral("Basmati Rice Premium"), 105, QStringLiteral("5"),
                                                   QStringLiteral("100"), QStringLiteral("5.00")));
        rice.hsn = QStringLiteral("10063020");
        Product pens = withMrpHsnExpiry(plainProduct(QStringLiteral("Pens"), 1.1));
        // The widest amounts come from this line: 84745.75 + 1250.50 / 12.5 = 84845.79 a unit,
        // times 12.5 = 1060572.38, with a total of 99999.99 x 12.5 = 1249999.88.
        Product freezer = withMrpHsnExpiry(gstProduct(QStringLiteral("Freezer"), 99999.99, QStringLiteral("18"),
                                                      QStringLiteral("84745.75"), QStringLiteral("15254.24")));
        freezer.mrp = 105000;
        A4InvoiceInput input = saleOf({orderLine(rice, 2, QStringLiteral("10")), orderLine(pens, 3),
                                       orderLine(freezer, 12.5, QStringLiteral("1250.50"))});
        input.totalAmount = QStringLiteral("1060850.88");
        input.totalDiscount = QStringLiteral("1260.50");
        input.subTotal = QStringLiteral("1059590.38");
        input.totalGst = QStringLiteral("190688.00");
        build(input);
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        // A number wrapped inside its cell would come out as two words, and the whole one would be
        // missing from the list.
        const QStringList words = PdfTools::text(path()).split(blanks, Qt::SkipEmptyParts);
        // "Taxable" and "value" are listed apart because that header may wrap at its blank.
        // 1250278.38 is the grand total, 1059590.38 + 190688.00.
        const QStringList whole{"Name", "Qty", "Expiry", "HSN", "Rate", "Amount", "Discount", "MRP", "Taxable", "value",
                                "GST", "Total", "2.0", "3.0", "12.5", "31/3/2025", "10063020", "105.00", "210.00",
                                "10.00", "120.00MRP", "100.00", "5.00", "1.10", "3.30", "84845.79", "1060572.38",
                                "1250.50", "105000.00MRP", "84745.75", "15254.24", "1249999.88",
                                // and the totals under the table
                                "1060850.88", "1260.50", "1059590.38", "190688.00", "1250278.38"};
        for (const QString &word : whole)
            QVERIFY2(words.contains(word),
                     qPrintable(word + QStringLiteral(" is broken in: ") + words.join(QLatin1Char(' '))));
        QCOMPARE(PdfTools::pageCount(path()), 1);
    }

    // The milk line opens the GST column for the table. Its rate of 0 prints 0.00, while the salt
    // line, which has no rate, prints N/A in the same column.
    void gstCellOfARateWithoutTax()
    {
        const Product taxed = gstProduct(QStringLiteral("Milk"), 30, QStringLiteral("0"), QStringLiteral("30"),
                                         QStringLiteral("0.00"));
        build(saleOf({orderLine(taxed, 1), orderLine(plainProduct(QStringLiteral("Salt"), 25), 1)}));
        const QString painted = PdfTools::paintedText(path());
        QVERIFY2(inOrder(painted, {"Milk", "30.00", "0.00", "30.00", "Salt", "25.00", "N/A", "25.00"}),
                 qPrintable(painted));
    }

    void totals_data()
    {
        QTest::addColumn<QString>("subTotal");
        QTest::addColumn<QString>("totalGst");
        QTest::addColumn<QStringList>("rows");

        // The grand total is sub total plus GST total: 201.68 + 36.30 = 237.98.
        QTest::newRow("sums") << "201.68"
                              << "36.30" << QStringList{"Sub Total: 201.68", "GST Total: 36.30", "Grand Total: 237.98"};
        // The sub total is rewritten with two decimals, but the GST total prints as it was given.
        // 100.5 + 0.125 = 100.625 is rounded up to 100.63.
        QTest::newRow("sub total rewritten")
            << "100.5"
            << "0.125" << QStringList{"Sub Total: 100.50", "GST Total: 0.125", "Grand Total: 100.63"};
        QTest::newRow("empty sub total") << ""
                                         << ""
                                         << QStringList{"Sub Total: 0.00", "GST Total: 0.00", "Grand Total: 0.00"};
    }

    void totals()
    {
        QFETCH(QString, subTotal);
        QFETCH(QString, totalGst);
        QFETCH(QStringList, rows);
        // The line has a GST rate and a discount because the GST Total, Total Amount and Discount
        // rows depend on them.
        A4InvoiceInput input = saleOf({orderLine(gstProduct(QStringLiteral("Rice"), 59.5, QStringLiteral("18"),
                                                            QStringLiteral("50.42"), QStringLiteral("9.08")),
                                                 2, QStringLiteral("10"))});
        input.subTotal = subTotal;
        input.totalGst = totalGst;
        build(input);
        const QString text = simplified(PdfTools::text(path()));
        // Matched as one run of text, so a missing row, a changed order or something printed in
        // between fails.
        QVERIFY2(text.contains(QStringLiteral("Total Amount: 211.68 Discount: 10.00 ") + rows.join(QLatin1Char(' '))
                               + QStringLiteral(" Thank you for your business")),
                 qPrintable(text));
    }

    void date_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<bool>("convertToSale");
        QTest::addColumn<QString>("date");

        // Today's date prints without leading zeros, unlike a creation date, which prints as
        // 05/01/2025.
        const QString today = QDate::currentDate().toString(QStringLiteral("d/M/yyyy"));
        QTest::newRow("creation date") << "2025-01-05 10:15:00.000" << false << "05/01/2025";
        // The day written in the text is expected, also for a time marked as UTC one millisecond
        // before midnight.
        QTest::newRow("UTC creation") << "2024-12-31 23:59:59.999Z" << false << "31/12/2024";
        // A conversion is dated on the day it is made, even though a creation time is given.
        QTest::newRow("converting an estimate") << "2025-01-05 10:15:00.000" << true << today;
        QTest::newRow("no creation time") << "null" << false << today;
        QTest::newRow("empty creation time") << "" << false << today;
    }

    void date()
    {
        QFETCH(QString, createdAt);
        QFETCH(bool, convertToSale);
        QFETCH(QString, date);
        A4InvoiceInput input = saleOf({});
        input.createdAt = createdAt;
        input.convertToSale = convertToSale;
        build(input);
        const QString text = simplified(PdfTools::text(path()));
        // The blank after the date closes the year, so extra characters behind it would fail.
        QVERIFY2(text.startsWith(QStringLiteral("Invoice No: 42 Date: ") + date + QLatin1Char(' ')), qPrintable(text));
    }

    void fromBlock()
    {
        // The line has a GST rate because the shop's GSTIN is printed only then.
        build(saleOf({orderLine(gstProduct(QStringLiteral("Rice"), 59.5, QStringLiteral("5"), QStringLiteral("56.67"),
                                           QStringLiteral("2.83")),
                                1)}));
        const QString text = PdfTools::text(path());
        for (const char *line :
             {"From:", "Sharma Stores", "GSTIN: 29abcde1234f1z5", "MG Road", "Bengaluru", "Karnataka", "India",
              "Email: shop@example.com", "Phone: 9876543210", "DL Number: KA-DL-77"})
            QVERIFY2(QRegularExpression(QStringLiteral("(^|\\n)\\s*") + QRegularExpression::escape(QLatin1String(line)))
                         .match(text)
                         .hasMatch(),
                     line);
        QVERIFY(!text.contains(QLatin1String("Billed to:")));
    }

    void addressPiecesKeepTheirInnerBlanks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("lines");

        // An object gives its pieces in the order locality, city, state, country. "Maharashtra
        // 411001" must stay one piece despite the blank in it.
        QTest::newRow("object") << R"({"locality":"12 MG Road","city":"New Delhi","state":"Maharashtra 411001",
            "country":"India"})" << QStringList{"12 MG Road", "New Delhi", "Maharashtra 411001", "India"};
        QTest::newRow("blanks around the values")
            << R"({"locality":"  Park Street ","city":" Kolkata ","state":"West Bengal  ","country":" India"})"
            << QStringList{"Park Street", "Kolkata", "West Bengal", "India"};
        // A plain JSON string is split at its commas, and the blanks after them are dropped: three
        // pieces here.
        QTest::newRow("a text") << R"("Shop 4, Main Bazar, Pune 411002")"
                                << QStringList{"Shop 4", "Main Bazar", "Pune 411002"};
    }

    void addressPiecesKeepTheirInnerBlanks()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, lines);
        // Salt has no GST rate, so no GSTIN comes between the shop's name and the address, which
        // the comparison below relies on.
        A4InvoiceInput input = saleOf({orderLine(plainProduct(QStringLiteral("Salt"), 25), 1)});
        input.user.address = Json::parse(address.toStdString());
        build(input);
        const QString text = PdfTools::text(path());
        // Between the shop's name and its e-mail, one piece a line, as typed.
        const QString from = simplified(
            text.section(QStringLiteral("Sharma Stores"), 1).section(QStringLiteral("Email:"), 0, 0));
        QCOMPARE(from, lines.join(QLatin1Char(' ')));
        for (const QString &line : lines) {
            // Anchored at both ends of the line, so two pieces printed side by side fail here
            // although the comparison above would accept them.
            QVERIFY2(QRegularExpression(QStringLiteral("(^|\\n)\\s*") + QRegularExpression::escape(line)
                                        + QStringLiteral("\\s*(\\n|$)"))
                         .match(text)
                         .hasMatch(),
                     qPrintable(line + QStringLiteral(" in ") + text));
        }
    }

    void absentShopDetails()
    {
        A4InvoiceInput input = saleOf({orderLine(plainProduct(QStringLiteral("Salt"), 25), 1)});
        input.user = User{};
        // Builds a JSON string value. It is not parsed, as the bare words would not be valid JSON.
        input.user.address = Json(QStringLiteral("MG Road").toStdString());
        input.shopName.clear();
        build(input);
        const QString text = simplified(PdfTools::text(path()));
        // "Name" at the end is the table's first header, so the match also shows that nothing else
        // follows the empty details. A missing e-mail prints as "null", a missing phone or DL
        // number as nothing.
        QVERIFY2(text.contains(QStringLiteral("From: MG Road Email: null Phone: DL Number: Name")), qPrintable(text));
    }

    void billedTo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dlNumber");
        QTest::addColumn<QString>("expected");

        QTest::newRow("name and DL number") << "Ravi"
                                            << "DL-9"
                                            << "Billed to: Name: Ravi DL Number: DL-9";
        QTest::newRow("only a DL number") << ""
                                          << "DL-9"
                                          << "Billed to: DL Number: DL-9";
        // Without a name and a DL number the heading "Billed to:" goes away too.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "";
    }

    void billedTo()
    {
        QFETCH(QString, name);
        QFETCH(QString, dlNumber);
        QFETCH(QString, expected);
        A4InvoiceInput input = saleOf({});
        // For an empty name the receiver is left unset, not set to an empty text.
        if (!name.isEmpty())
            input.order.reciverName = name;
        input.order.businessName = QString();
        input.dlNumber = dlNumber;
        build(input);
        const QString text = PdfTools::text(path());
        // The block sits at the right edge, one line under the other.
        QStringList right;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("Qty")))
                break; // the table
            // The shop's block fills the left part of the page, so the first 40 characters are cut
            // off. A shop detail reaching past them would be read as part of this block. mid()
            // gives an empty text for shorter lines.
            const QString tail = line.mid(40).trimmed();
            // The date stands at the right edge as well and is left out by its label.
            if (line.size() > 40 && !tail.isEmpty() && !line.contains(QLatin1String("Date:")))
                right.append(tail.simplified());
        }
        QCOMPARE(right.join(QLatin1Char(' ')), expected);
    }

    void estimateHeaderText()
    {
        A4InvoiceInput input = saleOf({orderLine(plainProduct(QStringLiteral("Oil"), 100), 1)}, OrderType::estimate);
        input.headerText = QStringLiteral("Estimate No: 5");
        build(input);
        QVERIFY(simplified(PdfTools::text(path())).startsWith(QLatin1String("Estimate No: 5 Date: 05/01/2025 From:")));
    }

    void saleReturnHasNoHeaderText()
    {
        A4InvoiceInput input = saleOf({orderLine(plainProduct(QStringLiteral("Oil"), 100), 1)}, OrderType::saleReturn);
        // Without a header text the page begins directly with the date.
        input.headerText.clear();
        build(input);
        QVERIFY2(simplified(PdfTools::text(path())).startsWith(QLatin1String("Date: 05/01/2025 From:")),
                 qPrintable(PdfTools::text(path())));
    }

    void manyLinesContinueOnFurtherPages()
    {
        QList<OrderItemInput> lines;
        // The number is padded to three digits, so no name is the beginning of another, as Item1
        // would be of Item10.
        for (int i = 1; i <= 120; ++i)
            lines.append(orderLine(plainProduct(QStringLiteral("Item%1").arg(i, 3, 10, QLatin1Char('0')), i), 1));
        build(saleOf(lines));
        const int pages = PdfTools::pageCount(path());
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        QString all;
        for (int page = 1; page <= pages; ++page) {
            const QString painted = PdfTools::paintedText(path(), page);
            // The header is repeated on each page and followed at once by an item, so the last
            // page must carry at least one row and not the totals alone.
            QVERIFY2(painted.contains(QLatin1String("NameQtyRateAmountTotalItem")), qPrintable(QString::number(page)));
            all += painted;
        }
        for (int i = 1; i <= 120; ++i) {
            const QString name = QStringLiteral("Item%1").arg(i, 3, 10, QLatin1Char('0'));
            // Counted over the joined pages: a row lost at a page break gives 0 and one printed on
            // both sides gives 2. The "1.0" is the quantity behind the name.
            QCOMPARE(all.count(name + QStringLiteral("1.0")), 1);
        }
        QVERIFY(PdfTools::paintedText(path(), pages).contains(QLatin1String("GrandTotal:")));
        for (const QSizeF &size : PdfTools::pageSizes(path()))
            QVERIFY(qAbs(size.height() - 841.89) < 0.01);
    }

    void missingPiecesPrintEmpty()
    {
        // A line with a quantity but no product keeps its row: the name is empty, the quantity
        // prints as 2.0 and the money as 0.00.
        OrderItemInput noProduct;
        noProduct.quantity = 2;
        A4InvoiceInput input = saleOf({noProduct, orderLine(plainProduct(QStringLiteral("Salt"), 25), 1)});
        input.user = User{};
        build(input);
        const QString painted = PdfTools::paintedText(path());
        QVERIFY2(inOrder(painted, {"NameQtyRateAmountTotal", "2.0", "0.00", "0.00", "Salt"}), qPrintable(painted));
        // Missing data is no error here: the file is still saved and opened once.
        QCOMPARE(m_sandbox->openedUrls().size(), 1);
    }

    void priceThatIsNotANumberIsAnError()
    {
        OrderItemInput line = orderLine(
            gstProduct(QStringLiteral("Rice"), 59.5, QStringLiteral("18"), QStringLiteral("x"), QStringLiteral("9.08")),
            1);
        // Neither the product's price nor the line's own can be read as a number, so the error
        // must come whichever of them is used.
        line.baseSellingPrice = QStringLiteral("fifty");
        // generatePdf is called directly below, without build(), so the old file has to be removed
        // here for the exists() check to mean anything.
        QFile::remove(path());
        const A4InvoiceInput in = saleOf({line});
        QVERIFY_THROWS_EXCEPTION(
            DocumentError,
            awaitTask(generatePdf(in.order, in.shopName, false, in.createdAt, in.totalDiscount, {}, in.totalGst,
                                  in.headerText, in.orderType, in.subTotal, in.totalAmount, in.user)));
        // The error must leave no half-written file behind, and nothing may be opened.
        QVERIFY(!QFile::exists(path()));
        QVERIFY(m_sandbox->openedUrls().isEmpty());
    }

    void unwritableFolderIsAnError()
    {
        const QString folder = m_sandbox->documentsFolder();
        QDir(folder).removeRecursively();
        // A plain file in place of the folder stops it from being created. Taking away write
        // permission would not stop a run as root.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const A4InvoiceInput in = saleOf({});
        QString message;
        try {
            awaitTask(generatePdf(in.order, in.shopName, false, in.createdAt, in.totalDiscount, {}, in.totalGst,
                                  in.headerText, in.orderType, in.subTotal, in.totalAmount, in.user));
        } catch (const DocumentError &error) {
            message = error.message();
        }
        // Removed before the checks, because a failing QVERIFY2 leaves the function and the
        // blocker would then break the tests that follow.
        QFile::remove(folder);
        // If nothing was thrown the message is empty, so this fails in that case as well.
        QVERIFY2(message.startsWith(QLatin1String("Could not save Invoice.pdf: ")), qPrintable(message));
        QVERIFY(m_sandbox->openedUrls().isEmpty());
        // The folder is made again when it is missing.
        build(in);
        QVERIFY(QFile::exists(path()));
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a source file, not in
// a header.
QTEST_MAIN(A4InvoicePdfTest)
#include "tst_a4invoicepdf.moc"
