/*
 * Opens pages in a ShellFixture over a TestService and checks how the back arrow and Escape leave
 * them, where bar titles sit and where the snack bar is placed. init() gives each data row a fresh
 * service, shell and signed-in account. Pages and routes change through the event loop, so most
 * checks poll for up to kTryMs instead of comparing at once.
 */
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/models/ordertype.h"
#include "core/net/apiv1service.h"
#include "core/support/locator.h"
#include "core/support/preferences.h"
#include "screendriver.h"
#include "shellfixture.h"
#include "signedinclient.h"
#include "testservice.h"
#include "ui/app/billingpageargs.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/snackbarhost.h"
#include "ui/sale/createsale.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;

namespace {

const QString kEmail = QStringLiteral("back@shop.test");
const QString kPassword = QStringLiteral("back-pass-1");

// The key as a user presses it: to whatever has the focus, else the window.
void pressEscape(QWidget *window)
{
    // No widget may have the focus, for example when no window is active; the key then goes to the
    // window itself.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, Qt::Key_Escape);
}

// Skips hidden buttons of that name and gives null if none is showing, so callers can also use it
// to check that there is no arrow.
QAbstractButton *visibleBackButton(QWidget *page)
{
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>(QStringLiteral("backButton"))) {
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

class TestBackNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cartHasABackArrow();
    void escapeGoesBack_data();
    void escapeGoesBack();
    void escapeOnThePendingOrdersBoardGoesHome();
    void escapeWithoutABackArrowDoesNothing();
    void titlesInTheMiddleOfTheBar_data();
    void titlesInTheMiddleOfTheBar();
    void snackBarStaysAboveTheCartButtons();

private:
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<ShellFixture> m_shell;
};

void TestBackNavigation::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // An hour outlasts the tests, so the splash screen is not replaced while one runs.
    SplashScreen::setReplacementDelay(1h);
}

void TestBackNavigation::init()
{
    ScreenDriver::resetLocalState();
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_shell = std::make_unique<ShellFixture>();
    awaitTask(ApiV1Service::initCookiesManager());
    signInNewAccount(*m_service, kEmail, kPassword);
    Preferences::seedHomeDefaults();
    // Both order lists are answered with empty ones, for GET only, so the list pages open without
    // orders.
    m_service->faults().respond(QStringLiteral("/billingOrder/all"), 200, R"({"allBillingOrder":[]})", "GET");
    m_service->faults().respond(QStringLiteral("/qrOrder/all"), 200, R"({"allQrOrder":[]})", "GET");
}

void TestBackNavigation::cleanup()
{
    m_shell.reset();
    m_service.reset();
}

void TestBackNavigation::cartHasABackArrow()
{
    m_shell->open(QStringLiteral("/create_sale"), BillingPageArgs{});
    QWidget *cart = m_shell->topPage();
    QAbstractButton *back = visibleBackButton(cart);
    QVERIFY(back);
    ScreenDriver::click(back);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
}

void TestBackNavigation::escapeGoesBack_data()
{
    QTest::addColumn<QString>("route");
    // Held as std::any because the type differs by route: BillingPageArgs, a bool, or nothing at
    // all.
    QTest::addColumn<std::any>("argument");
    QTest::newRow("sale cart") << QStringLiteral("/create_sale") << std::any(BillingPageArgs{});
    QTest::newRow("about") << QStringLiteral("about") << std::any();
    QTest::newRow("preferences") << QStringLiteral("default-preferences") << std::any();
    QTest::newRow("set PIN") << QStringLiteral("set-pin") << std::any(false);
    QTest::newRow("online orders") << QStringLiteral("/onlineorder_list") << std::any();
}

void TestBackNavigation::escapeGoesBack()
{
    QFETCH(QString, route);
    QFETCH(std::any, argument);
    m_shell->open(route, argument);
    QCOMPARE(m_shell->routeNames().constLast(), route);
    // Waits for the arrow before pressing the key, so Escape does not reach a page that is still
    // being built.
    QTRY_VERIFY_WITH_TIMEOUT(visibleBackButton(m_shell->topPage()), kTryMs);
    // A cart reads its preferences just after it opens.
    if (auto *cart = qobject_cast<CreateSale *>(m_shell->topPage()))
        QTRY_VERIFY_WITH_TIMEOUT(cart->preferencesRead(), kTryMs);
    pressEscape(&m_shell->app());
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
}

