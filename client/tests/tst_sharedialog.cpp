/*
 * Drives the share dialog of the checkout page through the signed-in application, against a
 * service started once for the whole run. A test opens a checkout for an order, brings up the
 * dialog by Save or Share, then prints, sends to WhatsApp or closes. It judges the outcome by the
 * URLs the sandbox recorded, the text and width of Invoice.pdf, the routes on the stack and the
 * service's counters. Shell and sandbox are new for each test, but the service and its counters
 * carry over, so expected numbers are worked out from a counter read at the start, not written
 * down as fixed values.
 */
#include <chrono>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include "awaittask.h"
#include "core/checkout/checkoutcubit.h"
#include "core/checkout/checkouttotals.h"
#include "core/checkout/documentservices.h"
#include "core/models/order.h"
#include "core/models/ordertype.h"
#include "core/net/apiv1service.h"
#include "core/products/productforminput.h"
#include "core/products/productservice.h"
#include "core/products/searchproductservices.h"
#include "core/session/authservice.h"
#include "core/support/preferences.h"
#include "documentsandbox.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/checkout/billsizechooser.h"
#include "ui/checkout/checkoutpage.h"
#include "ui/checkout/paymentrowseditor.h"
#include "ui/checkout/sharedialog.h"
#include "ui/checkout/whatsappnumberdialog.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

const QString kEmail = QStringLiteral("share@till.test");
const QString kPassword = QStringLiteral("share-pass-1");
const QString kShop = QStringLiteral("Lakshmi Stores");

// Page widths in PDF points, 72 to the inch: 210 mm / 25.4 * 72 = 595.28, 80 mm gives 226.77 and
// 57 mm gives 161.57.
constexpr double kA4Width = 595.28;
constexpr double kRoll80Width = 226.77;
constexpr double kRoll57Width = 161.57;

// How the dialog is reached: save stores the order first and the dialog follows, share opens it
// for an order not stored yet. Numbering, texts and the way back to the first screen all depend on
// this difference.
enum class Start { save, share };

// The width constants are rounded to two decimals, so an exact comparison with a width read from
// the PDF could fail. The paper sizes lie tens of points apart, so 0.05 cannot confuse two of
// them.
bool near(double a, double b)
{
    return qAbs(a - b) < 0.05;
}

} // namespace

// Cases of the stored-number test. A convertedEstimate is opened as an estimate but stored as a
// sale, so it is the sales counter and the invoice label that count for it.
enum class Stored { purchase, newEstimate, convertedEstimate };

// Qt Test carries the table values as meta types between addColumn and QFETCH. The macro has to
// stand at global scope, ahead of the first use of the type in a table.
Q_DECLARE_METATYPE(OrderType)
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Stored)

class TestShareDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once before the first test, and init and cleanup around each data
    // row, so no row inherits the shell or sandbox of the row before.
    void initTestCase();
    void init();
    void cleanup();

    // A slot with the _data suffix fills the table for the test of the same name and runs before
    // it. Renaming one without the other leaves the test without its rows.
    void printNumbersTheDocument_data();
    void printNumbersTheDocument();
    void chooserPrintsTheChosenSize_data();
    void chooserPrintsTheChosenSize();
    void saleReturnReceiptCarriesItsOwnNumber();
    void successTextSaysWhatWasStored_data();
    void successTextSaysWhatWasStored();
    void closing_data();
    void closing();
    void whatsAppNeedsTenDigits_data();
    void whatsAppNeedsTenDigits();
    void yesRebuildsThePaymentsEnterDoesNot();
    void builderFailureShowsTheError_data();
    void builderFailureShowsTheError();
    void failedCounterStopsThePrint();
    void storedDocumentPrintsTheNumberItWasStoredUnder_data();
    void storedDocumentPrintsTheNumberItWasStoredUnder();
    void secondBillSizeWhileNumberingStartsNoSecondPrint();
    void whatsAppGrandTotalIsTheDocumentsTotal();
    void reopenedSaleSendsItsStoredPaymentsAndParty();

private:
    std::shared_ptr<Order> storableOrder() const;
    CheckoutPage *open(OrderType type, std::shared_ptr<Order> order, bool sharePref = true);
    ShareDialog *startShare(CheckoutPage *page, Start start);
    void chooseMode(CheckoutPage *page, const QString &mode);
    qint64 counter(OrderType type);
    QString invoiceText();
    double invoiceWidth();

    // Lives for the whole run and is declared ahead of the shell, which is built on a reference to
    // it: members are destroyed in reverse order, so the service outlasts the shell even if
    // cleanup did not run.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    std::unique_ptr<DocumentSandbox> m_sandbox;
    // The shop's products as the service returned them, filled once in initTestCase and used by
    // storableOrder for the lines of its orders.
    QList<Product> m_products;
};

