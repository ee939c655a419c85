/*
 * Drives the home page in a real shell against a running test service and judges it by the labels
 * shown, the routes on the stack and the requests the service recorded. Tests enter through
 * openHome, which signs in and pushes "/home"; the user is still loading then, so tests that need
 * a loaded page wait for the greeting before they click. The service and its accounts last for the
 * whole run, while local state, injected faults and the shell are renewed before each test. A PIN
 * set on the service survives that renewal, so the order of the tests matters.
 */
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStandardPaths>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "awaittask.h"
#include "core/models/order.h"
#include "core/heldorders/billing.h"
#include "ui/app/estimatebillingpageargs.h"
#include "core/session/homecubit.h"
#include "ui/session/homepage.h"
#include "ui/session/splashscreen.h"
#include "screendriver.h"
#include "core/net/apiv1service.h"
#include "core/session/authservice.h"
#include "core/session/pinservice.h"
#include "core/session/savedaccounts.h"
#include "shellfixture.h"
#include "core/support/preferences.h"
#include "core/platform/settingsstore.h"
#include "testservice.h"
#include "ui/controls/custombutton.h"
#include "ui/session/homecard.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// Three accounts for the three greeting cases: an owner with a personal name, an owner without
// one, and a user created under kOwner.
const QString kOwner = QStringLiteral("owner@home.test");
const QString kNoName = QStringLiteral("noname@home.test");
const QString kSubUser = QStringLiteral("cashier@home.test");
const QString kPassword = QStringLiteral("home-pass-1");

// A click where the user sees the widget: whatever lies on top there takes it.
void clickAsSeen(QWidget *target)
{
    // The centre of the target is expressed in window coordinates because the lookup must start
    // from the window: asking the target itself would miss a sibling or overlay lying above it.
    QWidget *window = target->window();
    const QPoint at = target->mapTo(window, target->rect().center());
    // childAt gives the topmost visible descendant at that point, or null where there is none.
    // QVERIFY returns from this helper only, so after a failure here the calling test still runs
    // on.
    QWidget *hit = window->childAt(at);
    QVERIFY(hit);
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(window, at));
}

// Gives an empty string for a missing label as well as for a hidden one, so callers can poll it
// while the page is still loading or showing an error.
QString greeting(QWidget *page)
{
    auto *label = named<QLabel>(page, QStringLiteral("homeGreeting"));
    return label && label->isVisible() ? label->text() : QString();
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, not the order they are
// defined below, and takes a slot ending in _data as the row source of its namesake. Moving a
// declaration can therefore change which state a test starts from.
class TestHomePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void greetsTheSignedInUser_data();
    void greetsTheSignedInUser();
    void seedsMissingPreferences_data();
    void seedsMissingPreferences();
    void failedUserLoadCanBeRetried_data();
    void failedUserLoadCanBeRetried();
    void failedUserLoadLeadsBackToSignIn();
    void menuOpensItsRoutes_data();
    void menuOpensItsRoutes();
    void estimatesOpensANewEstimate();
    void longPressOnSaleOpensTheSaleReturn();
    void longHoldOnPurchaseOpensThePurchaseCart();
    // Before the PIN rows, which leave a PIN set.
    void firstClickAfterADrawerPageOpens_data();
    void firstClickAfterADrawerPageOpens();
    void preferencesBehindThePin_data();
    void preferencesBehindThePin();
    void logoutEndsTheSession();
    void drawerClosesWhenPasswordChangeCloses();
    void everyTabStopShowsTheFocus();

private:
    // Returns null when the sign-in fails or when the page on top is not a HomePage.
    HomePage *openHome(const QString &email);

    // Made once in initTestCase and shared by all tests. Declared before m_shell, so it is
    // destroyed after it and outlives the pages that talk to it.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<ShellFixture> m_shell;
};

