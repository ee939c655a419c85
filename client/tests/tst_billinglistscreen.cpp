/*
 * Drives the held-orders board through a signed-in app shell and a local test service, and checks
 * what the board shows and which requests it sends. One service lives for the whole run, while
 * init() builds a new shell and sets canned answers before a test or data row. Tests change
 * answers, preferences or the refresh interval first, then open the board, click painted card
 * parts and dialog buttons, and poll for the outcome. Order matters, because a PIN stored by one
 * test stays in the service for those after it.
 */
#include <any>
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include "signedinshell.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/myapp.h"
#include "ui/app/routes.h"
#include "ui/checkout/checkoutpage.h"
#include "awaittask.h"
#include "core/models/ordertype.h"
#include "ui/heldorders/billinglistscreen.h"
#include "ui/session/splashscreen.h"
#include "screendriver.h"
#include "core/net/apiv1service.h"
#include "core/heldorders/billingservice.h"
#include "core/session/pinservice.h"
#include "recordingnavigatorcontext.h"
#include "signedinclient.h"
#include "core/support/preferences.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/controls/customtextfield.h"
#include "ui/heldorders/heldorderlistmodel.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// The account is created once in initTestCase(), and init() signs a new shell in with the same
// pair.
const QString kEmail = QStringLiteral("board@table.test");
const QString kPassword = QStringLiteral("board-pass-1");

// Two lines of 2 x (42.37 + 7.63 GST = 50.00) at table 5; table 7 holds a
// line whose product is gone; the third has no table.
const QByteArray kBills = R"({"allBillingOrder":[
 {"kotId":"2024-03-05 14:07:09.123","tableNo":"5","orderItems":[
  {"price":50,"quantity":2,"product":{"_id":"p1","itemName":"Tea","sellingPrice":50.0,"baseSellingPrice":"42.37","saleIGST":"7.63","createdAt":"2024-03-01T10:00:00.000Z"},"discountAmt":"10"},
  {"price":50,"quantity":2,"product":{"_id":"p2","itemName":"Cake","sellingPrice":50.0,"baseSellingPrice":"42.37","saleIGST":"7.63","createdAt":"2024-03-01T10:00:00.000Z"},"discountAmt":"5.5"}]},
 {"kotId":"K/7","tableNo":"7","orderItems":[{"price":0,"quantity":3,"product":null}]},
 {"kotId":"K3","tableNo":"-1","orderItems":[]}]})";

} // namespace

// QTest data columns travel through Qt's meta-type system, so std::any is declared to it before
// checkoutRouteChecksItsArgument_data() makes a column of that type. The macro specializes a Qt
// template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(std::any)

class TestBillingListScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() once, wraps init() and cleanup() around every test function and
    // data row, and runs the tests in the order they are declared here. Moving a slot can
    // therefore change the state that a later one starts from.
    void initTestCase();
    void init();
    void cleanup();

    void listsHeldOrdersWithTheirTotals();
    void emptyListSaysNoBillsPending();
    void findsOrdersByTableNumber();
    void readyMarkStoresTheOrder();
    // Before the PIN is set, which it stays for the rest of the run.
    void deleteKeepsTheOrderOnKeys_data();
    void deleteKeepsTheOrderOnKeys();
    void deleteAsksForThePin_data();
    void deleteAsksForThePin();
    void refreshesItselfWhenAsked();
    void refreshSaysSoOnlyAfterTheList();
    void failedRefreshKeepsAutoRefresh();
    void failedLoadOffersRetry();
    void cardTapOpensCheckoutWithTheOrderItself();
    void checkoutRouteChecksItsArgument_data();
    void checkoutRouteChecksItsArgument();
    void readyStoresAnOrderWithAnEmptyLine();
    void twoCardsAcross_data();
    void twoCardsAcross();

private:
    // Returns null when the top page is not a board or its search field stays hidden, so callers
    // check the result before using it.
    BillingListScreen *openBoard();
    QString cell(BillingListScreen *board, int row, int role) const;
    void click(BillingListScreen *board, int row, HeldOrderDelegate::Part part);

    // Members are destroyed in reverse order, so the shell, which is built on a reference to the
    // service, goes before the service does. Keep the two in this order.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
};