// Prepares what the tests share: the running service, the account and two products. A failing
// check here makes Qt Test skip the test functions, so none of them has to cope with a missing
// service or an empty product list.
void TestShareDialog::initTestCase()
{
    // Moves the standard locations to test folders, so settings and documents of the person
    // running the tests stay untouched. It has to come before anything reads or writes there.
    QStandardPaths::setTestModeEnabled(true);
    // An hour is longer than a run should take, so the splash screen's delayed replacement does
    // not change the routes in the middle of a test.
    SplashScreen::setReplacementDelay(1h);
    // The return to the first screen comes with the next events, not after a pause:
    // whether it came is then known once the events in hand are handled.
    ShareDialog::setReturnDelays(0ms, 0ms);
    // scripts/install-deps installs them; a run without them fails rather than passing unread.
    QVERIFY2(PdfTools::available(), "the poppler tools are not installed");
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kEmail, kPassword, kShop);
    // Local state and the client session left by an earlier run go first, then the cookie manager
    // starts and the account signs in. The products below are created under this sign-in; the
    // shell signs in on its own account in init.
    ScreenDriver::resetLocalState();
    m_service->resetClientSession();
    awaitTask(ApiV1Service::initCookiesManager());
    QVERIFY(awaitTask(AuthService().signInRequest(kEmail, kPassword)));
    // Products of the shop, so that a Save is stored by the service itself.
    for (const QString &name : {QStringLiteral("Masala Tea"), QStringLiteral("Pen")}) {
        ProductFormInput input;
        input.name = name;
        // Later amounts rest on this price: two products at 50, two of each, make the 200.00 that
        // yesRebuildsThePaymentsEnterDoesNot expects. Changing it means changing that figure too.
        input.sellingPrice = QStringLiteral("50");
        input.purchasePrice = QStringLiteral("40");
        // Far more than the stored documents of a run take away at two pieces per product.
        input.quantity = QStringLiteral("500");
        awaitTask(ProductService().createProduct(input));
    }
    // An empty search text brings back the whole list. The count of 2 is checked because
    // storableOrder makes one line per product, and a third product would change every total.
    m_products = awaitTask(SearchProductServices().searchproduct(QString()));
    QCOMPARE(m_products.size(), 2);
}

// Runs before each data row. The fixed window size keeps the layout, and with it what can be seen
// and clicked, independent of the platform's default.
void TestShareDialog::init()
{
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    m_shell->app().resize(1366, 768);
    m_sandbox = std::make_unique<DocumentSandbox>();
}

// The shell goes first, so the sandbox is still in place while the pages and dialogs are torn
// down.
void TestShareDialog::cleanup()
{
    m_shell.reset();
    m_sandbox.reset();
}

// Builds a new order with two pieces of each product on every call, so a test may change its order
// without touching another's. With the prices set in initTestCase a sale comes to 2 * 50 + 2 * 50
// = 200.
std::shared_ptr<Order> TestShareDialog::storableOrder() const
{
    auto order = std::make_shared<Order>();
    for (const Product &product : m_products)
        order->orderItems.append(OrderItemInput{.quantity = 2, .product = product});
    return order;
}

// Opens a checkout and waits until it is ready to share. Returns null when the top page is no
// checkout or when the user or the preferences do not arrive within kTryMs; startShare passes that
// null on, so callers may check the dialog alone.
CheckoutPage *TestShareDialog::open(OrderType type, std::shared_ptr<Order> order, bool sharePref)
{
    // Written before the page opens, because the page reads its preferences once it is up. A value
    // set later could miss that read.
    Preferences::setBool(PreferenceKeys::shareButton, sharePref);
    m_shell->open(QStringLiteral("/checkout"), CheckoutPageArgs{.orderType = type, .order = std::move(order)});
    auto *page = qobject_cast<CheckoutPage *>(m_shell->topPage());
    // The shop's user and the share preference come just after the page opens.
    if (page && !QTest::qWaitFor([page] { return page->user().email.has_value() && page->preferencesRead(); }, kTryMs))
        return nullptr;
    return page;
}

// Picks a mode in the first payment row the way a user would. A failing QVERIFY leaves only this
// helper: the test is marked as failed, but its caller goes on.
void TestShareDialog::chooseMode(CheckoutPage *page, const QString &mode)
{
    CustomDropDownField *field = page->paymentRows()->modeField(0);
    QVERIFY(field);
    QComboBox *combo = field->comboBox();
    const int index = combo->findText(mode);
    QVERIFY(index >= 0);
    // Setting the index from code makes the combo box report a changed index but not an
    // activation, which Qt keeps for choices by the user. The signal is therefore emitted by hand,
    // so that code listening for a user's choice runs too.
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// Brings up the dialog by the chosen button and returns it once it is shown. A null page gives a
// null dialog, so one check in the caller covers both steps.
ShareDialog *TestShareDialog::startShare(CheckoutPage *page, Start start)
{
    if (!page)
        return nullptr;
    if (start == Start::save) {
        // Some kinds of document show no payment rows, and for them there is no mode to choose.
        // isVisibleTo asks about the row editor relative to the page, whatever the state of the
        // windows above it.
        if (page->paymentRows()->isVisibleTo(page))
            chooseMode(page, QStringLiteral("Cash"));
        ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("saveButton")));
    } else {
        ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("shareButton")));
    }
    return ScreenDriver::shownDialog<ShareDialog>(page);
}

// Asks the service through a cubit of its own, so the result does not come from what the open page
// has kept. Every type other than estimate and sale reads the purchases counter. A counter that
// did not arrive becomes -1, which the check for before >= 0 catches.
qint64 TestShareDialog::counter(OrderType type)
{
    CheckoutCubit cubit;
    std::optional<qint64> value;
    if (type == OrderType::estimate)
        value = awaitTask(cubit.getEstimateNum());
    else if (type == OrderType::sale)
        value = awaitTask(cubit.getSalesNum());
    else
        value = awaitTask(cubit.getPurchasesNum());
    return value.value_or(-1);
}

// The test reading through this helper looks for labels without a blank, such as "InvoiceNo:".
// Tests that call PdfTools::text directly look for "Invoice No:", so the two ways of reading
// cannot be swapped without changing the labels.
QString TestShareDialog::invoiceText()
{
    return PdfTools::paintedText(m_sandbox->documentPath(QStringLiteral("Invoice.pdf")));
}

