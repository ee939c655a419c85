#include "multimediaalarmplayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDebug>
#include <QMediaDevices>
#include <QMediaPlayer>

MultimediaAlarmPlayer::MultimediaAlarmPlayer(QObject *parent)
    : QObject(parent)
{}

MultimediaAlarmPlayer::~MultimediaAlarmPlayer() = default;

bool MultimediaAlarmPlayer::ensurePlayer()
{
    if (m_player)
        return true;
    if (m_noDevice)
        return false;
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        m_noDevice = true;
        qInfo() << "No sound device: the QR-order alarm stays silent";
        return false;
    }
    m_output = new QAudioOutput(this);
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) { report(text); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            report(QStringLiteral("the sound cannot be played"));
    });
    return true;
}

void MultimediaAlarmPlayer::report(const QString &problem)
{
    // Which sound failed, without any user name or password its address holds.
    const QString line = m_player->source().toDisplayString(QUrl::RemoveUserInfo) + QStringLiteral(": ") + problem;
    // A replay every 10 s would repeat the same lines (a sound that fails may report an
    // error and invalid media by turns): say each problem of each sound once.
    if (m_reported.contains(line))
        return;
    m_reported.insert(line);
    qInfo().noquote() << "QR-order alarm not played:" << line;
}

void MultimediaAlarmPlayer::play(const QUrl &url)
{
    if (!ensurePlayer())
        return;
    if (m_player->source() != url)
        m_player->setSource(url);
    else
        m_player->setPosition(0);
    m_player->play();
}

void MultimediaAlarmPlayer::stop()
{
    if (m_player)
        m_player->stop();
}

AlarmPlayer *posCreateAlarmPlayer()
{
    return new MultimediaAlarmPlayer;
}