void TestHomePage::initTestCase()
{
    // Points the standard paths at test locations, and so has to come before anything looks up a
    // settings or data folder; otherwise the run could touch the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    // Splash screens opened by names without a page stay put here.
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    // A failure here ends the run: Qt Test executes no test function once initTestCase has failed.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kOwner, kPassword, QStringLiteral("Corner Store"), QStringLiteral("Asha"));
    // The empty personal name makes the page greet with the business name instead: "Hi Nameless
    // Traders!".
    m_service->createAccount(kNoName, kPassword, QStringLiteral("Nameless Traders"), QString());
    // The last argument puts this account under kOwner; the business name is the same, but the
    // greeting uses this user's own name.
    m_service->createAccount(kSubUser, kPassword, QStringLiteral("Corner Store"), QStringLiteral("Ravi"), kOwner);
}

// Runs before every data row, not just once per test function. The shell comes last so that its
// pages start from cleared local state, an empty session and a service without injected faults.
void TestHomePage::init()
{
    ScreenDriver::resetLocalState();
    m_service->resetClientSession();
    // Puts cookie handling back into the request chain. Without it the token from signing in would
    // not be sent with later requests.
    awaitTask(ApiV1Service::initCookiesManager());
    m_service->faults().clearFaults();
    m_shell = std::make_unique<ShellFixture>();
}

// Called even when a test failed half way, so no page of one test is left alive while the next
// init resets the state beneath it.
void TestHomePage::cleanup()
{
    m_shell.reset();
}

// Signs in through AuthService rather than the sign-in page, then opens "/home" above the base
// route. It does not wait for the user to load: the returned page may still show its progress.
HomePage *TestHomePage::openHome(const QString &email)
{
    const auto user = awaitTask(AuthService().signInRequest(email, kPassword));
    if (!user)
        return nullptr;
    // Drops whatever the sign-in recorded, so that request counts in the tests begin with the home
    // page's own traffic. Injected faults stay in force, which lets a test prepare a failing
    // answer before calling openHome.
    m_service->faults().clearRecorded();
    m_shell->open(QStringLiteral("/home"));
    return qobject_cast<HomePage *>(m_shell->topPage());
}

void TestHomePage::greetsTheSignedInUser_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("greeting");
    QTest::newRow("named owner") << kOwner << "Hi Asha!";
    QTest::newRow("owner without a name") << kNoName << "Hi Nameless Traders!";
    QTest::newRow("sub-user") << kSubUser << "Hi Ravi!";
}

void TestHomePage::greetsTheSignedInUser()
{
    QFETCH(QString, email);
    QFETCH(QString, greeting);
    HomePage *page = openHome(email);
    QVERIFY(page);
    // Checked without waiting: the progress has to be visible as soon as the page is open, before
    // the user has arrived.
    QVERIFY(named(page, QStringLiteral("homeProgress"))->isVisible());
    // The leading :: is needed because the fetched column named greeting hides the helper function
    // here.
    QTRY_COMPARE_WITH_TIMEOUT(::greeting(page), greeting, kTryMs);
    auto *title = named<QLabel>(page, QStringLiteral("homeGreeting"));
    // Names come from account data, so a name holding markup must appear as typed and not be
    // rendered as rich text.
    QCOMPARE(title->textFormat(), Qt::PlainText);

    // Loading the user renewed the session once.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/me")).size(), 1);
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/get-token")).size(), 1);

    page->openDrawer();
    QVERIFY(named(page, QStringLiteral("homeDrawer"))->isVisible());
    // Takes the bare name out of the greeting: "Hi Asha!" loses its first three characters to give
    // "Asha!", then its last one to give "Asha".
    QCOMPARE(named<QLabel>(page, QStringLiteral("drawerAccountName"))->text(), greeting.mid(3).chopped(1));
    QCOMPARE(named<QLabel>(page, QStringLiteral("drawerAccountEmail"))->text(), email);
}

void TestHomePage::seedsMissingPreferences_data()
{
    QTest::addColumn<bool>("storedBarcodeOff");
    QTest::newRow("fresh installation") << false;
    QTest::newRow("barcode button turned off") << true;
}

