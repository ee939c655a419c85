#include "core/platform/desktopnotifications.h"

namespace {

// This desktop client shows no notifications, so none is ever pending:
// cancelling them has nothing to do.
class SystemNotifications : public DesktopNotifications
{
public:
    void cancelAll() override {}
};

std::unique_ptr<DesktopNotifications> &handle()
{
    static std::unique_ptr<DesktopNotifications> plugin;
    return plugin;
}

} // namespace

DesktopNotifications &localNotificationsPlugin()
{
    if (!handle())
        handle() = std::make_unique<SystemNotifications>();
    return *handle();
}

void setLocalNotificationsPlugin(std::unique_ptr<DesktopNotifications> plugin)
{
    handle() = std::move(plugin);
}
