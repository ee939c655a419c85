/*
 * Runs the splash screen in a real application window against a local test service and checks what
 * follows each reply to its version request: the sign-in or home screen, the update dialog, or no
 * move at all. Each test scripts the service's reply first and opens the window afterwards, since
 * the request goes out once the window is up. Tests that go through startApp() look at the first
 * splash of a run; those that use ShellFixture look at a splash opened over the sign-in page. The
 * service lives for the whole run, so init() resets its faults, its records and the splash's
 * static settings before each test.
 */
#include <chrono>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/session/signinpage.h"
#include "ui/session/splashscreen.h"
#include "screendriver.h"
#include "core/net/httpclient.h"
#include "shellfixture.h"
#include "signedinclient.h"
#include "core/support/appconfig.h"
#include "testservice.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/snackbarhost.h"

using namespace std::chrono_literals;

namespace {

// Used both to script replies and to count requests, so the two always speak of the same path.
const QString kVersionPath = QStringLiteral("/version/latest/korvanPos");
// Set again by init() before each test; a test that must see the splash hold still overrides it
// with an hour.
constexpr auto kShortDelay = 400ms;

// The version is pasted in without escaping, so it must hold no quotes or backslashes: 1.0.2 gives
// {"data":{"version":"1.0.2"}}.
QByteArray versionBody(const QByteArray &version)
{
    return "{\"data\":{\"version\":\"" + version + "\"}}";
}

} // namespace

class TestSplashScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void versionReply_data();
    void versionReply();
    void replacedAfterTheWait_data();
    void replacedAfterTheWait();
    void firstRequestCarriesNoCookie();
    void splashOverSignInLeavesItBelow();
    void laterSplashLeadsBack_data();
    void laterSplashLeadsBack();
    void firstSplashOffersNoWayBack();
    void updateDialogCannotBeDismissed();
    void updateOpensTheVendorSite_data();
    void updateOpensTheVendorSite();

private:
    void startApp();
    // Null once another page is on top. Tests that use the result directly may do so only while
    // the splash is still in front.
    SplashScreen *splash();
    // The splash's running wait before it replaces itself, if any.
    QTimer *replacementWait();

    // Made once in initTestCase() and shared by all tests.
    std::unique_ptr<TestService> m_service;
    // The window of the current test. It stays null in the tests that build a ShellFixture
    // instead, so splash() is not for them.
    std::unique_ptr<MyApp> m_app;
    // Filled by the opener that updateOpensTheVendorSite() installs; emptied before each test.
    QList<QUrl> m_opened;
};

void TestSplashScreen::initTestCase()
{
    // Comes first so that paths looked up later through QStandardPaths lead to test locations, not
    // to the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    m_service = std::make_unique<TestService>();
    // A failure here makes Qt Test skip the test functions, which could do nothing without the
    // service.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    AppConfig config = AppConfig::defaults();
    // Fixes the address, so that the update test can compare both the opened URL and the error
    // message with a known text.
    config.vendorWebsiteUrl = QUrl(QStringLiteral("https://vendor.example/korvanpos"));
    AppConfig::setCurrent(config);
}

void TestSplashScreen::init()
{
    ScreenDriver::resetLocalState();
    m_service->resetClientSession();
    // A reply scripted for one data row would otherwise answer the next row too, and the checks
    // for exactly one request would count old ones.
    m_service->faults().clearFaults();
    m_service->faults().clearRecorded();
    // The delay is static and outlives a window, so the hour set by replacedAfterTheWait() has to
    // be undone here.
    SplashScreen::setReplacementDelay(kShortDelay);
    m_opened.clear();
    SplashScreen::setUrlOpener({});
}

void TestSplashScreen::cleanup()
{
    m_app.reset();
    // The opener is static as well, and the one set in updateOpensTheVendorSite() captures this
    // test object.
    SplashScreen::setUrlOpener({});
}

void TestSplashScreen::startApp()
{
    m_app = std::make_unique<MyApp>();
    m_app->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_app.get()));
}

SplashScreen *TestSplashScreen::splash()
{
    return qobject_cast<SplashScreen *>(m_app->navigator()->topPage());
}

QTimer *TestSplashScreen::replacementWait()
{
    SplashScreen *page = splash();
    auto *wait = page ? page->findChild<QTimer *>(QStringLiteral("replacementTimer")) : nullptr;
    // Null in three cases: no splash on top, no timer of that name under it, or a timer that is
    // not running. A caller can therefore read null as "no replacement is coming".
    return wait && wait->isActive() ? wait : nullptr;
}

