/*
 * Checks how a page named at start-up gets opened: first that the command line and the environment
 * yield a route name or a refusal text, then that a running client puts that page over its home
 * page. The parsing tests stop at AppConfig::load(), while the others store the name with
 * configureOpenRoute() before a window exists and read the navigator's stack of route names
 * afterwards. One test service and its recorded requests are shared by the whole run, so init()
 * clears what the last test left and newOwner() gives a test its own account. cleanup() closes the
 * windows and removes the configured route again.
 */
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "core/session/pinservice.h"
#include "core/support/appconfig.h"
#include "screendriver.h"
#include "shellfixture.h"
#include "signedinclient.h"
#include "testservice.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/routeopener.h"
#include "ui/controls/customtextfield.h"
#include "ui/onlineorders/onlineorderlist.h"
#include "ui/session/homepage.h"
#include "ui/session/setpinpage.h"
#include "ui/session/signinpage.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// Shared by the accounts of this file, so the sign-in test can type it beside the address
// newOwner() returned.
const QString kPassword = QStringLiteral("owner-pass-1");

// Puts a program name in front, as argv has it: {"--open", "set-pin"} becomes a list of three
// whose first element is not an option.
QStringList arguments(const QStringList &options)
{
    return QStringList{QStringLiteral("korvanpos")} + options;
}

// Asks for a route the way a till is started: options on the command line.
void configureOpenRoute(const QString &name)
{
    // Built from the defaults and not from the current configuration, so nothing but the route
    // differs from an ordinary start.
    AppConfig config = AppConfig::defaults();
    config.openRoute = name;
    AppConfig::setCurrent(config);
}

} // namespace

class TestRouteOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void optionAndEnvironmentNameTheRoute_data();
    void optionAndEnvironmentNameTheRoute();
    void namesItDoesNotOpenAreRefused_data();
    void namesItDoesNotOpenAreRefused();
    void everyOpenableNameOpensOverHome_data();
    void everyOpenableNameOpensOverHome();
    void pinPageOpensInTheModeTheLockIsIn_data();
    void pinPageOpensInTheModeTheLockIsIn();
    void preferencesStayBehindThePin();
    void opensAfterSignInOnce();
    void opensAtStartWithAStoredSession();

private:
    QString newOwner();

    // Declared before the two windows: members are destroyed in reverse order, so the service
    // outlives the clients that talk to it.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<ShellFixture> m_shell;
    std::unique_ptr<MyApp> m_app;
    // Counts through the whole run and is not reset in init(). The service keeps its accounts
    // between tests, so a number used twice would ask for an account that exists already.
    int m_owners = 0;
};

void TestRouteOpener::initTestCase()
{
    // Comes before the service and any window, so that paths looked up through QStandardPaths lead
    // to Qt's test folders and not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
}

void TestRouteOpener::init()
{
    // Local state and the client's session go first, then the cookie handling is set up anew on
    // what is left. The fault rules and the recorded requests live in the shared service and have
    // to be emptied too, or the "/myorders" count below would include those of an earlier test.
    ScreenDriver::resetLocalState();
    m_service->resetClientSession();
    awaitTask(ApiV1Service::initCookiesManager());
    m_service->faults().clearFaults();
    m_service->faults().clearRecorded();
    AppConfig::setCurrent(AppConfig::defaults());
}

void TestRouteOpener::cleanup()
{
    // A failed check returns from its test function at once, so what has to be undone stands here
    // and not at the end of the tests. The windows go before the configuration is put back.
    m_shell.reset();
    m_app.reset();
    qunsetenv("POS_OPEN_ROUTE");
    AppConfig::setCurrent(AppConfig::defaults());
}

// A business of its own for each test: the PIN lock is the business's.
QString TestRouteOpener::newOwner()
{
    QString email = QStringLiteral("owner%1@routes.test").arg(++m_owners);
    signInNewAccount(*m_service, email, kPassword);
    return email;
}

void TestRouteOpener::optionAndEnvironmentNameTheRoute_data()
{
    // An empty "environment" means that the variable is not set at all, and an empty "route" that
    // no page was asked for.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("route");
    QTest::newRow("none") << QStringList() << QByteArray() << QString();
    QTest::newRow("option") << QStringList({"--open", "set-pin"}) << QByteArray() << "set-pin";
    QTest::newRow("option with =") << QStringList({"--open=/onlineorder_list"}) << QByteArray() << "/onlineorder_list";
    QTest::newRow("environment") << QStringList() << QByteArray("/onlineorder_list") << "/onlineorder_list";
    QTest::newRow("the option wins") << QStringList({"--open", "set-pin"}) << QByteArray("/onlineorder_list")
                                     << "set-pin";
    // The name is compared after trimming: " set-pin " has to arrive as "set-pin".
    QTest::newRow("white space around") << QStringList({"--open", " set-pin "}) << QByteArray() << "set-pin";
}

