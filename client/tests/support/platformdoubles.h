#pragma once

#include <QList>
#include <QUrl>

#include <memory>

#include "core/onlineorders/alarmplayer.h"
#include "core/platform/desktopnotifications.h"

// What the alarm was asked to do, shared by a test and the players it handed out.
struct AlarmLog
{
    QList<QUrl> plays;
    int stops = 0;
};

// An alarm player that only counts.
class CountingAlarmPlayer : public AlarmPlayer
{
public:
    explicit CountingAlarmPlayer(std::shared_ptr<AlarmLog> log)
        : m_log(std::move(log))
    {}

    void play(const QUrl &url) override { m_log->plays.append(url); }
    void stop() override { ++m_log->stops; }

private:
    std::shared_ptr<AlarmLog> m_log;
};

// The desktop-notification layer, counting its cancels.
class CountingNotifications : public DesktopNotifications
{
public:
    explicit CountingNotifications(std::shared_ptr<int> cancels)
        : m_cancels(std::move(cancels))
    {}

    void cancelAll() override { ++*m_cancels; }

private:
    std::shared_ptr<int> m_cancels;
};

// Puts counting doubles in place of the board's alarm player and of the
// process-wide notification layer; the counts start at nothing.
struct PlatformDoubles
{
    std::shared_ptr<AlarmLog> alarm = std::make_shared<AlarmLog>();
    std::shared_ptr<int> cancels = std::make_shared<int>(0);

    PlatformDoubles();
    ~PlatformDoubles();
};