// The outcome column holds "update", "stays", or else the route that must replace the splash. The
// rows take 1.0.3 as the application's own version.
void TestSplashScreen::versionReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("same version") << 200 << versionBody("1.0.3") << "/sign-in";
    // An older version asks for an update too: the versions are compared for equality, not for
    // which is newer.
    QTest::newRow("older version") << 200 << versionBody("1.0.2") << "update";
    // Guards against a prefix match, as 1.0.30 begins with 1.0.3.
    QTest::newRow("one digit more") << 200 << versionBody("1.0.30") << "update";
    // The reply is compared untrimmed, so one space is enough to make it another version.
    QTest::newRow("trailing space") << 200 << versionBody("1.0.3 ") << "update";
    QTest::newRow("other case") << 200 << versionBody("1.0.3A") << "update";
    // The version matches, yet only status 200 counts as an answer.
    QTest::newRow("created, not ok") << 201 << versionBody("1.0.3") << "stays";
    QTest::newRow("service error") << 500 << QByteArray("{\"message\":\"down\"}") << "stays";
    // The version is there but not under "data", so it is not found.
    QTest::newRow("no data") << 200 << QByteArray("{\"version\":\"1.0.3\"}") << "stays";
    QTest::newRow("version not text") << 200 << QByteArray("{\"data\":{\"version\":103}}") << "stays";
    QTest::newRow("not json") << 200 << QByteArray("1.0.3") << "stays";
}

void TestSplashScreen::versionReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    // Must precede startApp(), or the real service could answer the check first.
    m_service->faults().respond(kVersionPath, status, body, "GET");
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(kVersionPath).size(), 1, kTryMs);

    if (outcome == QLatin1String("update")) {
        // The dialog does not exist until the reply has been handled, hence the null test before
        // isVisible() on each try.
        QTRY_VERIFY_WITH_TIMEOUT(splash()->updateDialog() && splash()->updateDialog()->isVisible(), kTryMs);
        // No wait for a replacement was started: the splash stays.
        m_service->settle();
        QVERIFY(!replacementWait());
        QCOMPARE(m_app->navigator()->routeNames(), QStringList{"/"});
        // The interceptor is put in place on the way to the next screen, which this run never
        // takes; compare the last checks of this test.
        QVERIFY(!HttpClient::instance().hasErrorInterceptor());
        return;
    }
    if (outcome == QLatin1String("stays")) {
        // Settling comes before the checks that nothing happened; without it they could pass just
        // because the reply had not been handled yet.
        m_service->settle();
        QVERIFY(!replacementWait());
        QCOMPARE(m_app->navigator()->routeNames(), QStringList{"/"});
        QVERIFY(!splash()->updateDialog());
        // The first splash of a run has no error interceptor, so no message.
        QVERIFY(!m_app->snackBarHost()->isShowing());
        return;
    }
    // A list of one route shows that the new screen took the splash's place and was not pushed on
    // top of it.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->routeNames(), QStringList{outcome}, kTryMs);
    QVERIFY(qobject_cast<SignInPage *>(m_app->navigator()->topPage()));
    QVERIFY(HttpClient::instance().hasErrorInterceptor());
    QVERIFY(HttpClient::instance().cookieManager());
}

void TestSplashScreen::replacedAfterTheWait_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("next");
    QTest::newRow("no cookie") << false << "/sign-in";
    QTest::newRow("stored token") << true << "/home";
}

void TestSplashScreen::replacedAfterTheWait()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, next);
    if (signedIn) {
        // Leaves a session token in the cookie jar, which is what should lead to the home page
        // instead of sign-in.
        signInNewAccount(*m_service, QStringLiteral("splash@shop.test"), QStringLiteral("splash-pass-1"));
        // A new run: the chain is empty, the jar file holds the session.
        HttpClient::instance().clearInterceptors();
    }
    // The wait is watched, not timed: the test ends it when it has seen the
    // splash stay up through it.
    SplashScreen::setReplacementDelay(1h);
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(kVersionPath).size(), 1, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(HttpClient::instance().hasErrorInterceptor(), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(replacementWait(), kTryMs);
    QTimer *wait = replacementWait();
    // interval() is an int and count() a wider type, so both are cast for the comparison. One hour
    // gives 3600000 milliseconds on both sides.
    QCOMPARE(qint64(wait->interval()), qint64(SplashScreen::replacementDelay().count()));
    // Still up within the wait.
    m_service->settle();
    QVERIFY(wait->isActive());
    QCOMPARE(m_app->navigator()->routeNames(), QStringList{"/"});
    // Restarts the splash's own timer with no delay. It fires on the next pass of the event loop
    // and runs the splash's normal replacement, so the hour need not pass.
    wait->start(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->routeNames(), QStringList{next}, kTryMs);
}