void TestRouteOpener::optionAndEnvironmentNameTheRoute()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, environment);
    QFETCH(QString, route);
    // The empty rows leave the variable unset instead of setting it to an empty text. cleanup()
    // takes it away again for the next row.
    if (!environment.isEmpty())
        qputenv("POS_OPEN_ROUTE", environment);
    QString error;
    // load() is handed the check for route names as a function, so a name the opener refuses fails
    // the load and leaves its reason in error.
    const auto config = AppConfig::load(arguments(options), &error, &RouteOpener::refusal);
    QVERIFY2(config, qPrintable(error));
    QCOMPARE(config->openRoute, route);
}

void TestRouteOpener::namesItDoesNotOpenAreRefused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    // Two refusals are told apart: a name that is not known gets the list of those that open,
    // while a known route that needs the application to lead up to it is named as such.
    const QString unknown = QStringLiteral(
        "--open: no route is named \"%1\"; routes that open by name: set-pin, /onlineorder_list");
    const QString notByName = QStringLiteral("--open: the route \"%1\" is opened from the application's own pages");
    QTest::newRow("a name the table does not hold")
        << QStringList({"--open", "/forgotPassword"}) << unknown.arg("/forgotPassword");
    // Names have to match exactly: the leading slash, the case and the hyphen all count, as this
    // row and the next two show.
    QTest::newRow("without the leading /")
        << QStringList({"--open", "onlineorder_list"}) << unknown.arg("onlineorder_list");
    QTest::newRow("other case") << QStringList({"--open", "Set-Pin"}) << unknown.arg("Set-Pin");
    QTest::newRow("other separator") << QStringList({"--open", "set_pin"}) << unknown.arg("set_pin");
    QTest::newRow("needs a page before it") << QStringList({"--open", "/checkout"}) << notByName.arg("/checkout");
    QTest::newRow("the start of every run") << QStringList({"--open", "/sign-in"}) << notByName.arg("/sign-in");
    // A blank name counts as given but empty, which has its own message. In the next row nothing
    // follows the option at all.
    QTest::newRow("no name") << QStringList({"--open", " "}) << "--open needs a route name";
    QTest::newRow("no value") << QStringList({"--open"}) << "--open needs a value";
}

void TestRouteOpener::namesItDoesNotOpenAreRefused()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!AppConfig::load(arguments(options), &error, &RouteOpener::refusal));
    // Only the beginning is compared, so a refusal may carry more text after the expected message.
    QVERIFY2(error.startsWith(message), qPrintable(error));
}

void TestRouteOpener::everyOpenableNameOpensOverHome_data()
{
    QTest::addColumn<QString>("route");
    // The rows come from the opener's own list, so a name added there is tested without a change
    // here.
    for (const QString &route : RouteOpener::openableNames())
        QTest::newRow(qPrintable(route)) << route;
}

void TestRouteOpener::everyOpenableNameOpensOverHome()
{
    QFETCH(QString, route);
    newOwner();
    // The route has to be configured before the shell opens the home page, since that page's
    // opening is what brings the named one up.
    configureOpenRoute(route);
    m_shell = std::make_unique<ShellFixture>();
    m_shell->open(QStringLiteral("/home"));
    // The names are listed from the bottom of the stack to the top, so the asked route must be
    // last with the home page right under it.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home", route}), kTryMs);
    // A name on the stack does not tell which widget was built for it, so the page itself is
    // looked at as well.
    QVERIFY(!qobject_cast<SplashScreen *>(m_shell->topPage()));
    // Back leads to the home page it opened over.
    m_shell->navigator().pop();
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home"}), kTryMs);
    QVERIFY(qobject_cast<HomePage *>(m_shell->topPage()));
}

void TestRouteOpener::pinPageOpensInTheModeTheLockIsIn_data()
{
    QTest::addColumn<bool>("pinSet");
    // The same route name serves both rows; what the page offers depends on whether the business
    // has a PIN.
    QTest::newRow("no PIN yet: set it") << false;
    QTest::newRow("a PIN set: change or remove it") << true;
}

