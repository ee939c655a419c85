/*
 * Renders receipts and kitchen tickets for 80 mm and 57 mm rolls, then reads the finished PDFs
 * back through poppler and checks page size, fonts, text and word positions. Small builders make
 * the orders and ticket rows and pick the generator for the width. The resulting task is awaited
 * before the file is opened. Each kind of document has one fixed file name in a shared sandbox, so
 * a second render replaces the first, and a test that compares two pages has to measure the first
 * before it makes the second.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "awaittask.h"
#include "core/documents/documenterror.h"
#include "core/documents/pdfkotui.h"
#include "core/documents/pdfui.h"
#include "core/documents/rollformat.h"
#include "documentfixtures.h"
#include "documentsandbox.h"

// The data tables store these types in QVariant, so addColumn and QFETCH need them known as
// metatypes.
Q_DECLARE_METATYPE(RollWidth)
Q_DECLARE_METATYPE(QList<OrderItemInput>)
Q_DECLARE_METATYPE(User)

namespace {

// Day, hour, minute and second are chosen to show padding and the 12-hour clock: the receipt
// prints the date as 04/12/26, the ticket prints Dec 4, 2026 03:07:09 PM.
const QDateTime kMoment(QDate(2026, 12, 4), QTime(15, 7, 9));

Order orderOf(QList<OrderItemInput> lines)
{
    Order order;
    order.orderItems = std::move(lines);
    return order;
}

// The amounts are fixed and not worked out from the order: GST 36.30 plus subtotal 201.68 gives
// the total 237.98. Tests can therefore expect the same figures whatever lines they pass. The
// strings go in as GST, number, subtotal, total; as all are QString, the compiler would not notice
// a swap.
QCoro::Task<> receipt(RollWidth width, const Order &order, const User &user = shopUser())
{
    const auto build = width == RollWidth::mm80 ? &PdfUI::generate80mmPdf : &PdfUI::generate57mmPdf;
    return build(kMoment, QStringLiteral("36.30"), QStringLiteral("42"), order, QStringLiteral("201.68"),
                 QStringLiteral("237.98"), user);
}

QCoro::Task<> ticket(RollWidth width, std::vector<Json> rows, const QString &table = QStringLiteral("7"),
                     const QDateTime &moment = kMoment)
{
    const auto build = width == RollWidth::mm80 ? &PdfKotUI::generate80mmKot : &PdfKotUI::generate57mmKot;
    return build(moment, {QStringLiteral("Item"), QStringLiteral("Qty")}, std::move(rows), table, shopUser());
}

// Row i is named "Dish i" and has the integer quantity i. A count of 0 gives an empty list.
std::vector<Json> entries(int count)
{
    std::vector<Json> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(Json{{"name", QStringLiteral("Dish %1").arg(i).toStdString()}, {"qty", i}});
    return rows;
}

// Roll widths in PDF points, mm * 72 / 25.4: 80 mm gives 226.77 and 57 mm gives 161.57. Rounding
// to two places is why the callers compare within 0.01.
qreal expectedWidth(RollWidth width)
{
    return width == RollWidth::mm80 ? 226.77 : 161.57;
}

// Line i is one "Soap i" at a price of 10 + i.
QList<OrderItemInput> lines(int count)
{
    QList<OrderItemInput> list;
    for (int i = 1; i <= count; ++i)
        list.append(orderLine(plainProduct(QStringLiteral("Soap %1").arg(i), 10 + i), 1));
    return list;
}

} // namespace

// QtTest runs the private slots in order of declaration and feeds each test from the slot with the
// same name plus _data.
class RollPdfTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DocumentSandbox> m_sandbox;

    QString invoicePath() const { return m_sandbox->documentPath(QStringLiteral("Invoice.pdf")); }
    QString kotPath() const { return m_sandbox->documentPath(QStringLiteral("KOT.pdf")); }

    // A page count other than one gives an invalid QSizeF of -1 by -1, so a receipt that spilled
    // onto a second page fails the width and height checks of the callers.
    QSizeF onlyPage(const QString &path)
    {
        const QList<QSizeF> sizes = PdfTools::pageSizes(path);
        return sizes.size() == 1 ? sizes[0] : QSizeF();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // scripts/install-deps installs them; a run without them fails rather than passing unread.
        QVERIFY2(PdfTools::available(), "the poppler tools are not installed");
        // One sandbox serves the whole run. It must exist before init() first runs, as that
        // dereferences it.
        m_sandbox = std::make_unique<DocumentSandbox>();
    }

    // Runs before every data row. The opened list then holds only what the current row opened,
    // which the check for an empty list in writeFailures relies on.
    void init() { m_sandbox->clearOpened(); }

    // Shared table with one row per roll width; the _data slots of several tests just forward to
    // it.
    void widths_data()
    {
        QTest::addColumn<RollWidth>("width");
        QTest::newRow("80 mm") << RollWidth::mm80;
        QTest::newRow("57 mm") << RollWidth::mm57;
    }

    void receiptPageGrowsWithItsLines_data() { widths_data(); }
    void receiptPageGrowsWithItsLines()
    {
        QFETCH(RollWidth, width);
        awaitTask(receipt(width, orderOf(lines(1))));
        const QSizeF one = onlyPage(invoicePath());
        awaitTask(receipt(width, orderOf(lines(20))));
        const QSizeF twenty = onlyPage(invoicePath());
        QVERIFY2(qAbs(one.width() - expectedWidth(width)) < 0.01, qPrintable(QString::number(one.width())));
        QCOMPARE(twenty.width(), one.width());
        // Nineteen more lines must add over 171 pt, at least 9 pt each, so a page of fixed height
        // fails.
        QVERIFY2(twenty.height() > one.height() + 19 * 9,
                 qPrintable(QStringLiteral("%1 %2").arg(one.height()).arg(twenty.height())));
        for (const QString &font : PdfTools::fonts(invoicePath()))
            QVERIFY2(font.startsWith(QLatin1String("OpenSans")) && font.endsWith(QLatin1String(" yes")),
                     qPrintable(font));
        // Two receipts were made in this row, so the last opened URL is the one compared.
        QCOMPARE(m_sandbox->openedUrls().constLast(), QUrl::fromLocalFile(invoicePath()));
    }

    // The GST row is expected once any line has a rate. The GSTIN line needs that too, and also a
    // number that is neither empty nor the text "null".
    void receiptContent_data()
    {
        QTest::addColumn<RollWidth>("width");
        QTest::addColumn<QList<OrderItemInput>>("items");
        QTest::addColumn<QString>("gstIn");
        QTest::addColumn<bool>("gstinLine");
        QTest::addColumn<bool>("gstRow");

        // The parts add up to the price: 94.76 net plus 4.74 tax at 5 percent is 99.50.
        const Product taxed = gstProduct(QStringLiteral("Rice"), 99.5, QStringLiteral("5"), QStringLiteral("94.76"),
                                         QStringLiteral("4.74"));
        const Product plain = plainProduct(QStringLiteral("Soap"), 99.5);
        for (const RollWidth width : {RollWidth::mm80, RollWidth::mm57}) {
            const char *w = width == RollWidth::mm80 ? "80 mm" : "57 mm";
            QTest::addRow("%s, every rate null", w)
                << width << QList<OrderItemInput>{orderLine(plain, 3)} << "29abc" << false << false;
            QTest::addRow("%s, one rate is enough", w)
                << width << QList<OrderItemInput>{orderLine(plain, 3), orderLine(taxed, 3)} << "29abc" << true << true;
            // This is the four-letter word, not a null QString.
            QTest::addRow("%s, GSTIN null", w)
                << width << QList<OrderItemInput>{orderLine(taxed, 3)} << "null" << false << true;
            QTest::addRow("%s, GSTIN empty", w)
                << width << QList<OrderItemInput>{orderLine(taxed, 3)} << "" << false << true;
            QTest::addRow("%s, no lines", w) << width << QList<OrderItemInput>{} << "29abc" << false << false;
        }
    }

    void receiptContent()
    {
        QFETCH(RollWidth, width);
        QFETCH(QList<OrderItemInput>, items);
        QFETCH(QString, gstIn);
        QFETCH(bool, gstinLine);
        QFETCH(bool, gstRow);
        User user = shopUser();
        user.gstIN = gstIn;
        awaitTask(receipt(width, orderOf(items), user));
        const QString text = PdfTools::text(invoicePath()).simplified();
        // The date is pinned to the moment passed in, while the clock is matched only by its shape
        // of two digits, colon, two digits.
        static const QRegularExpression time(QStringLiteral("Invoice No: 42 04/12/26 \\d\\d:\\d\\d "));
        // The number is given as 29abc and expected in capitals. The text was simplified, so line
        // breaks count as single spaces here.
        const QString head = QStringLiteral("Sharma Stores ") + (gstinLine ? QStringLiteral("GSTIN 29ABC ") : QString())
            + QStringLiteral("MG Road Bengaluru Karnataka India 9876543210 Invoice No:");
        QVERIFY2(text.startsWith(head), qPrintable(text));
        QVERIFY2(time.match(text).hasMatch(), qPrintable(text));
        QStringList rows;
        // Quantity and price are written out, so items in the table must have quantity 3 and price
        // 99.5. The receipt shows the unit price, 99.50, and not the line amount of 298.50.
        for (const OrderItemInput &item : items)
            rows.append(QStringLiteral("3.0 %1 99.50").arg(*item.product->name));
        // With no lines the joined rows are empty and the separating space is left out, so the
        // tail begins at Subtotal. Text between the head and the tail is not compared.
        const QString tail = rows.join(QLatin1Char(' ')) + (rows.isEmpty() ? QString() : QStringLiteral(" "))
            + QStringLiteral("Subtotal 201.68 ") + (gstRow ? QStringLiteral("GST 36.30 ") : QString())
            + QStringLiteral("Grand Total 237.98 Thank You and see you again.");
        QVERIFY2(text.endsWith(tail), qPrintable(text));
    }

    void longNameWrapsAndStaysWhole_data() { widths_data(); }
    void longNameWrapsAndStaysWhole()
    {
        QFETCH(RollWidth, width);
        const QString name = QStringLiteral("Basmati rice premium long grain extra aged");
        awaitTask(receipt(width, orderOf({orderLine(plainProduct(name, 120), 2)})));
        const QString painted = PdfTools::paintedText(invoicePath());
        // The painted text carries no spaces, so they are removed from the name before the search.
        // Finding quantity, name and price in one run shows that wrapping lost no letters and kept
        // the order.
        QVERIFY2(
            painted.contains(QStringLiteral("2.0") + QString(name).remove(QLatin1Char(' ')) + QStringLiteral("120.0")),
            qPrintable(painted));
        // Wrapped: the name takes several lines of the laid-out text.
        const QString text = PdfTools::text(invoicePath());
        QVERIFY2(!text.contains(name), qPrintable(text));
    }

    void missingPiecesPrintEmpty_data() { widths_data(); }
    // An order line without a product and a user without a shop name must still print. The address
    // is a plain JSON string here, not an object, and is expected word for word as the first text.
    // Name and price stay blank, so 4.0 is followed directly by Subtotal.
    void missingPiecesPrintEmpty()
    {
        QFETCH(RollWidth, width);
        OrderItemInput noProduct;
        noProduct.quantity = 4;
        User user;
        user.address = Json("Near the temple");
        awaitTask(receipt(width, orderOf({noProduct}), user));
        const QString text = PdfTools::text(invoicePath()).simplified();
        QVERIFY2(text.startsWith(QLatin1String("Near the temple Invoice No: 42")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String(" 4.0 Subtotal 201.68")), qPrintable(text));
    }

    void everyTextStaysInsideTheMargins_data()
    {
        QTest::addColumn<RollWidth>("width");
        QTest::addColumn<QString>("number");
        QTest::addColumn<User>("user");
        QTest::addColumn<QList<OrderItemInput>>("items");
        QTest::addColumn<QString>("total");

        User longShop = shopUser();
        longShop.businessName = QStringLiteral("Sri Venkateswara Wholesale Provisions");
        longShop.address = Json::parse(R"({"locality":"Shop 12, Ground Floor, Sardar Vallabhbhai Patel Marg",
            "city":"Thiruvananthapuram","state":"Maharashtra 411001","country":"India"})");
        const QList<OrderItemInput> plain = {orderLine(plainProduct(QStringLiteral("Soap"), 45), 2)};
        // Figures that strain the columns: a long name with no space to break at, a price of ten
        // characters, and 0.1 + 0.2, which as a double is 0.30000000000000004 and would run wide
        // if printed in full.
        const QList<OrderItemInput> large = {
            orderLine(plainProduct(QStringLiteral("Chyawanprashavaleha"), 9999999.99), 0.1 + 0.2),
            orderLine(gstProduct(QStringLiteral("Rice"), 1234567.5, QStringLiteral("5"), QStringLiteral("1175778.57"),
                                 QStringLiteral("58788.93")),
                      1250)};
        for (const RollWidth width : {RollWidth::mm80, RollWidth::mm57}) {
            const char *w = width == RollWidth::mm80 ? "80 mm" : "57 mm";
            QTest::addRow("%s, sale", w) << width << "42" << shopUser() << plain << "90.00";
            QTest::addRow("%s, purchase", w) << width << "1287" << shopUser() << plain << "90.00";
            // A sale return is numbered by the moment it was made: 14 digits.
            QTest::addRow("%s, sale return", w) << width << "20261217153045" << shopUser() << plain << "90.00";
            QTest::addRow("%s, large figures", w)
                << width << "20261217153045" << shopUser() << large << "1543209375000.00";
            QTest::addRow("%s, long shop texts", w) << width << "20261217153045" << longShop << large << "99999999.99";
        }
    }

    void everyTextStaysInsideTheMargins()
    {
        QFETCH(RollWidth, width);
        QFETCH(QString, number);
        QFETCH(User, user);
        QFETCH(QList<OrderItemInput>, items);
        QFETCH(QString, total);
        // Called directly because receipt() fixes the number and the amounts. The same total
        // serves as GST, subtotal and grand total, so all three places are tried with the widest
        // figure.
        const auto build = width == RollWidth::mm80 ? &PdfUI::generate80mmPdf : &PdfUI::generate57mmPdf;
        awaitTask(build(kMoment, total, number, orderOf(items), total, total, user));

        const qreal pageWidth = onlyPage(invoicePath()).width();
        // The 80 mm body keeps 15 pt more on the right.
        const qreal left = kRollMargin;
        const qreal right = pageWidth - kRollMargin - (width == RollWidth::mm80 ? 15 : 0);
        const QList<PdfTools::Word> words = PdfTools::words(invoicePath());
        // Without this an empty word list would pass the loop below unnoticed.
        QVERIFY(words.size() > 10);
        // Offenders are collected first, so one failure message lists them all with their edges.
        // Half a point of tolerance is allowed on each side.
        QStringList outside;
        for (const PdfTools::Word &word : words) {
            if (word.box.left() < left - 0.5 || word.box.right() > right + 0.5)
                outside.append(QStringLiteral("%1 [%2, %3]").arg(word.text).arg(word.box.left()).arg(word.box.right()));
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("; "))));
        // Nothing is dropped to fit: the number, the date and every amount are all there.
        const QString painted = PdfTools::paintedText(invoicePath());
        for (const QString &piece : {number, QStringLiteral("04/12/26"), total})
            QVERIFY2(painted.contains(piece), qPrintable(piece + QStringLiteral(" in ") + painted));
        // This works for names of a single word, since the painted text has no spaces. Each item
        // also needs a product, which is dereferenced here.
        for (const OrderItemInput &item : items)
            QVERIFY2(painted.contains(*item.product->name), qPrintable(painted));
    }

    // The file already there is not a PDF, so reading one page of the right width proves that its
    // content was replaced and not kept or added to.
    void receiptReplacesTheInvoice()
    {
        QFile old(invoicePath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier invoice");
        old.close();
        awaitTask(receipt(RollWidth::mm57, orderOf(lines(2))));
        QVERIFY(qAbs(onlyPage(invoicePath()).width() - 161.57) < 0.01);
    }

    void ticketPage_data() { widths_data(); }
    void ticketPage()
    {
        QFETCH(RollWidth, width);
        awaitTask(ticket(width, entries(4)));
        const QSizeF four = onlyPage(kotPath());
        awaitTask(ticket(width, entries(12)));
        const QSizeF twelve = onlyPage(kotPath());
        QVERIFY2(qAbs(four.width() - expectedWidth(width)) < 0.01, qPrintable(QString::number(four.width())));
        // Eight more entries must add over 96 pt, at least 12 pt each. Both counts are four or
        // more, so the closing space for short tickets does not enter the difference.
        QVERIFY(twelve.height() > four.height() + 8 * 12);
        for (const QString &font : PdfTools::fonts(kotPath()))
            QVERIFY2(font.startsWith(QLatin1String("OpenSans")) && font.endsWith(QLatin1String(" yes")),
                     qPrintable(font));
        QCOMPARE(m_sandbox->openedUrls().constLast(), QUrl::fromLocalFile(kotPath()));
    }

    void ticketClosingSpace_data() { widths_data(); }
    void ticketClosingSpace()
    {
        QFETCH(RollWidth, width);
        QList<qreal> heights;
        // Starting at 0 keeps the list index equal to the entry count.
        for (int count = 0; count <= 4; ++count) {
            awaitTask(ticket(width, entries(count)));
            heights.append(onlyPage(kotPath()).height());
        }
        // Each entry adds its row; below four entries 30 pt close the ticket.
        const qreal row = heights[2] - heights[1];
        QVERIFY(row > 10 && row < 30);
        QVERIFY(qAbs(heights[3] - heights[2] - row) < 0.01);
        // The fourth entry adds its row but removes the 30 pt, so the page gets shorter: a row of
        // 20 pt would change the height by -10.
        QVERIFY2(qAbs(heights[4] - heights[3] - (row - 30)) < 0.01,
                 qPrintable(QStringLiteral("%1 %2").arg(heights[3]).arg(heights[4])));
    }

    void ticketTexts_data()
    {
        QTest::addColumn<RollWidth>("width");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("head");

        QTest::newRow("80 mm afternoon") << RollWidth::mm80 << kMoment << "7"
                                         << "KOT Sharma Stores Dec 4, 2026 03:07:09 PM Table No: 7 Item Qty";
        // Ten minutes past midnight must read 12:10:00 AM, not 00:10.
        QTest::newRow("57 mm after midnight")
            << RollWidth::mm57 << QDateTime(QDate(2027, 1, 15), QTime(0, 10, 0)) << "T-12"
            << "KOT Sharma Stores Jan 15, 2027 12:10:00 AM Table No: T-12 Item Qty";
        QTest::newRow("no table number") << RollWidth::mm80 << kMoment << ""
                                         << "KOT Sharma Stores Dec 4, 2026 03:07:09 PM Table No: Item Qty";
    }

    void ticketTexts()
    {
        QFETCH(RollWidth, width);
        QFETCH(QDateTime, moment);
        QFETCH(QString, table);
        QFETCH(QString, head);
        // Quantities print by their JSON type: integer 2 as 2, double 2.5 as 2.5, double 2.0 as
        // 2.0, and a string as it stands. The repeated dish must stay two rows and not be merged.
        std::vector<Json> rows = {Json{{"name", "Paneer tikka"}, {"qty", 2}}, Json{{"name", "Naan"}, {"qty", 2.5}},
                                  Json{{"name", "Lassi"}, {"qty", 2.0}},
                                  Json{{"name", "Paneer tikka"}, {"qty", "1 plate"}}};
        awaitTask(ticket(width, rows, table, moment));
        QCOMPARE(PdfTools::text(kotPath()).simplified(),
                 head + QStringLiteral(" Paneer tikka 2 Naan 2.5 Lassi 2.0 Paneer tikka 1 plate"));
    }

    // A ticket without entries still prints its full heading and the column titles.
    void emptyTicket()
    {
        awaitTask(ticket(RollWidth::mm57, {}));
        QCOMPARE(PdfTools::text(kotPath()).simplified(),
                 QStringLiteral("KOT Sharma Stores Dec 4, 2026 03:07:09 PM Table No: 7 Item Qty"));
    }

    void writeFailures_data()
    {
        QTest::addColumn<bool>("kitchen");
        QTest::addColumn<QString>("message");
        // Only the start of the message is compared; the reason that follows the colon is left
        // open.
        QTest::newRow("receipt") << false << "Could not save Invoice.pdf: ";
        QTest::newRow("kitchen ticket") << true << "Could not save KOT.pdf: ";
    }

    void writeFailures()
    {
        QFETCH(bool, kitchen);
        QFETCH(QString, message);
        // A plain file takes the place of the documents folder, so nothing can be created beneath
        // that path and the save must fail.
        const QString folder = m_sandbox->documentsFolder();
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Stays empty if nothing is thrown, which then fails the prefix check below.
        QString error;
        try {
            awaitTask(kitchen ? ticket(RollWidth::mm80, entries(1)) : receipt(RollWidth::mm80, orderOf(lines(1))));
        } catch (const DocumentError &failure) {
            error = failure.message();
        }
        // Removed before the checks, because a failing QVERIFY returns at once and would leave the
        // blocking file behind. The folder itself is not recreated here, which matters to any test
        // added after this one.
        QFile::remove(folder);
        QVERIFY2(error.startsWith(message), qPrintable(error));
        // A document that could not be saved must not be opened either.
        QVERIFY(m_sandbox->openedUrls().isEmpty());
    }
};

// The test class is declared in this source file, so its moc output has to be included here as
// well.
QTEST_MAIN(RollPdfTest)
#include "tst_rollpdf.moc"
