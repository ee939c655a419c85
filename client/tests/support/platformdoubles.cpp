#include "platformdoubles.h"

#include "ui/onlineorders/qrorderdialogs.h"

PlatformDoubles::PlatformDoubles()
{
    QrOrderDialogs::setAlarmPlayerFactory([log = alarm] { return std::make_unique<CountingAlarmPlayer>(log); });
    setLocalNotificationsPlugin(std::make_unique<CountingNotifications>(cancels));
}

PlatformDoubles::~PlatformDoubles()
{
    // Nothing real afterwards either: a test machine plays no sound.
    QrOrderDialogs::setAlarmPlayerFactory([] { return std::unique_ptr<AlarmPlayer>(); });
    setLocalNotificationsPlugin(nullptr);
}
