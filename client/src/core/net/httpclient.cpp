#include "core/net/httpclient.h"

#include "core/net/apierror.h"
#include "core/net/cookiemanager.h"
#include "core/net/interceptor.h"
#include "core/support/appconfig.h"
#include "core/support/jsondocument.h"

#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace {

std::atomic<int> g_requestsUnderWay{0};

// Counts the reply as under way until it ends, or goes without ending.
void countUnderWay(QNetworkReply *reply)
{
    ++g_requestsUnderWay;
    auto counted = std::make_shared<bool>(true);
    const auto ended = [counted] {
        if (std::exchange(*counted, false))
            --g_requestsUnderWay;
    };
    QObject::connect(reply, &QNetworkReply::finished, ended);
    QObject::connect(reply, &QObject::destroyed, ended);
}

QHttpMultiPart *buildMultiPart(const FormData &form)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &field : form.fields) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=\"" + field.name.toUtf8() + '"';
        if (!field.fileName.isEmpty()) {
            disposition += "; filename=\"" + field.fileName.toUtf8() + '"';
            part.setHeader(QNetworkRequest::ContentTypeHeader,
                           field.contentType.isEmpty() ? QByteArray("application/octet-stream") : field.contentType);
        }
        part.setRawHeader("Content-Disposition", disposition);
        part.setBody(field.value);
        multiPart->append(part);
    }
    return multiPart;
}

// Everything the reply holds, with the room after it that the JSON reader
// reads past a text's end, so that a long list's body is parsed where it lies
// instead of being copied first.
QByteArray readBody(QNetworkReply *reply)
{
    QByteArray body;
    for (qint64 available = reply->bytesAvailable(); available > 0; available = reply->bytesAvailable()) {
        const qsizetype at = body.size();
        body.reserve(at + qsizetype(available) + JsonDocument::readRoom());
        body.resize(at + qsizetype(available));
        const qint64 read = reply->read(body.data() + at, available);
        body.resize(at + qsizetype(std::max<qint64>(read, 0)));
        if (read <= 0)
            break;
    }
    return body;
}

ApiResponse readReply(QNetworkReply *reply, HttpClient::ReplyBody body)
{
    ApiResponse response;
    response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    response.rawBody = readBody(reply);
    // A refusal's body is always the wire tree: errors read their "message" from it.
    const bool asDocument = body == HttpClient::ReplyBody::Document && response.statusCode >= 200
        && response.statusCode <= 299;
    if (response.rawBody.trimmed().isEmpty()) {
        response.isJson = true;
        response.data = nullptr;
    } else if (asDocument) {
        if (auto document = JsonDocument::parse(response.rawBody)) {
            response.isJson = true;
            response.document = std::make_shared<const JsonDocument>(std::move(*document));
        } else {
            response.data = QString::fromUtf8(response.rawBody).toStdString();
        }
    } else if (auto parsed = parseJson(response.rawBody)) {
        response.isJson = true;
        response.data = std::move(*parsed);
    } else {
        response.data = QString::fromUtf8(response.rawBody).toStdString();
    }
    return response;
}

// Qt may end a reply with no error, or with its status error, even when the
// connection closed before the body's announced length arrived.
bool bodyCutShort(QNetworkReply *reply)
{
    if (reply->hasRawHeader("Content-Encoding"))
        return false; // the announced length is of the encoded body
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && reply->bytesAvailable() < announced;
}

// The errors Qt reports for a reply that arrived whole with a 4xx or 5xx
// status; every other error is the transport failing.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

} // namespace

HttpClient::HttpClient(const Options &options, QObject *parent)
    : QObject(parent)
    , m_connectTimeout(options.connectTimeout)
    , m_receiveTimeout(options.receiveTimeout)
{
    setServiceOrigin(options.origin);
    m_network.setAutoDeleteReplies(false);
}

HttpClient &HttpClient::instance()
{
    // Lives for the whole process: QCoro 0.8 must not see the manager die.
    static auto *client = new HttpClient(Options{AppConfig::current().serviceUrl});
    return *client;
}

