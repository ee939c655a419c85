// Kitchen tickets from the pending-orders board: the print dialog, the ticket
// written and opened, the print recorded on the stored ticket, and the
// ticket's history, all through the real board and the service in-process.
#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

#include "awaittask.h"
#include "core/documents/documentfile.h"
#include "core/models/order.h"
#include "core/heldorders/billingservice.h"
#include "core/heldorders/holdsession.h"
#include "core/kot/kot.h"
#include "core/kot/kotservice.h"
#include "core/support/datetimetext.h"
#include "core/support/preferences.h"
#include "documentsandbox.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/controls/customtextfield2.h"
#include "ui/controls/textcontroller.h"
#include "ui/heldorders/billinglistscreen.h"
#include "ui/heldorders/heldorderlistmodel.h"
#include "ui/kot/kothistorysheet.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

const QString kEmail = QStringLiteral("kitchen@board.test");
const QString kPassword = QStringLiteral("kitchen-pass-1");
const QString kBusiness = QStringLiteral("Kitchen Corner");
// Page widths in PDF points, 72 to the inch of 25.4 mm: 57 / 25.4 * 72 = 161.57 and 80 / 25.4 * 72
// = 226.77.
constexpr qreal k57mmWidth = 161.57;
constexpr qreal k80mmWidth = 226.77;

// One line of a ticket as a test writes it. Entries given without a time all share the default
// one, so any order seen among them comes from their place in the list and not from their times.
struct Entry
{
    QString name;
    double quantity;
    QString createdAt = QStringLiteral("2024-03-05 14:07:09.123");
};

// Each createdAt must be text that parseIsoDateTime can read, since its result is dereferenced
// unchecked.
QList<Item> itemsOf(const QList<Entry> &entries)
{
    QList<Item> items;
    for (const Entry &entry : entries)
        items.append(Item{entry.name, entry.quantity, *parseIsoDateTime(entry.createdAt)});
    return items;
}

// Reads the ticket through the service, so the call is itself recorded under "/kot/<id>" and meets
// any answer scripted for that path. Count requests before calling it, and clear faults first.
Kot ticketOf(const QString &kotId)
{
    return Kot::fromMap(awaitTask(KOTService::getKot(kotId)).at("kot"));
}

// A dish of the shop's catalogue, for orders with lines.
Product kulfi()
{
    // The amounts agree with each other: 47.62 + 2.38 = 50, where 2.38 is 5 percent of 47.62 and
    // splits into 1.19 + 1.19. initTestCase() adds the same product to the shop's catalogue.
    Product product;
    product.id = QStringLiteral("65f0c0ffee00000000000c01");
    product.name = QStringLiteral("Kulfi");
    product.sellingPrice = 50;
    product.gstRate = QStringLiteral("5");
    product.baseSellingPrice = QStringLiteral("47.62");
    product.saleIGST = QStringLiteral("2.38");
    product.saleCGST = QStringLiteral("1.19");
    product.saleSGST = QStringLiteral("1.19");
    product.createdAt = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    return product;
}

QList<OrderItemInput> kulfis(double quantity)
{
    return {OrderItemInput{.quantity = quantity, .product = kulfi()}};
}

// The held order the service lists under `kotId`.
Order storedOrder(const QString &kotId)
{
    for (const Json &map : awaitTask(BillingService().getAllBillingOrder())) {
        Order order = Order::fromMap(map);
        if (order.kotId == kotId)
            return order;
    }
    // An unknown id gives a default Order, so callers fail on the field they compare. Check the
    // number of lines before taking the first one.
    return Order{};
}

// Counts the print marks of a ticket. A mark is an ordinary entry named exactly "Printed"; its
// quantity is not looked at.
int printedCount(const QString &kotId)
{
    int count = 0;
    for (const Item &item : ticketOf(kotId).item)
        count += item.name == QLatin1String("Printed") ? 1 : 0;
    return count;
}

} // namespace

// Lets a list of entries be a column of test data. It stands outside the unnamed namespace because
// the macro specialises a Qt template.
Q_DECLARE_METATYPE(QList<Entry>)

class TestKotTicketPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstUseOffersBothSizes_data();
    void firstUseOffersBothSizes();
    void submitPrintsTheStoredSize_data();
    void submitPrintsTheStoredSize();
    void printsWhatChangedSinceTheLastPrint_data();
    void printsWhatChangedSinceTheLastPrint();
    void printIsRecordedOnlyOnceTheTicketIsWritten();
    void failedPrintRecordsNothing_data();
    void failedPrintRecordsNothing();
    void ticketKeepsTheTableConfirmed();
    void appendedWhilePrintingIsPrintedNext();
    void staleBoardChangesOnlyItsOwnField_data();
    void staleBoardChangesOnlyItsOwnField();
    void unreadableProfileClosesNothing();
    void historyListsEveryEntry();
    void unreadableHistoryOpensNoSheet();
    void longHistoryScrollsInsideThePage();
    void historyThatDoesNotReadSaysSo_data();
    void historyThatDoesNotReadSaysSo();

