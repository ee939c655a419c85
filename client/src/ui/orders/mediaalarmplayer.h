#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include "core/orders/alarmplayer.h"

class QAudioOutput;
class QMediaPlayer;

// The alarm through Qt Multimedia. The player is made on the first play and
// keeps its source, so replays of the same URL start from what it has loaded.
// Without a sound device (a CI machine, a till without speakers) it makes no
// player at all and says so once on the console; a sound that fails to load
// or play is reported there too, once per problem, and never stops the board.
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
    void report(const QString &problem);

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    bool m_noDevice = false;
    QString m_lastProblem;
};