void TestBillingListScreen::initTestCase()
{
    // Switches QStandardPaths to its test locations, before the service and the shell are created,
    // so that paths looked up later stay apart from the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    // A failure in initTestCase() makes Qt Test skip all the test functions, so a service that did
    // not start is reported once with its own error text.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kEmail, kPassword);
}

void TestBillingListScreen::init()
{
    // A new shell for every test keeps pages and dialogs of one test out of the next. If the
    // sign-in check fails, Qt Test does not run the test function.
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    // Default answers for the two lists the board loads. A test that needs another answer replaces
    // it before the request it is meant for.
    m_service->faults().respond(QStringLiteral("/billingOrder/all"), 200, kBills, "GET");
    m_service->faults().respond(QStringLiteral("/qrOrder/all"), 200, R"({"allQrOrder":[]})", "GET");
    // The interval is set on the class and outlives a board, so it is put back here after
    // refreshesItselfWhenAsked() has shortened it to 150 ms.
    BillingListScreen::setRefreshInterval(30s);
}

void TestBillingListScreen::cleanup()
{
    m_shell.reset();
}

BillingListScreen *TestBillingListScreen::openBoard()
{
    // Cleared before the page opens, so the board's first load is counted as request one. Tests
    // that expect two list requests count that load and one reload.
    m_service->faults().clearRecorded();
    m_shell->open(QStringLiteral("/billing-list"), OrderType::sale);
    auto *board = qobject_cast<BillingListScreen *>(m_shell->topPage());
    // The search field becomes visible once the list has loaded, so a returned board is ready for
    // row checks. On a failed load the field stays hidden and this wait would run out.
    if (board && !QTest::qWaitFor([&] { return named(board, QStringLiteral("searchField"))->isVisible(); }, kTryMs))
        return nullptr;
    return board;
}

QString TestBillingListScreen::cell(BillingListScreen *board, int row, int role) const
{
    return board->model()->data(board->model()->index(row), role).toString();
}

// The parts of a card are painted by the delegate and are not widgets, so the click goes to the
// view's viewport. visualRect() gives the card in viewport coordinates, and partRect() narrows it
// to the part whose centre is clicked.
void TestBillingListScreen::click(BillingListScreen *board, int row, HeldOrderDelegate::Part part)
{
    QListView *view = board->view();
    const QRect item = view->visualRect(board->model()->index(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, HeldOrderDelegate::partRect(item, part).center());
}

void TestBillingListScreen::listsHeldOrdersWithTheirTotals()
{
    Preferences::setBool(PreferenceKeys::showName, true);
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QCOMPARE(board->model()->rowCount(), 3);
    QCOMPARE(cell(board, 0, HeldOrderListModel::TableNoRole), QStringLiteral("5"));
    QCOMPARE(cell(board, 0, HeldOrderListModel::SubTotalRole), QStringLiteral("₹ 169.48"));
    QCOMPARE(cell(board, 0, HeldOrderListModel::TaxRole), QStringLiteral("₹ 30.52"));
    QCOMPARE(cell(board, 0, HeldOrderListModel::DiscountRole), QStringLiteral("₹ 15.50"));
    QCOMPARE(cell(board, 0, HeldOrderListModel::GrandTotalRole), QStringLiteral("₹ 200.00"));
    // A line whose product is gone is shown and counted as empty.
    QCOMPARE(cell(board, 1, HeldOrderListModel::GrandTotalRole), QStringLiteral("₹ 0.00"));
    // A table number of "-1" stands for no table and is given out as an empty string.
    QCOMPARE(cell(board, 2, HeldOrderListModel::TableNoRole), QString());
    // repaint() draws at once instead of waiting for the event loop, so the delegate's painting
    // runs inside this test. The picture itself is not compared.
    board->view()->viewport()->repaint();
}

void TestBillingListScreen::emptyListSaysNoBillsPending()
{
    // Replaces the answer set in init() and has to come before openBoard(), which starts the first
    // load.
    m_service->faults().respond(QStringLiteral("/billingOrder/all"), 200, R"({"allBillingOrder":[]})", "GET");
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_VERIFY_WITH_TIMEOUT(named<QLabel>(board, QStringLiteral("emptyLabel"))->isVisible(), kTryMs);
    QCOMPARE(named<QLabel>(board, QStringLiteral("emptyLabel"))->text(), QStringLiteral("No bills are pending"));
}

// Typing "7" has to leave the order of table 7 alone. The kotId of the first order also contains a
// 7, in "14:07", so a search that looked at that id as well would leave two rows.
void TestBillingListScreen::findsOrdersByTableNumber()
{
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    ScreenDriver::type(named(board, QStringLiteral("searchField")), QStringLiteral("7"));
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 1, kTryMs);
    QCOMPARE(cell(board, 0, HeldOrderListModel::KotIdRole), QStringLiteral("K/7"));
    // Clearing the field lists every order again.
    QLineEdit *edit = named<CustomTextField>(board, QStringLiteral("searchField"))->lineEdit();
    edit->setFocus();
    // One Backspace is enough, since the field holds the single character "7".
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 3, kTryMs);
}