private:
    QString holdOrder(const QString &tableNo, const QList<Entry> &entries);
    BillingListScreen *openBoard();
    int rowOf(BillingListScreen *board, const QString &kotId) const;
    void click(BillingListScreen *board, int row, HeldOrderDelegate::Part part);
    QDialog *openPrintDialog(BillingListScreen *board, const QString &kotId);
    bool waitForTicket(int opened = 1);
    QString ticketRows() const;
    qreal ticketWidth() const;
    bool errorShown(const QString &start) const;

    // Declared before the shell, which is built on it, so that it is destroyed after the shell.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    std::unique_ptr<DocumentSandbox> m_sandbox;
    // Never reset between tests, so each order held during the run gets a kotId of its own.
    int m_orders = 0;
    QString m_businessId;
};

void TestKotTicketPrint::initTestCase()
{
    // Sends the standard paths to Qt's test locations, away from the user's own files and
    // settings. It has to come before anything looks those paths up.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(PdfTools::available(), "the poppler tools are installed");
    SplashScreen::setReplacementDelay(1h);
    // One service lasts for the whole run, unlike the shell and the sandbox, so orders held by one
    // test would still be there in the next if init() did not delete them.
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_businessId = m_service->createAccount(kEmail, kPassword, kBusiness);
    m_service->addProduct(m_businessId, kulfi());
}

void TestKotTicketPrint::init()
{
    // Signing in comes first, because the clearing below goes through BillingService for this
    // account.
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    m_sandbox = std::make_unique<DocumentSandbox>();
    // Every test starts with an empty board.
    for (const Json &map : awaitTask(BillingService().getAllBillingOrder()))
        awaitTask(BillingService().deleteBillingOrder(Order::fromMap(map).kotId.value_or(QString())));
}

void TestKotTicketPrint::cleanup()
{
    // The shell goes before the sandbox, so no screen that might still write or open a ticket
    // outlives the folder it uses.
    m_shell.reset();
    m_sandbox.reset();
}

QString TestKotTicketPrint::holdOrder(const QString &tableNo, const QList<Entry> &entries)
{
    // The counter fills the seconds, padded to two digits: the first order gets "2024-03-05
    // 14:07:01.500", the second "2024-03-05 14:07:02.500".
    QString kotId = QStringLiteral("2024-03-05 14:07:%1.500").arg(++m_orders, 2, 10, QLatin1Char('0'));
    // The order and its ticket are two records joined only by the kotId, so both must be created
    // with the same one. The entries go to the ticket; the order itself is held without lines.
    awaitTask(BillingService().createBillingOrder(Order{.kotId = kotId, .tableNo = tableNo}));
    awaitTask(KOTService::createKot(Kot{.kotId = kotId, .item = itemsOf(entries)}));
    return kotId;
}

BillingListScreen *TestKotTicketPrint::openBoard()
{
    // Forgets requests made while the test was being set up, so later counts begin with the
    // board's own loading.
    m_service->faults().clearRecorded();
    m_shell->open(QStringLiteral("/billing-list"), OrderType::sale);
    auto *board = qobject_cast<BillingListScreen *>(m_shell->topPage());
    // Returns null when another page is on top or the search field does not show in time; callers
    // check for it. The field serves as the sign that the board is ready for use.
    if (board && !QTest::qWaitFor([&] { return named(board, QStringLiteral("searchField"))->isVisible(); }, kTryMs))
        return nullptr;
    return board;
}

// Gives -1 while the order is not listed. The board loads its orders asynchronously, so tests poll
// this until it is 0 or more before they click.
int TestKotTicketPrint::rowOf(BillingListScreen *board, const QString &kotId) const
{
    for (int row = 0; row < board->model()->rowCount(); ++row) {
        if (board->model()->data(board->model()->index(row), HeldOrderListModel::KotIdRole).toString() == kotId)
            return row;
    }
    return -1;
}

// The parts of a card are painted by the delegate and are not widgets, so the click goes to the
// viewport at the middle of the part's rectangle. The row has to be scrolled into view, or the
// point lies outside the viewport.
void TestKotTicketPrint::click(BillingListScreen *board, int row, HeldOrderDelegate::Part part)
{
    QListView *view = board->view();
    const QRect item = view->visualRect(board->model()->index(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, HeldOrderDelegate::partRect(item, part).center());
}

// Waits twice: first for the order to be listed, then for the dialog to be visible after the
// click. It gives null if either does not happen in time.
QDialog *TestKotTicketPrint::openPrintDialog(BillingListScreen *board, const QString &kotId)
{
    if (!QTest::qWaitFor([&] { return rowOf(board, kotId) >= 0; }, kTryMs))
        return nullptr;
    click(board, rowOf(board, kotId), HeldOrderDelegate::Part::Print);
    QDialog *dialog = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                // Looked up afresh on each poll and by name alone. An earlier print dialog that is
                // not yet destroyed could be found instead, so tests wait for the old one to go
                // before opening another.
                dialog = board->findChild<QDialog *>(QStringLiteral("kotPrintDialog"));
                return dialog && dialog->isVisible();
            },
            kTryMs))
        return nullptr;
    return dialog;
}

