#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

#include "core/onlineorders/alarmplayer.h"

// The board's alarm. The sound itself is played by the Qt Multimedia module
// (pos_alarmsound), loaded on the first play rather than at every start. A
// module that cannot be loaded leaves the alarm silent and says so once on the
// console; it never stops the board.
class MediaAlarmPlayer : public QObject, public AlarmPlayer
{
    Q_OBJECT

public:
    explicit MediaAlarmPlayer(QObject *parent = nullptr);
    ~MediaAlarmPlayer() override;

    void play(const QUrl &url) override;
    void stop() override;

private:
    bool ensurePlayer();

    std::unique_ptr<AlarmPlayer> m_player;
    bool m_unavailable = false;
};
