/*
 * Wires the whole service together: one store, the route groups that work on it, a router and an
 * HTTP server. A request passes through the server to a session check and a routed handler, which
 * runs inside a retry wrapper for database lock conflicts. The store is shared by the route groups
 * and by the callbacks given to the server, so it has to outlive the server. The constructor only
 * builds and connects the parts. The database is opened by open(), certificates are loaded by
 * setTls(), and listen() takes a port.
 */
#include "service.h"

#include <atomic>

#include <QDateTime>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include "api/authapi.h"
#include "api/billingapi.h"
#include "api/creditapi.h"
#include "api/customerorderapi.h"
#include "api/documentapi.h"
#include "api/expenseapi.h"
#include "api/inventoryapi.h"
#include "api/kotapi.h"
#include "api/onlineorderapi.h"
#include "api/partyapi.h"
#include "api/pinapi.h"
#include "api/reportapi.h"
#include "api/sessioncheck.h"
#include "api/versionapi.h"
#include "http/httperror.h"
#include "http/httpserver.h"
#include "http/requestframe.h"
#include "http/router.h"
#include "store/credentials.h"
#include "store/sessionstore.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

// Runs of a request that met other writers' locks, the first included.
constexpr int kBusyAttempts = 3;

// A request that met other writers' locks and kept nothing is run again, a few
// times; one that still cannot be served is busy, never an internal error.
Reply runRetryingBusy(const std::function<Reply()> &handler)
{
    // No loop condition is needed: a pass returns, throws or continues, and continue is reached
    // only while attempt is below kBusyAttempts. With a limit of 3, a request that stays blocked
    // runs as attempts 1, 2 and 3, and the third ends in the 503. Exceptions other than the two
    // caught here pass on to the caller.
    for (int attempt = 1;; ++attempt) {
        // Read afresh for each attempt and counted per thread, so commits made by other workers
        // meanwhile do not look like this request's own.
        const quint64 committedBefore = WriteTransaction::commitsOnThisThread();
        try {
            return handler();
        } catch (const UnstorableText &) {
            return Reply::error(400, QStringLiteral("Texts must not contain control characters"));
        } catch (const StoreBusy &busy) {
            const bool keptNothing = WriteTransaction::commitsOnThisThread() == committedBefore;
            // A handler may commit one transaction and then meet a lock in the next. Running it
            // again would repeat the committed writes, so even one commit rules out a retry.
            if (busy.retryable() && keptNothing && attempt < kBusyAttempts)
                continue;
            // The detail goes to the log only; the client gets a fixed message.
            qWarning("Busy: %s", busy.what());
            return Reply::error(503, kBusyMessage);
        }
    }
}

QString uniqueConnectionName()
{
    // The atomic increment gives each call its own number, also across threads: pos-service-1,
    // then pos-service-2.
    static std::atomic<int> counter{0};
    return QStringLiteral("pos-service-%1").arg(++counter);
}

} // namespace