bool TestKotTicketPrint::waitForTicket(int opened)
{
    // Every ticket is saved under the same file name, so a second print cannot be told from the
    // first by its path. The openings are counted instead, and clearOpened() starts the count
    // again.
    const QUrl ticket = QUrl::fromLocalFile(m_sandbox->documentPath(kKotFileName));
    return QTest::qWaitFor([&] { return m_sandbox->openedUrls().count(ticket) >= opened; }, kTryMs);
}

QString TestKotTicketPrint::ticketRows() const
{
    // The rows follow the heading pair; white space is taken out.
    const QString text = PdfTools::paintedText(m_sandbox->documentPath(kKotFileName));
    // Takes everything after the first "ItemQty": "...ItemQtyNaan3.0PaneerTikka2.0" gives
    // "Naan3.0PaneerTikka2.0". A ticket without rows gives an empty text.
    return text.section(QStringLiteral("ItemQty"), 1);
}

qreal TestKotTicketPrint::ticketWidth() const
{
    const QList<QSizeF> pages = PdfTools::pageSizes(m_sandbox->documentPath(kKotFileName));
    // A ticket must be one page. With any other page count the width is -1, which fails every
    // comparison with a paper width.
    return pages.size() == 1 ? pages.first().width() : -1;
}

// Looks through all messages shown so far and matches only the beginning, so a test can leave out
// the details that follow.
bool TestKotTicketPrint::errorShown(const QString &start) const
{
    for (const auto &[kind, text] : m_shell->snackBars()) {
        if (kind == SnackBarKind::Error && text.startsWith(start))
            return true;
    }
    return false;
}

void TestKotTicketPrint::firstUseOffersBothSizes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qreal>("width");
    // The button reads "58mm", while the stored preference and the page width are those of 57 mm
    // paper.
    QTest::newRow("58mm") << "size57Button"
                          << "57mm" << k57mmWidth;
    QTest::newRow("80mm") << "size80Button"
                          << "80mm" << k80mmWidth;
}

void TestKotTicketPrint::firstUseOffersBothSizes()
{
    QFETCH(QString, button);
    QFETCH(QString, stored);
    QFETCH(qreal, width);
    const QString kotId = holdOrder(QStringLiteral("12"),
                                    {{QStringLiteral("Paneer Tikka"), 2}, {QStringLiteral("Naan"), 3}});
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    // QPointer turns null when the dialog is destroyed, which lets the test wait for it to be gone
    // without touching a dead pointer.
    QPointer<QDialog> dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    QVERIFY(!dialog->findChild<QAbstractButton *>(QStringLiteral("submitButton")));
    QCOMPARE(named<QAbstractButton>(dialog, QStringLiteral("size57Button"))->text(), QStringLiteral("58mm"));
    QCOMPARE(named<QAbstractButton>(dialog, QStringLiteral("size80Button"))->text(), QStringLiteral("80mm"));
    auto *field = named<CustomTextField2>(dialog, QStringLiteral("tableNoField"));
    QCOMPARE(field->lineEdit()->placeholderText(), QStringLiteral("Enter Table No (optional)"));
    QCOMPARE(field->lineEdit()->text(), QStringLiteral("12"));
    // Selecting the text makes the typing replace it; otherwise "14" would be added to the "12"
    // already there.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("14"));

    // A size button does two things in one click: it stores the size as the default and confirms
    // the dialog. The preference is compared at once, without waiting.
    ScreenDriver::click(named<QAbstractButton>(dialog, button));
    QCOMPARE(Preferences::textValue(PreferenceKeys::defaultKot), stored);
    QVERIFY(waitForTicket());
    QVERIFY(qAbs(ticketWidth() - width) < 0.1);
    const QString text = PdfTools::text(m_sandbox->documentPath(kKotFileName)).simplified();
    QVERIFY2(text.contains(kBusiness) && text.contains(QStringLiteral("Table No: 14")), qPrintable(text));
    // The newest product first.
    QCOMPARE(ticketRows(), QStringLiteral("Naan3.0PaneerTikka2.0"));
    // The print is recorded after the ticket has been opened, so the mark may not be there yet.
    // Each poll reads the ticket from the service again.
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), 1, kTryMs);

    // The table is saved on the held order and shown on its card after the refresh.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    const auto puts = m_service->faults().requestsTo(QStringLiteral("/billingorder/") + kotId);
    QCOMPARE(puts.size(), 1);
    QCOMPARE(TestJson::bodyOf(puts.first()).value("tableNo", std::string()), std::string("14"));
    // The row is looked up on every poll, since the refresh rebuilds what the board lists. While
    // the order is missing, the row is -1 and the text is empty, so the polling goes on.
    QTRY_COMPARE_WITH_TIMEOUT(
        board->model()->data(board->model()->index(rowOf(board, kotId)), HeldOrderListModel::TableNoRole).toString(),
        QStringLiteral("14"), kTryMs);

    // Once a size is stored the dialog offers Submit alone.
    dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    QCOMPARE(named<QAbstractButton>(dialog, QStringLiteral("submitButton"))->text(), QStringLiteral("Submit"));
    QVERIFY(!dialog->findChild<QAbstractButton *>(QStringLiteral("size57Button")));
    QVERIFY(!dialog->findChild<QAbstractButton *>(QStringLiteral("size80Button")));
    dialog->reject();
}