// Width of the first page in points. Without any page it returns 0, which matches none of the
// expected widths, so the comparison fails instead of first() being called on an empty list.
double TestShareDialog::invoiceWidth()
{
    const QList<QSizeF> sizes = PdfTools::pageSizes(m_sandbox->documentPath(QStringLiteral("Invoice.pdf")));
    return sizes.isEmpty() ? 0 : sizes.first().width();
}

void TestShareDialog::printNumbersTheDocument_data()
{
    QTest::addColumn<OrderType>("type");
    QTest::addColumn<Start>("start");
    QTest::addColumn<QString>("defaultBill");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("label");

    // Either way the number is the one after the counter as it stood before:
    // a stored document is the counter now, one not stored yet is counter + 1.
    QTest::newRow("saved sale, 80mm") << OrderType::sale << Start::save << "80mm" << kRoll80Width << "InvoiceNo:";
    QTest::newRow("shared sale, 80mm") << OrderType::sale << Start::share << "80mm" << kRoll80Width << "InvoiceNo:";
    QTest::newRow("shared sale, 57mm") << OrderType::sale << Start::share << "57mm" << kRoll57Width << "InvoiceNo:";
    QTest::newRow("saved sale, A4") << OrderType::sale << Start::save << "A4" << kA4Width << "InvoiceNo:";
    QTest::newRow("shared sale, A4") << OrderType::sale << Start::share << "A4" << kA4Width << "InvoiceNo:";
    // An estimate ignores the stored bill size: both rows set a roll size and still expect the A4
    // width.
    QTest::newRow("shared estimate on A4 whatever the size")
        << OrderType::estimate << Start::share << "80mm" << kA4Width << "EstimateNo:";
    QTest::newRow("saved estimate on A4 whatever the size")
        << OrderType::estimate << Start::save << "57mm" << kA4Width << "EstimateNo:";
}

// With a sales counter of 7, Save stores number 8 and the print must say 8. Share stores nothing,
// the counter stays at 7, and the print must say 8 as well.
void TestShareDialog::printNumbersTheDocument()
{
    QFETCH(OrderType, type);
    QFETCH(Start, start);
    QFETCH(QString, defaultBill);
    QFETCH(double, width);
    QFETCH(QString, label);

    // With a size stored, Print goes ahead without asking for one; chooserPrintsTheChosenSize
    // covers the case without it.
    Preferences::setText(PreferenceKeys::defaultBill, defaultBill);
    // Has to be read before the page is used, since Save moves the counter on.
    const qint64 before = counter(type);
    QVERIFY(before >= 0);
    CheckoutPage *page = open(type, storableOrder());
    QVERIFY(page);
    ShareDialog *dialog = startShare(page, start);
    QVERIFY(dialog);
    if (start == Start::save)
        QCOMPARE(counter(type), before + 1);

    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("printButton")));
    // The opened URL is the last visible result of a print, so once it is recorded the PDF can be
    // read.
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 1, kTryMs);
    QCOMPARE(m_sandbox->openedUrls().first(),
             QUrl::fromLocalFile(m_sandbox->documentPath(QStringLiteral("Invoice.pdf"))));
    QVERIFY2(near(invoiceWidth(), width), qPrintable(QString::number(invoiceWidth())));
    const QString text = invoiceText();
    const QString number = label + QString::number(before + 1);
    QVERIFY2(text.contains(number), qPrintable(number + QStringLiteral(" not in ") + text.left(300)));
    // This number would appear if a document already stored were counted a second time: with 7
    // before, Save makes it 8, and adding one again would print 9.
    QVERIFY(!text.contains(label + QString::number(before + 2)));
    // A print fetches the counters again, and the page keeps them.
    if (start == Start::share) {
        // The page keeps the counters the print fetched.
        if (type == OrderType::sale)
            QCOMPARE(page->counters().salesNum, std::optional<qint64>(before + 1));
        else
            QCOMPARE(page->counters().estimatesNum, std::optional<qint64>(before + 1));
        // Staying on the page can only be proved after waiting. Return delays are 0 ms in this
        // run, so a return set off by the print would have happened by the time the service has
        // settled.
        m_service->settle();
        QCOMPARE(m_shell->topPage(), page);
    } else if (near(width, kA4Width)) {
        // After a stored document's A4 invoice, back to the first screen.
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    } else {
        // A receipt printed by the preference leaves the dialog open.
        QCOMPARE(page->counters().salesNum, std::optional<qint64>(before + 1));
        // Same wait as for a shared document: only afterwards does the unchanged top page show
        // that no return was under way.
        m_service->settle();
        QCOMPARE(m_shell->topPage(), page);
        QVERIFY(dialog->isVisible());
    }
}

// Crosses the three sizes with both ways of reaching the dialog, because the size must come out
// the same while what happens after the print differs.
void TestShareDialog::chooserPrintsTheChosenSize_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<double>("width");
    QTest::addColumn<Start>("start");

    for (const Start start : {Start::share, Start::save}) {
        const char *how = start == Start::share ? "before a save" : "after a save";
        // The entry reads 58mm but the paper is the 57 mm roll, 161.57 points wide. A true 58 mm
        // would be 164.41 and would fail the tolerance.
        QTest::addRow("58mm %s", how) << "58mm" << kRoll57Width << start;
        QTest::addRow("80mm %s", how) << "80mm" << kRoll80Width << start;
        QTest::addRow("A4 %s", how) << "A4" << kA4Width << start;
    }
}

