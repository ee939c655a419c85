/*
 * Finds the address a request counts as coming from, believing forwarded addresses only as far as
 * known proxies vouch for them. A peer given as an IPv4-mapped IPv6 address is turned into plain
 * IPv4 before it is compared, so both spellings are treated alike. clientKey separately reduces an
 * address text to the key it is counted by.
 */
#include "http/trustedproxies.h"

#include <QStringList>

namespace svc {

namespace {

QHostAddress plain(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

} // namespace

std::optional<TrustedProxies::Network> TrustedProxies::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(QLatin1Char('/'))) {
        const Network network = QHostAddress::parseSubnet(trimmed);
        if (network.first.isNull())
            return std::nullopt;
        return network;
    }
    const QHostAddress address(trimmed);
    if (address.isNull())
        return std::nullopt;
    // A single address becomes a network of one, with every bit in the prefix: 32 for IPv4, 128
    // for IPv6.
    return Network{plain(address), address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
}

bool TrustedProxies::trusts(const QHostAddress &address) const
{
    const QHostAddress peer = plain(address);
    for (const Network &network : m_networks) {
        if (peer.isInSubnet(network))
            return true;
    }
    return false;
}

QHostAddress TrustedProxies::clientOf(const QHostAddress &peer, const QList<QByteArray> &forwardedFor) const
{
    QHostAddress client = plain(peer);
    if (!trusts(client))
        return client;
    QStringList hops;
    for (const QByteArray &value : forwardedFor)
        hops += QString::fromLatin1(value).split(QLatin1Char(','));
    // For "A, B, C" with C trusted and B not, the result is B and A is never looked at. If all of
    // them are trusted, the left-most one is returned.
    for (auto hop = hops.crbegin(); hop != hops.crend(); ++hop) {
        const QHostAddress forwarded(hop->trimmed());
        if (forwarded.isNull())
            break;
        client = plain(forwarded);
        if (!trusts(client))
            break;
    }
    return client;
}

QString clientKey(const QString &clientAddress)
{
    const QHostAddress address(clientAddress);
    if (address.isNull())
        return clientAddress;
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4).toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clears the last 8 of 16 bytes, so addresses that share their first 64 bits get one key.
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

} // namespace svc