void TestKotTicketPrint::submitPrintsTheStoredSize_data()
{
    QTest::addColumn<QString>("stored"); // empty: no size stored
    QTest::addColumn<bool>("enter");
    QTest::addColumn<qreal>("width"); // 0: nothing printed
    QTest::newRow("57mm") << "57mm" << false << k57mmWidth;
    QTest::newRow("80mm") << "80mm" << false << k80mmWidth;
    QTest::newRow("80mm by Enter") << "80mm" << true << k80mmWidth;
    // A stored size that is not known still offers Submit and still saves the table, but prints
    // nothing.
    QTest::newRow("unknown size") << "A4" << false << 0.0;
    QTest::newRow("Enter with no size") << "" << true << 0.0;
}

void TestKotTicketPrint::submitPrintsTheStoredSize()
{
    QFETCH(QString, stored);
    QFETCH(bool, enter);
    QFETCH(qreal, width);
    // With no size the preference is left unset, not stored as an empty text: the comparison below
    // expects nullopt for it.
    if (!stored.isEmpty())
        Preferences::setText(PreferenceKeys::defaultKot, stored);
    const QString kotId = holdOrder(QStringLiteral("null"), {{QStringLiteral("Dal"), 1}});
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QPointer<QDialog> dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    QLineEdit *edit = named<CustomTextField2>(dialog, QStringLiteral("tableNoField"))->lineEdit();
    // A table of "null" opens the field empty.
    QCOMPARE(edit->text(), QString());
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("7"));
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));

    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    // Saved and refreshed whatever the print does.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/billingorder/") + kotId).size(), 1);
    // Two loads of the list: the one made when the board opened and the refresh after the save.
    // This relies on openBoard() having cleared the recorded requests.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingOrder/all")).size(), 2, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        board->model()->data(board->model()->index(rowOf(board, kotId)), HeldOrderListModel::TableNoRole).toString(),
        QStringLiteral("7"), kTryMs);
    // Confirming leaves the preference as it was, so an unknown size such as "A4" is not replaced.
    QCOMPARE(Preferences::textValue(PreferenceKeys::defaultKot),
             stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));
    if (width > 0) {
        QVERIFY(waitForTicket());
        QVERIFY(qAbs(ticketWidth() - width) < 0.1);
        QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), 1, kTryMs);
    } else {
        // There is no event to wait for when nothing should print. Work still under way has to
        // finish first, or the checks for absence could pass merely by being early.
        m_service->settle();
        QVERIFY(m_sandbox->openedUrls().isEmpty());
        QVERIFY(!QFile::exists(m_sandbox->documentPath(kKotFileName)));
        QCOMPARE(printedCount(kotId), 0);
    }
    // Enter never confirms twice.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/billingorder/") + kotId).size(), 1);
}

void TestKotTicketPrint::printsWhatChangedSinceTheLastPrint_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("rows");
    const QString paneer = QStringLiteral("Paneer");
    const QString naan = QStringLiteral("Naan");
    const QString printed = QStringLiteral("Printed");
    // Only entries after the last mark count. Here they are Paneer +1 and Naan -3; a product whose
    // sum is not above zero is left out, so the removed Naan does not show.
    QTest::newRow("netted since the print")
        << QList<Entry>{{paneer, 2}, {naan, 3}, {paneer, -1}, {printed, 0}, {paneer, 1}, {naan, -3}} << "Paneer1.0";
    // With no mark the whole ticket counts: Paneer 2 - 1 = 1 and Naan 3. Paneer comes first
    // because its latest entry, the -1, is newer than Naan's.
    QTest::newRow("never printed") << QList<Entry>{{paneer, 2}, {naan, 3}, {paneer, -1}} << "Paneer1.0Naan3.0";
    // Paneer adds up to 2 - 2 = 0 and drops out, and the Naan before the mark is not added to the
    // 0.5 after it.
    QTest::newRow("added and removed again")
        << QList<Entry>{{naan, 1}, {printed, 0}, {paneer, 2}, {paneer, -2}, {naan, 0.5}} << "Naan0.5";
    // A ticket with no rows is still written, opened and recorded as a print.
    QTest::newRow("nothing changed") << QList<Entry>{{paneer, 2}, {printed, 0}} << "";
}

