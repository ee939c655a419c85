#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include "core/onlineorders/alarmplayer.h"

class QAudioOutput;
class QMediaPlayer;

// The alarm through Qt Multimedia, in a module of its own that the till loads
// on the first alarm: Qt Multimedia and the sound libraries under it cost every
// start their loading time, and most starts never ring.
// The player is made on the first play and keeps its source, so replays of
// the same URL start from what it has loaded. Without a sound device (a CI
// machine, a till without speakers) it makes no player at all and says so once
// on the console; a sound that fails to load or play is reported there too,
// once per problem, and never stops the board.
class MultimediaAlarmPlayer : public QObject, public AlarmPlayer
{
    Q_OBJECT

public:
    explicit MultimediaAlarmPlayer(QObject *parent = nullptr);
    ~MultimediaAlarmPlayer() override;

    void play(const QUrl &url) override;
    void stop() override;

private:
    bool ensurePlayer();
    void report(const QString &problem);

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    bool m_noDevice = false;
    QSet<QString> m_reported; // each line said so far
};

// The module's one entry point, found by name when it is loaded.
extern "C" Q_DECL_EXPORT AlarmPlayer *posCreateAlarmPlayer();
