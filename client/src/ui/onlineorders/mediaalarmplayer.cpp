/*
 * Forwards play and stop to a sound player created from a separately loaded library. The first
 * play() loads the library and creates the player; both are then kept, while a failed load
 * silences this object for good.
 */
#include "ui/onlineorders/mediaalarmplayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

namespace {

using CreatePlayer = AlarmPlayer *(*)();

// Next to the executable when installed; where the build put it otherwise.
CreatePlayer loadModule(QString *problem)
{
    // Static, so every MediaAlarmPlayer shares one library. A failed search is not remembered
    // here: another call tries both places again.
    static QLibrary module;
    static CreatePlayer create = nullptr;
    if (create)
        return create;
    const QStringList places = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(POS_ALARM_MODULE_NAME)),
        QStringLiteral(POS_ALARM_MODULE_PATH)};
    for (const QString &place : places) {
        module.setFileName(place);
        if (module.load())
            break;
    }
    // When both places fail, the problem text is that of the second one.
    if (!module.isLoaded()) {
        *problem = module.errorString();
        return nullptr;
    }
    create = reinterpret_cast<CreatePlayer>(module.resolve("posCreateAlarmPlayer"));
    if (!create)
        *problem = module.errorString();
    return create;
}

} // namespace

MediaAlarmPlayer::MediaAlarmPlayer(QObject *parent)
    : QObject(parent)
{}

// The module stays loaded for the process: the player's code lives in it.
MediaAlarmPlayer::~MediaAlarmPlayer() = default;

bool MediaAlarmPlayer::ensurePlayer()
{
    if (m_player)
        return true;
    if (m_unavailable)
        return false;
    QString problem;
    const CreatePlayer create = loadModule(&problem);
    if (!create) {
        m_unavailable = true;
        qInfo().noquote() << "QR-order alarm not played: the sound module cannot be loaded:" << problem;
        return false;
    }
    m_player.reset(create());
    return true;
}

void MediaAlarmPlayer::play(const QUrl &url)
{
    if (ensurePlayer())
        m_player->play(url);
}

void MediaAlarmPlayer::stop()
{
    // Without a player nothing can be sounding, so stop() does not load the module.
    if (m_player)
        m_player->stop();
}
