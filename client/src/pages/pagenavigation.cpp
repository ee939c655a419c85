/*
 * Opens named pages for callers that want no result; while no navigator is attached, both calls do
 * nothing.
 */
#include "pages/pagenavigation.h"

#include <QCoro/QCoroTask>

#include "app/navigator.h"
#include "services/locator.h"
#include "support/asynctask.h"

namespace {

// Drops the page's result, as fireAndForget is handed a task without a value.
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

void replaceAll(const QString &name)
{
    // The predicate never holds, so every entry is removed before the new page goes in.
    if (Navigator *nav = navigator())
        fireAndForget(await(nav->pushNamedAndRemoveUntil(name, {}, [](const RouteEntryInfo &) { return false; })),
                      QStringLiteral("Opening ") + name);
}

} // namespace PageNavigation
