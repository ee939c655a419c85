/*
 * Relays loopback connections to a service and lets a rule interfere with single requests. Each
 * accepted client gets a Connection, which collects bytes, cuts whole requests off the front and
 * asks the proxy's current rule about each. Requests passed on go through a service socket that is
 * opened for the first of them, and the service's bytes come back unframed. Everything runs
 * through Qt signals on one thread, so nothing moves unless that thread's event loop runs.
 */
#include "faultproxy.h"

#include <string_view>

#include <QHostAddress>
#include <QTcpSocket>

#include <boost/beast/http/status.hpp>

namespace svctest {

namespace {

QByteArray replyBytes(const FaultReply &reply, bool keepAlive)
{
    const auto reason = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(unsigned(reply.status)));
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
        + QByteArray(reason.data(), qsizetype(reason.size())) + "\r\n";
    bytes += "Content-Type: " + reply.contentType + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // An HTTP/1.1 connection persists unless told otherwise, so the header is needed just for the
    // closing case.
    if (!keepAlive)
        bytes += "Connection: close\r\n";
    return bytes + "\r\n" + reply.body;
}

} // namespace

// One client connection and, once a request is passed on, its own connection to
// the service. Clients send a request only after the reply to the one before.
class FaultProxy::Connection : public QObject
{
public:
    Connection(FaultProxy &proxy, QTcpSocket *client)
        : QObject(&proxy)
        , m_proxy(proxy)
        , m_client(client)
    {
        // The client socket now belongs to this object, which belongs to the proxy, so deleting
        // either one takes the socket with it.
        m_client->setParent(this);
        connect(m_client, &QTcpSocket::readyRead, this, &Connection::readClient);
        connect(m_client, &QTcpSocket::disconnected, this, &Connection::end);
    }

private:
    void readClient()
    {
        m_pending += m_client->readAll();
        if (m_hung)
            return;
        if (m_transparent) {
            forward();
            return;
        }
        // One read may hold several requests or a part of one: whole ones are handled in turn, and
        // an incomplete rest stays in m_pending for the next read.
        for (;;) {
            const svc::FramedRequest framed = svc::frameRequest(
                std::string_view(m_pending.constData(), std::size_t(m_pending.size())), m_proxy.m_limits);
            if (framed.refusal) {
                // The service refuses these bytes itself, in its own words.
                m_transparent = true;
                forward();
                return;
            }
            if (!framed.request)
                return;
            const QByteArray bytes = m_pending.left(qsizetype(framed.consumed));
            m_pending.remove(0, qsizetype(framed.consumed));
            // This copy keeps the rule alive while it runs, even if it calls setRule() and so
            // replaces itself.
            const std::shared_ptr<FaultRule> rule = m_proxy.m_rule;
            const FaultReply reply = rule && *rule ? (*rule)(*framed.request) : FaultReply{};
            switch (reply.kind) {
            case FaultReply::Kind::Pass:
                toService(bytes);
                break;
            case FaultReply::Kind::Respond:
                m_client->write(replyBytes(reply, framed.keepAlive));
                if (!framed.keepAlive) {
                    // Qt sends what is already written before it closes, so the reply still goes
                    // out.
                    m_client->disconnectFromHost();
                    return;
                }
                break;
            case FaultReply::Kind::Hang:
                m_hung = true;
                m_pending.clear();
                return;
            case FaultReply::Kind::DropReply:
                // Set before the request is passed on, so whatever the client sends afterwards is
                // ignored.
                m_hung = true;
                m_dropReply = true;
                m_pending.clear();
                toService(bytes);
                return;
            }
        }
    }

    void forward()
    {
        toService(m_pending);
        m_pending.clear();
    }

    void toService(const QByteArray &bytes)
    {
        if (!m_service) {
            m_service = new QTcpSocket(this);
            connect(m_service, &QTcpSocket::readyRead, this, [this] {
                const QByteArray answer = m_service->readAll();
                if (!m_dropReply) {
                    m_client->write(answer);
                    return;
                }
                // Stored and answered, but the answer never reaches the client.
                m_client->disconnectFromHost();
            });
            connect(m_service, &QTcpSocket::disconnected, this, [this] {
                // Passes on the tail of the service's last reply before the client's connection is
                // closed.
                if (!m_dropReply && m_service->isReadable())
                    m_client->write(m_service->readAll());
                m_client->disconnectFromHost();
            });
            // A service that is gone, or never answers the connection: the client's
            // connection ends too, as it would without the proxy.
            connect(m_service, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
                // An ordinary close by the service also arrives as this error; it is left to the
                // disconnected handler, which first passes on the remaining bytes.
                if (error != QAbstractSocket::RemoteHostClosedError)
                    m_client->disconnectFromHost();
            });
            // The bytes written below may come before the connection is made; the socket holds
            // them until then.
            m_service->connectToHost(QHostAddress::LocalHost, m_proxy.m_servicePort);
        }
        m_service->write(bytes);
    }

    void end()
    {
        if (m_service)
            m_service->abort();
        // Deletion has to wait for the event loop, because this runs inside a signal of the client
        // socket that the object owns.
        deleteLater();
    }

    FaultProxy &m_proxy;
    QTcpSocket *m_client;
    QTcpSocket *m_service = nullptr;
    QByteArray m_pending;
    bool m_hung = false;
    bool m_transparent = false;
    bool m_dropReply = false;
};

FaultProxy::FaultProxy(quint16 servicePort, svc::FrameLimits limits, QObject *parent)
    : QObject(parent)
    , m_servicePort(servicePort)
    , m_limits(limits)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::accept);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qWarning("The fault proxy cannot listen: %s", qPrintable(m_server.errorString()));
}

FaultProxy::~FaultProxy() = default;

quint16 FaultProxy::port() const
{
    return m_server.isListening() ? m_server.serverPort() : 0;
}

void FaultProxy::setRule(FaultRule rule)
{
    // Connections read the rule anew for each request, so a change also applies to those already
    // open. An empty function is stored as null, which passes everything on.
    m_rule = rule ? std::make_shared<FaultRule>(std::move(rule)) : nullptr;
}

void FaultProxy::accept()
{
    // One newConnection signal can stand for several waiting clients, hence the loop.
    while (QTcpSocket *client = m_server.nextPendingConnection())
        new Connection(*this, client);
}

} // namespace svctest
