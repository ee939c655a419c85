#pragma once

#include "core/net/apiresponse.h"
#include "core/net/connectwatch.h"
#include "core/net/formdata.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class CookieManager;
class Interceptor;

// The one HTTP client of the process: base URL, timeouts and the interceptor
// chain (at most one cookie manager, then the error interceptor).
class HttpClient : public QObject
{
    Q_OBJECT

public:
    // Where and how long: the service's origin (scheme, host, port) and the
    // two timeouts.
    struct Options
    {
        QUrl origin;
        std::chrono::milliseconds connectTimeout{5000};
        std::chrono::milliseconds receiveTimeout{50000};
    };

    // The process's client, over the configured service.
    static HttpClient &instance();

    // A client of its own, for a peer other than the configured service.
    explicit HttpClient(const Options &options, QObject *parent = nullptr);

    // The service's origin (scheme, host, port); requests go to origin + "/api/v1".
    void setServiceOrigin(const QUrl &origin);
    QUrl serviceRootUrl() const { return m_origin; }
    // Plain HTTP to another machine: passwords and session cookies cross
    // the network readable by anyone on it. Loopback stays on this machine.
    bool sendsInClear() const;
    QByteArray baseUrl() const;

    void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive);
    std::chrono::milliseconds connectTimeout() const { return m_connectTimeout; }
    std::chrono::milliseconds receiveTimeout() const { return m_receiveTimeout; }

    // The chain. The error interceptor, once there, stays for the process
    // unless the whole chain is emptied.
    void clearInterceptors();
    void setCookieManager(std::shared_ptr<CookieManager> manager);
    void removeCookieManager();
    void setErrorInterceptor(std::shared_ptr<Interceptor> interceptor);
    std::vector<std::shared_ptr<Interceptor>> interceptors() const;
    const std::shared_ptr<CookieManager> &cookieManager() const { return m_cookieManager; }
    bool hasErrorInterceptor() const { return m_errorInterceptor != nullptr; }

    // How a JSON body of a successful reply is kept: as the wire tree in
    // `data`, or as the parsed document the list readers read in place.
    enum class ReplyBody { Tree, Document };

    // Headers of a request's own beyond those the client and its chain set
    // (an idempotency key, a revision to store against).
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // `pathAndQuery` is appended to the base URL as it stands: callers encode
    // the segments and values they put in it.
    QCoro::Task<ApiResponse> send(QByteArray method, QByteArray pathAndQuery, std::optional<Json> json,
                                  std::optional<FormData> form, ReplyBody replyBody = ReplyBody::Tree,
                                  Headers headers = {});

    // Requests of every client of the process whose reply has not yet ended.
    static int requestsUnderWay();

private:
    QNetworkAccessManager m_network;
    ConnectWatch m_connectWatch;
    QUrl m_origin;
    std::chrono::milliseconds m_connectTimeout{5000};
    std::chrono::milliseconds m_receiveTimeout{50000};
    std::shared_ptr<CookieManager> m_cookieManager;
    std::shared_ptr<Interceptor> m_errorInterceptor;
};