void TestShareDialog::chooserPrintsTheChosenSize()
{
    QFETCH(QString, entry);
    QFETCH(double, width);
    QFETCH(Start, start);

    // The chooser comes up only when no size is stored, so a preference left by another test would
    // make this one wait for a chooser that never shows.
    QVERIFY(!Preferences::contains(PreferenceKeys::defaultBill));
    CheckoutPage *page = open(OrderType::sale, storableOrder());
    ShareDialog *dialog = startShare(page, start);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("printButton")));
    BillSizeChooser *chooser = nullptr;
    // The search is repeated on each poll, since the chooser need not exist yet right after the
    // click. When the condition holds, the pointer is the visible chooser.
    QTRY_VERIFY_WITH_TIMEOUT((chooser = page->findChild<BillSizeChooser *>()) && chooser->isVisible(), kTryMs);
    // The button names are put together from the prefix and the entry, as in "billSizeA4".
    ScreenDriver::click(named<QAbstractButton>(chooser, QStringLiteral("billSize") + entry));

    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 1, kTryMs);
    QVERIFY2(near(invoiceWidth(), width), qPrintable(QString::number(invoiceWidth())));
    // The choice is not kept.
    QVERIFY(!Preferences::contains(PreferenceKeys::defaultBill));
    if (start == Start::share) {
        // Only the chooser closes.
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<BillSizeChooser *>(), kTryMs);
        QVERIFY(dialog->isVisible());
        QCOMPARE(m_shell->topPage(), page);
    } else {
        // After a save the first screen returns for the roll sizes too. That differs from a roll
        // printed by the stored preference, which leaves the dialog open.
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    }
}

// A sale return brings its invoice number with the order, and the receipt has to print that one.
// The order is only shared here, so no save could give it another number.
void TestShareDialog::saleReturnReceiptCarriesItsOwnNumber()
{
    Preferences::setText(PreferenceKeys::defaultBill, QStringLiteral("80mm"));
    const qint64 purchases = counter(OrderType::purchase);
    auto order = storableOrder();
    order->invoiceNum = QStringLiteral("16122026101530");
    CheckoutPage *page = open(OrderType::saleReturn, order);
    ShareDialog *dialog = startShare(page, Start::share);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("printButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 1, kTryMs);
    const QString text = PdfTools::text(m_sandbox->documentPath(QStringLiteral("Invoice.pdf")));
    // Its own number, not the purchases counter the other kinds print.
    const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("Invoice No:\\s*(\\d+)")).match(text);
    QVERIFY2(number.hasMatch(), qPrintable(text.left(300)));
    QCOMPARE(number.captured(1), QStringLiteral("16122026101530"));
    // Guards the check above: if the next purchase number had the same digits, a match would not
    // tell which of the two was printed.
    QVERIFY(QString::number(purchases + 1) != number.captured(1));
}

// An empty message stands for a dialog with no message label or with an empty one. The title label
// is expected in every row, even where its text is empty.
void TestShareDialog::successTextSaysWhatWasStored_data()
{
    QTest::addColumn<OrderType>("type");
    QTest::addColumn<Start>("start");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    QTest::newRow("saved sale") << OrderType::sale << Start::save << ""
                                << "Order created successfully";
    QTest::newRow("saved purchase") << OrderType::purchase << Start::save << ""
                                    << "Order created successfully";
    QTest::newRow("saved estimate") << OrderType::estimate << Start::save << ""
                                    << "Estimate created successfully";
    QTest::newRow("shared sale") << OrderType::sale << Start::share << "Share Invoice"
                                 << "";
}

void TestShareDialog::successTextSaysWhatWasStored()
{
    QFETCH(OrderType, type);
    QFETCH(Start, start);
    QFETCH(QString, title);
    QFETCH(QString, message);

    CheckoutPage *page = open(type, storableOrder());
    ShareDialog *dialog = startShare(page, start);
    QVERIFY(dialog);
    QCOMPARE(named<QLabel>(dialog, QStringLiteral("shareTitle"))->text(), title);
    // The label may be missing, so it is tested for null before its text is read, unlike the title
    // above.
    auto *shown = named<QLabel>(dialog, QStringLiteral("shareMessage"));
    QCOMPARE(shown ? shown->text() : QString(), message);
    // The check mark goes with a stored document only; a shared one must not look as if it had
    // been saved.
    QCOMPARE(named<QWidget>(dialog, QStringLiteral("shareCheckMark")) != nullptr, start == Start::save);
    // A tap beside the dialog does nothing.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    m_service->settle();
    QVERIFY(dialog->isVisible());
}

void TestShareDialog::closing_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("toFirstScreen");

    QTest::newRow("close icon after a save") << Start::save << false << true;
    QTest::newRow("escape after a save") << Start::save << true << true;
    QTest::newRow("close icon before a save") << Start::share << false << false;
    QTest::newRow("escape before a save") << Start::share << true << false;
}