void TestKotTicketPrint::printsWhatChangedSinceTheLastPrint()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, rows);
    Preferences::setText(PreferenceKeys::defaultKot, QStringLiteral("80mm"));
    const QString kotId = holdOrder(QStringLiteral("3"), entries);
    // Some rows of data bring a mark of their own, so the count is compared with this starting
    // value and not with a fixed number.
    const int printedBefore = printedCount(kotId);
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QPointer<QDialog> dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    QVERIFY(waitForTicket());
    QCOMPARE(ticketRows(), rows);
    // One more print recorded, at the end of the ticket.
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), printedBefore + 1, kTryMs);
    const Kot ticket = ticketOf(kotId);
    QCOMPARE(ticket.item.size(), entries.size() + 1);
    QCOMPARE(ticket.item.last().name, QStringLiteral("Printed"));
    QCOMPARE(ticket.item.last().quantity, 0.0);

    // The next print starts after it.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    // Without this the first opening would satisfy waitForTicket() at once, and the old file would
    // be read as if it were the second print.
    m_sandbox->clearOpened();
    dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    QVERIFY(waitForTicket());
    // The first print's mark now ends the ticket and nothing follows it, so the second ticket has
    // no rows.
    QCOMPARE(ticketRows(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), printedBefore + 2, kTryMs);
}

void TestKotTicketPrint::printIsRecordedOnlyOnceTheTicketIsWritten()
{
    Preferences::setText(PreferenceKeys::defaultKot, QStringLiteral("57mm"));
    const QString kotId = holdOrder(QStringLiteral("4"), {{QStringLiteral("Tea"), 2}});
    bool written = false;
    // Starts at -1 so that a hook that never ran differs from one that ran before anything was
    // opened.
    qsizetype opened = -1;
    // The hook looks at the sandbox at the moment the recording request arrives, which proves the
    // order of steps: file written, file opened, print recorded. It writes to locals of this test,
    // so the test must not end before the request has come.
    m_service->faults().whenRequested(QStringLiteral("/kot/") + kotId, "PUT", [&] {
        written = QFile::exists(m_sandbox->documentPath(kKotFileName));
        opened = m_sandbox->openedUrls().size();
    });
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QDialog *dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), 1, kTryMs);
    QVERIFY(written);
    QCOMPARE(opened, 1);
}

void TestKotTicketPrint::failedPrintRecordsNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("documents folder cannot be written") << "folder"
                                                        << "Could not print the kitchen ticket: Could not save KOT.pdf";
    QTest::newRow("ticket refused") << "refused"
                                    << "Could not print the kitchen ticket: The ticket store is busy";
    QTest::newRow("ticket that does not read") << "unreadable"
                                               << "Could not print the kitchen ticket: the ticket could not be read";
}

void TestKotTicketPrint::failedPrintRecordsNothing()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    Preferences::setText(PreferenceKeys::defaultKot, QStringLiteral("80mm"));
    // Tea stands before the mark and Cake after it, so only Cake is waiting to be printed. That
    // shows at the end whether a failed print moved the mark.
    const QString kotId = holdOrder(
        QStringLiteral("6"), {{QStringLiteral("Tea"), 2}, {QStringLiteral("Printed"), 0}, {QStringLiteral("Cake"), 1}});
    const QString folder = m_sandbox->documentsFolder();
    if (failure == QLatin1String("folder")) {
        // A file where the documents folder should be.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (failure == QLatin1String("refused")) {
        m_service->faults().respond(QStringLiteral("/kot/") + kotId, 503, R"({"message":"The ticket store is busy"})",
                                    "GET");
    } else {
        // The reply arrives with status 200, but "one" is no number, so the ticket fails to read
        // as a model.
        m_service->faults().respond(QStringLiteral("/kot/") + kotId, 200,
                                    R"({"kot":{"kotId":"x","item":[{"name":"Cake","quantity":"one"}]}})", "GET");
    }
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QPointer<QDialog> dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    QTRY_VERIFY2_WITH_TIMEOUT(
        errorShown(message),
        qPrintable(m_shell->snackBars().isEmpty() ? QString() : m_shell->snackBars().last().second), kTryMs);
    // Gives a wrongly sent recording request time to arrive before the requests are counted.
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/kot/") + kotId).size(), 1); // the read, no record
    QVERIFY(m_sandbox->openedUrls().isEmpty());

    // Mended, the next print covers the same entries.
    m_service->faults().clearFaults();
    // Removes the blocking file. In the other two cases the path is a real folder, which
    // QFile::remove() leaves in place.
    QFile::remove(folder);
    // The one mark is the one the order was held with; the failed print added none.
    QCOMPARE(printedCount(kotId), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    QVERIFY(waitForTicket());
    QCOMPARE(ticketRows(), QStringLiteral("Cake1.0"));
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), 2, kTryMs);
}

