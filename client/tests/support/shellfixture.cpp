#include "shellfixture.h"

#include <chrono>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "core/platform/networktime.h"
#include "sntpresponder.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/routes.h"
#include "ui/controls/snackbarhost.h"

using namespace std::chrono_literals;

const QString ShellFixture::kBaseRoute = QStringLiteral("(test base page)");

namespace {

QWidget *basePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("testBasePage"));
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("base"), page));
    return page;
}

} // namespace

ShellFixture::ShellFixture(std::chrono::milliseconds snackBarDuration)
    : m_shown(std::make_shared<QList<QPair<SnackBarKind, QString>>>())
{
    keepNetworkTimeOffline();
    RouteTable routes = appRouteTable();
    routes.add(kBaseRoute, [] { return basePage(); });
    m_app = std::make_unique<MyApp>(std::move(routes), snackBarDuration);
    SnackBarHost *host = m_app->snackBarHost();
    QObject::connect(host, &SnackBarHost::messageShown, host, [host, shown = m_shown](const QString &text) {
        shown->append({host->currentKind().value_or(SnackBarKind::Plain), text});
    });
    m_app->show();
    QApplication::setActiveWindow(m_app.get());
    if (!QTest::qWaitForWindowExposed(m_app.get()))
        qWarning("the test window was not exposed");
    // The splash goes: its start-up checks have no part in these tests.
    navigator().pushNamedAndRemoveUntil(kBaseRoute, {}, [](const RouteEntryInfo &) { return false; });
}

ShellFixture::~ShellFixture()
{
    m_app.reset();
    // A page's network-time query outlives the page until its answer or deadline:
    // let it end here, so that no wait is left for the next test or the exit.
    if (!QTest::qWaitFor([] { return NetworkTime::queriesUnderWay() == 0; }, 60000))
        qWarning("a network-time query did not end");
}

Navigator &ShellFixture::navigator()
{
    return *m_app->navigator();
}

QWidget *ShellFixture::topPage()
{
    return navigator().topPage();
}

QStringList ShellFixture::routeNames()
{
    return navigator().routeNames();
}

std::any ShellFixture::topArgument()
{
    std::any argument;
    // A predicate that holds at once pops nothing and sees the top entry.
    navigator().popUntil([&argument](const RouteEntryInfo &top) {
        argument = top.argument;
        return true;
    });
    return argument;
}

void ShellFixture::open(const QString &name, std::any argument)
{
    navigator().pushNamed(name, std::move(argument));
}

bool ShellFixture::shown(SnackBarKind kind, const QString &text) const
{
    return m_shown->contains(qMakePair(kind, text));
}

int ShellFixture::count(const QString &text) const
{
    int n = 0;
    for (const auto &bar : *m_shown)
        n += bar.second == text ? 1 : 0;
    return n;
}