// After a save, closing leads to the first screen; before one, it closes only the dialog and the
// checkout stays for further work. The close icon and Escape must agree in both cases.
void TestShareDialog::closing()
{
    QFETCH(Start, start);
    QFETCH(bool, byEscape);
    QFETCH(bool, toFirstScreen);

    // One screen between the first one and the checkout, as a cart would be.
    m_shell->open(ShellFixture::kBaseRoute);
    CheckoutPage *page = open(OrderType::sale, storableOrder());
    // Three routes are needed to tell the outcomes apart: going back a single step would leave
    // two, the return to the first screen leaves one.
    QCOMPARE(m_shell->routeNames().size(), 3);
    // Closing may delete the dialog. A QPointer then turns null, so the check further down can
    // accept a deleted dialog as well as a hidden one.
    QPointer<ShareDialog> dialog = startShare(page, start);
    QVERIFY(dialog);
    if (byEscape)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("closeButton")));

    // Even with a delay of 0 ms the return waits for the event loop, so the count of three has to
    // be checked straight after the press, before anything handles further events.
    if (toFirstScreen) {
        // Not at once: a moment later.
        QCOMPARE(m_shell->routeNames().size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), kTryMs);
        // Gives a wrong return to the first screen time to happen before the routes are counted.
        m_service->settle();
        QCOMPARE(m_shell->routeNames().size(), 3);
        QCOMPARE(m_shell->topPage(), page);
    }
}

// A good entry is sent with 91 in front: 9876543210 becomes 919876543210. Each bad entry is tried
// with both Enter and Yes.
void TestShareDialog::whatsAppNeedsTenDigits_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("sentTo"); // empty: nothing opens

    for (const bool enter : {false, true}) {
        const char *how = enter ? "Enter" : "Yes";
        QTest::addRow("ten digits, %s", how) << "9876543210" << enter << "919876543210";
        QTest::addRow("a letter, %s", how) << "98765x3210" << enter << "";
        QTest::addRow("nine digits, %s", how) << "987654321" << enter << "";
        QTest::addRow("eleven digits, %s", how) << "98765432101" << enter << "";
        // This entry and the hex one below are ten characters long and can be read as numbers, so
        // neither a check of the length nor a number conversion alone would turn them away.
        QTest::addRow("a sign and nine digits, %s", how) << "-987654321" << enter << "";
        QTest::addRow("hex digits, %s", how) << "0x12345678" << enter << "";
    }
    // A blank counts for Yes, which takes the entry as typed.
    QTest::newRow("blank before, Enter") << " 9876543210" << true << "919876543210";
    QTest::newRow("blank before, Yes") << " 9876543210" << false << "";
}

// Types an entry, confirms it, and checks either that nothing was opened or that the link carries
// the right number and text.
void TestShareDialog::whatsAppNeedsTenDigits()
{
    QFETCH(QString, entry);
    QFETCH(bool, byEnter);
    QFETCH(QString, sentTo);

    CheckoutPage *page = open(OrderType::sale, storableOrder());
    ShareDialog *dialog = startShare(page, Start::share);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("whatsAppButton")));
    WhatsAppNumberDialog *numberDialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((numberDialog = page->findChild<WhatsAppNumberDialog *>()) && numberDialog->isVisible(),
                             kTryMs);
    QCOMPARE(numberDialog->field()->placeholderText(), QStringLiteral("Enter 10-digit number"));
    QTest::keyClicks(numberDialog->field(), entry);
    if (byEnter)
        QTest::keyClick(numberDialog->field(), Qt::Key_Return);
    else
        ScreenDriver::click(named<QAbstractButton>(numberDialog, QStringLiteral("yesButton")));
    // Waits for everything in hand instead of for a URL, because most rows expect that none is
    // opened and need time for a wrong one to appear.
    m_service->settle();

    // The number dialog stays open either way, with the entry as typed.
    QVERIFY(numberDialog->isVisible());
    QCOMPARE(numberDialog->field()->text(), entry);
    if (sentTo.isEmpty()) {
        QCOMPARE(m_sandbox->openedUrls(), QList<QUrl>());
        return;
    }
    QCOMPARE(m_sandbox->openedUrls().size(), 1);
    const QUrl link = m_sandbox->openedUrls().first();
    QCOMPARE(link.scheme(), QStringLiteral("https"));
    QCOMPARE(link.path(), QStringLiteral("/") + sentTo);
    // The text travels percent-encoded in the query. Full decoding gives back blanks, line breaks
    // and the rupee sign, so the checks can use plain text.
    const QString text = QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    // A bill for nobody in particular names no customer, and never the shop.
    QVERIFY2(!text.contains(QStringLiteral("Customer Name")), qPrintable(text));
    QVERIFY(!text.contains(kShop));
    QVERIFY(text.contains(QStringLiteral("Email: ") + kEmail));
    // The product name is looked for in two pieces, so the check holds when the bill breaks
    // "Masala Tea" after its fourth letter.
    QVERIFY(text.contains(QStringLiteral("Masa")));
    QVERIFY(text.contains(QStringLiteral("la Tea")));
    QVERIFY(text.contains(QStringLiteral("Thank you for your business!")));
}

