// The till as a cashier has it mid-shift, for its resident memory: the real
// window and screens, set up as the client's main() sets them up, signed in to
// the service given with --service-url through the sign-in container (which
// keeps the account in the real credential store, the system keyring), with
// the picker scrolled through the whole catalogue and the held-order board open
// over it. Reads the account's e-mail from its argument and the password from
// the first line of standard input; prints "ready <products> <held orders>"
// once both are on screen and then waits to be ended.
#include <any>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <variant>

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include "../client/tests/support/awaittask.h"
#include "core/models/ordertype.h"
#include "core/net/apiv1service.h"
#include "core/heldorders/billing.h"
#include "core/kot/kotcubit.h"
#include "core/session/authcubit.h"
#include "core/support/appconfig.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/support/preferences.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/productlistpageargs.h"
#include "ui/app/routes.h"
#include "ui/app/routetable.h"
#include "ui/products/productlistmodel.h"
#include "ui/products/searchproductlistscreen.h"

namespace {

const QString kBaseRoute = QStringLiteral("(memory base page)");

template<typename Done>
bool runUntil(Done &&done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Parameters, not lambda captures: they live in the coroutine's own frame.
QCoro::Task<> openPage(Navigator *navigator, QString route, std::any argument)
{
    co_await navigator->pushNamed(std::move(route), std::move(argument));
}

QCoro::Task<> openBasePage(Navigator *navigator)
{
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    co_await navigator->pushNamedAndRemoveUntil(kBaseRoute, {}, [](const RouteEntryInfo &) { return false; });
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "tillmemory: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KorvanPOS"));
    QApplication::setOrganizationName(QStringLiteral("KorvanPOS"));
    QApplication::setApplicationVersion(QStringLiteral(POS_APP_VERSION));
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        fail("usage: tillmemory EMAIL --service-url URL [options] < password");
    const QString email = arguments.takeAt(1);
    QString error;
    const auto config = AppConfig::load(arguments, &error);
    if (!config)
        fail(qPrintable(error));
    AppConfig::setCurrent(*config);
    std::string password;
    std::getline(std::cin, password);

    locator().globalServices();
    Billing::instance();
    KotCubit::instance();
    awaitTask(ApiV1Service::initCookiesManager());
    AuthCubit signIn;
    awaitTask(signIn.signIn(email, QString::fromStdString(password)));
    if (!std::holds_alternative<SignInSucces>(signIn.state()))
        fail("the service refused the sign-in");
    Preferences::seedScreenDefaults();

    RouteTable routes = appRouteTable();
    routes.add(kBaseRoute, [] { return new QWidget; });
    MyApp window(std::move(routes));
    window.show();
    Navigator &navigator = *window.navigator();
    fireAndForget(openBasePage(&navigator), QStringLiteral("base page"));

    // The picker for a sale, paged through to the end as a cashier scrolling it would.
    fireAndForget(openPage(&navigator, QStringLiteral("/search-product-list-screen"),
                           ProductListPageArgs{.isSelecting = true, .orderType = OrderType::sale}),
                  QStringLiteral("picker"));
    const auto picker = [&] { return qobject_cast<SearchProductListScreen *>(navigator.topPage()); };
    if (!runUntil([&] { return picker() && picker()->model()->productCount() > 0; }, 10000))
        fail("the picker did not list products");
    SearchProductListScreen *list = picker();
    auto *view = list->findChild<QAbstractItemView *>();
    qsizetype listed = 0;
    // The bar's range follows the list after a layout pass: keep it at the end
    // until the next page has come.
    while (list->model()->productCount() > listed) {
        listed = list->model()->productCount();
        runUntil(
            [&] {
                QScrollBar *bar = view->verticalScrollBar();
                if (bar->value() != bar->maximum())
                    bar->setValue(bar->maximum());
                return list->model()->productCount() > listed;
            },
            3000);
    }

    // The held-order board over it.
    fireAndForget(openPage(&navigator, QStringLiteral("/billing-list"), OrderType::sale), QStringLiteral("board"));
    QAbstractItemView *board = nullptr;
    const bool boardShown = runUntil(
        [&] {
            QWidget *top = navigator.topPage();
            board = top && top != list ? top->findChild<QAbstractItemView *>(QStringLiteral("billsView")) : nullptr;
            return board && board->model()->rowCount() > 0;
        },
        10000);
    if (!boardShown)
        fail("the board did not list held orders");
    // Let both pages paint and settle before the figure is taken.
    QElapsedTimer settle;
    settle.start();
    runUntil([&] { return settle.elapsed() > 500; }, 1000);
    std::printf("ready %lld %d\n", static_cast<long long>(list->model()->productCount()), board->model()->rowCount());
    std::fflush(stdout);
    return app.exec();
}
