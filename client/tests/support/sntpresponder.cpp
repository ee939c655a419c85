/*
 * Plays an SNTP server on a UDP socket: each datagram is recorded, then answered with a 48-byte
 * packet built from the local clock, the set offset and the chosen kind of reply. The kind is read
 * when a request is answered, so a test can change it between requests. The helpers at the end
 * point the client at a port without a listener instead.
 */
#include "sntpresponder.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QtEndian>

#include "core/support/appconfig.h"

namespace {

constexpr quint64 kNtpToUnixSeconds = 2208988800ULL;

// Writes an NTP timestamp: 32 bits of seconds since 1900, then 32 bits of binary fraction, both
// big-endian. For 1500 ms the seconds are 2208988801 and the fraction is 500 * 2^32 / 1000 =
// 2147483648, half a second.
void writeTimestamp(QByteArray &packet, int offset, qint64 unixMs)
{
    const quint64 seconds = quint64(unixMs / 1000) + kNtpToUnixSeconds;
    const quint64 fraction = (quint64(unixMs % 1000) << 32) / 1000;
    qToBigEndian(quint32(seconds & 0xffffffffu), packet.data() + offset);
    qToBigEndian(quint32(fraction), packet.data() + offset + 4);
}

} // namespace

SntpResponder::SntpResponder(const QHostAddress &address)
{
    // Port 0 lets the system pick a free one, which port() then reports.
    m_socket.bind(address, 0);
    connect(&m_socket, &QUdpSocket::readyRead, this, &SntpResponder::answer);
}

QString SntpResponder::server() const
{
    const QHostAddress address = m_socket.localAddress();
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port());
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port());
}

void SntpResponder::answer()
{
    // One readyRead may stand for several datagrams, so the queue is emptied.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram request = m_socket.receiveDatagram();
        m_requests.append(request.data());
        switch (m_reply) {
        case Reply::Silent:
            break;
        case Reply::ForgedThenAnswer:
            m_socket.writeDatagram(request.makeReply(packetFor(request.data(), true)));
            m_socket.writeDatagram(request.makeReply(packetFor(request.data(), false)));
            break;
        default:
            m_socket.writeDatagram(request.makeReply(packetFor(request.data(), false)));
            break;
        }
    }
}

QByteArray SntpResponder::packetFor(const QByteArray &request, bool forged) const
{
    QByteArray packet(48, '\0');
    quint8 header = 0x24; // leap indicator 0, version 4, mode 4 (server)
    if (m_reply == Reply::ClientMode)
        header = 0x23;
    if (m_reply == Reply::Unsynchronised)
        header = 0xe4;
    packet[0] = char(header);
    packet[1] = char(m_reply == Reply::ZeroStratum ? 0 : 2);
    packet[2] = 6;
    packet[3] = char(0xec);
    // The request's transmit time (bytes 40 to 47) comes back as the originate time (bytes 24 to
    // 31); a shorter request leaves zeros there.
    if (request.size() >= 48)
        packet.replace(24, 8, request.mid(40, 8));
    if (m_reply == Reply::WrongOriginate || forged)
        packet[31] = char(packet[31] ^ 0x5a);
    const qint64 serverNow = QDateTime::currentMSecsSinceEpoch() + m_offset.count();
    writeTimestamp(packet, 16, serverNow); // reference
    writeTimestamp(packet, 32, serverNow); // receive
    writeTimestamp(packet, 40, serverNow); // transmit
    // Cuts off the transmit timestamp, the last 8 bytes.
    if (m_reply == Reply::Short)
        packet.truncate(40);
    return packet;
}

QString unansweredNetworkTimeServer()
{
    // A port just taken and given back: nothing listens on it.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return QStringLiteral("127.0.0.1:%1").arg(probe.localPort());
}

void keepNetworkTimeOffline()
{
    // Changes a copy, so the other settings stay as they are.
    AppConfig config = AppConfig::current();
    config.networkTimeHost = unansweredNetworkTimeServer();
    AppConfig::setCurrent(config);
}