// Marks the first card ready, confirms the dialog and checks the request that goes out, then the
// reload that follows it.
void TestBillingListScreen::readyMarkStoresTheOrder()
{
    Preferences::setBool(PreferenceKeys::readyOrders, true);
    // The service matches the id in its decoded form, with the space and the colons as they are.
    // The encoded form is checked further down through rawPath.
    m_service->faults().respond(QStringLiteral("/billingorder/2024-03-05 14:07:09.123"), 200, "{}", "PUT");
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    click(board, 0, HeldOrderDelegate::Part::Ready);
    QDialog *dialog = nullptr;
    // The assignment is part of the polled expression, so the lookup is repeated until the dialog
    // exists. The null test in front keeps isVisible() from being called on a dialog that is not
    // there yet.
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = board->findChild<QDialog *>(QStringLiteral("readyDialog"))) && dialog->isVisible(), kTryMs);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("okButton")));
    // Wait for the request before reading it: first() must not be called on an empty list.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_service->faults().requestsTo(QStringLiteral("/billingorder/2024-03-05 14:07:09.123")).size(), 1, kTryMs);
    const RecordedRequest put =
        m_service->faults().requestsTo(QStringLiteral("/billingorder/2024-03-05 14:07:09.123")).first();
    // The id is percent-encoded as one path segment: the space becomes %20 and each colon %3A.
    QCOMPARE(put.rawPath, QByteArray("/api/v1/billingorder/2024-03-05%2014%3A07%3A09.123"));
    // The default of false makes a body without the key fail the check too.
    QCOMPARE(TestJson::bodyOf(put).value("orderReady", false), true);
    // The stored order is listed again once the update is done.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingOrder/all")).size(), 2, kTryMs);
}

void TestBillingListScreen::deleteAsksForThePin_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("deletes");
    // The row without a PIN first: the PIN stays set for the rest of the run.
    QTest::newRow("no PIN") << "" << 1;
    // The first row with a PIN stores 482915, which is why this entry is right and 111111 in the
    // next row is wrong.
    QTest::newRow("right PIN") << "482915" << 1;
    QTest::newRow("wrong PIN") << "111111" << 0;
}

