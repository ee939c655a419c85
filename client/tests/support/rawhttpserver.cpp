/*
 * Listens on a free local port and answers each connection with fixed bytes, without parsing the
 * request. Data gathers per connection until a blank line ends the headers; the head is then kept
 * and the answer written. All of it runs from the event loop, so a test that blocks the loop gets
 * no answer.
 */
#include "rawhttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

RawHttpServer::RawHttpServer(QByteArray answer, Then then, QObject *parent)
    : QObject(parent)
    , m_answer(std::move(answer))
    , m_then(then)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl RawHttpServer::origin() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    return url;
}

void RawHttpServer::serve(QTcpSocket *socket)
{
    // Owned by this object from here on, so a connection left silent stays open until the client
    // or the server goes.
    socket->setParent(this);
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
        received->append(socket->readAll());
        const auto end = received->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_heads.append(received->left(end));
        socket->write(m_answer);
        if (m_then == Then::Close) {
            socket->flush();
            socket->disconnectFromHost();
        }
        // One answer per connection; later bytes are ignored.
        received->clear();
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    });
}
