#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include "http/httpserver.h"
#include "http/incomingrequest.h"
#include "store/store.h"

namespace svc {

class AuthApi;
class BillingApi;
class CustomerOrderApi;
class DocumentApi;
class ExpenseApi;
class InventoryApi;
class KotApi;
class OnlineOrderApi;
class PartyApi;
class CreditApi;
class PinApi;
class ReportApi;
class Router;
class VersionApi;

struct ServiceOptions
{
    QString database = QStringLiteral(":memory:"); // SQLite file, ":memory:" or postgres://...
    QString latestVersion = QStringLiteral("1.0.3");
    qint64 maxBodyBytes = kMaxBodyBytes;
    std::size_t maxHeaderBytes = kMaxHeaderBytes;
    std::chrono::milliseconds headerTimeout = kHeaderTimeout;
    std::chrono::milliseconds receiveTimeout = kReceiveTimeout;
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
    int maxConnections = kMaxConnections;
    qint64 maxBufferedBodyBytes = kMaxBufferedBodyBytes;
    int workerThreads = 0; // 0: one per core, at least two
    int sendBufferBytes = 0; // each connection's socket send buffer; 0: the kernel's own sizing
    // A reply its client takes nothing of for this long is dropped.
    std::chrono::milliseconds stallTimeout = kStallTimeout;
    // What a streamed reply keeps in memory ahead of its client, and what all of them
    // keep in spool files beyond that (see TransportOptions).
    qint64 replyMemoryBytes = kReplyMemoryBytes;
    qint64 maxSpooledReplyBytes = kMaxSpooledReplyBytes;
    // Proxies whose X-Forwarded-For names the client (the sign-in lock counts by client).
    TrustedProxies trustedProxies;
    // A write that cannot have the database within it is answered 503.
    std::chrono::milliseconds writeWaitLimit = kWriteWaitLimit;
    bool fastPasswordHashing = false; // minimum Argon2id cost: tests only
    int tokenGraceSeconds = 120; // a replaced token keeps working this long
    // Milliseconds since the epoch by which sessions, token grace and sign-in locks
    // age; the system clock when empty. Tests set it to age them without waiting.
    std::function<qint64()> sessionClock;
    // The shop's time zone: a till's wall-clock time without a zone (a report's end,
    // an expense's date) is read in it, and the service's current day is its day.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

// The whole service: its store, routes and HTTP listener. HTTP and the handlers run
// on threads of the service's own. Several services may live in one process, each
// with its own database connections.
class Service : public QObject
{
    Q_OBJECT

public:
    explicit Service(ServiceOptions options, QObject *parent = nullptr);
    ~Service() override;

    bool open(QString *error);
    // Serve HTTPS with these PEM files; call before listen().
    bool setTls(const QString &certificateFile, const QString &keyFile, QString *error);
    // Returns the port listened on (a free one when port is 0), or 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_port; }

    // The header and body limits a connection reads requests with: a proxy in
    // front of the service reads them the same way.
    FrameLimits limits() const;
    int openConnections() const;
    qint64 connectionsAccepted() const;
    // Reads one request from bytes as a connection would, and answers it on the
    // calling thread (which uses a database connection of its own): the fuzz
    // targets feed the service this way. None when the bytes end before the
    // request does (a connection would wait for more).
    std::optional<WireReply> answerBytes(const QByteArray &bytes) const;
    int requestsInProgress() const;
    qint64 bufferedBodyBytes() const;
    qint64 spooledReplyBytes() const;
    // The connections' idle times by the service's clock (see HttpServer).
    std::chrono::milliseconds longestIdle() const;
    std::optional<std::chrono::milliseconds> lastIdleClose() const;

    Store &store() { return *m_store; }
    const Router &router() const { return *m_router; }
    const ServiceOptions &options() const { return m_options; }

private:
    ServiceOptions m_options;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<AuthApi> m_authApi;
    std::unique_ptr<VersionApi> m_versionApi;
    std::unique_ptr<PinApi> m_pinApi;
    std::unique_ptr<InventoryApi> m_inventoryApi;
    std::unique_ptr<BillingApi> m_billingApi;
    std::unique_ptr<KotApi> m_kotApi;
    std::unique_ptr<DocumentApi> m_documentApi;
    std::unique_ptr<PartyApi> m_partyApi;
    std::unique_ptr<OnlineOrderApi> m_onlineOrderApi;
    std::unique_ptr<CustomerOrderApi> m_customerOrderApi;
    std::unique_ptr<ExpenseApi> m_expenseApi;
    std::unique_ptr<CreditApi> m_creditApi;
    std::unique_ptr<ReportApi> m_reportApi;
    std::unique_ptr<HttpServer> m_server;
    quint16 m_port = 0;
};

} // namespace svc