// Deletes the order of table 7 through the confirmation and, where the row has a PIN, through the
// PIN dialog. The column "deletes" is the number of DELETE requests that may reach the service.
void TestBillingListScreen::deleteAsksForThePin()
{
    QFETCH(QString, pin);
    QFETCH(int, deletes);
    m_service->faults().respond(QStringLiteral("/billingOrder/K/7"), 200, "{}", "DELETE");
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    // The PIN is stored just once, by whichever row needs it first. The status check keeps a later
    // row from setting it again.
    if (!pin.isEmpty() && !awaitTask(PinService().pinStatus()))
        awaitTask(PinService().setPin(482915));

    click(board, 1, HeldOrderDelegate::Part::Delete);
    QDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = board->findChild<QDialog *>(QStringLiteral("deleteDialog"))) && dialog->isVisible(), kTryMs);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("yesButton")));
    if (!pin.isEmpty()) {
        QDialog *pinDialog = nullptr;
        // The PIN dialog is searched for below the app window, while the delete question is found
        // below the board.
        QTRY_VERIFY_WITH_TIMEOUT((pinDialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog")))
                                     && pinDialog->isVisible(),
                                 kTryMs);
        // The card is out of view while the PIN is asked.
        QCOMPARE(board->model()->rowCount(), 2);
        QWidget *field = named(pinDialog, QStringLiteral("pinField"));
        field->setFocus();
        // The named field may be a composite whose inner editor takes the focus, so the keys go to
        // its focus widget if there is one and to the field itself if not.
        QTest::keyClicks(field->focusWidget() ? field->focusWidget() : field, pin);
        ScreenDriver::click(named<QAbstractButton>(pinDialog, QStringLiteral("verifyButton")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingOrder/K/7")).size(), deletes,
                              kTryMs);
    // With a wrong PIN the wait for zero requests passes at once, so the count is taken again
    // after the service has settled. A DELETE sent late would show up here.
    m_service->settle();
    const auto sent = m_service->faults().requestsTo(QStringLiteral("/billingOrder/K/7"));
    QCOMPARE(sent.size(), deletes);
    if (deletes) {
        // The slash inside the id is sent as %2F. Left as it is, it would split "K/7" into two
        // path segments.
        QCOMPARE(sent.first().rawPath, QByteArray("/api/v1/billingOrder/K%2F7"));
        QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingOrder/all")).size(), 2,
                                  kTryMs);
    } else {
        // After a wrong PIN the card that was taken out of view comes back, which makes three rows
        // again.
        QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 3, kTryMs);
    }
}

void TestBillingListScreen::deleteKeepsTheOrderOnKeys_data()
{
    // A row lists key names separated by spaces, and they are pressed from left to right.
    QTest::addColumn<QString>("keys"); // "scan" is a wedge scanner's code and its Enter
    QTest::newRow("Enter") << "Return";
    QTest::newRow("keypad Enter") << "Enter";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("wedge scan") << "scan";
    QTest::newRow("Tab to yes, then Enter") << "Tab Return";
}

// With no PIN set, no key of the keyboard or of a wedge scanner deletes a held order.
void TestBillingListScreen::deleteKeepsTheOrderOnKeys()
{
    QFETCH(QString, keys);
    m_service->faults().respond(QStringLiteral("/billingOrder/K/7"), 200, "{}", "DELETE");
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    // A stored PIN would bring in a second dialog and change what is tested, so its absence is
    // checked first. It holds because this test is declared before deleteAsksForThePin().
    QVERIFY(!awaitTask(PinService().pinStatus()));

    click(board, 1, HeldOrderDelegate::Part::Delete);
    // A guarded pointer, because the dialog may be destroyed as soon as a key closes it. The check
    // after the loop accepts both a destroyed and a hidden dialog.
    QPointer<QDialog> dialog;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = board->findChild<QDialog *>(QStringLiteral("deleteDialog"))) && dialog->isVisible(), kTryMs);
    // Looked up again for every key, since a Tab moves the focus to another widget.
    const auto target = [] { return QApplication::focusWidget(); };
    QVERIFY(target());
    // Without the focus inside the dialog the keys would go elsewhere, and an undeleted order
    // would prove nothing.
    QVERIFY(dialog->isAncestorOf(target()));
    for (const QString &key : keys.split(QLatin1Char(' '))) {
        if (key == QLatin1String("scan")) {
            QTest::keyClicks(target(), QStringLiteral("8901030865237"));
            QTest::keyClick(target(), Qt::Key_Return);
        } else if (key == QLatin1String("Tab")) {
            QTest::keyClick(target(), Qt::Key_Tab);
            // Makes sure that the Return after the Tab really lands on the yes button. Even there
            // it must not delete.
            QCOMPARE(target(), named<QWidget>(dialog, QStringLiteral("yesButton")));
        } else {
            const Qt::Key code = key == QLatin1String("Return") ? Qt::Key_Return
                : key == QLatin1String("Enter")                 ? Qt::Key_Enter
                                                                : Qt::Key_Escape;
            // The keypad modifier makes Key_Enter arrive as the keypad's own key, distinct from
            // Return on the main block.
            QTest::keyClick(target(), code, code == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
    }
    // The question is answered "No": the card is back and nothing is deleted.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 3, kTryMs);
    QCOMPARE(cell(board, 1, HeldOrderListModel::KotIdRole), QStringLiteral("K/7"));
    // Settle first, so that a request still on its way would be counted before the list is checked
    // to be empty.
    m_service->settle();
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/billingOrder/K/7")).isEmpty());
    QVERIFY(!m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog")));
}

// Both lists have to be asked for at least three times: the load at opening and at least two
// repeats. The short interval is set before the board opens and keeps the wait brief.
void TestBillingListScreen::refreshesItselfWhenAsked()
{
    Preferences::setBool(PreferenceKeys::refreshPendingOrders, true);
    BillingListScreen::setRefreshInterval(150ms);
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QVERIFY(board->refreshTimerRunning());
    QTRY_VERIFY_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingOrder/all")).size() >= 3, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/qrOrder/all")).size() >= 3, kTryMs);
}