// Yes writes the payments from the page's rows into the order before sending, while Enter sends
// the order as it stands. Three sends in a row show this: Enter, Yes, then Enter again.
void TestShareDialog::yesRebuildsThePaymentsEnterDoesNot()
{
    CheckoutPage *page = open(OrderType::sale, storableOrder());
    ShareDialog *dialog = startShare(page, Start::share);
    QVERIFY(dialog);
    // The row is chosen after the dialog opened: only a rebuild sees it.
    chooseMode(page, QStringLiteral("UPI"));
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("whatsAppButton")));
    WhatsAppNumberDialog *numberDialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((numberDialog = page->findChild<WhatsAppNumberDialog *>()) && numberDialog->isVisible(),
                             kTryMs);
    QTest::keyClicks(numberDialog->field(), QStringLiteral("9876543210"));

    // Returns the payment line of the given link, up to the line break. "(none)" keeps a missing
    // line apart from one with an empty list. The index must exist, so each call comes after a
    // wait for the number of URLs.
    const auto payments = [this](int sent) {
        const QUrl link = m_sandbox->openedUrls().at(sent);
        const QString text = QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        const qsizetype from = text.indexOf(QStringLiteral("Payment Method: "));
        return from < 0 ? QStringLiteral("(none)") : text.mid(from).section(QLatin1Char('\n'), 0, 0);
    };
    // The mode is already chosen in the row, but the order has no payments yet, so the line ends
    // after its label.
    QTest::keyClick(numberDialog->field(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 1, kTryMs);
    QCOMPARE(payments(0), QStringLiteral("Payment Method: "));
    QVERIFY(!page->order()->modeOfPayment.has_value());

    ScreenDriver::click(named<QAbstractButton>(numberDialog, QStringLiteral("yesButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 2, kTryMs);
    // The amount is the whole order: two products, two pieces each at 50.
    QCOMPARE(payments(1), QStringLiteral("Payment Method: UPI : 200.00"));
    QVERIFY(page->order()->modeOfPayment.has_value());

    // Enter now sends the list the last Yes made.
    QTest::keyClick(numberDialog->field(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 3, kTryMs);
    QCOMPARE(payments(2), QStringLiteral("Payment Method: UPI : 200.00"));
}

void TestShareDialog::builderFailureShowsTheError_data()
{
    QTest::addColumn<QString>("defaultBill");
    QTest::newRow("A4") << "A4";
    QTest::newRow("80mm") << "80mm";
    QTest::newRow("57mm") << "57mm";
}

// Each size is tried, as a failed write must be reported whichever layout was being made. No URL
// may be opened, and the dialog stays up for another try.
void TestShareDialog::builderFailureShowsTheError()
{
    QFETCH(QString, defaultBill);
    Preferences::setText(PreferenceKeys::defaultBill, defaultBill);
    // A file where the documents folder should be: nothing can be written there.
    const QString folder = m_sandbox->documentsFolder();
    // rmpath removes the folder and any parents left empty, so the parent is made again; otherwise
    // the blocking file could not be created in it.
    QDir().rmpath(folder);
    QDir().mkpath(QFileInfo(folder).path());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // Opening for writing has created the file, and it stays on disk after closing. Being empty is
    // enough to occupy the folder's name.
    blocker.close();

    CheckoutPage *page = open(OrderType::sale, storableOrder());
    ShareDialog *dialog = startShare(page, Start::share);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("printButton")));
    // Searches all snack bars, since others may be shown as well. Only the beginning is compared,
    // which leaves the rest of the message open.
    const auto failure = [this] {
        for (const auto &[kind, text] : m_shell->snackBars()) {
            if (kind == SnackBarKind::Error && text.startsWith(QStringLiteral("Could not save Invoice.pdf")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(failure(), kTryMs);
    QCOMPARE(m_sandbox->openedUrls(), QList<QUrl>());
    QVERIFY(dialog->isVisible());
}

// A print that cannot get its counters must end without a document. The save has gone through, so
// this also shows that the return to the first screen depends on a finished print.
void TestShareDialog::failedCounterStopsThePrint()
{
    Preferences::setText(PreferenceKeys::defaultBill, QStringLiteral("A4"));
    CheckoutPage *page = open(OrderType::sale, storableOrder());
    ShareDialog *dialog = startShare(page, Start::save);
    QVERIFY(dialog);
    // Set up only after the dialog is shown, so the save is not affected. The estimates counter is
    // enough to stop the print of a sale, because a print fetches the counters of the other kinds
    // too.
    m_service->faults().respond(QStringLiteral("/estimatesNum"), 500, R"({"message":"counter down"})", "GET");
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("printButton")));
    // First makes sure the print has reached the failing request. Without this the checks below
    // could pass simply because nothing had started.
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->faults().requestsTo(QStringLiteral("/estimatesNum")).isEmpty(), kTryMs);
    // No document, and no return to the first screen after it.
    m_service->settle();
    QCOMPARE(m_sandbox->openedUrls(), QList<QUrl>());
    QVERIFY(!QFile::exists(m_sandbox->documentPath(QStringLiteral("Invoice.pdf"))));
    QCOMPARE(m_shell->topPage(), page);
    QVERIFY(dialog->isVisible());
}

void TestShareDialog::storedDocumentPrintsTheNumberItWasStoredUnder_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("defaultBill");
    QTest::addColumn<QString>("label");

    QTest::newRow("purchase on A4") << Stored::purchase << "A4"
                                    << "Invoice No:";
    QTest::newRow("purchase on 80mm") << Stored::purchase << "80mm"
                                      << "Invoice No:";
    QTest::newRow("new estimate") << Stored::newEstimate << "A4"
                                  << "Estimate No:";
    QTest::newRow("estimate converted to a sale") << Stored::convertedEstimate << "A4"
                                                  << "Invoice No:";
}

// Shows that a stored document keeps its number when others follow. With a counter of 7, the save
// stores 8, another till stores 9, and the print must still say 8, although the counters read at
// that moment would point to 9.
void TestShareDialog::storedDocumentPrintsTheNumberItWasStoredUnder()
{
    QFETCH(Stored, stored);
    QFETCH(QString, defaultBill);
    QFETCH(QString, label);

    Preferences::setText(PreferenceKeys::defaultBill, defaultBill);
    const OrderType type = stored == Stored::purchase ? OrderType::purchase : OrderType::estimate;
    // The counter that numbers what is stored: a conversion makes a sale.
    const OrderType numbered = stored == Stored::convertedEstimate ? OrderType::sale : type;
    std::shared_ptr<Order> order = storableOrder();
    // A conversion needs an estimate the service already knows. It is stored under the next
    // estimate number and read back, so the page gets the order as the service returns it.
    if (stored == Stored::convertedEstimate) {
        const QString number = QString::number(counter(OrderType::estimate) + 1);
        awaitTask(EstimateService::createEstimateOrder(*order, number));
        order = std::make_shared<Order>(Order::fromMap(awaitTask(EstimateService::getEstimate(number))["estimate"]));
    }
    // Read after the estimate has been prepared and before the page stores anything, so that only
    // the save under test lies between this value and before + 1.
    const qint64 before = counter(numbered);
    QVERIFY(before >= 0);
    CheckoutPage *page = open(type, order);
    QVERIFY(page);
    if (stored == Stored::convertedEstimate) {
        // The submit button shows up once the switch is on, and payment is chosen after that,
        // since the estimate is now to be stored as a sale.
        ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("convertToSaleSwitch")));
        QTRY_VERIFY_WITH_TIMEOUT(named<QWidget>(page, QStringLiteral("submitButton"))->isVisible(), kTryMs);
        chooseMode(page, QStringLiteral("Cash"));
        ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("submitButton")));
    } else {
        if (page->paymentRows()->isVisibleTo(page))
            chooseMode(page, QStringLiteral("Cash"));
        ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("saveButton")));
    }
    ShareDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = page->findChild<ShareDialog *>()) && dialog->isVisible(), 60000);
    // QWIDGETSIZE_MAX is Qt's value for no limit. The test goes on only when the panel's width is
    // no longer held down, so the later click meets a panel at its full size.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->panel()->maximumWidth() == QWIDGETSIZE_MAX, kTryMs);
    QCOMPARE(counter(numbered), before + 1);

    // Another till stores the next document of the kind before Print is pressed.
    const QString next = QString::number(before + 2);
    // An order of its own, so paying it does not change the one the open page holds.
    Order other = *storableOrder();
    // Paid in full, as the checkout pays it.
    const double total = checkoutTotals(other, numbered).totalPrice.toDouble();
    other.modeOfPayment = std::vector<Json>{Json{{"mode", "Cash"}, {"amount", total}}};
    if (numbered == OrderType::purchase)
        awaitTask(PurchaseService::createPurchaseOrder(other, next));
    else if (numbered == OrderType::estimate)
        awaitTask(EstimateService::createEstimateOrder(other, next));
    else
        awaitTask(SalesService::createSalesOrder(other, next));
    // Proves that the other document is stored. Had it failed, the counter would still be at
    // before + 1 and the check of the printed number would show nothing.
    QCOMPARE(counter(numbered), before + 2);

    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("printButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 1, 60000);
    const QString text = PdfTools::text(m_sandbox->documentPath(QStringLiteral("Invoice.pdf")));
    // The pattern allows any white space between label and number and captures the whole run of
    // digits, so 8 is not taken for the start of 81.
    const QRegularExpressionMatch printed =
        QRegularExpression(QRegularExpression::escape(label) + QStringLiteral("\\s*(\\d+)")).match(text);
    QVERIFY2(printed.hasMatch(), qPrintable(text.left(300)));
    QCOMPARE(printed.captured(1), QString::number(before + 1));
    // After a stored document's A4 invoice, back to the first screen.
    if (defaultBill == QLatin1String("A4"))
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
}

