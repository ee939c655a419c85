#pragma once

#include <chrono>
#include <optional>

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

// The current time from a network-time server: one SNTP request over UDP.
namespace NetworkTime {

inline constexpr quint16 kDefaultPort = 123;
inline constexpr std::chrono::milliseconds kDefaultTimeout{3000};

// The local clock corrected by the server's offset, as local time; none when
// the host does not resolve, the socket fails, the reply is malformed or does
// not come within the timeout. `server` is a host name or address, with an
// optional ":port".
QCoro::Task<std::optional<QDateTime>> query(QString server, std::chrono::milliseconds timeout = kDefaultTimeout);

// How many queries are waiting for their answer or deadline; tests wait for
// none before they end.
int queriesUnderWay();

// DDMMYYYYHHmmss: two digits each but the year, 24-hour clock.
QString stamp(const QDateTime &time);

// The stamp of the server's time from the configured host, or of the local
// clock when the query fails.
QCoro::Task<QString> fetchStamp();

} // namespace NetworkTime
