/*
 * Routes are opened here without waiting for the page's result: the push runs as a detached task,
 * labelled with the route's name, and nothing happens when there is no navigator.
 */
#include "ui/app/pagenavigation.h"

#include <QCoro/QCoroTask>

#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"

namespace {

// Drops the page's result, since the detached task takes a coroutine that yields nothing.
QCoro::Task<> await(QCoro::Task<std::any> push)
{
    co_await std::move(push);
}

} // namespace

namespace PageNavigation {

Navigator *navigator()
{
    return Navigator::of(locator().globalServices());
}

void open(const QString &name, std::any argument)
{
    if (Navigator *nav = navigator())
        fireAndForget(await(nav->pushNamed(name, std::move(argument))), QStringLiteral("Opening ") + name);
}

void replaceAll(const QString &name, std::any argument)
{
    if (Navigator *nav = navigator())
        fireAndForget(await(nav->pushNamedAndRemoveUntil(name, std::move(argument),
                                                         [](const RouteEntryInfo &) { return false; })),
                      QStringLiteral("Opening ") + name);
}

} // namespace PageNavigation