// Pressing a size twice in quick succession must produce one document. The second press is made
// from within the first print's counter request, so its timing does not depend on the speed of the
// machine.
void TestShareDialog::secondBillSizeWhileNumberingStartsNoSecondPrint()
{
    QVERIFY(!Preferences::contains(PreferenceKeys::defaultBill));
    CheckoutPage *page = open(OrderType::sale, storableOrder());
    ShareDialog *dialog = startShare(page, Start::share);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("printButton")));
    BillSizeChooser *chooser = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((chooser = page->findChild<BillSizeChooser *>()) && chooser->isVisible(), kTryMs);
    auto *entry = named<QAbstractButton>(chooser, QStringLiteral("billSize80mm"));
    QVERIFY(entry);
    // Requests made while the page and the dialog opened are dropped, so the counts at the end
    // cover just the print.
    m_service->faults().clearRecorded();
    // The second press lands while the first print's counter is on its way.
    QPointer<QAbstractButton> again(entry);
    // Registered before the first click, or the request could be gone before anyone listens. The
    // button is held by a QPointer because the chooser may be closed and deleted when the callback
    // runs.
    m_service->faults().whenRequested(QStringLiteral("/salesNum"), "GET", [again] {
        if (again)
            again->click();
    });
    ScreenDriver::click(entry);
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<BillSizeChooser *>(), kTryMs);
    // A second print would have asked for its counters long before this request.
    awaitTask(SalesService::getNumberOfSales());
    // One sales request belongs to the print and one is the test's own just above; the single
    // purchases request is the print's. A second print would make them three and two.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/salesNum")).size(), 2);
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/purchasesNum")).size(), 1);
    QCOMPARE(m_sandbox->openedUrls().size(), 1);
}