void TestHomePage::seedsMissingPreferences()
{
    QFETCH(bool, storedBarcodeOff);
    // Stored before the page opens, so this row shows that seeding fills in missing keys only and
    // leaves a stored choice alone.
    if (storedBarcodeOff)
        Preferences::setBool(PreferenceKeys::barcodeButton, false);
    // There is no wait after this: the defaults must already be written when openHome returns,
    // whether or not the user has loaded.
    QVERIFY(openHome(kOwner));
    const auto store = openSettingsStore();
    QVERIFY(store->contains(PreferenceKeys::shareButton));
    QVERIFY(store->contains(PreferenceKeys::pendingOrders));
    QCOMPARE(store->value(PreferenceKeys::shareButton).toBool(), false);
    // On a fresh installation the barcode button defaults to on; in the other row the stored false
    // has to survive.
    QCOMPARE(store->value(PreferenceKeys::barcodeButton).toBool(), !storedBarcodeOff);
    QCOMPARE(store->value(PreferenceKeys::pendingOrders).toBool(), false);
    // The screen's own switches are not the home page's to write.
    QVERIFY(!store->contains(PreferenceKeys::readyOrders));
}

void TestHomePage::failedUserLoadCanBeRetried_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("service error") << 500 << QByteArray("{\"message\":\"Database is resting\"}")
                                   << "Database is resting";
    // The status is a success, but "user" is text where an object is needed, so the failure comes
    // from reading the reply. The empty message column means that the wording is left open and
    // only some text is required.
    QTest::newRow("unreadable user") << 200 << QByteArray("{\"user\":\"nobody\",\"subUser\":\"\"}") << "";
}

void TestHomePage::failedUserLoadCanBeRetried()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    m_service->faults().respond(QStringLiteral("/me"), status, body, "GET");
    HomePage *page = openHome(kOwner);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("homeErrorView"))->isVisible(), kTryMs);
    QVERIFY(!named(page, QStringLiteral("homeProgress"))->isVisible());
    auto *shownMessage = named<QLabel>(page, QStringLiteral("homeErrorMessage"));
    QCOMPARE(shownMessage->textFormat(), Qt::PlainText);
    QVERIFY(!shownMessage->text().isEmpty());
    if (!message.isEmpty())
        QCOMPARE(shownMessage->text(), message);
    // The drawer belongs to a loaded home page only.
    page->openDrawer();
    QVERIFY(!page->isDrawerOpen());

    // Lets the service answer for itself again, and empties the record so that the single "/me"
    // counted below is the retry's.
    m_service->faults().clearFaults();
    m_service->faults().clearRecorded();
    ScreenDriver::click(named<CustomButton>(page, QStringLiteral("homeRetryButton")));
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/me")).size(), 1);
    // The retry reloads within the same page; a second "/home" on the stack would show up here.
    QCOMPARE(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home"}));
}

// Loads one home page successfully, then opens a second above it whose load is refused, and leaves
// from the error view.
void TestHomePage::failedUserLoadLeadsBackToSignIn()
{
    // A session the service no longer knows: both rounds of "/me" fail.
    HomePage *page = openHome(kOwner);
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    m_service->faults().respond(QStringLiteral("/me"), 401, "{\"message\":\"Session expired\"}", "GET");
    // The token renewal has to fail as well, or the page could recover from the first 401 with a
    // new token.
    m_service->faults().respond(QStringLiteral("/get-token"), 401, "{\"message\":\"Session expired\"}", "GET");
    m_shell->open(QStringLiteral("/home"));
    // The first page still shows its greeting underneath, so the pointer must move to the new top
    // page before the error view is looked up.
    page = qobject_cast<HomePage *>(m_shell->topPage());
    QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("homeErrorView"))->isVisible(), kTryMs);
    ScreenDriver::click(named<CustomButton>(page, QStringLiteral("homeSignInAgainButton")));
    // The whole stack is replaced, base route included, so there is no way back to a page of the
    // ended session.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/sign-in"}, kTryMs);
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList());
}