void TestKotTicketPrint::ticketKeepsTheTableConfirmed()
{
    Preferences::setText(PreferenceKeys::defaultKot, QStringLiteral("80mm"));
    const QString first = holdOrder(QStringLiteral("5"), {{QStringLiteral("Tea"), 1}});
    const QString second = holdOrder(QStringLiteral("9"), {{QStringLiteral("Cake"), 1}});
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QPointer<QDialog> dialog = openPrintDialog(board, first);
    QVERIFY(dialog);
    // While the first ticket waits for the shop profile, the cashier opens the second order's dialog.
    QPointer<QDialog> next;
    bool firstClosed = false;
    // The request for the profile is held up inside this hook, which waits for the first dialog to
    // be destroyed and then opens the second. The first ticket is therefore laid out while the
    // second order's table is already in the field.
    m_service->faults().whenRequested(QStringLiteral("/me"), "GET", [&] {
        firstClosed = QTest::qWaitFor([&] { return !dialog; }, kTryMs);
        next = openPrintDialog(board, second);
    });
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    QVERIFY(waitForTicket());
    QVERIFY(firstClosed);
    QVERIFY(next);
    // The board has one table controller for all its dialogs, and it now holds "9". The first
    // ticket must use the value taken when it was confirmed, not read the controller again.
    QCOMPARE(board->tableNoController()->text(), QStringLiteral("9"));
    const QString text = PdfTools::text(m_sandbox->documentPath(kKotFileName)).simplified();
    // The space after the 5 makes sure the table number ends there.
    QVERIFY2(text.contains(QStringLiteral("Table No: 5 ")), qPrintable(text));
    QCOMPARE(ticketRows(), QStringLiteral("Tea1.0"));
    next->reject();
}

// Another till's hold appends while the ticket is being laid out: its entry is
// not among those printed, and the next print has it.
void TestKotTicketPrint::appendedWhilePrintingIsPrintedNext()
{
    Preferences::setText(PreferenceKeys::defaultKot, QStringLiteral("80mm"));
    const QString kotId = holdOrder(QStringLiteral("4"), {{QStringLiteral("Tea"), 2}});
    // Just before the print is recorded.
    m_service->faults().whenRequested(QStringLiteral("/kot/") + kotId, "PUT", [&] {
        awaitTask(KOTService::updateKot(Kot{.kotId = kotId, .item = itemsOf({{QStringLiteral("Halwa"), 1}})}));
    });
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QPointer<QDialog> dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    QVERIFY(waitForTicket());
    QCOMPARE(ticketRows(), QStringLiteral("Tea2.0"));
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), 1, kTryMs);
    QStringList names;
    for (const Item &item : ticketOf(kotId).item)
        names.append(item.name);
    // Halwa was stored before the mark was, yet it comes after it: the mark goes behind the last
    // entry that was printed, not at the end of the ticket. At the end it would count Halwa as
    // printed, and the kitchen would never see it.
    QCOMPARE(names, (QStringList{QStringLiteral("Tea"), QStringLiteral("Printed"), QStringLiteral("Halwa")}));

    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    m_sandbox->clearOpened();
    dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    QVERIFY(waitForTicket());
    QCOMPARE(ticketRows(), QStringLiteral("Halwa1.0"));
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), 2, kTryMs);
}

void TestKotTicketPrint::staleBoardChangesOnlyItsOwnField_data()
{
    QTest::addColumn<bool>("print"); // else Ready
    QTest::newRow("print with a new table") << true;
    QTest::newRow("ready") << false;
}

