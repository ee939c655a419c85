#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace svc {

// Cookies from every Cookie header ("a=1; b=2"); the first occurrence of a name wins,
// so a stale duplicate appended later cannot override it.
QHash<QString, QString> parseCookies(const QList<QByteArray> &cookieHeaders);

} // namespace svc
