#pragma once

#include <functional>

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>

#include "http/requestcontext.h"
#include "http/requesthook.h"
#include "http/router.h"

class QHttpServerRequest;
class QTcpSocket;

namespace svc {

class HttpServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    HttpServer(const Router &router, SessionCheck sessionCheck, qint64 maxBodyBytes,
               QObject *parent = nullptr);

    void setRequestHook(RequestHook hook) { m_hook = std::move(hook); }
    void setTls(const QSslCertificate &certificate, const QSslKey &key);

    // Returns the port listened on, or 0.
    quint16 listenOn(const QHostAddress &address, quint16 port);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    IncomingRequest describe(const QHttpServerRequest &request) const;
    Reply dispatch(const IncomingRequest &incoming) const;
    void write(const QHttpServerRequest &request, QTcpSocket *socket, int status,
               const QByteArray &contentType, const QByteArray &body,
               const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});

    const Router &m_router;
    SessionCheck m_sessionCheck;
    qint64 m_maxBodyBytes;
    RequestHook m_hook;
};

} // namespace svc
