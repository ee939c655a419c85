#include "ui/app/routeopener.h"

#include <any>
#include <exception>

#include <QDebug>
#include <QWidget>

#include "core/session/pinservice.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/app/pagenavigation.h"
#include "ui/app/routes.h"
#include "ui/controls/pinvalidation.h"

namespace {

const QString kHome = QStringLiteral("/home");
const QString kSetPin = QStringLiteral("set-pin");
const QString kPreferences = QStringLiteral("default-preferences");

} // namespace

QStringList RouteOpener::openableNames()
{
    // "set-pin" takes its mode from the service; the others need no argument.
    return {kSetPin,
            QStringLiteral("/onlineorder_list"),
            kPreferences,
            QStringLiteral("Switch_Account"),
            QStringLiteral("about"),
            QStringLiteral("/party_list"),
            QStringLiteral("/expense"),
            QStringLiteral("/create_expense"),
            QStringLiteral("/reports_page"),
            QStringLiteral("/create_purchase"),
            QStringLiteral("/create_sale_return")};
}

std::optional<QString> RouteOpener::refusal(const QString &name)
{
    if (openableNames().contains(name))
        return std::nullopt;
    const QString openable = openableNames().join(QStringLiteral(", "));
    if (appRouteTable().contains(name))
        return QStringLiteral("the route \"%1\" is opened from the application's own pages, not by its name;"
                              " routes that open by name: %2")
            .arg(name, openable);
    return QStringLiteral("no route is named \"%1\"; routes that open by name: %2").arg(name, openable);
}

RouteOpener::RouteOpener(Navigator *navigator, QString name, QObject *parent)
    : QObject(parent)
    , m_navigator(navigator)
    , m_name(std::move(name))
{
    connect(navigator, &Navigator::topChanged, this, &RouteOpener::onTopChanged);
}

void RouteOpener::onTopChanged()
{
    if (m_started || !m_navigator || m_navigator->routeNames().value(m_navigator->depth() - 1) != kHome)
        return;
    m_started = true;
    disconnect(m_navigator, &Navigator::topChanged, this, &RouteOpener::onTopChanged);
    // From the event loop: the navigator is still showing the home page.
    QPointer<QWidget> home = m_navigator->topPage();
    QMetaObject::invokeMethod(
        this, [this, home] { fireAndForget(open(home), QStringLiteral("Opening ") + m_name); }, Qt::QueuedConnection);
}

QCoro::Task<> RouteOpener::open(QPointer<QWidget> home)
{
    QPointer guard(this);
    // Never a start page for a name the table does not open this way.
    if (const auto why = refusal(m_name)) {
        qWarning().noquote() << "Not opening a route:" << *why;
        locator().globalServices().errorSnackBar(*why);
        co_return;
    }
    std::any argument;
    if (m_name == kSetPin) {
        PinService pins;
        bool pinSet = false;
        try {
            pinSet = co_await pins.pinStatus();
        } catch (const std::exception &error) {
            // The HTTP client has shown the service's message, if any.
            qWarning().noquote() << "Cannot open set-pin: the PIN status could not be read:" << error.what();
            locator().globalServices().errorSnackBar(
                QStringLiteral("set-pin was not opened: the PIN lock could not be read from the service"));
            co_return;
        }
        // With a PIN set the page changes or removes it; without one it sets one.
        argument = pinSet;
    } else if (m_name == kPreferences && home) {
        // Behind the PIN lock, as from the home page's drawer.
        PinService pins;
        const bool allowed = co_await runPinGuard(pins, home);
        if (!allowed)
            co_return;
    }
    if (!guard || !m_navigator || !home || m_navigator->topPage() != home) {
        qInfo().noquote() << "Not opening" << m_name << "- the home page is no longer on top";
        co_return;
    }
    PageNavigation::open(m_name, std::move(argument));
}
