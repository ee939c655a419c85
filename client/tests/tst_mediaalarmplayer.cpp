#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSet>
#include <QtEndian>
#include <QTest>

#include "core/support/appconfig.h"
#include "logrecorder.h"
#include "ui/onlineorders/mediaalarmplayer.h"

static void initAssets()
{
    Q_INIT_RESOURCE(assets);
}

class TestMediaAlarmPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAssets(); }
    void builtInSoundIsAShortWave();
    void failsQuietlyAndSaysSoOnce();
};

void TestMediaAlarmPlayer::builtInSoundIsAShortWave()
{
    const QUrl url = AppConfig::defaults().alarmSoundUrl;
    QCOMPARE(url, QUrl(QStringLiteral("qrc:/assets/sounds/order-alarm.wav")));
    QFile sound(QLatin1Char(':') + url.path());
    QVERIFY(sound.open(QIODevice::ReadOnly));
    const QByteArray header = sound.read(44);
    QCOMPARE(header.left(4), QByteArray("RIFF"));
    QCOMPARE(header.mid(8, 8), QByteArray("WAVEfmt "));
    // Short enough to replay every 10 s without overlapping itself.
    const quint32 byteRate = qFromLittleEndian<quint32>(header.constData() + 28);
    QVERIFY(byteRate > 0);
    QVERIFY(double(sound.size() - 44) / byteRate <= 3.0);
}

namespace {

QStringList alarmLines(const LogRecorder &log)
{
    QStringList lines;
    for (const QString &message : log.messages()) {
        if (message.contains(QLatin1String("QR-order alarm")))
            lines.append(message);
    }
    return lines;
}

} // namespace

// On a machine without a sound device (CI) or with one, replays of a sound,
// and of one that cannot be loaded, never stop the caller and never fill the
// console with the same line every 10 s.
void TestMediaAlarmPlayer::failsQuietlyAndSaysSoOnce()
{
    LogRecorder log;
    MediaAlarmPlayer player;
    const QUrl builtIn = AppConfig::defaults().alarmSoundUrl;
    const QUrl missing(QStringLiteral("file:///nonexistent/order-alarm.ogg"));
    const QUrl alsoMissing(QStringLiteral("file:///nonexistent/other-alarm.ogg"));

    if (QMediaDevices::defaultAudioOutput().isNull()) {
        // No player is made: the first play says so, there and then, and no replay again.
        for (int i = 0; i < 3; ++i) {
            player.play(builtIn);
            player.play(missing);
        }
        player.stop();
        QCOMPARE(alarmLines(log), QStringList{QStringLiteral("No sound device: the QR-order alarm stays silent")});
        return;
    }

    // With a device the player reports a failure later, as its loading ends. The
    // missing sound's lines come once however often it is replayed; once another
    // missing sound's line is in, every replay before it has been reported.
    player.play(builtIn);
    for (int i = 0; i < 3; ++i)
        player.play(missing);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(missing.toString()), kTryMs);
    for (int i = 0; i < 3; ++i)
        player.play(missing);
    player.play(alsoMissing);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(alsoMissing.toString()), kTryMs);
    player.stop();
    const QStringList lines = alarmLines(log);
    QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    const QStringList missingLines = lines.filter(missing.toString());
    QVERIFY(!missingLines.isEmpty());
    for (const QString &line : missingLines)
        QVERIFY2(line.startsWith(QStringLiteral("QR-order alarm not played: ") + missing.toString()), qPrintable(line));
    QCOMPARE(lines.filter(builtIn.toString()).size(), 0);
}

QTEST_MAIN(TestMediaAlarmPlayer)
#include "tst_mediaalarmplayer.moc"
