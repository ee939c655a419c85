// The network-time query against a server on loopback: the request it
// sends, the offset it applies, the replies it refuses, the bound on its
// wait, and the stamp a sale return is numbered with.
#include <chrono>
#include <optional>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include "awaittask.h"
#include "core/support/appconfig.h"
#include "core/platform/networktime.h"
#include "sntpresponder.h"
#include "testservice.h"

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SntpResponder::Reply)

namespace {

// The bound of a query that is meant to run into it; one that is answered gets
// the bound of a hung test, as a busy machine may answer late.
constexpr auto kShortWait = 400ms;
constexpr std::chrono::milliseconds kAnsweredWait{kHungMs};

// A query's answer and the local clock just before and just after it.
struct Answer
{
    std::optional<QDateTime> time;
    QDateTime before, after;
};

Answer ask(const QString &server)
{
    Answer answer;
    answer.before = QDateTime::currentDateTime();
    answer.time = awaitTask(NetworkTime::query(server, kAnsweredWait));
    answer.after = QDateTime::currentDateTime();
    return answer;
}

// The server's time, moved by its offset from the local clock, lies within the
// query (give or take the rounding of a stamp), however long the query took.
bool offsetApplied(const Answer &answer, std::chrono::milliseconds offset)
{
    constexpr qint64 kRoundingMs = 250;
    return answer.time && answer.before.addMSecs(offset.count() - kRoundingMs) <= *answer.time
        && *answer.time <= answer.after.addMSecs(offset.count() + kRoundingMs);
}

// The stamp of some second from `from` to `to`.
bool stampWithin(const QString &stamp, const QDateTime &from, const QDateTime &to)
{
    for (QDateTime second = from; second <= to.addSecs(1); second = second.addSecs(1)) {
        if (NetworkTime::stamp(second) == stamp)
            return true;
    }
    return false;
}

bool hasIpv6Loopback()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHostIPv6, 0);
}

} // namespace

class TestNetworkTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { keepNetworkTimeOffline(); }

    void serverOffsetIsApplied_data()
    {
        QTest::addColumn<qint64>("offsetMs");
        QTest::newRow("in step") << qint64(0);
        QTest::newRow("server ahead by 90 s") << qint64(90'000);
        QTest::newRow("server behind by an hour") << qint64(-3'600'000);
        QTest::newRow("server two days ahead") << qint64(2 * 86'400'000);
    }

    void serverOffsetIsApplied()
    {
        QFETCH(qint64, offsetMs);
        SntpResponder server;
        QVERIFY(server.isListening());
        server.setOffset(std::chrono::milliseconds(offsetMs));

        const Answer answer = ask(server.server());
        QVERIFY(answer.time);
        QCOMPARE(answer.time->timeSpec(), Qt::LocalTime);
        QVERIFY2(offsetApplied(answer, std::chrono::milliseconds(offsetMs)),
                 qPrintable(answer.time->toString(Qt::ISODateWithMs)));
    }

    void requestIsOneClientPacket()
    {
        SntpResponder server;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(awaitTask(NetworkTime::query(server.server(), kAnsweredWait)));
        QCOMPARE(server.requests().size(), 1);
        const QByteArray request = server.requests().first();
        QCOMPARE(request.size(), 48);
        QCOMPARE(quint8(request[0]), quint8(0x23)); // leap 0, version 4, client
        // Our transmit time, in seconds since 1900.
        const quint32 seconds = qFromBigEndian<quint32>(request.constData() + 40);
        const qint64 sentAt = (qint64(seconds) - 2208988800LL) * 1000;
        QVERIFY2(std::abs(sentAt - before) < 2000, qPrintable(QString::number(sentAt - before)));
        QCOMPARE(request.left(40), QByteArray(40, '\0').replace(0, 1, QByteArray(1, char(0x23))));
    }

    void refusedReplies_data()
    {
        QTest::addColumn<SntpResponder::Reply>("reply");
        QTest::newRow("silent") << SntpResponder::Reply::Silent;
        QTest::newRow("short") << SntpResponder::Reply::Short;
        QTest::newRow("wrong originate") << SntpResponder::Reply::WrongOriginate;
        QTest::newRow("client mode") << SntpResponder::Reply::ClientMode;
        QTest::newRow("stratum 0") << SntpResponder::Reply::ZeroStratum;
        QTest::newRow("unsynchronised") << SntpResponder::Reply::Unsynchronised;
    }

    void refusedReplies()
    {
        QFETCH(SntpResponder::Reply, reply);
        SntpResponder server;
        server.setReply(reply);
        server.setOffset(3'600'000ms);
        QElapsedTimer clock;
        clock.start();
        const auto time = awaitTask(NetworkTime::query(server.server(), kShortWait));
        QVERIFY(!time);
        QCOMPARE(server.requests().size(), 1);
        // The wait ends at the bound it was given, not at the usual one.
        QVERIFY2(clock.elapsed() < NetworkTime::kDefaultTimeout.count(), qPrintable(QString::number(clock.elapsed())));
    }

    void forgedReplyDoesNotHideTheAnswer()
    {
        SntpResponder server;
        server.setReply(SntpResponder::Reply::ForgedThenAnswer);
        server.setOffset(-120'000ms);
        const Answer answer = ask(server.server());
        QVERIFY(answer.time);
        QVERIFY2(offsetApplied(answer, -120'000ms), qPrintable(answer.time->toString(Qt::ISODateWithMs)));
    }

    void waitDoesNotBlock()
    {
        SntpResponder server;
        server.setReply(SntpResponder::Reply::Silent);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        QVERIFY(!awaitTask(NetworkTime::query(server.server(), kShortWait)));
        // A wait that held the event loop would let the ticker run at most once, at its end.
        QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    }

    void unansweredServers_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("nobody on the port") << unansweredNetworkTimeServer();
        QTest::newRow("unknown host") << "no-such-host.invalid";
        QTest::newRow("unknown host with a port") << "no-such-host.invalid:12345";
    }

    void unansweredServers()
    {
        QFETCH(QString, server);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!awaitTask(NetworkTime::query(server, kShortWait)));
        // The wait ends at the bound it was given, not at the usual one.
        QVERIFY2(clock.elapsed() < NetworkTime::kDefaultTimeout.count(), qPrintable(QString::number(clock.elapsed())));
    }

    void refusedPortEndsTheWaitAtOnce()
    {
        // Nothing listens there: the refusal comes back long before the bound.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!awaitTask(NetworkTime::query(unansweredNetworkTimeServer(), kAnsweredWait)));
        QVERIFY2(clock.elapsed() < kAnsweredWait.count() / 2, qPrintable(QString::number(clock.elapsed())));
    }

    void malformedServerSettings_data()
    {
        QTest::addColumn<QString>("suffix"); // after the responder's address
        QTest::newRow("port 0") << ":0";
        QTest::newRow("port too large") << ":65536";
        QTest::newRow("port not a number") << ":12a";
        QTest::newRow("empty port") << ":";
    }

    void malformedServerSettings()
    {
        QFETCH(QString, suffix);
        SntpResponder server;
        QVERIFY(!awaitTask(NetworkTime::query(QStringLiteral("127.0.0.1") + suffix, kShortWait)));
        QVERIFY(!awaitTask(NetworkTime::query(QString(), kShortWait)));
        QVERIFY(!awaitTask(NetworkTime::query(QStringLiteral("[::1"), kShortWait)));
        QVERIFY(server.requests().isEmpty());
    }

    void ipv6ServerWithPort()
    {
        if (!hasIpv6Loopback()) {
            // A machine without IPv6: the query gives up (the caller then uses the
            // local clock) instead of hanging or reaching some other server.
            qInfo("no IPv6 loopback here: only the failure is checked");
            QVERIFY(!awaitTask(NetworkTime::query(QStringLiteral("[::1]:123"), kShortWait)));
            return;
        }
        SntpResponder server(QHostAddress::LocalHostIPv6);
        QVERIFY(server.isListening());
        QCOMPARE(server.server(), QStringLiteral("[::1]:%1").arg(server.port()));
        server.setOffset(60'000ms);
        const Answer answer = ask(server.server());
        QVERIFY(offsetApplied(answer, 60'000ms));
    }

    void stampForm_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("leading zeros") << QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)) << "05032026070809";
        QTest::newRow("end of the year") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)) << "31122026235959";
        QTest::newRow("midnight, 24-hour clock") << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)) << "01012027000000";
        QTest::newRow("afternoon") << QDateTime(QDate(2026, 10, 10), QTime(13, 5, 0, 999)) << "10102026130500";
    }

    void stampForm()
    {
        QFETCH(QDateTime, time);
        QTEST(NetworkTime::stamp(time), "stamp");
    }

    void serviceFixtureKeepsTheTimeOffline()
    {
        AppConfig config = AppConfig::current();
        config.networkTimeHost = QStringLiteral("pool.ntp.org");
        AppConfig::setCurrent(config);
        TestService service;
        QVERIFY(AppConfig::current().networkTimeHost.startsWith(QLatin1String("127.0.0.1:")));
    }

    void fetchStampTakesTheServersTime()
    {
        SntpResponder server;
        server.setOffset(std::chrono::hours(49));
        AppConfig config = AppConfig::current();
        config.networkTimeHost = server.server();
        AppConfig::setCurrent(config);

        const QDateTime before = QDateTime::currentDateTime().addSecs(49 * 3600);
        const QString stamp = awaitTask(NetworkTime::fetchStamp());
        const QDateTime after = QDateTime::currentDateTime().addSecs(49 * 3600);
        QCOMPARE(server.requests().size(), 1);
        QVERIFY2(stampWithin(stamp, before, after), qPrintable(stamp));
    }

    void fetchStampFallsBackToTheLocalClock()
    {
        // The fixture's setting: a loopback port nobody answers on.
        const QDateTime before = QDateTime::currentDateTime();
        const QString stamp = awaitTask(NetworkTime::fetchStamp());
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(stamp.size(), 14);
        QVERIFY2(stampWithin(stamp, before, after), qPrintable(stamp));
        QVERIFY(before.secsTo(after) <= 4);
    }
};

QTEST_GUILESS_MAIN(TestNetworkTime)
#include "tst_networktime.moc"