// A session is stored in the jar, yet the version check must go out without it, because the
// client's chain is still empty at that moment.
void TestSplashScreen::firstRequestCarriesNoCookie()
{
    signInNewAccount(*m_service, QStringLiteral("cookie@shop.test"), QStringLiteral("cookie-pass-1"));
    HttpClient::instance().clearInterceptors();
    m_service->faults().clearRecorded();
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(kVersionPath).size(), 1, kTryMs);
    // constFirst() needs a non-empty list, which the check above has established.
    QVERIFY(m_service->faults().requestsTo(kVersionPath).constFirst().cookieHeaders.isEmpty());
}

void TestSplashScreen::splashOverSignInLeavesItBelow()
{
    ShellFixture shell;
    shell.open(QStringLiteral("/sign-in"));
    auto *signIn = qobject_cast<SignInPage *>(shell.topPage());
    QVERIFY(signIn);
    m_service->faults().clearRecorded();
    ScreenDriver::click(ScreenDriver::named<QAbstractButton>(signIn, QStringLiteral("forgotPasswordLink")));
    // The link's route also shows a splash, so this is a quick way to get one with a page below
    // it.
    QCOMPARE(shell.routeNames(), QStringList({ShellFixture::kBaseRoute, "/sign-in", "/forgotPassword"}));
    QVERIFY(qobject_cast<SplashScreen *>(shell.topPage()));
    // The new splash checks the version again and replaces only itself. (The
    // window's own first check may land late on a busy machine: at least one.)
    QTRY_VERIFY_WITH_TIMEOUT(m_service->faults().requestsTo(kVersionPath).size() >= 1, kTryMs);
    // Which screen follows depends on the jar (a late session refresh of an
    // earlier screen may have stored one); what matters is that only the
    // splash was replaced.
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<SplashScreen *>(shell.topPage()), kTryMs);
    const QStringList routes = shell.routeNames();
    // The two lower entries are unchanged and the count is still three, so exactly the top entry
    // was exchanged.
    QCOMPARE(routes.mid(0, 2), QStringList({ShellFixture::kBaseRoute, "/sign-in"}));
    QCOMPARE(routes.size(), 3);
    QVERIFY(routes[2] == QLatin1String("/sign-in") || routes[2] == QLatin1String("/home"));
}

// The last row is the fallback branch of the test: any word other than "arrow" or "escape" clicks
// the button.
void TestSplashScreen::laterSplashLeadsBack_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("the back arrow") << "arrow";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("the Back button") << "button";
}

void TestSplashScreen::laterSplashLeadsBack()
{
    QFETCH(QString, way);
    // The service cannot be reached: the version check fails.
    m_service->faults().respond(kVersionPath, 503, QByteArray("{\"message\":\"Service unavailable\"}"), "GET");
    ShellFixture shell;
    shell.open(QStringLiteral("/sign-in"));
    auto *signIn = qobject_cast<SignInPage *>(shell.topPage());
    QVERIFY(signIn);
    ScreenDriver::click(ScreenDriver::named<QAbstractButton>(signIn, QStringLiteral("forgotPasswordLink")));
    auto *later = qobject_cast<SplashScreen *>(shell.topPage());
    QVERIFY(later);
    // A splash over another page counts as later; firstSplashOffersNoWayBack() checks the opposite
    // value.
    QCOMPARE(later->opening(), SplashScreen::Opening::later);
    // It says why it goes no further, and offers the way back.
    auto *failed = ScreenDriver::named<QLabel>(later, QStringLiteral("splashCheckFailed"));
    // No retry here: the label must exist, hidden or not, as soon as the page is open. Only its
    // visibility waits for the failed reply.
    QVERIFY(failed);
    QTRY_VERIFY_WITH_TIMEOUT(failed->isVisible(), kTryMs);
    QCOMPARE(failed->textFormat(), Qt::PlainText);
    QCOMPARE(failed->text(), QStringLiteral("The version could not be checked with the service."));
    auto *arrow = ScreenDriver::named<QAbstractButton>(later, QStringLiteral("backButton"));
    auto *button = ScreenDriver::named<QAbstractButton>(later, QStringLiteral("splashBackButton"));
    QVERIFY(arrow && arrow->isVisible());
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("Back"));

    if (way == QLatin1String("arrow"))
        ScreenDriver::click(arrow);
    else if (way == QLatin1String("escape"))
        QTest::keyClick(&shell.app(), Qt::Key_Escape);
    else
        ScreenDriver::click(button);
    QTRY_COMPARE_WITH_TIMEOUT(shell.routeNames(), QStringList({ShellFixture::kBaseRoute, "/sign-in"}), kTryMs);
    // The same object as before the click: the sign-in page was kept below the splash, not built
    // anew.
    QCOMPARE(shell.topPage(), signIn);
}