void TestShareDialog::whatsAppGrandTotalIsTheDocumentsTotal()
{
    // A line discount of 3.22 already lowered the price: 2 x 48.39 is charged.
    auto order = storableOrder();
    // Leaves a single line, so the totals below come from that line alone.
    order->orderItems.removeLast();
    OrderItemInput &line = order->orderItems.first();
    // The figures fit together: 18 percent of 41.01 is 7.38, and 41.01 + 7.38 = 48.39. Two pieces
    // make 96.78. Taking the discount off once more would give 93.56, which is what the checks
    // below rule out.
    line.product->sellingPrice = 48.39;
    line.product->gstRate = QStringLiteral("18");
    line.product->baseSellingPrice = QStringLiteral("41.01");
    line.product->saleIGST = QStringLiteral("7.38");
    line.discountAmt = QStringLiteral("3.22");
    CheckoutPage *page = open(OrderType::sale, order);
    QVERIFY(page);
    QCOMPARE(named<QLabel>(page, QStringLiteral("grandTotalAmount"))->text(), QStringLiteral("₹ 96.78"));
    ShareDialog *dialog = startShare(page, Start::share);
    QVERIFY(dialog);
    // Chosen after the dialog opened, so the payment reaches the message only through Yes, which
    // rebuilds the list from the rows.
    chooseMode(page, QStringLiteral("Cash"));
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("whatsAppButton")));
    WhatsAppNumberDialog *numberDialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((numberDialog = page->findChild<WhatsAppNumberDialog *>()) && numberDialog->isVisible(),
                             kTryMs);
    QTest::keyClicks(numberDialog->field(), QStringLiteral("9876543210"));
    ScreenDriver::click(named<QAbstractButton>(numberDialog, QStringLiteral("yesButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 1, kTryMs);
    const QString text =
        QUrlQuery(m_sandbox->openedUrls().first()).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    // The line breaks at both ends make sure the whole line matches, with nothing in front of the
    // label or after the amount.
    QVERIFY2(text.contains(QStringLiteral("\nGrand Total: ₹ 96.78\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nDiscount: ₹ 3.22\n")));
    QVERIFY(text.contains(QStringLiteral("Payment Method: Cash : 96.78\n")));
    // The line's price and total, in rupees and paise.
    QVERIFY(text.contains(QStringLiteral("48.39\t\t\t\t\t\t\t96.78")));
}

void TestShareDialog::reopenedSaleSendsItsStoredPaymentsAndParty()
{
    // A sale as a report reopens it: stored, paid in cash, for a party.
    const Json map = TestJson::parse(QStringLiteral(
        R"({"_id":"65f000000000000000000001","invoiceNum":"17","total":"201",
        "party":{"_id":"65f000000000000000000002","name":"Gupta Traders","phoneNumber":"9812345678",
        "createdAt":"2024-01-01T10:00:00.000Z"},
        "modeOfPayment":[{"mode":"Cash","amount":201,"_id":"65f000000000000000000003"}],
        "orderItems":[{"price":201,"quantity":1,"product":{"_id":"p1","itemName":"Tea","sellingPrice":201.0,
        "GSTRate":"null","baseSellingPrice":"null","saleIGST":"null","createdAt":"2024-03-01T10:00:00.000Z"}}],
        "createdAt":"2024-03-01T10:00:00.000Z"})"));
    // Kept by the test as well as handed to the page, so the checks at the end see any change the
    // page made to it.
    auto order = std::make_shared<Order>(Order::fromMap(map));
    Preferences::setBool(PreferenceKeys::shareButton, true);
    // Opened without the open helper, which has no way to pass canSave = false. The preference and
    // the wait for user and preferences are therefore repeated here.
    m_shell->open(QStringLiteral("/checkout"),
                  CheckoutPageArgs{.orderType = OrderType::sale, .order = order, .canSave = false});
    auto *page = qobject_cast<CheckoutPage *>(m_shell->topPage());
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->user().email.has_value() && page->preferencesRead(), kTryMs);
    ShareDialog *dialog = startShare(page, Start::share);
    QVERIFY(dialog);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("whatsAppButton")));
    WhatsAppNumberDialog *numberDialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((numberDialog = page->findChild<WhatsAppNumberDialog *>()) && numberDialog->isVisible(),
                             kTryMs);
    QTest::keyClicks(numberDialog->field(), QStringLiteral("9876543210"));
    // Yes, which rebuilds the payments of a bill being made, and Enter.
    ScreenDriver::click(named<QAbstractButton>(numberDialog, QStringLiteral("yesButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 1, kTryMs);
    // Enter comes after Yes on purpose: had Yes replaced the stored payments from the page's rows,
    // this second message would show it too.
    QTest::keyClick(numberDialog->field(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 2, kTryMs);
    // Both messages must carry the stored payment, 201 written as 201.00, and the name of the
    // party.
    for (const QUrl &link : m_sandbox->openedUrls()) {
        const QString text = QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        QVERIFY2(text.contains(QStringLiteral("\nPayment Method: Cash : 201.00\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\nCustomer Name: Gupta Traders\n")));
    }
    // The stored list itself is left as it was stored.
    QVERIFY(order->modeOfPayment.has_value());
    // One entry, still Cash: Yes has neither added a payment to the stored list nor emptied it.
    QCOMPARE(order->modeOfPayment->size(), std::size_t(1));
    QCOMPARE(order->modeOfPayment->front().at("mode").get<std::string>(), std::string("Cash"));
}

// Supplies main with the application object and runs the slots. The class with Q_OBJECT is defined
// in this source, so the moc output has to be included after it.
QTEST_MAIN(TestShareDialog)
#include "tst_sharedialog.moc"