void TestBackNavigation::escapeOnThePendingOrdersBoardGoesHome()
{
    m_shell->open(QStringLiteral("/create_sale"), BillingPageArgs{});
    auto *cart = qobject_cast<CreateSale *>(m_shell->topPage());
    QVERIFY(cart);
    QTRY_VERIFY_WITH_TIMEOUT(cart->preferencesRead(), kTryMs);
    m_shell->open(QStringLiteral("/billing-list"), OrderType::sale);
    pressEscape(&m_shell->app());
    // Escape does not uncover the cart below the board: the whole stack, base route included,
    // gives way to /home.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{QStringLiteral("/home")}, kTryMs);
}

void TestBackNavigation::escapeWithoutABackArrowDoesNothing()
{
    // Opens the base route on top of itself. At depth 2 a wrong step back would be visible as
    // depth 1.
    m_shell->open(ShellFixture::kBaseRoute);
    QCOMPARE(m_shell->navigator().depth(), 2);
    QVERIFY(!visibleBackButton(m_shell->topPage()));
    pressEscape(&m_shell->app());
    // No change is expected, so there is nothing to poll for; the service is left to settle before
    // the depth is compared.
    m_service->settle();
    QCOMPARE(m_shell->navigator().depth(), 2);
}

void TestBackNavigation::titlesInTheMiddleOfTheBar_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<std::any>("argument");
    QTest::addColumn<QString>("title");
    QTest::newRow("sale cart") << QStringLiteral("/create_sale") << std::any(BillingPageArgs{}) << "Sales";
    QTest::newRow("pending orders") << QStringLiteral("/billing-list") << std::any(OrderType::sale) << "Pending orders";
    QTest::newRow("online orders") << QStringLiteral("/onlineorder_list") << std::any() << "Order Lists";
}

void TestBackNavigation::titlesInTheMiddleOfTheBar()
{
    QFETCH(QString, route);
    QFETCH(std::any, argument);
    QFETCH(QString, title);
    m_shell->open(route, argument);
    auto *bar = m_shell->topPage()->findChild<AppBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->title(), title);
    auto *label = bar->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), kTryMs);
    // Mapped into the bar's coordinates, since the label's own start at its corner.
    const QRect text(label->mapTo(bar, label->contentsRect().topLeft()), label->contentsRect().size());
    const int textWidth = label->fontMetrics().horizontalAdvance(title);
    // Centred text has its middle at the middle of the label. Otherwise it starts at the left
    // edge: with left 40 and a text 80 wide, the centre is 80.
    const int textCentre = (label->alignment() & Qt::AlignHCenter) ? text.center().x() : text.left() + textWidth / 2;
    // Allows 3 pixels of rounding either way: in a bar 400 wide, centres from 197 to 203 pass.
    QVERIFY2(qAbs(textCentre - bar->width() / 2) <= 3, qPrintable(QString::number(textCentre)));
}

void TestBackNavigation::snackBarStaysAboveTheCartButtons()
{
    // A bar that stays while it is measured.
    m_shell.reset();
    // The shell from init() is already destroyed here, so two never exist at the same time.
    m_shell = std::make_unique<ShellFixture>(10s);
    m_shell->open(QStringLiteral("/create_sale"), BillingPageArgs{});
    QWidget *cart = m_shell->topPage();
    auto *continueButton = cart->findChild<QWidget *>(QStringLiteral("continueButton"));
    QVERIFY(continueButton);
    SnackBarHost *host = m_shell->app().snackBarHost();
    locator().globalServices().infoSnackBar(QStringLiteral("Quantity not available"));
    QTRY_VERIFY_WITH_TIMEOUT(host->isVisible(), kTryMs);
    // Bar and button are both measured in the host's parent; positions taken in different widgets
    // could not be compared.
    const QWidget *area = host->parentWidget();
    const QRect bar(host->mapTo(area, QPoint()), host->size());
    const QRect button(continueButton->mapTo(area, QPoint()), continueButton->size());
    // QRect::bottom() is the last row inside, top + height - 1. A bar at 500 with height 48 ends
    // at 547 and passes with the button at 548, so they may touch but not overlap.
    QVERIFY2(
        bar.bottom() < button.top(),
        qPrintable(QStringLiteral("bar %1..%2, button from %3").arg(bar.top()).arg(bar.bottom()).arg(button.top())));
    QCOMPARE(bar.width(), area->width());

    // Over a page without a button row it sits at the bottom again.
    m_shell->open(QStringLiteral("about"));
    // Polled, because the bar may move only after the new page is shown. Its lower edge must then
    // meet that of the area.
    QTRY_COMPARE_WITH_TIMEOUT(host->mapTo(area, QPoint()).y() + host->height(), area->height(), kTryMs);
}

QTEST_MAIN(TestBackNavigation)
#include "tst_backnavigation.moc"