// C++ initialises members in the order the class declares them, not the order of this list, so
// m_options and m_store must be declared ahead of the members built from them. The initialisers
// read m_options because the parameter has already been moved from.
Service::Service(ServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_store(std::make_unique<Store>(uniqueConnectionName(), m_options.fastPasswordHashing))
    , m_router(std::make_unique<Router>())
    , m_authApi(std::make_unique<AuthApi>(*m_store, m_options.tokenGraceSeconds, m_options.sessionClock))
    , m_versionApi(std::make_unique<VersionApi>(*m_store))
    , m_pinApi(std::make_unique<PinApi>(*m_store))
    , m_inventoryApi(std::make_unique<InventoryApi>(*m_store))
    , m_billingApi(std::make_unique<BillingApi>(*m_store))
    , m_kotApi(std::make_unique<KotApi>(*m_store))
    , m_documentApi(std::make_unique<DocumentApi>(*m_store, m_options.timeZone))
    , m_partyApi(std::make_unique<PartyApi>(*m_store))
    , m_onlineOrderApi(std::make_unique<OnlineOrderApi>(*m_store))
    , m_customerOrderApi(std::make_unique<CustomerOrderApi>(*m_store))
    , m_expenseApi(std::make_unique<ExpenseApi>(*m_store, m_options.timeZone))
    , m_creditApi(std::make_unique<CreditApi>(*m_store))
    , m_reportApi(std::make_unique<ReportApi>(*m_store, m_options.timeZone))
{
    // The result is not checked here, since a constructor cannot return it; open() calls this
    // again and reports a failure.
    credentials::initialise();
    m_store->setWriteWaitLimit(m_options.writeWaitLimit);
    m_authApi->registerRoutes(*m_router);
    m_versionApi->registerRoutes(*m_router);
    m_pinApi->registerRoutes(*m_router);
    m_inventoryApi->registerRoutes(*m_router);
    m_billingApi->registerRoutes(*m_router);
    m_kotApi->registerRoutes(*m_router);
    m_documentApi->registerRoutes(*m_router);
    m_partyApi->registerRoutes(*m_router);
    m_onlineOrderApi->registerRoutes(*m_router);
    m_customerOrderApi->registerRoutes(*m_router);
    m_expenseApi->registerRoutes(*m_router);
    m_creditApi->registerRoutes(*m_router);
    m_reportApi->registerRoutes(*m_router);

    // The callbacks below capture this plain pointer and do not own the store, which is why the
    // destructor ends the server first.
    Store *store = m_store.get();
    std::function<qint64()> sessionClock = m_options.sessionClock;
    // Calling an empty std::function throws, so the callback needs a real clock. The fallback is
    // wall-clock time in milliseconds since the epoch. AuthApi was given the option as it stands,
    // even if empty.
    if (!sessionClock)
        sessionClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    TransportOptions transport;
    transport.maxHeaderBytes = m_options.maxHeaderBytes;
    transport.maxBodyBytes = m_options.maxBodyBytes;
    transport.headerTimeout = m_options.headerTimeout;
    transport.receiveTimeout = m_options.receiveTimeout;
    transport.idleTimeout = m_options.idleTimeout;
    transport.maxConnections = m_options.maxConnections;
    transport.maxBufferedBodyBytes = m_options.maxBufferedBodyBytes;
    transport.workerThreads = m_options.workerThreads;
    transport.sendBufferBytes = m_options.sendBufferBytes;
    transport.stallTimeout = m_options.stallTimeout;
    transport.replyMemoryBytes = m_options.replyMemoryBytes;
    transport.maxSpooledReplyBytes = m_options.maxSpooledReplyBytes;
    transport.trustedProxies = m_options.trustedProxies;
    m_server = std::make_unique<HttpServer>(
        *m_router,
        [store, sessionClock](const QHash<QString, QString> &cookies) {
            // The clock is called at each check, so a session is judged by the time of its
            // request, not by when the service was built.
            return checkSession(SessionStore(*store), cookies, sessionClock());
        },
        runRetryingBusy, transport, [store] { store->releaseThreadConnection(); },
        [store] {
            // A PostgreSQL connection takes a while to set up: made as the worker starts, it
            // is not paid for by the first request that worker takes. On failure the first
            // request tries again and answers 500 if it cannot either.
            try {
                store->database();
            } catch (const StoreError &failure) {
                qWarning("Cannot open a worker's database connection: %s", failure.what());
            }
        });
}

// The body of a destructor runs before members are destroyed, so this order holds however the
// class declares them.
Service::~Service()
{
    // The server's handlers use the store; stop serving before it goes.
    m_server.reset();
}

bool Service::open(QString *error)
{
    // Failures come back as false, with a text if `error` is not null.
    if (!credentials::initialise()) {
        if (error)
            *error = QStringLiteral("Cannot initialise libsodium");
        return false;
    }
    if (!m_store->open(m_options.database, error))
        return false;
    try {
        // Needs the opened store, so it comes last. It reports failure by throwing, unlike
        // Store::open(), and the catch turns that into the same false and text.
        m_store->setSetting(kLatestVersionSetting, m_options.latestVersion);
    } catch (const StoreError &failure) {
        if (error)
            *error = QString::fromUtf8(failure.what());
        return false;
    }
    return true;
}

// The parsed certificate and key serve only as checks that can name the faulty file; the server
// receives the raw PEM bytes.
bool Service::setTls(const QString &certificateFile, const QString &keyFile, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    QFile certFile(certificateFile);
    if (!certFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read certificate ") + certificateFile);
    const QByteArray certificatePem = certFile.readAll();
    // Qt takes the first certificate it finds, so in a file holding a chain only that one is
    // checked here, while the whole chain is passed on.
    const QSslCertificate certificate(certificatePem, QSsl::Pem);
    if (certificate.isNull())
        return fail(QStringLiteral("Not a PEM certificate: ") + certificateFile);

    QFile keyFileHandle(keyFile);
    if (!keyFileHandle.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read key ") + keyFile);
    const QByteArray keyPem = keyFileHandle.readAll();
    // QSslKey must be told the algorithm and is null if the data does not fit. An EC key therefore
    // fails this first try and is accepted by the second.
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        return fail(QStringLiteral("Not a PEM RSA or EC private key: ") + keyFile);

    return m_server->setTls(certificatePem, keyPem, error);
}

quint16 Service::listen(const QHostAddress &address, quint16 port)
{
    // Keeps the port the server returned, not the one asked for; a later call overwrites it.
    m_port = m_server->listenOn(address, port);
    return m_port;
}

FrameLimits Service::limits() const
{
    return m_server->limits();
}

// Answers raw bytes directly, under the same limits the server holds. `bytes` must stay alive
// throughout, as the view passed to frameRequest does not copy it.
std::optional<WireReply> Service::answerBytes(const QByteArray &bytes) const
{
    const FramedRequest framed = frameRequest(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                              m_server->limits());
    if (framed.refusal)
        return framed.refusal;
    // Neither a refusal nor a request means there is nothing to answer, which the caller sees as
    // an empty result, not an error reply.
    if (!framed.request)
        return std::nullopt;
    return m_server->answerHere(*framed.request);
}

// This and the figures below are read straight from the server, which exists from construction on,
// so they can be asked for before listen().
int Service::openConnections() const
{
    return m_server->openConnections();
}

qint64 Service::connectionsAccepted() const
{
    return m_server->connectionsAccepted();
}

int Service::requestsInProgress() const
{
    return m_server->requestsInProgress();
}

qint64 Service::bufferedBodyBytes() const
{
    return m_server->bufferedBodyBytes();
}

qint64 Service::spooledReplyBytes() const
{
    return m_server->spooledReplyBytes();
}

std::chrono::milliseconds Service::longestIdle() const
{
    return m_server->longestIdle();
}

// May be empty, so callers must test it before using the duration.
std::optional<std::chrono::milliseconds> Service::lastIdleClose() const
{
    return m_server->lastIdleClose();
}

} // namespace svc