// The board lists Kulfi x 2; another till's hold makes it 3 (the ticket too);
// the board, not reloaded, prints or marks the order ready: the order keeps
// Kulfi x 3, and only the table or the mark changes.
void TestKotTicketPrint::staleBoardChangesOnlyItsOwnField()
{
    QFETCH(bool, print);
    Preferences::setText(PreferenceKeys::defaultKot, QStringLiteral("80mm"));
    Preferences::setBool(PreferenceKeys::readyOrders, true);
    auto held = std::make_shared<Order>(
        Order{.id = QStringLiteral("-1"), .orderItems = kulfis(2), .tableNo = QStringLiteral("3")});
    {
        // The first hold has no earlier order to compare with, so an empty one is passed. Holding
        // also fills in the kotId of the shared order, which is read right after this block.
        HoldSession first(held, Order{});
        QVERIFY(awaitTask(first.hold()).done);
    }
    const QString kotId = *held->kotId;
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(board, kotId) >= 0, kTryMs);

    const Order listed = storedOrder(kotId);
    // Copied through its map, so that changing the cart leaves the listed order as it was. The
    // session needs both: 3 in the cart against 2 listed puts one more Kulfi on the ticket.
    auto cart = std::make_shared<Order>(Order::fromMap(listed.toMapForCopy()));
    cart->orderItems = kulfis(3);
    HoldSession other(cart, listed);
    QVERIFY(awaitTask(other.hold()).done);

    if (print) {
        QPointer<QDialog> dialog = openPrintDialog(board, kotId);
        QVERIFY(dialog);
        QLineEdit *edit = named<CustomTextField2>(dialog, QStringLiteral("tableNoField"))->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("8"));
        ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
        QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), 1, kTryMs);
        QCOMPARE(storedOrder(kotId).tableNo, QStringLiteral("8"));
    } else {
        click(board, rowOf(board, kotId), HeldOrderDelegate::Part::Ready);
        QDialog *dialog = nullptr;
        // The dialog appears some time after the click, so the lookup is part of the polled
        // condition and runs again on each try.
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = board->findChild<QDialog *>(QStringLiteral("readyDialog"))) && dialog->isVisible(), kTryMs);
        // The plain pointer would dangle once the dialog is destroyed; this one turns null and can
        // be waited on.
        QPointer<QDialog> open = dialog;
        ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("okButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!open, kTryMs);
        QCOMPARE(storedOrder(kotId).orderReady, std::optional<bool>(true));
    }
    const Order stored = storedOrder(kotId);
    // Had the board saved its whole copy of the order, the quantity would be back at 2.
    QCOMPARE(stored.orderItems.size(), 1);
    QCOMPARE(stored.orderItems.first().quantity, 3.0);
    // The entries add up to 2 + 1 = 3 in both cases, because the mark added by a print has
    // quantity 0.
    double ticket = 0;
    for (const Item &item : ticketOf(kotId).item)
        ticket += item.quantity;
    QCOMPARE(ticket, 3.0);
}

void TestKotTicketPrint::unreadableProfileClosesNothing()
{
    Preferences::setText(PreferenceKeys::defaultKot, QStringLiteral("57mm"));
    const QString kotId = holdOrder(QStringLiteral("8"), {{QStringLiteral("Tea"), 1}});
    m_service->faults().respond(QStringLiteral("/me"), 500, R"({"message":"Profile store offline"})", "GET");
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    // Taken once the board is open, so that any page closed or opened on account of the failed
    // profile shows up as a difference.
    const QStringList routes = m_shell->routeNames();
    QPointer<QDialog> dialog = openPrintDialog(board, kotId);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    QVERIFY(waitForTicket());
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(kotId), 1, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    m_service->settle();
    // The board stays where it was; the ticket prints without a business name.
    QCOMPARE(m_shell->routeNames(), routes);
    QCOMPARE(m_shell->topPage(), board);
    const QString text = PdfTools::text(m_sandbox->documentPath(kKotFileName)).simplified();
    // With no business name the ticket's text begins with its "KOT" heading.
    QVERIFY2(!text.contains(kBusiness) && text.startsWith(QStringLiteral("KOT ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Table No: 8")), qPrintable(text));
}

void TestKotTicketPrint::historyListsEveryEntry()
{
    const QString kotId = holdOrder(QStringLiteral("2"),
                                    {{QStringLiteral("Paneer Tikka"), 2, QStringLiteral("2024-03-05 14:07:09.123")},
                                     {QStringLiteral("Naan"), 1.5, QStringLiteral("2024-03-05 14:09:00.000")},
                                     {QStringLiteral("Printed"), 0, QStringLiteral("2026-12-14 00:05:30.000")},
                                     {QStringLiteral("Paneer Tikka"), -1, QStringLiteral("2026-12-14 12:41:00.000")}});
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(board, kotId) >= 0, kTryMs);
    click(board, rowOf(board, kotId), HeldOrderDelegate::Part::History);
    KotHistorySheet *sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (sheet = board->findChild<KotHistorySheet *>(QStringLiteral("kotHistorySheet"))) && sheet->isVisible(), kTryMs);
    QCOMPARE(named<QLabel>(sheet, QStringLiteral("kotHistoryTitle"))->text(), QStringLiteral("KOT History"));
    QCOMPARE(sheet->view()->model(), sheet->model());
    // The history keeps the stored order, oldest first, and does not net anything: the -1 has a
    // row of its own. A mark shows a fixed text, with a leading space, in place of name and
    // quantity.
    const QStringList texts{QStringLiteral("Paneer Tikka x 2.0"), QStringLiteral("Naan x 1.5"),
                            QStringLiteral(" KOT Printed at"), QStringLiteral("Paneer Tikka x -1.0")};
    // Day and month are not padded, seconds are dropped and the clock has 12 hours: 14:07:09 gives
    // 2:07 PM, 00:05:30 gives 12:05 AM and 12:41 stays 12:41 PM.
    const QStringList dates{QStringLiteral("5.3.2024 | 2:07 PM"), QStringLiteral("5.3.2024 | 2:09 PM"),
                            QStringLiteral("14.12.2026 | 12:05 AM"), QStringLiteral("14.12.2026 | 12:41 PM")};
    QCOMPARE(sheet->model()->rowCount(), texts.size());
    for (int row = 0; row < texts.size(); ++row) {
        const QModelIndex index = sheet->model()->index(row);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), texts.at(row));
        QCOMPARE(index.data(KotHistoryModel::DateRole).toString(), dates.at(row));
        QCOMPARE(index.data(KotHistoryModel::PrintedRole).toBool(), row == 2);
    }
    // Docked at the bottom of the page.
    QWidget *panel = named(sheet, QStringLiteral("dialogPanel"));
    // Polled because the panel may not have reached its final place when the sheet first becomes
    // visible.
    QTRY_COMPARE_WITH_TIMEOUT(panel->geometry().bottom(), sheet->rect().bottom(), kTryMs);
    sheet->reject();
}

