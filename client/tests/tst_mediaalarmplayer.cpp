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

// On a machine without a sound device (CI) or with one, replays of a sound,
// and of one that cannot be loaded, never stop the caller and never fill the
// console with the same line every 10 s.
void TestMediaAlarmPlayer::failsQuietlyAndSaysSoOnce()
{
    LogRecorder log;
    {
        MediaAlarmPlayer player;
        for (int i = 0; i < 3; ++i) {
            player.play(AppConfig::defaults().alarmSoundUrl);
            QTest::qWait(30);
        }
        for (int i = 0; i < 3; ++i) {
            player.play(QUrl(QStringLiteral("file:///nonexistent/order-alarm.ogg")));
            QTest::qWait(100);
        }
        player.stop();
        QTest::qWait(50);
    }
    QStringList ours;
    for (const QString &message : log.messages()) {
        if (message.contains(QLatin1String("QR-order alarm")))
            ours.append(message);
    }
    QCOMPARE(QSet<QString>(ours.begin(), ours.end()).size(), ours.size());
    if (QMediaDevices::defaultAudioOutput().isNull())
        QCOMPARE(ours, QStringList{QStringLiteral("No sound device: the QR-order alarm stays silent")});
}

QTEST_MAIN(TestMediaAlarmPlayer)
#include "tst_mediaalarmplayer.moc"