void HttpClient::setServiceOrigin(const QUrl &origin)
{
    m_origin = origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

bool HttpClient::sendsInClear() const
{
    if (m_origin.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = m_origin.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return false;
    const QHostAddress address(host);
    return address.isNull() || !address.isLoopback();
}

QByteArray HttpClient::baseUrl() const
{
    return m_origin.toEncoded(QUrl::StripTrailingSlash) + "/api/v1";
}

void HttpClient::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive)
{
    m_connectTimeout = connect;
    m_receiveTimeout = receive;
}

void HttpClient::clearInterceptors()
{
    m_cookieManager.reset();
    m_errorInterceptor.reset();
}

void HttpClient::setCookieManager(std::shared_ptr<CookieManager> manager)
{
    m_cookieManager = std::move(manager);
}

void HttpClient::removeCookieManager()
{
    m_cookieManager.reset();
}

void HttpClient::setErrorInterceptor(std::shared_ptr<Interceptor> interceptor)
{
    m_errorInterceptor = std::move(interceptor);
}

std::vector<std::shared_ptr<Interceptor>> HttpClient::interceptors() const
{
    std::vector<std::shared_ptr<Interceptor>> chain;
    if (m_cookieManager)
        chain.push_back(m_cookieManager);
    if (m_errorInterceptor)
        chain.push_back(m_errorInterceptor);
    return chain;
}

int HttpClient::requestsUnderWay()
{
    return g_requestsUnderWay.load();
}

QCoro::Task<ApiResponse> HttpClient::send(QByteArray method, QByteArray pathAndQuery, std::optional<Json> json,
                                          std::optional<FormData> form, ReplyBody replyBody, Headers headers)
{
    const QUrl url = QUrl::fromEncoded(baseUrl() + pathAndQuery, QUrl::StrictMode);
    if (!url.isValid())
        throw ApiError::transport(ApiError::Kind::Transport, QStringLiteral("invalid request address"));

    // The chain as it stands when the request starts serves the whole exchange.
    const auto chain = interceptors();

    QNetworkRequest request(url);
    // Cookies travel only through the cookie manager: with none, a request carries none.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(static_cast<int>(m_receiveTimeout.count()));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    for (const auto &link : chain)
        link->onRequest(request);

    QNetworkReply *reply = nullptr;
    if (form) {
        auto *multiPart = buildMultiPart(*form);
        reply = m_network.sendCustomRequest(request, method, multiPart);
        multiPart->setParent(reply);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const QByteArray body = json ? dumpJson(*json) : QByteArray();
        reply = (json || method == "POST" || method == "PUT") ? m_network.sendCustomRequest(request, method, body)
                                                              : m_network.sendCustomRequest(request, method);
    }
    countUnderWay(reply);

    // The network manager has no connect timeout: the watch aborts the reply
    // when no connection to the service has taken it in time.
    const auto connectTimedOut = m_connectWatch.watch(reply, m_connectTimeout);

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();

    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply,
                                                                          [](QNetworkReply *r) { r->deleteLater(); });
    // The error first: a status line may have come before the connection
    // broke or went silent, and such a reply is no reply at all.
    const QNetworkReply::NetworkError networkError = reply->error();
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const bool whole = (networkError == QNetworkReply::NoError || isStatusError(networkError)) && !bodyCutShort(reply);
    if (!hasStatus || !whole) {
        ApiError::Kind kind = ApiError::Kind::Transport;
        if (*connectTimedOut)
            kind = ApiError::Kind::ConnectTimeout;
        else if (networkError == QNetworkReply::OperationCanceledError || networkError == QNetworkReply::TimeoutError)
            kind = ApiError::Kind::ReceiveTimeout;
        const auto error = ApiError::transport(kind, reply->errorString());
        for (const auto &link : chain)
            link->onError(error);
        throw error;
    }

    ApiResponse response = readReply(reply, replyBody);
    for (const auto &link : chain)
        link->onResponse(url, response);
    if (response.statusCode >= 200 && response.statusCode <= 299)
        co_return response;

    const auto error = ApiError::fromReply(std::move(response));
    for (const auto &link : chain)
        link->onError(error);
    throw error;
}