// The first refresh gets no answer, so the message must not appear while it is pending. The second
// one is answered, and a count of exactly one shows that the message belongs to the refresh that
// brought a list.
void TestBillingListScreen::refreshSaysSoOnlyAfterTheList()
{
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    m_service->faults().hang(QStringLiteral("/billingOrder/all"), "GET");
    ScreenDriver::click(named<QAbstractButton>(board, QStringLiteral("refreshButton")));
    m_service->settle();
    QCOMPARE(m_shell->count(QStringLiteral("Bills Refreshed")), 0);
    // Clearing removes the hanging answer and the canned ones with it, so the list has to be set
    // again before the next click.
    m_service->faults().clearFaults();
    m_service->faults().respond(QStringLiteral("/billingOrder/all"), 200, kBills, "GET");
    ScreenDriver::click(named<QAbstractButton>(board, QStringLiteral("refreshButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->count(QStringLiteral("Bills Refreshed")), 1, kTryMs);
}

// Stops the timer with a tap on the search field, then refreshes against a service that answers
// 500. The service's message has to be shown as an error, the timer has to run again, and no
// success message may appear.
void TestBillingListScreen::failedRefreshKeepsAutoRefresh()
{
    Preferences::setBool(PreferenceKeys::refreshPendingOrders, true);
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    // A tap on the search field stops auto refresh; the refresh icon starts it again, failed or not.
    QLineEdit *search = named<CustomTextField>(board, QStringLiteral("searchField"))->lineEdit();
    QTest::mouseClick(search, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!board->refreshTimerRunning(), kTryMs);
    m_service->faults().respond(QStringLiteral("/billingOrder/all"), 500, R"({"message":"Store is busy"})", "GET");
    // Drops the request of the first load, so the count of one below belongs to the refresh click.
    m_service->faults().clearRecorded();
    ScreenDriver::click(named<QAbstractButton>(board, QStringLiteral("refreshButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingOrder/all")).size(), 1, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Store is busy")), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(board->refreshTimerRunning(), kTryMs);
    QCOMPARE(m_shell->count(QStringLiteral("Bills Refreshed")), 0);
}

// The first load fails: the board says so in place of a spinner, and Retry loads again.
void TestBillingListScreen::failedLoadOffersRetry()
{
    // One failing answer, after which Retry gets the list from init() with its three orders.
    m_service->faults().respondTimes(QStringLiteral("/billingOrder/all"), 1, 500, R"({"message":"Store is busy"})",
                                     "GET");
    // The page is opened directly because openBoard() waits for the search field, which stays
    // hidden after a failed load.
    m_shell->open(QStringLiteral("/billing-list"), OrderType::sale);
    auto *board = qobject_cast<BillingListScreen *>(m_shell->topPage());
    QVERIFY(board);
    QWidget *failure = named(board, QStringLiteral("billsFailure"));
    QVERIFY(failure);
    QTRY_VERIFY_WITH_TIMEOUT(failure->isVisible(), kTryMs);
    bool saysWhy = false;
    // The reason may stand in whichever label of the failure panel, so all of them are searched
    // for the service's text.
    for (const QLabel *label : failure->findChildren<QLabel *>())
        saysWhy = saysWhy || label->text().contains(QStringLiteral("Store is busy"));
    QVERIFY(saysWhy);
    QVERIFY(!named(board, QStringLiteral("searchField"))->isVisible());

    ScreenDriver::click(named<QAbstractButton>(failure, QStringLiteral("retryButton")));
    QTRY_VERIFY_WITH_TIMEOUT(named(board, QStringLiteral("searchField"))->isVisible(), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 3, kTryMs);
    QVERIFY(!failure->isVisible());
}

// Uses a recording navigator instead of the shell's own, so a tap on a card leaves the route name
// and argument to be inspected and the checkout page is not needed.
void TestBillingListScreen::cardTapOpensCheckoutWithTheOrderItself()
{
    RecordingNavigator recording;
    recording.route<CheckoutPageArgs>(QStringLiteral("/checkout"));
    auto *board = new BillingListScreen(OrderType::sale);
    recording.start(board, QStringLiteral("/billing-list"));
    QTRY_VERIFY_WITH_TIMEOUT(named(board, QStringLiteral("searchField"))->isVisible(), kTryMs);
    QCOMPARE(board->model()->rowCount(), 3);

    click(board, 1, HeldOrderDelegate::Part::Card);
    QTRY_COMPARE_WITH_TIMEOUT(recording.opened.size(), 1, kTryMs);
    QCOMPARE(recording.opened.first().name, QStringLiteral("/checkout"));
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // argument fails at the next check.
    const auto *args = std::any_cast<CheckoutPageArgs>(&recording.opened.first().argument);
    QVERIFY(args);
    QCOMPARE(args->orderType, OrderType::sale);
    // The board's own order object, which checkout edits in place.
    QCOMPARE(args->order.get(), board->model()->orderAt(1).get());
    QCOMPARE(args->order->kotId, QStringLiteral("K/7"));
    QVERIFY(!args->canSave);
}

// The route takes a CheckoutPageArgs. A shared order on its own, a copied order and an empty
// argument are refused, with part of the expected error text in the second column.
void TestBillingListScreen::checkoutRouteChecksItsArgument_data()
{
    QTest::addColumn<std::any>("argument");
    QTest::addColumn<QString>("refusal");
    auto order = std::make_shared<Order>();
    // No refusal: the route opens the checkout.
    QTest::newRow("checkout arguments") << std::any(CheckoutPageArgs{.orderType = OrderType::sale, .order = order})
                                        << "";
    QTest::newRow("bare order") << std::any(order) << "takes an argument of type";
    QTest::newRow("order copy") << std::any(*order) << "takes an argument of type";
    QTest::newRow("nothing") << std::any() << "needs an argument";
}

void TestBillingListScreen::checkoutRouteChecksItsArgument()
{
    QFETCH(std::any, argument);
    QFETCH(QString, refusal);
    const RouteTable routes = appRouteTable();
    try {
        // The page is built without a parent, so the unique_ptr frees it on every way out of the
        // block.
        std::unique_ptr<QWidget> page(routes.build(QStringLiteral("/checkout"), argument));
        if (refusal.isEmpty()) {
            QVERIFY(qobject_cast<CheckoutPage *>(page.get()));
            return;
        }
        // Reached when a page was built for an argument that should have been refused.
        QFAIL("the route opened a page");
    } catch (const RouteError &error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(refusal), error.what());
    }
}

// Runs a whole cycle against the service's own store: an order is posted, marked ready on the
// board, read back and deleted. It shows that a line without a product survives being stored
// again.
void TestBillingListScreen::readyStoresAnOrderWithAnEmptyLine()
{
    Preferences::setBool(PreferenceKeys::readyOrders, true);
    // The canned list from init() would hide the posted order, so it is removed before the board
    // loads.
    m_service->faults().clearFaults();
    // Stored by another till: the line's product is gone.
    const QString kotId = QStringLiteral("2024-03-06 09:00:00.500");
    Json body = Json::object();
    body["kotId"] = toStdString(kotId);
    body["tableNo"] = "9";
    body["orderItems"] = Json::array({Json{{"price", 0}, {"quantity", 3}, {"product", nullptr}}});
    awaitTask(ApiV1Service::postRequest(QStringLiteral("/billingorder/new"), body));

    BillingListScreen *board = openBoard();
    QVERIFY(board);
    // The store may hold other orders, so the row is found by its id. It stays at -1 when the id
    // is not listed.
    int row = -1;
    for (int i = 0; i < board->model()->rowCount(); ++i)
        row = cell(board, i, HeldOrderListModel::KotIdRole) == kotId ? i : row;
    QVERIFY(row >= 0);
    QCOMPARE(cell(board, row, HeldOrderListModel::GrandTotalRole), QStringLiteral("₹ 0.00"));
    click(board, row, HeldOrderDelegate::Part::Ready);
    QDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = board->findChild<QDialog *>(QStringLiteral("readyDialog"))) && dialog->isVisible(), kTryMs);
    // Turns null when the dialog is destroyed, which is what the wait below looks for. The plain
    // pointer would be left dangling.
    QPointer<QDialog> open = dialog;
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("okButton")));

    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingorder/") + kotId).size(), 1,
                              kTryMs);
    // The list comes back from the service with the order marked ready.
    QTRY_VERIFY_WITH_TIMEOUT(!open, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(named(board, QStringLiteral("searchField"))->isVisible(), kTryMs);
    bool stored = false;
    // Reads the order back from the service and not from the board's model, so the check covers
    // what was really stored.
    for (const Json &map : awaitTask(BillingService().getAllBillingOrder())) {
        const Order order = Order::fromMap(map);
        if (order.kotId != kotId)
            continue;
        stored = true;
        QCOMPARE(order.orderReady, std::optional<bool>(true));
        QCOMPARE(order.orderItems.size(), 1);
        // The missing product has to stay missing while the quantity of 3 is kept. A line that was
        // dropped or filled in would fail here.
        QVERIFY(!order.orderItems.first().product);
        QCOMPARE(order.orderItems.first().quantity, 3.0);
    }
    QVERIFY(stored);
    // The service and its store outlive this test, so the order is removed again.
    awaitTask(BillingService().deleteBillingOrder(kotId));
}