void TestHomePage::menuOpensItsRoutes_data()
{
    // "control" is the object name of the widget to click, and "inDrawer" tells whether the drawer
    // has to be opened first. Route names are compared exactly, including those without a leading
    // slash.
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("inDrawer");
    QTest::addColumn<QString>("route");
    QTest::newRow("Products") << "productsCard" << false << "/search-product-list-screen";
    QTest::newRow("Party") << "partyCard" << false << "/party_list";
    QTest::newRow("Expense") << "expenseCard" << false << "/expense";
    QTest::newRow("Reports") << "reportsCard" << false << "/reports_page";
    QTest::newRow("Purchase") << "purchaseTile" << false << "/create_purchase";
    QTest::newRow("Sale") << "saleTile" << false << "/create_sale";
    QTest::newRow("account") << "drawerAccount" << true << "Switch_Account";
    QTest::newRow("Estimates") << "drawerEstimates" << true << "/create_estimate";
    QTest::newRow("Pending Orders") << "drawerPendingOrders" << true << "/billing-list";
    QTest::newRow("About") << "drawerAbout" << true << "about";
}

void TestHomePage::menuOpensItsRoutes()
{
    QFETCH(QString, control);
    QFETCH(bool, inDrawer);
    QFETCH(QString, route);
    HomePage *page = openHome(kOwner);
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    if (inDrawer) {
        ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("drawerButton")));
        QVERIFY(page->isDrawerOpen());
    }
    QWidget *target = named(page, control);
    QVERIFY(target && target->isVisible());
    // The event goes straight to the target, so this does not notice something covering it;
    // firstClickAfterADrawerPageOpens checks that through clickAsSeen.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home", route}), kTryMs);
    // The drawer stays open under the page an entry opened.
    QCOMPARE(page->isDrawerOpen(), inDrawer);
}

void TestHomePage::estimatesOpensANewEstimate()
{
    HomePage *page = openHome(kOwner);
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("drawerButton")));
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("drawerEstimates")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(),
                              QStringList({ShellFixture::kBaseRoute, "/home", "/create_estimate"}), kTryMs);

    // args points into this std::any, so the object has to stay in scope until the comparison with
    // the second estimate at the end.
    const std::any argument = m_shell->topArgument();
    // The pointer form of any_cast needs the exact stored type and gives null for any other, which
    // lets the next check report it instead of an exception.
    const auto *args = std::any_cast<EstimateBillingPageArgs>(&argument);
    QVERIFY2(args, "the estimate cart gets its EstimateBillingPageArgs");
    QVERIFY(!args->isEdit);
    QVERIFY(args->estimate);
    const Order &estimate = *args->estimate;
    // A new estimate carries "-1" as both id and table number. Comparing with a filled optional
    // also rejects a field that was never set.
    QCOMPARE(estimate.id, std::optional<QString>(QStringLiteral("-1")));
    QCOMPARE(estimate.tableNo, std::optional<QString>(QStringLiteral("-1")));
    QVERIFY(estimate.orderItems.isEmpty());
    QCOMPARE(estimate.kotId, std::nullopt);
    QCOMPARE(estimate.objectId, std::nullopt);
    QCOMPARE(estimate.estimateNum, std::nullopt);
    QCOMPARE(estimate.party.has_value(), false);

    // A second visit gets an estimate of its own, not the first one's.
    m_shell->navigator().pop();
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home"}), kTryMs);
    // No click on the drawer button this time: the drawer stayed open beneath the estimate page
    // and is still open after the pop.
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("drawerEstimates")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(),
                              QStringList({ShellFixture::kBaseRoute, "/home", "/create_estimate"}), kTryMs);
    const std::any second = m_shell->topArgument();
    const auto *secondArgs = std::any_cast<EstimateBillingPageArgs>(&second);
    QVERIFY(secondArgs && secondArgs->estimate);
    QVERIFY(secondArgs->estimate != args->estimate);
}

void TestHomePage::longPressOnSaleOpensTheSaleReturn()
{
    HomePage *page = openHome(kOwner);
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    QWidget *sale = named(page, QStringLiteral("saleTile"));
    // Held until the tile takes it as a long press, however long that takes here.
    QTest::mousePress(sale, Qt::LeftButton, Qt::NoModifier, sale->rect().center());
    // Polling keeps the event loop running while the button is down, which the tile needs to
    // notice the long press.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(),
                              QStringList({ShellFixture::kBaseRoute, "/home", "/create_sale_return"}), kTryMs);
    QTest::mouseRelease(sale, Qt::LeftButton, Qt::NoModifier, sale->rect().center());
    // Gives a click wrongly raised by the release time to take effect. Three routes afterwards
    // mean that the long press did not open the plain sale as well.
    m_service->settle();
    QCOMPARE(m_shell->routeNames().size(), 3);
}

