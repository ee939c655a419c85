#include "core/platform/networktime.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <QDebug>
#include <QNetworkDatagram>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <QCoro/QCoroSignal>

#include "core/support/appconfig.h"

namespace {

constexpr int kPacketSize = 48;
constexpr int kOriginateOffset = 24;
constexpr int kReceiveOffset = 32;
constexpr int kTransmitOffset = 40;
constexpr quint8 kClientRequest = 0x23; // leap indicator 0, version 4, mode 3 (client)
constexpr quint8 kModeServer = 4;
constexpr quint8 kLeapAlarm = 3; // the server's clock is not synchronised
// Seconds from 1900-01-01 (the protocol's epoch) to 1970-01-01.
constexpr double kNtpToUnixSeconds = 2208988800.0;
constexpr double kFractionScale = 4294967296.0; // 2^32

struct Endpoint
{
    QString host;
    quint16 port = NetworkTime::kDefaultPort;
};

std::optional<quint16> portNumber(const QString &text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

// "host", "host:port", "[v6]", "[v6]:port", or a bare IPv6 address.
std::optional<Endpoint> endpointOf(const QString &server)
{
    const QString text = server.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    Endpoint endpoint;
    if (text.startsWith(QLatin1Char('['))) {
        const auto close = text.indexOf(QLatin1Char(']'));
        if (close < 2)
            return std::nullopt;
        endpoint.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (rest.isEmpty())
            return endpoint;
        if (!rest.startsWith(QLatin1Char(':')))
            return std::nullopt;
        const auto port = portNumber(rest.mid(1));
        if (!port)
            return std::nullopt;
        endpoint.port = *port;
        return endpoint;
    }
    if (text.count(QLatin1Char(':')) == 1) {
        const auto colon = text.indexOf(QLatin1Char(':'));
        endpoint.host = text.left(colon);
        const auto port = portNumber(text.mid(colon + 1));
        if (endpoint.host.isEmpty() || !port)
            return std::nullopt;
        endpoint.port = *port;
        return endpoint;
    }
    endpoint.host = text;
    return endpoint;
}

// A timestamp of the protocol as seconds since 1970. Seconds without the
// top bit belong to the era that starts in 2036.
double unixSeconds(const char *field)
{
    const quint32 seconds = qFromBigEndian<quint32>(field);
    const quint32 fraction = qFromBigEndian<quint32>(field + 4);
    double since1900 = double(seconds);
    if ((seconds & 0x80000000u) == 0)
        since1900 += kFractionScale;
    return since1900 - kNtpToUnixSeconds + double(fraction) / kFractionScale;
}

bool isZero(const char *field)
{
    static const char zeros[8] = {};
    return std::memcmp(field, zeros, 8) == 0;
}

// One request and the wait for its answer. Replies that are not the
// server's answer to this very request are dropped, as the protocol asks;
// the deadline ends the wait in every case.
class SntpExchange : public QObject
{
    Q_OBJECT

public:
    SntpExchange(Endpoint endpoint, std::chrono::milliseconds timeout)
        : m_endpoint(std::move(endpoint))
    {
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(std::max(timeout, std::chrono::milliseconds(0)));
        connect(&m_deadline, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        connect(&m_socket, &QUdpSocket::connected, this, &SntpExchange::send);
        connect(&m_socket, &QUdpSocket::readyRead, this, &SntpExchange::receive);
        connect(&m_socket, &QUdpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            qInfo().noquote() << "network time:" << m_endpoint.host << m_socket.errorString();
            finish(std::nullopt);
        });
    }

    void start()
    {
        m_deadline.start();
        // Host names are looked up by the socket without blocking.
        m_socket.connectToHost(m_endpoint.host, m_endpoint.port);
    }

    const std::optional<QDateTime> &result() const { return m_result; }

Q_SIGNALS:
    void finished();

private:
    void send()
    {
        const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
        const qint64 nowSeconds = nowMs / 1000; // the fraction goes separately, below
        const double seconds = double(nowSeconds) + kNtpToUnixSeconds;
        const quint32 wholeSeconds = quint32(quint64(seconds) & 0xffffffffu);
        // Below the millisecond the fraction is random, so a reply can only
        // echo it by having seen this request.
        const quint32 milliFraction = quint32((double(nowMs % 1000) / 1000.0) * kFractionScale);
        const quint32 fraction = (milliFraction & ~0x3fffffu) | (QRandomGenerator::global()->generate() & 0x3fffffu);

        QByteArray packet(kPacketSize, '\0');
        packet[0] = char(kClientRequest);
        qToBigEndian(wholeSeconds, packet.data() + kTransmitOffset);
        qToBigEndian(fraction, packet.data() + kTransmitOffset + 4);
        m_sentTransmit = packet.mid(kTransmitOffset, 8);
        m_sentAt = unixSeconds(m_sentTransmit.constData());
        if (m_socket.write(packet) != kPacketSize) {
            qInfo().noquote() << "network time: the request was not sent:" << m_socket.errorString();
            finish(std::nullopt);
        }
    }

    void receive()
    {
        if (!m_socket.hasPendingDatagrams()) {
            // Readable without a datagram: the port refused the request and
            // the error waits on the socket. Reading brings it out.
            char ignored = 0;
            if (m_socket.readDatagram(&ignored, 1) < 0) {
                qInfo().noquote() << "network time:" << m_endpoint.host << "did not take the request";
                finish(std::nullopt);
            }
            return;
        }
        while (!m_done && m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket.receiveDatagram();
            const double arrivedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            if (const auto offset = offsetFrom(datagram.data(), arrivedAt)) {
                const qint64 correctedMs = qRound64((arrivedAt + *offset) * 1000.0);
                finish(QDateTime::fromMSecsSinceEpoch(correctedMs).toLocalTime());
            }
        }
    }

    // The server's clock minus ours, in seconds; none for a packet that is
    // not the server's answer to our request.
    std::optional<double> offsetFrom(const QByteArray &packet, double arrivedAt) const
    {
        if (packet.size() < kPacketSize || m_sentTransmit.isEmpty()) {
            qInfo() << "network time: a packet of" << packet.size() << "bytes was dropped";
            return std::nullopt;
        }
        const auto header = quint8(packet[0]);
        const auto stratum = quint8(packet[1]);
        const char *data = packet.constData();
        if ((header & 0x07) != kModeServer || (header >> 6) == kLeapAlarm || stratum == 0
            || std::memcmp(data + kOriginateOffset, m_sentTransmit.constData(), 8) != 0
            || isZero(data + kTransmitOffset)) {
            qInfo() << "network time: a reply that does not answer the request was dropped";
            return std::nullopt;
        }
        const double serverReceived = unixSeconds(data + kReceiveOffset);
        const double serverSent = unixSeconds(data + kTransmitOffset);
        return ((serverReceived - m_sentAt) + (serverSent - arrivedAt)) / 2.0;
    }

    void finish(std::optional<QDateTime> result)
    {
        if (m_done)
            return;
        m_done = true;
        m_result = std::move(result);
        m_deadline.stop();
        m_socket.abort();
        Q_EMIT finished();
    }

    Endpoint m_endpoint;
    QUdpSocket m_socket;
    QTimer m_deadline;
    QByteArray m_sentTransmit;
    double m_sentAt = 0;
    bool m_done = false;
    std::optional<QDateTime> m_result;
};

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

std::atomic<int> g_queriesUnderWay{0};

struct QueryUnderWay
{
    QueryUnderWay() { ++g_queriesUnderWay; }
    ~QueryUnderWay() { --g_queriesUnderWay; }
    QueryUnderWay(const QueryUnderWay &) = delete;
    QueryUnderWay &operator=(const QueryUnderWay &) = delete;
};

} // namespace

namespace NetworkTime {

int queriesUnderWay()
{
    return g_queriesUnderWay.load();
}

QCoro::Task<std::optional<QDateTime>> query(QString server, std::chrono::milliseconds timeout)
{
    const QueryUnderWay underWay;
    const auto endpoint = endpointOf(server);
    if (!endpoint) {
        qInfo().noquote() << "network time: not a server address:" << server;
        co_return std::nullopt;
    }
    // On the heap and deleted later: the wait below resumes inside the
    // exchange's own signal, which must not destroy it under its feet.
    auto *exchange = new SntpExchange(*endpoint, timeout);
    // Started once the wait below listens, so no outcome is missed.
    QTimer::singleShot(0, exchange, &SntpExchange::start);
    co_await qCoro(exchange, &SntpExchange::finished);
    std::optional<QDateTime> result = exchange->result();
    exchange->deleteLater();
    co_return result;
}

QString stamp(const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    return twoDigits(date.day()) + twoDigits(date.month()) + QString::number(date.year()) + twoDigits(clock.hour())
        + twoDigits(clock.minute()) + twoDigits(clock.second());
}

QCoro::Task<QString> fetchStamp()
{
    const std::optional<QDateTime> time = co_await query(AppConfig::current().networkTimeHost);
    if (time)
        co_return stamp(*time);
    co_return stamp(QDateTime::currentDateTime());
}

} // namespace NetworkTime

#include "networktime.moc"