void TestBillingListScreen::twoCardsAcross_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("laptop") << QSize(1366, 768);
    QTest::newRow("full HD") << QSize(1920, 1080);
}

void TestBillingListScreen::twoCardsAcross()
{
    QFETCH(QSize, window);
    // Leaves a maximized or full-screen state, in which the size set next might not apply. Both
    // calls come before the board opens, so it is laid out in the final size.
    m_shell->app().showNormal();
    m_shell->app().resize(window);
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 3, kTryMs);
    QListView *view = board->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kTryMs);
    // Laid out once the third card has a place of its own.
    QTRY_VERIFY_WITH_TIMEOUT(view->visualRect(board->model()->index(2)).isValid(), kTryMs);
    const QRect first = view->visualRect(board->model()->index(0));
    const QRect second = view->visualRect(board->model()->index(1));
    const QRect third = view->visualRect(board->model()->index(2));
    // Side by side, sharing the width; the third starts the next row.
    QCOMPARE(second.top(), first.top());
    QVERIFY(second.left() >= first.right());
    // Two cards may fall short of the viewport width by at most 40 pixels, which leaves room for
    // spacing. In a viewport 1300 wide, a card has to be between 630 and 650 wide.
    QVERIFY(first.width() * 2 <= view->viewport()->width());
    QVERIFY(first.width() * 2 >= view->viewport()->width() - 40);
    QVERIFY(third.top() > first.bottom());
    QCOMPARE(third.left(), first.left());
    // A card takes 40 percent of the window height, give or take a pixel for rounding. At a height
    // of 768 that is 307.2, cut to 307, so 306 to 308 pass.
    QVERIFY(qAbs(first.height() - int(m_shell->app().height() * 0.4)) <= 1);
}

// Creates the QApplication that widgets need and runs the slots. The class is declared in this
// source file, so its moc output is included right after.
QTEST_MAIN(TestBillingListScreen)
#include "tst_billinglistscreen.moc"