void TestHomePage::longHoldOnPurchaseOpensThePurchaseCart()
{
    HomePage *page = openHome(kOwner);
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    QWidget *purchase = named(page, QStringLiteral("purchaseTile"));
    // Watching the tile's own timer tells exactly when the hold has counted as long, with no
    // duration repeated in the test.
    auto *longPress = purchase->findChild<QTimer *>(QStringLiteral("longPressTimer"));
    QVERIFY(longPress);
    // The spy has to be attached before the press starts the timer, or a quick timeout could be
    // missed.
    QSignalSpy heldLong(longPress, &QTimer::timeout);
    QTest::mousePress(purchase, Qt::LeftButton, Qt::NoModifier, purchase->rect().center());
    // Held past the long-press time: the tile has no long-press action, so nothing opens yet.
    QVERIFY(heldLong.wait(kTryMs));
    QCOMPARE(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home"}));
    // With no long-press action the long hold still ends as an ordinary click, so the cart opens
    // on release.
    QTest::mouseRelease(purchase, Qt::LeftButton, Qt::NoModifier, purchase->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(),
                              QStringList({ShellFixture::kBaseRoute, "/home", "/create_purchase"}), kTryMs);
}

void TestHomePage::preferencesBehindThePin_data()
{
    QTest::addColumn<bool>("pinSet");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("opens");
    // Rows without a PIN first: the PIN stays set for the rest of the run.
    QTest::newRow("no PIN") << false << "" << true;
    // "status fails" here and "close" below are instructions to the test, not text typed into the
    // dialog. When the PIN status cannot be read, the page must open neither the dialog nor the
    // preferences.
    QTest::newRow("status fails") << false << "status fails" << false;
    QTest::newRow("right PIN") << true << "482915" << true;
    QTest::newRow("wrong PIN") << true << "111111" << false;
    QTest::newRow("close icon") << true << "close" << false;
}

void TestHomePage::preferencesBehindThePin()
{
    QFETCH(bool, pinSet);
    QFETCH(QString, answer);
    QFETCH(bool, opens);
    HomePage *page = openHome(kOwner);
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    // Only the first row with a PIN sets it; later rows find it already on the service and skip
    // this.
    if (pinSet && !awaitTask(PinService().pinStatus()))
        awaitTask(PinService().setPin(482915));
    if (answer == QLatin1String("status fails"))
        m_service->faults().respond(QStringLiteral("/pinstatus"), 500, "{\"message\":\"no\"}", "GET");
    // Comes after the PIN setup because pinStatus above asks the service too; the count at the end
    // must hold the page's request alone.
    m_service->faults().clearRecorded();

    page->openDrawer();
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("drawerPreferences")));
    if (pinSet) {
        // The dialog deletes itself once answered: hold it weakly.
        QPointer<QDialog> dialog;
        // The lookup is repeated on each poll, since the dialog appears only after the PIN status
        // has come back. The assignment inside the condition keeps the found dialog for the steps
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"))) && dialog->isVisible(), kTryMs);
        // A second press while the dialog is up opens nothing more.
        named<QAbstractButton>(page, QStringLiteral("drawerPreferences"))->click();
        if (answer == QLatin1String("close")) {
            ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("closeButton")));
        } else {
            QWidget *field = named(dialog, QStringLiteral("pinField"));
            field->setFocus();
            // The field may hand its focus to an inner widget, and keys must go to whichever one
            // has it; the field itself is the fallback.
            QTest::keyClicks(field->focusWidget() ? field->focusWidget() : field, answer);
            ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("verifyButton")));
        }
        // The null test comes first because the dialog may already be deleted, which clears the
        // QPointer.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), kTryMs);
    }
    const QStringList expected = opens ? QStringList({ShellFixture::kBaseRoute, "/home", "default-preferences"})
                                       : QStringList({ShellFixture::kBaseRoute, "/home"});
    // In the rows where nothing may open, this passes at once because the stack already matches.
    // Settling and comparing again is what catches a page that opens late.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), expected, kTryMs);
    m_service->settle();
    QCOMPARE(m_shell->routeNames(), expected);
    // Exactly one status request per row, even in the PIN rows where the entry is pressed twice.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/pinstatus")).size(), 1);
}

