#include "http/httpserver.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QUrl>

#include "http/cookies.h"
#include "http/httperror.h"

Q_LOGGING_CATEGORY(lcHttp, "pos.service.http", QtWarningMsg)

namespace svc {

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QString kApiPrefix = QStringLiteral("/api/v1");

QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArrayLiteral("UNKNOWN");
}

} // namespace

HttpServer::HttpServer(const Router &router, SessionCheck sessionCheck, qint64 maxBodyBytes,
                       QObject *parent)
    : QAbstractHttpServer(parent)
    , m_router(router)
    , m_sessionCheck(std::move(sessionCheck))
    , m_maxBodyBytes(maxBodyBytes)
{
}

void HttpServer::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    sslSetup(certificate, key);
}

quint16 HttpServer::listenOn(const QHostAddress &address, quint16 port)
{
    const quint16 listening = listen(address, port);
    if (listening == 0)
        qCWarning(lcHttp) << "Cannot listen on" << address.toString() << port;
    return listening;
}

IncomingRequest HttpServer::describe(const QHttpServerRequest &request) const
{
    // Qt keeps an empty "?" as an empty query and every repeated header, which the
    // request hook relies on to report what a client really sent.
    const QUrl url = request.url();
    IncomingRequest incoming;
    incoming.method = methodName(request.method());
    incoming.rawPath = url.path(QUrl::FullyEncoded).toLatin1();
    incoming.path = url.path(QUrl::FullyDecoded);
    incoming.hasQuery = url.hasQuery();
    incoming.query = url.query(QUrl::FullyEncoded).toLatin1();
    incoming.headers = request.headers();
    incoming.body = request.body();
    return incoming;
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const IncomingRequest incoming = describe(request);

    if (m_hook) {
        const HookReply hooked = m_hook(incoming);
        if (hooked.kind == HookReply::Kind::Hang)
            return true;
        if (hooked.kind == HookReply::Kind::Respond) {
            write(request, socket, hooked.status, hooked.contentType, hooked.body);
            return true;
        }
    }

    Reply reply;
    try {
        reply = dispatch(incoming);
    } catch (const HttpError &error) {
        reply = Reply::error(error.status(), error.message());
    } catch (const std::exception &error) {
        qCWarning(lcHttp) << "Unexpected failure on" << incoming.method << incoming.path << error.what();
        reply = Reply::error(500, QStringLiteral("Internal server error"));
    }
    qCDebug(lcHttp) << incoming.method << incoming.path << reply.status;
    write(request, socket, reply.status, kJson, toWire(reply.body), reply.headers);
    return true;
}

Reply HttpServer::dispatch(const IncomingRequest &incoming) const
{
    bool lengthOk = true;
    const QByteArray lengthHeader = incoming.header("Content-Length");
    const qint64 declared = lengthHeader.isEmpty() ? 0 : lengthHeader.trimmed().toLongLong(&lengthOk);
    if (!lengthOk || declared < 0)
        return Reply::error(400, QStringLiteral("Invalid Content-Length"));
    if (declared > m_maxBodyBytes || incoming.body.size() > m_maxBodyBytes)
        return Reply::error(413, QStringLiteral("Request body is too large"));

    if (!incoming.path.startsWith(kApiPrefix + QLatin1Char('/')))
        return Reply::error(404, QStringLiteral("Route not found"));
    const QStringList segments = Router::decodedSegments(incoming.rawPath.mid(kApiPrefix.size()));
    const auto match = m_router.match(incoming.method, segments);
    if (!match)
        return Reply::error(404, QStringLiteral("Route not found"));

    RequestContext context;
    context.method = incoming.method;
    context.path = incoming.path;
    context.params = match->params;
    context.query = QUrlQuery(QString::fromLatin1(incoming.query));
    context.headers = incoming.headers;
    context.body = incoming.body;
    context.cookies = parseCookies(incoming.headerValues("Cookie"));
    return match->run(context, m_sessionCheck);
}

void HttpServer::write(const QHttpServerRequest &request, QTcpSocket *socket, int status,
                       const QByteArray &contentType, const QByteArray &body,
                       const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    responder.writeHeader("Content-Type", contentType);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    for (const auto &[name, value] : extraHeaders)
        responder.writeHeader(name, value);
    responder.writeBody(body);
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    write(request, socket, 404, kJson, toWire(Reply::error(404, QStringLiteral("Route not found")).body));
}

} // namespace svc
