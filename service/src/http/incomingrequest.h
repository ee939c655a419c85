#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace svc {

// What a request looked like on the wire.
struct IncomingRequest
{
    QByteArray method;
    QString path;
    QByteArray rawPath;
    QByteArray query;
    bool hasQuery = false;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Who sent it: the connection's peer, or the client a trusted proxy names; empty
    // for a request read without a connection.
    QString clientAddress;

    QByteArray header(const QByteArray &name) const;
    QList<QByteArray> headerValues(const QByteArray &name) const;
};

} // namespace svc