void TestHomePage::logoutEndsTheSession()
{
    // Recorded beforehand to show what logging out keeps: the saved account remains in the list,
    // while cookies and held bills go.
    awaitTask(SavedAccounts::record(kOwner, kPassword));
    HomePage *page = openHome(kOwner);
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    // A held sales bill, so that the empty billing checked after logout is a real change.
    Billing::instance().putSalesBill(QStringLiteral("T1"), Order{});
    // Confirms there is a token to lose; without this the empty jar below would prove nothing.
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList{"token"});
    m_service->faults().clearRecorded();

    page->openDrawer();
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("drawerLogout")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/sign-in"}, kTryMs);
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList());
    QVERIFY(Billing::instance().salesBilling().empty());
    QCOMPARE(SavedAccounts::emails(), QStringList{kOwner});
    // Works offline: nothing was asked of the service.
    QVERIFY(m_service->faults().requests().isEmpty());
}

// Changing the password differs from the other drawer pages: the drawer stays open beneath it, but
// closes once that page is popped.
void TestHomePage::drawerClosesWhenPasswordChangeCloses()
{
    HomePage *page = openHome(kOwner);
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    page->openDrawer();
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("drawerChangePassword")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home", "changepassword"}),
                              kTryMs);
    QVERIFY(page->isDrawerOpen());
    m_shell->navigator().pop();
    // Waits because the drawer may close only after control returns to the event loop, not within
    // pop itself.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isDrawerOpen(), kTryMs);
    QCOMPARE(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home"}));
}

void TestHomePage::firstClickAfterADrawerPageOpens_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("route");
    // Reaches its page directly only while no PIN is set. With one, the PIN dialog would come
    // first and the route check would time out.
    QTest::newRow("Preferences") << "drawerPreferences"
                                 << "default-preferences";
    QTest::newRow("Estimates") << "drawerEstimates"
                               << "/create_estimate";
    QTest::newRow("Pending Orders") << "drawerPendingOrders"
                                    << "/billing-list";
    QTest::newRow("About") << "drawerAbout"
                           << "about";
}

// Leaves the home page with its drawer open, returns, and checks that the very first click reaches
// a card. Anything of the drawer still lying over the card would take that click, and the product
// list would not open.
void TestHomePage::firstClickAfterADrawerPageOpens()
{
    QFETCH(QString, entry);
    QFETCH(QString, route);
    HomePage *page = openHome(kOwner);
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("drawerButton")));
    ScreenDriver::click(named<QAbstractButton>(page, entry));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home", route}), kTryMs);

    // Back on the home page the way a stored checkout comes back to it.
    m_shell->navigator().popUntil([](const RouteEntryInfo &info) { return info.name == QLatin1String("/home"); });
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home"}), kTryMs);
    // clickAsSeen finds only visible widgets, so the page has to be showing again before the
    // click.
    QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), kTryMs);
    clickAsSeen(named(page, QStringLiteral("productsCard")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(),
                              QStringList({ShellFixture::kBaseRoute, "/home", "/search-product-list-screen"}), kTryMs);
}

void TestHomePage::everyTabStopShowsTheFocus()
{
    HomePage *page = openHome(kOwner);
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(::greeting(page), QStringLiteral("Hi Asha!"), kTryMs);
    // A fixed size makes the layout the same on each run, and the window must be shown before its
    // widgets can hold the keyboard focus.
    m_shell->app().resize(1366, 768);
    m_shell->app().show();
    // The tiles and the cards: Tab stops at each, so each shows it has the focus.
    const QStringList unseen = ScreenDriver::focusNotShown(page);
    QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral("; "))));
}

// Creates the QApplication that widgets need before any slot runs. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHomePage)
#include "tst_homepage.moc"