void TestKotTicketPrint::unreadableHistoryOpensNoSheet()
{
    const QString kotId = holdOrder(QStringLiteral("2"), {{QStringLiteral("Tea"), 1}});
    m_service->faults().respond(QStringLiteral("/kot/") + kotId, 404, R"({"message":"Resource not found"})", "GET");
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(board, kotId) >= 0, kTryMs);
    click(board, rowOf(board, kotId), HeldOrderDelegate::Part::History);
    // Waits until the refused read has really been made; only then does the absence of a sheet
    // mean anything.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/kot/") + kotId).size(), 1, kTryMs);
    m_service->settle();
    QVERIFY(!board->findChild<KotHistorySheet *>());
}

void TestKotTicketPrint::longHistoryScrollsInsideThePage()
{
    QList<Entry> entries;
    for (int i = 0; i < 300; ++i)
        entries.append({QStringLiteral("Dish %1").arg(i), 1});
    const QString kotId = holdOrder(QStringLiteral("2"), entries);
    // Brought to the normal state before resizing, since a maximised window does not keep a size
    // set on it. The size is fixed so that 300 entries cannot fit.
    m_shell->app().showNormal();
    m_shell->app().resize(1366, 768);
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(board, kotId) >= 0, kTryMs);
    click(board, rowOf(board, kotId), HeldOrderDelegate::Part::History);
    KotHistorySheet *sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (sheet = board->findChild<KotHistorySheet *>(QStringLiteral("kotHistorySheet"))) && sheet->isVisible(), kTryMs);
    QCOMPARE(sheet->model()->rowCount(), 300);
    QCOMPARE(sheet->model()->index(299).data().toString(), QStringLiteral("Dish 299 x 1.0"));
    // The sheet stays inside the page; the entries scroll in it.
    QWidget *panel = named(sheet, QStringLiteral("dialogPanel"));
    // A top above 0 means the panel leaves part of the page free, and a scroll range above 0 means
    // the entries are taller than the view. Both are needed: a panel grown to full length would
    // have nothing to scroll.
    QTRY_VERIFY_WITH_TIMEOUT(panel->geometry().top() > 0, kTryMs);
    QVERIFY(sheet->view()->verticalScrollBar()->maximum() > 0);
    sheet->reject();
}

void TestKotTicketPrint::historyThatDoesNotReadSaysSo_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no ticket") << QByteArray(R"({"message":"ok"})");
    QTest::newRow("an entry without quantity")
        << QByteArray(R"({"kot":{"kotId":"K","item":[{"name":"Tea","createdAt":"2024-03-05 14:07:09.123"}]}})");
}

void TestKotTicketPrint::historyThatDoesNotReadSaysSo()
{
    QFETCH(QByteArray, body);
    const QString kotId = holdOrder(QStringLiteral("2"), {{QStringLiteral("Tea"), 1}});
    m_service->faults().respond(QStringLiteral("/kot/") + kotId, 200, body, "GET");
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(board, kotId) >= 0, kTryMs);
    click(board, rowOf(board, kotId), HeldOrderDelegate::Part::History);
    // The messages are kept in a local so that begin() and end() belong to the same list.
    const auto told = [this] {
        const auto shown = m_shell->snackBars();
        return std::any_of(shown.begin(), shown.end(), [](const QPair<SnackBarKind, QString> &bar) {
            return bar.first == SnackBarKind::Error
                && bar.second.startsWith(QStringLiteral("Could not read the KOT history"));
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(told(), kTryMs);
    // Checked after the error has shown, when the outcome of the read is known.
    QVERIFY(!board->findChild<KotHistorySheet *>());
}

// These tests show real widgets, so they need the full QApplication that this macro sets up.
QTEST_MAIN(TestKotTicketPrint)
#include "tst_kotticketprint.moc"