void TestSplashScreen::firstSplashOffersNoWayBack()
{
    m_service->faults().respond(kVersionPath, 503, QByteArray("{\"message\":\"Service unavailable\"}"), "GET");
    startApp();
    // (A check of an earlier window may land late on a busy machine: at least one.)
    QTRY_VERIFY_WITH_TIMEOUT(m_service->faults().requestsTo(kVersionPath).size() >= 1, kTryMs);
    QCOMPARE(splash()->opening(), SplashScreen::Opening::first);
    // Nothing below it to go back to; it stays silent, as the first check has no error reporting yet.
    QVERIFY(!ScreenDriver::named<QAbstractButton>(splash(), QStringLiteral("backButton"))->isVisible());
    // The arrow above exists but is hidden, while this button and the message label are not
    // created at all for a first splash.
    QVERIFY(!ScreenDriver::named(splash(), QStringLiteral("splashBackButton")));
    QVERIFY(!ScreenDriver::named(splash(), QStringLiteral("splashCheckFailed")));
    QCOMPARE(m_app->navigator()->routeNames(), QStringList{"/"});
}

void TestSplashScreen::updateDialogCannotBeDismissed()
{
    m_service->faults().respond(kVersionPath, 200, versionBody("2.0.0"), "GET");
    startApp();
    QTRY_VERIFY_WITH_TIMEOUT(splash()->updateDialog() && splash()->updateDialog()->isVisible(), kTryMs);
    QDialog *dialog = splash()->updateDialog();
    QStringList texts;
    for (auto *label : dialog->findChildren<QLabel *>()) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        texts.append(label->text());
    }
    // Compared as a whole list, so an extra label or another order of the labels fails too.
    QCOMPARE(texts,
             QStringList({"Update Available", "A new version of KorvanPOS is available.",
                          "Please update to the latest version."}));
    // Three different ways out of a QDialog: the Escape key, a direct reject(), and close(), which
    // goes through the close event. Each must leave the dialog up.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->reject();
    dialog->close();
    m_service->settle();
    QVERIFY(dialog->isVisible());
}

void TestSplashScreen::updateOpensTheVendorSite_data()
{
    QTest::addColumn<bool>("canOpen");
    QTest::newRow("browser opens it") << true;
    QTest::newRow("cannot launch") << false;
}

void TestSplashScreen::updateOpensTheVendorSite()
{
    QFETCH(bool, canOpen);
    // Takes the place of the real browser launch: it notes the address and reports success or
    // failure as the data row asks.
    SplashScreen::setUrlOpener([this, canOpen](const QUrl &url) {
        m_opened.append(url);
        return canOpen;
    });
    m_service->faults().respond(kVersionPath, 200, versionBody("1.0.4"), "GET");
    startApp();
    QTRY_VERIFY_WITH_TIMEOUT(splash()->updateDialog() && splash()->updateDialog()->isVisible(), kTryMs);
    // Connected before the click, so a message shown during the click itself is counted.
    QSignalSpy shown(m_app->snackBarHost(), &SnackBarHost::messageShown);
    ScreenDriver::click(ScreenDriver::named<CustomButton>(splash()->updateDialog(), QStringLiteral("updateButton")));
    // Checked without a retry, so the opener has to be called within the click, and just once.
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://vendor.example/korvanpos"))});
    if (canOpen) {
        m_service->settle();
        QCOMPARE(shown.size(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, kTryMs);
        // The first argument of the first recorded signal is the message text.
        QCOMPARE(shown.constFirst().constFirst().toString(),
                 QStringLiteral("Could not launch https://vendor.example/korvanpos"));
        QCOMPARE(m_app->snackBarHost()->currentKind(), std::optional<SnackBarKind>(SnackBarKind::Error));
    }
    // The dialog stays: there is no way past it in this run.
    QVERIFY(splash()->updateDialog()->isVisible());
}

// Creates the QApplication that widgets need. The .moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSplashScreen)
#include "tst_splashscreen.moc"
