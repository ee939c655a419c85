#pragma once

#include <memory>

// The desktop-notification layer. The application never shows a notification
// of its own; all it does is cancel every pending one once the last waiting QR
// order has been answered.
class DesktopNotifications
{
public:
    virtual ~DesktopNotifications() = default;

    virtual void cancelAll() = 0;
};

// The process-wide handle, made on first use.
DesktopNotifications &localNotificationsPlugin();
// Puts another handle in its place (tests count the cancels with their own).
void setLocalNotificationsPlugin(std::unique_ptr<DesktopNotifications> plugin);