void TestRouteOpener::pinPageOpensInTheModeTheLockIsIn()
{
    QFETCH(bool, pinSet);
    newOwner();
    // The PIN is stored with the service before the shell exists, so the page finds it there when
    // it opens.
    if (pinSet)
        awaitTask(PinService().setPin(482915));
    configureOpenRoute(QStringLiteral("set-pin"));
    m_shell = std::make_unique<ShellFixture>();
    m_shell->open(QStringLiteral("/home"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SetPinPage *>(m_shell->topPage()), kTryMs);
    auto *page = qobject_cast<SetPinPage *>(m_shell->topPage());
    QCOMPARE(page->change(), pinSet);
    QCOMPARE(named<QAbstractButton>(page, QStringLiteral("setPinButton"))->text(),
             pinSet ? QStringLiteral("CHANGE PIN") : QStringLiteral("SET PIN"));
    // The button for removing the PIN has to be missing when none is set, so a null result is the
    // expected one in the first row.
    QCOMPARE(named<QAbstractButton>(page, QStringLiteral("deletePinButton")) != nullptr, pinSet);
}

void TestRouteOpener::preferencesStayBehindThePin()
{
    newOwner();
    awaitTask(PinService().setPin(482915));
    configureOpenRoute(QStringLiteral("default-preferences"));
    m_shell = std::make_unique<ShellFixture>();
    m_shell->open(QStringLiteral("/home"));
    // A QPointer turns null if the dialog is deleted on closing, so the wait below can accept
    // either a hidden dialog or one that is gone.
    QPointer<QDialog> dialog;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"))) && dialog->isVisible(), kTryMs);
    // While the PIN is being asked for, the route must not be on the stack yet. The same
    // comparison after closing the dialog shows that giving up does not open it either.
    QCOMPARE(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home"}));
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("closeButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), kTryMs);
    QCOMPARE(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/home"}));
}

void TestRouteOpener::opensAfterSignInOnce()
{
    const QString email = newOwner();
    // newOwner() left the client signed in. Local state and cookies are dropped so that the run
    // starts signed out, while the account stays on the service.
    ScreenDriver::resetLocalState();
    awaitTask(ApiV1Service::initCookiesManager());
    configureOpenRoute(QStringLiteral("/onlineorder_list"));
    m_shell = std::make_unique<ShellFixture>();
    m_shell->open(QStringLiteral("/sign-in"));
    auto *page = qobject_cast<SignInPage *>(m_shell->topPage());
    QVERIFY(page);
    ScreenDriver::type(named(page, QStringLiteral("emailField")), email);
    ScreenDriver::type(named(page, QStringLiteral("passwordField")), kPassword);
    QTest::keyClick(named<CustomTextField>(page, QStringLiteral("passwordField"))->lineEdit(), Qt::Key_Return);
    // Signing in replaces the whole stack: neither the sign-in page nor the base route is left
    // under the home page.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({"/home", "/onlineorder_list"}), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OnlineOrderList *>(m_shell->topPage()), kTryMs);
    // Waits until the page's own request has arrived, so the count at the end of the test starts
    // from a known one.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/myorders")).size(), 1, kTryMs);

    // Once a run: a later home page stays as it is.
    m_shell->navigator().pushNamedAndRemoveUntil(QStringLiteral("/home"), {},
                                                 [](const RouteEntryInfo &) { return false; });
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomePage *>(m_shell->topPage()), kTryMs);
    // A page opened by hand lands directly on the home page, which shows that nothing slipped in
    // between. After the pop the home page is on top once more and still has to stay alone.
    m_shell->open(QStringLiteral("about"));
    QCOMPARE(m_shell->routeNames(), QStringList({"/home", "about"}));
    m_shell->navigator().pop();
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    // Gives a late request time to arrive; without this pause an unchanged count would prove
    // little.
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/myorders")).size(), 1);
}

void TestRouteOpener::opensAtStartWithAStoredSession()
{
    newOwner();
    // A new run: the chain is empty, the jar file holds the session.
    HttpClient::instance().clearInterceptors();
    // The delay is a static setting shared by the process. It is cut to 10 ms to keep the start
    // short and put back on the last line for whatever runs later.
    SplashScreen::setReplacementDelay(10ms);
    configureOpenRoute(QStringLiteral("/onlineorder_list"));
    // The application window itself is used here instead of the shell fixture, so the start runs
    // through the splash screen and finds the stored session by itself.
    m_app = std::make_unique<MyApp>();
    m_app->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_app.get()));
    QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->routeNames(), QStringList({"/home", "/onlineorder_list"}), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OnlineOrderList *>(m_app->navigator()->topPage()), kTryMs);
    SplashScreen::setReplacementDelay(SplashScreen::kReplacementDelay);
}

QTEST_MAIN(TestRouteOpener)
#include "tst_routeopener.moc"
