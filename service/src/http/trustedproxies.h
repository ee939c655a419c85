#pragma once

#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace svc {

// The proxies (an address, or a network as ADDRESS/BITS) whose X-Forwarded-For the
// service believes. A request from any other peer is from that peer, whatever the
// header says: a client cannot pass itself off as another one.
class TrustedProxies
{
public:
    using Network = QPair<QHostAddress, int>;

    TrustedProxies() = default;
    explicit TrustedProxies(QList<Network> networks)
        : m_networks(std::move(networks))
    {}

    // "127.0.0.1", "::1" or "10.0.0.0/8"; none when it is neither.
    static std::optional<Network> parse(const QString &text);

    bool isEmpty() const { return m_networks.isEmpty(); }
    bool trusts(const QHostAddress &address) const;
    // The client's address: the peer's own, or, from a trusted peer, the right-most
    // X-Forwarded-For entry that is not itself a trusted proxy (each proxy appends
    // the address it was reached from). An entry that is no address ends the walk
    // at the last trusted hop.
    QHostAddress clientOf(const QHostAddress &peer, const QList<QByteArray> &forwardedFor) const;

private:
    QList<Network> m_networks;
};

// What a client address is counted by: an IPv4 address as it is (an IPv4-mapped
// IPv6 one too), an IPv6 one by its /64 (what one subscriber gets), any other text
// as it is.
QString clientKey(const QString &clientAddress);

} // namespace svc
