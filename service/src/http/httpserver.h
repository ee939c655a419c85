#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include "http/requestcontext.h"
#include "http/incomingrequest.h"
#include "http/router.h"
#include "http/trustedproxies.h"

namespace svc {

struct FrameLimits;
struct WireReply;

// What one connection may send and how long it may take.
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
inline constexpr qint64 kMaxBodyBytes = 2 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kHeaderTimeout{5'000}; // a request's header block
inline constexpr std::chrono::milliseconds kReceiveTimeout{10'000}; // a whole request
inline constexpr std::chrono::milliseconds kIdleTimeout{60'000}; // between requests on a kept-alive connection
// Connections served at once; a further one closes the one idle longest, or waits to
// be accepted while none is idle.
inline constexpr int kMaxConnections = 1000;
// Request body bytes held in memory at once, over all connections: a body whose bytes
// take the total past it as they arrive is refused with 503.
inline constexpr qint64 kMaxBufferedBodyBytes = 64 * 1024 * 1024;
// A reply its client takes no byte of for this long is dropped, and its connection closed.
inline constexpr std::chrono::milliseconds kStallTimeout{30'000};
// What one connection's streamed reply holds in memory ahead of its client; the rest
// waits in a spool file, so that the worker writing it never waits for the client.
inline constexpr qint64 kReplyMemoryBytes = 256 * 1024;
// Spool file bytes over all connections: a streamed reply that needs more is cut short.
inline constexpr qint64 kMaxSpooledReplyBytes = qint64(2) * 1024 * 1024 * 1024;

struct TransportOptions
{
    std::size_t maxHeaderBytes = kMaxHeaderBytes;
    qint64 maxBodyBytes = kMaxBodyBytes;
    std::chrono::milliseconds headerTimeout = kHeaderTimeout;
    std::chrono::milliseconds receiveTimeout = kReceiveTimeout;
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
    int maxConnections = kMaxConnections;
    qint64 maxBufferedBodyBytes = kMaxBufferedBodyBytes;
    TrustedProxies trustedProxies; // whose X-Forwarded-For names the client
    int eventThreads = 2; // read and write HTTP only
    int workerThreads = 0; // run the handlers; 0: one per core, at least two
    // Each connection's socket send buffer; 0: the kernel's own sizing, which on
    // loopback grows to megabytes.
    int sendBufferBytes = 0;
    std::chrono::milliseconds stallTimeout = kStallTimeout;
    qint64 replyMemoryBytes = kReplyMemoryBytes;
    qint64 maxSpooledReplyBytes = kMaxSpooledReplyBytes;
    QString spoolFolder; // where streamed replies spool; empty: the temporary folder
};

// The service's HTTP/1.1 listener. A few event threads read requests and write
// replies; the router and handlers run on worker threads, each with its own
// database connection (`onWorkerExit` closes it as a worker ends). A worker hands
// its reply to the connection and is free again, however slowly the client reads.
class HttpServer
{
public:
    // `handlerRun` runs each matched handler (none: called once). `onWorkerStart` runs on
    // each worker as it starts: it opens the worker's connection then rather than in its
    // first request.
    HttpServer(const Router &router, SessionCheck sessionCheck, HandlerRun handlerRun, TransportOptions options,
               std::function<void()> onWorkerExit, std::function<void()> onWorkerStart = {});
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // PEM texts of the certificate (chain) and its key; call before listenOn().
    bool setTls(const QByteArray &certificatePem, const QByteArray &keyPem, QString *error);

    // Returns the port listened on, or 0.
    quint16 listenOn(const QHostAddress &address, quint16 port);
    // Routes and runs a request already read, on the calling thread, as a worker
    // would: for tools that feed request bytes without a connection.
    WireReply answerHere(const IncomingRequest &request) const;
    // The header and body limits a connection reads with.
    FrameLimits limits() const;
    // Connections open right now, and accepted since the server started.
    int openConnections() const;
    qint64 connectionsAccepted() const;
    // Requests read whose reply is not yet written.
    int requestsInProgress() const;
    // Bytes of request bodies received and held right now, over all connections.
    qint64 bufferedBodyBytes() const;
    // Bytes of streamed replies waiting in spool files for their clients right now.
    qint64 spooledReplyBytes() const;
    // How long the connection idle longest has been idle (zero when none is), and how
    // long the last one closed for idling between requests had been idle since its
    // reply was written, by the service's own clock.
    std::chrono::milliseconds longestIdle() const;
    std::optional<std::chrono::milliseconds> lastIdleClose() const;

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace svc
