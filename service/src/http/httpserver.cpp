#include "http/httpserver.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <QLoggingCategory>
#include <QThread>

#include "http/bodywriter.h"
#include "http/cookies.h"
#include "http/httperror.h"
#include "http/idleconnections.h"
#include "http/replystream.h"
#include "http/requestframe.h"
#include "http/workerpool.h"

Q_LOGGING_CATEGORY(lcHttp, "pos.service.http", QtWarningMsg)

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace svc {

namespace {

const QString kApiPrefix = QStringLiteral("/api/v1");
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
// How long the acceptor rests when it may not accept (all connections taken, or
// the process out of descriptors) before it tries again.
constexpr std::chrono::milliseconds kAcceptPause{20};
// A refused request's connection is closed, but what the client still sends is
// read and dropped for a moment first, so that a reset does not swallow the reply.
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;
// The suites offered, most preferred first.
constexpr const char *kTls12Suites = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                     "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                     "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char *kTls13Suites = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// Counts a connection for as long as it is served,
// and, once it was told to close for a new one, as closing until it has.
class ConnectionSlot
{
public:
    ConnectionSlot(std::atomic<int> &open, std::atomic<int> &closing)
        : m_open(open)
        , m_closing(closing)
    {}
    ~ConnectionSlot()
    {
        if (m_state->exchange(kEnded) == kEvicted)
            --m_closing;
        --m_open;
    }
    ConnectionSlot(const ConnectionSlot &) = delete;
    ConnectionSlot &operator=(const ConnectionSlot &) = delete;

    // Called, from any thread, to close the connection for a new one: it counts as
    // closing from then until it ends (not at all when it has ended already).
    std::function<void()> evict() const
    {
        return [state = m_state, &closing = m_closing] {
            int live = kLive;
            if (state->compare_exchange_strong(live, kEvicted))
                ++closing;
        };
    }

private:
    static constexpr int kLive = 0, kEvicted = 1, kEnded = 2;
    std::atomic<int> &m_open;
    std::atomic<int> &m_closing;
    std::shared_ptr<std::atomic<int>> m_state = std::make_shared<std::atomic<int>>(kLive);
};

// A result another thread produces for a connection's coroutine: complete() may be
// called from any thread and hands the result over on the connection's executor.
// A result never completed (its job dropped as the service stops) leaves the
// coroutine waiting until the I/O context goes.
template<class Result>
class Pending : public std::enable_shared_from_this<Pending<Result>>
{
public:
    explicit Pending(const asio::any_io_executor &executor)
        : m_ready(executor, asio::steady_timer::time_point::max())
    {}

    void complete(Result result)
    {
        asio::post(m_ready.get_executor(), [self = this->shared_from_this(), result = std::move(result)]() mutable {
            self->m_result = std::move(result);
            self->m_ready.cancel();
        });
    }

    asio::awaitable<Result> wait()
    {
        // The hand-over runs on this coroutine's executor, so it cannot slip in
        // between this check and the wait.
        while (!m_result) {
            auto [error] = co_await m_ready.async_wait(kNoThrow);
            (void)error;
        }
        co_return std::move(*m_result);
    }

private:
    asio::steady_timer m_ready;
    std::optional<Result> m_result;
};

// Holds a request body's share of the bytes all connections may keep in memory:
// the bytes of it received so far.
class BodyReservation
{
public:
    explicit BodyReservation(std::atomic<qint64> &total)
        : m_total(total)
    {}
    ~BodyReservation() { release(); }
    BodyReservation(const BodyReservation &) = delete;
    BodyReservation &operator=(const BodyReservation &) = delete;

    // Counts the body at `bytes` now; false when that takes the total past `budget`.
    // A body that is the only one in memory always fits, so one large upload is never
    // refused forever.
    bool growTo(qint64 bytes, qint64 budget)
    {
        const qint64 after = (m_total += bytes - m_bytes);
        m_bytes = bytes;
        return after <= budget || after == m_bytes;
    }
    void release()
    {
        m_total -= m_bytes;
        m_bytes = 0;
    }

private:
    std::atomic<qint64> &m_total;
    qint64 m_bytes = 0;
};

// Keeps a connection on the idle list while it is served, and off it once it ends.
class IdleEntry
{
public:
    IdleEntry(IdleConnections &idle, std::function<void()> close)
        : m_idle(idle)
        , m_handle(idle.add(std::move(close)))
    {}
    ~IdleEntry() { m_idle.remove(m_handle); }
    IdleEntry(const IdleEntry &) = delete;
    IdleEntry &operator=(const IdleEntry &) = delete;
    void busy() { m_idle.busy(m_handle); }
    void idle() { m_idle.idle(m_handle); }
    std::chrono::milliseconds idleFor() const { return m_idle.idleFor(m_handle); }

private:
    IdleConnections &m_idle;
    IdleConnections::Handle m_handle;
};

// Counts a request from when it is read until its reply is written.
class InProgress
{
public:
    explicit InProgress(std::atomic<int> &count)
        : m_count(count)
    {
        ++m_count;
    }
    ~InProgress() { end(); }
    InProgress(const InProgress &) = delete;
    InProgress &operator=(const InProgress &) = delete;
    void end()
    {
        if (!m_ended)
            --m_count;
        m_ended = true;
    }

private:
    std::atomic<int> &m_count;
    bool m_ended = false;
};

// A program the process starts (a test's helper, a PDF tool) must not inherit the
// service's sockets: a copy held there keeps a connection open after the service
// closed it.
void keepFromChildProcesses(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

QHostAddress peerOf(const tcp::socket &socket)
{
    boost::system::error_code error;
    const tcp::endpoint endpoint = socket.remote_endpoint(error);
    if (error)
        return {};
    return QHostAddress(QString::fromStdString(endpoint.address().to_string()));
}

// TLS 1.2 with forward-secret AEAD suites only (no CBC, whose padding checks leak
// timing), and TLS 1.3; the service's order of preference decides, not the client's.
void offerModernSuites(asio::ssl::context &context)
{
    SSL_CTX *native = context.native_handle();
    if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 || SSL_CTX_set_cipher_list(native, kTls12Suites) != 1
        || SSL_CTX_set_ciphersuites(native, kTls13Suites) != 1)
        throw boost::system::system_error(
            boost::system::error_code(int(::ERR_get_error()), asio::error::get_ssl_category()));
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
}

void logFailure(const std::exception_ptr &failure)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        qCWarning(lcHttp) << "Connection ended by an unexpected failure:" << error.what();
    } catch (...) {
        qCWarning(lcHttp) << "Connection ended by an unexpected failure";
    }
}

} // namespace

class HttpServer::Impl
{
public:
    Impl(const Router &router, SessionCheck sessionCheck, HandlerRun handlerRun, TransportOptions options,
         std::function<void()> onWorkerExit, std::function<void()> onWorkerStart)
        : m_router(router)
        , m_sessionCheck(std::move(sessionCheck))
        , m_handlerRun(std::move(handlerRun))
        , m_options(std::move(options))
        , m_onWorkerExit(std::move(onWorkerExit))
        , m_onWorkerStart(std::move(onWorkerStart))
    {}

    ~Impl()
    {
        m_stopping = true;
        // Event threads first: after them no request starts and nothing runs on a
        // connection; then the jobs still queued are dropped; the connections'
        // coroutines go with the I/O context itself.
        m_ioc.stop();
        for (std::thread &thread : m_eventThreads)
            thread.join();
        // A worker writing a streamed reply waits for its connection, which no
        // longer runs: it stops writing instead.
        cancelStreams();
        if (m_workers)
            m_workers->stop();
        m_acceptor.reset();
    }

    bool setTls(const QByteArray &certificatePem, const QByteArray &keyPem, QString *error)
    {
        try {
            asio::ssl::context context(asio::ssl::context::tls_server);
            context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                                | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1
                                | asio::ssl::context::no_tlsv1_1);
            offerModernSuites(context);
            context.use_certificate_chain(asio::buffer(certificatePem.constData(), std::size_t(certificatePem.size())));
            context.use_private_key(asio::buffer(keyPem.constData(), std::size_t(keyPem.size())),
                                    asio::ssl::context::pem);
            m_tls.emplace(std::move(context));
            return true;
        } catch (const boost::system::system_error &failure) {
            if (error)
                *error = QStringLiteral("Cannot use the certificate and key: ")
                    + QString::fromLocal8Bit(failure.what());
            return false;
        }
    }

    quint16 listenOn(const QHostAddress &address, quint16 port)
    {
        if (m_acceptor)
            return 0;
        boost::system::error_code error;
        const QString host = address == QHostAddress::Any ? QStringLiteral("::") : address.toString();
        const asio::ip::address ip = asio::ip::make_address(host.toStdString(), error);
        if (error) {
            qCWarning(lcHttp) << "Not an address to listen on:" << host;
            return 0;
        }
        const tcp::endpoint endpoint(ip, port);
        tcp::acceptor acceptor(asio::make_strand(m_ioc));
        acceptor.open(endpoint.protocol(), error);
        if (!error && ip.is_v6() && ip.is_unspecified())
            acceptor.set_option(asio::ip::v6_only(false), error);
        if (!error)
            acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error)
            acceptor.bind(endpoint, error);
        if (!error)
            acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            qCWarning(lcHttp) << "Cannot listen on" << host << port << QString::fromStdString(error.message());
            return 0;
        }
        const quint16 listening = acceptor.local_endpoint(error).port();
        keepFromChildProcesses(acceptor.native_handle());
        m_acceptor.emplace(std::move(acceptor));

        // The cores this process may run on (a machine's share set by taskset or a
        // container), not all the machine has.
        const int cores = std::max(1, QThread::idealThreadCount());
        m_workers = std::make_unique<WorkerPool>(m_options.workerThreads > 0 ? m_options.workerThreads
                                                                             : std::max(2, cores),
                                                 m_onWorkerExit, m_onWorkerStart);
        asio::co_spawn(m_acceptor->get_executor(), acceptLoop(), logFailure);
        for (int i = 0; i < std::max(1, m_options.eventThreads); ++i)
            m_eventThreads.emplace_back([this] { runEvents(); });
        return listening;
    }

    int openConnections() const { return m_open.load(); }
    qint64 connectionsAccepted() const { return m_accepted.load(); }
    WireReply answerHere(const IncomingRequest &incoming) const { return handle(incoming, routeOf(incoming)); }
    FrameLimits limits() const { return FrameLimits{m_options.maxHeaderBytes, m_options.maxBodyBytes}; }
    int requestsInProgress() const { return m_inProgress.load(); }
    qint64 bufferedBodyBytes() const { return m_bufferedBodyBytes.load(); }
    std::chrono::milliseconds longestIdle() const { return m_idle.longestIdle(); }
    std::optional<std::chrono::milliseconds> lastIdleClose() const
    {
        const qint64 ms = m_lastIdleCloseMs.load();
        return ms < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(ms));
    }

private:
    void runEvents()
    {
        for (;;) {
            try {
                m_ioc.run();
                return;
            } catch (const std::exception &failure) {
                qCWarning(lcHttp) << "Unexpected failure on an event thread:" << failure.what();
            }
        }
    }

    asio::awaitable<void> acceptLoop()
    {
        asio::steady_timer pause(co_await asio::this_coro::executor);
        while (!m_stopping) {
            // All taken and none idle: the next one waits until one ends.
            if (m_open.load() - m_closing.load() >= m_options.maxConnections && m_idle.idleCount() == 0) {
                pause.expires_after(kAcceptPause);
                co_await pause.async_wait(kNoThrow);
                continue;
            }
            auto [error, accepted] = co_await m_acceptor->async_accept(asio::make_strand(m_ioc), kNoThrow);
            if (error == asio::error::operation_aborted || m_stopping)
                co_return;
            if (error) {
                // Out of descriptors or memory: the listener stays and tries again.
                qCWarning(lcHttp) << "Cannot accept a connection:" << QString::fromStdString(error.message());
                pause.expires_after(kAcceptPause);
                co_await pause.async_wait(kNoThrow);
                continue;
            }
            ++m_accepted;
            keepFromChildProcesses(accepted.native_handle());
            // Over the cap: the connections idle longest make room for this one (more
            // than one when the last ones found none idle yet); with none idle it waits
            // until one ends.
            while (m_open.load() - m_closing.load() >= m_options.maxConnections && !m_stopping) {
                if (m_idle.closeLongestIdle())
                    continue;
                pause.expires_after(kAcceptPause);
                co_await pause.async_wait(kNoThrow);
            }
            ++m_open;
            tcp::socket socket(std::move(accepted));
            // A reply's last small write (a streamed body's end) goes out at once,
            // not after the till's delayed acknowledgement of the write before it.
            boost::system::error_code noDelayError;
            socket.set_option(tcp::no_delay(true), noDelayError);
            if (m_options.sendBufferBytes > 0) {
                boost::system::error_code bufferError;
                socket.set_option(asio::socket_base::send_buffer_size(m_options.sendBufferBytes), bufferError);
            }
            const auto executor = socket.get_executor();
            if (m_tls)
                asio::co_spawn(executor, serveTls(std::move(socket)), logFailure);
            else
                asio::co_spawn(executor, servePlain(std::move(socket)), logFailure);
        }
    }

    // Puts the connection on the idle list; closing it from there runs on its own strand,
    // and does nothing once the connection has ended.
    template<class Stream>
    std::unique_ptr<IdleEntry> track(Stream &stream, const ConnectionSlot &slot, const std::shared_ptr<bool> &alive)
    {
        auto &lowest = beast::get_lowest_layer(stream);
        return std::make_unique<IdleEntry>(
            m_idle,
            [&lowest, executor = lowest.get_executor(), evict = slot.evict(), alive = std::weak_ptr<bool>(alive)] {
                evict();
                asio::post(executor, [&lowest, alive] {
                    if (alive.lock())
                        lowest.close();
                });
            });
    }

    asio::awaitable<void> servePlain(tcp::socket socket)
    {
        ConnectionSlot slot(m_open, m_closing);
        const auto connectedAt = std::chrono::steady_clock::now();
        beast::tcp_stream stream(std::move(socket));
        const auto alive = std::make_shared<bool>(true);
        const auto idle = track(stream, slot, alive);
        co_await exchange(stream, *idle, connectedAt);
    }

    asio::awaitable<void> serveTls(tcp::socket socket)
    {
        ConnectionSlot slot(m_open, m_closing);
        const auto connectedAt = std::chrono::steady_clock::now();
        beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *m_tls);
        const auto alive = std::make_shared<bool>(true);
        const auto idle = track(stream, slot, alive);
        beast::get_lowest_layer(stream).expires_at(connectedAt
                                                   + std::min(m_options.headerTimeout, m_options.receiveTimeout));
        auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, kNoThrow);
        if (error)
            co_return;
        co_await exchange(stream, *idle, connectedAt);
    }

    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): the connection's
    // own coroutine awaits each of these in place and owns what they refer to.
    // Requests and replies on one connection until it closes, idles too long or errs.
    // A request's header block must be complete within the header timeout of its start
    // (for the first, of the connection's), and the whole request within the receive
    // timeout. Between requests, and until a header block is complete, the connection
    // is idle.
    template<class Stream>
    asio::awaitable<void> exchange(Stream &stream, IdleEntry &idle, std::chrono::steady_clock::time_point startedAt)
    {
        auto &lowest = beast::get_lowest_layer(stream);
        const QHostAddress peer = peerOf(lowest.socket());
        beast::flat_buffer buffer(m_options.maxHeaderBytes + 2 * kReadChunk);
        for (bool first = true;; first = false) {
            if (!first && buffer.size() == 0) {
                lowest.expires_after(m_options.idleTimeout);
                auto [error, read] = co_await stream.async_read_some(buffer.prepare(kReadChunk), kNoThrow);
                if (error == beast::error::timeout)
                    m_lastIdleCloseMs = idle.idleFor().count();
                if (error)
                    co_return;
                buffer.commit(read);
            }
            if (!first)
                startedAt = std::chrono::steady_clock::now();

            lowest.expires_at(startedAt + std::min(m_options.headerTimeout, m_options.receiveTimeout));
            WireParser parser;
            limitParser(parser, limits());
            auto [headerError, headerBytes] = co_await http::async_read_header(stream, buffer, parser, kNoThrow);
            idle.busy();
            if (headerError) {
                co_await refuse(stream, readFailure(headerError));
                co_return;
            }
            if (auto refused = headerRefusal(parser, headerBytes, limits())) {
                co_await refuse(stream, refused);
                co_return;
            }
            lowest.expires_at(startedAt + m_options.receiveTimeout);
            if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
                http::response<http::empty_body> proceed{http::status::continue_, parser.get().version()};
                auto [continueError, written] = co_await http::async_write(stream, proceed, kNoThrow);
                if (continueError)
                    co_return;
            }
            // Beast adds a chunked body's trailer fields to the header; they are no
            // headers here (a cookie sent after the body is no session).
            std::optional<http::request_header<>> chunkedHeader;
            if (parser.chunked())
                chunkedHeader.emplace(parser.get().base());
            BodyReservation reservation(m_bufferedBodyBytes);
            // (Read into a variable first: GCC 12 mis-builds a co_await inside a condition.)
            const bool bodyRead = co_await readBody(stream, buffer, parser, reservation);
            if (!bodyRead)
                co_return;

            const WireRequest request = parser.release();
            const http::request_header<> &header = chunkedHeader ? *chunkedHeader : request.base();
            lowest.expires_never();
            InProgress inProgress(m_inProgress);
            WireReply reply = co_await answer(request, header, peer);
            // The handler is done with the body: its share goes back before the reply
            // goes out, so a client that has the reply finds the budget free.
            reservation.release();
            reply.close = reply.close || !request.keep_alive();
            lowest.expires_after(m_options.idleTimeout);
            // (Awaited outside the condition: GCC 12 mis-builds a co_await inside one.)
            const bool written = co_await write(stream, reply, request.version());
            if (!written)
                co_return;
            inProgress.end();
            if (reply.close) {
                co_await closeGracefully(stream);
                co_return;
            }
            idle.idle();
        }
    }

    // Reads the body, counting what has arrived against the bytes all connections may
    // hold. False when it could not be read (and the refusal, if any, is sent).
    template<class Stream>
    asio::awaitable<bool> readBody(Stream &stream, beast::flat_buffer &buffer, WireParser &parser,
                                   BodyReservation &reservation)
    {
        while (!parser.is_done()) {
            auto [error, read] = co_await http::async_read_some(stream, buffer, parser, kNoThrow);
            if (error) {
                reservation.release();
                co_await refuse(stream, readFailure(error));
                co_return false;
            }
            if (!reservation.growTo(qint64(parser.get().body().size()), m_options.maxBufferedBodyBytes)) {
                reservation.release();
                co_await refuse(stream, refusal(503, kBusyMessage));
                co_return false;
            }
        }
        co_return true;
    }

    template<class Stream>
    asio::awaitable<void> refuse(Stream &stream, const std::optional<WireReply> &reply)
    {
        if (!reply)
            co_return;
        beast::get_lowest_layer(stream).expires_after(m_options.receiveTimeout);
        const bool written = co_await write(stream, *reply, 11);
        if (written)
            co_await closeGracefully(stream);
    }

    template<class Stream>
    asio::awaitable<bool> write(Stream &stream, const WireReply &reply, unsigned version)
    {
        if (reply.stream) {
            const bool streamed = co_await writeStreamed(stream, reply, version);
            co_return streamed;
        }
        http::response<http::string_body> response;
        response.version(version);
        response.result(unsigned(reply.status));
        response.set(http::field::content_type, view(reply.contentType));
        for (const auto &[name, value] : reply.headers)
            response.insert(view(name), view(value));
        response.body().assign(reply.body.constData(), std::size_t(reply.body.size()));
        response.keep_alive(!reply.close);
        response.prepare_payload();
        auto [error, written] = co_await http::async_write(stream, response, kNoThrow);
        co_return !error;
    }

    // A body in chunks as its pieces come from the worker. Cut short (no last
    // chunk, the connection closed) when the worker fails or the client takes
    // too long, so a till never takes part of a body for the whole.
    template<class Stream>
    asio::awaitable<bool> writeStreamed(Stream &stream, const WireReply &reply, unsigned version)
    {
        // Whatever way this ends, the worker is not left waiting.
        const std::shared_ptr<ReplyStream> pieces = reply.stream;
        struct CancelOnExit
        {
            ReplyStream &stream;
            ~CancelOnExit() { stream.cancel(); }
        } cancelOnExit{*pieces};

        auto &lowest = beast::get_lowest_layer(stream);
        http::response<http::empty_body> response;
        response.version(version);
        response.result(unsigned(reply.status));
        response.set(http::field::content_type, view(reply.contentType));
        for (const auto &[name, value] : reply.headers)
            response.insert(view(name), view(value));
        response.keep_alive(!reply.close);
        response.chunked(true);
        http::response_serializer<http::empty_body> serializer(response);
        auto [headerError, headerBytes] = co_await http::async_write_header(stream, serializer, kNoThrow);
        if (headerError)
            co_return false;
        for (;;) {
            ReplyStream::Next next = co_await pieces->next();
            if (!next.piece) {
                if (!next.whole)
                    co_return false;
                auto [lastError, lastBytes] = co_await asio::async_write(stream, http::make_chunk_last(), kNoThrow);
                co_return !lastError;
            }
            if (next.piece->isEmpty())
                continue;
            lowest.expires_after(m_options.idleTimeout);
            const QByteArray &piece = *next.piece;
            auto [error, written] = co_await asio::async_write(
                stream, http::make_chunk(asio::buffer(piece.constData(), std::size_t(piece.size()))), kNoThrow);
            if (error)
                co_return false;
        }
    }

    // Ends a connection without losing the reply just written to a reset: the
    // sending side is shut and what the client still sends is read and dropped,
    // for a short time and up to a bound.
    template<class Stream>
    asio::awaitable<void> closeGracefully(Stream &stream)
    {
        auto &lowest = beast::get_lowest_layer(stream);
        lowest.expires_after(kLingerTime);
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            boost::system::error_code ignored;
            lowest.socket().shutdown(tcp::socket::shutdown_send, ignored);
            std::array<char, 4096> scratch;
            for (std::size_t drained = 0; drained < kLingerBytes;) {
                auto [error, read] = co_await stream.async_read_some(asio::buffer(scratch), kNoThrow);
                if (error)
                    break;
                drained += read;
            }
        } else {
            auto [error] = co_await stream.async_shutdown(kNoThrow);
            (void)error;
        }
        lowest.close();
    }

    // The router's reply to a whole request, from a worker.
    asio::awaitable<WireReply> answer(const WireRequest &request, const http::request_header<> &header,
                                      const QHostAddress &peer)
    {
        const auto incoming = std::make_shared<const IncomingRequest>(described(request, header, peer));
        const auto pending = std::make_shared<Pending<WireReply>>(co_await asio::this_coro::executor);
        // Matched here, where the lane is chosen, and run on the worker as matched.
        auto match = routeOf(*incoming);
        const bool slow = match && match->cost() == Cost::Hashing;
        // HTTP/1.0 has no chunks: its replies go out whole.
        const bool mayStream = request.version() >= 11;
        const auto executor = co_await asio::this_coro::executor;
        const bool taken = m_workers->submit(
            [this, incoming, pending, executor, mayStream, match = std::move(match)] {
                answerOnWorker(*incoming, match, pending, executor, mayStream);
            },
            slow);
        if (!taken)
            co_return refusal(503, QStringLiteral("The service is stopping"));
        co_return co_await pending->wait();
    }

    IncomingRequest described(const WireRequest &request, const http::request_header<> &header,
                              const QHostAddress &peer) const
    {
        IncomingRequest incoming = describe(request, header);
        if (!peer.isNull()) {
            incoming.clientAddress =
                m_options.trustedProxies.clientOf(peer, incoming.headerValues("X-Forwarded-For")).toString();
        }
        return incoming;
    }

    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)

    std::optional<Router::Match> routeOf(const IncomingRequest &incoming) const
    {
        if (!incoming.path.startsWith(kApiPrefix + QLatin1Char('/')))
            return std::nullopt;
        return m_router.match(incoming.method, Router::decodedSegments(incoming.rawPath.mid(kApiPrefix.size())));
    }

    // On a worker thread: the whole reply, a streamed body written out first.
    WireReply handle(const IncomingRequest &incoming, const std::optional<Router::Match> &match) const
    {
        return whole(replyTo(incoming, match), incoming);
    }

    // On a worker thread: answers through `pending`. A streamed body is then
    // written on here, its pieces handed to the connection as they fill.
    void answerOnWorker(const IncomingRequest &incoming, const std::optional<Router::Match> &match,
                        const std::shared_ptr<Pending<WireReply>> &pending, const asio::any_io_executor &executor,
                        bool mayStream)
    {
        const Reply reply = replyTo(incoming, match);
        if (!reply.streamBody || !mayStream) {
            pending->complete(whole(reply, incoming));
            return;
        }
        std::shared_ptr<ReplyStream> stream;
        BodyWriter out([&](QByteArray piece) {
            if (!stream) {
                stream = std::make_shared<ReplyStream>(executor);
                track(stream);
                WireReply head{reply.status, QByteArrayLiteral("application/json"), {}, reply.headers, false, stream};
                pending->complete(std::move(head));
            }
            if (!stream->push(std::move(piece)))
                throw ReplyCut{};
        });
        try {
            reply.streamBody(out);
        } catch (const ReplyCut &) {
            qCDebug(lcHttp) << incoming.method << incoming.path << "reply not taken";
            return;
        } catch (const std::exception &error) {
            if (!stream) {
                pending->complete(failureReply(incoming, error));
                return;
            }
            qCWarning(lcHttp) << "Reply cut short on" << incoming.method << incoming.path << error.what();
            stream->end(false);
            return;
        }
        QByteArray rest = out.takeRest();
        if (!stream) {
            pending->complete(
                WireReply{reply.status, QByteArrayLiteral("application/json"), rest, reply.headers, false, {}});
            return;
        }
        if (rest.isEmpty() || stream->push(std::move(rest)))
            stream->end(true);
    }

    WireReply whole(const Reply &reply, const IncomingRequest &incoming) const
    {
        try {
            return jsonReply(reply);
        } catch (const std::exception &error) {
            return failureReply(incoming, error);
        }
    }

    WireReply failureReply(const IncomingRequest &incoming, const std::exception &error) const
    {
        if (const auto *refused = dynamic_cast<const HttpError *>(&error))
            return jsonReply(Reply::error(refused->status(), refused->message()));
        qCWarning(lcHttp) << "Unexpected failure on" << incoming.method << incoming.path << error.what();
        return jsonReply(Reply::error(500, QStringLiteral("Internal server error")));
    }

    void track(const std::shared_ptr<ReplyStream> &stream)
    {
        std::lock_guard lock(m_streamsMutex);
        if (m_streamsCancelled) {
            stream->cancel();
            return;
        }
        std::erase_if(m_streams, [](const std::weak_ptr<ReplyStream> &kept) { return kept.expired(); });
        m_streams.push_back(stream);
    }

    // Every streamed reply, and any one started from now on.
    void cancelStreams()
    {
        std::lock_guard lock(m_streamsMutex);
        m_streamsCancelled = true;
        for (const std::weak_ptr<ReplyStream> &kept : m_streams) {
            if (const auto stream = kept.lock())
                stream->cancel();
        }
        m_streams.clear();
    }

    // The handler as the layer above runs it; a refusal it throws is its reply.
    Reply replyTo(const IncomingRequest &incoming, const std::optional<Router::Match> &match) const
    {
        try {
            const auto handler = [&] { return dispatch(incoming, match); };
            Reply reply = m_handlerRun ? m_handlerRun(handler) : handler();
            qCDebug(lcHttp) << incoming.method << incoming.path << reply.status;
            return reply;
        } catch (const HttpError &error) {
            return Reply::error(error.status(), error.message());
        } catch (const std::exception &error) {
            qCWarning(lcHttp) << "Unexpected failure on" << incoming.method << incoming.path << error.what();
            return Reply::error(500, QStringLiteral("Internal server error"));
        }
    }

    Reply dispatch(const IncomingRequest &incoming, const std::optional<Router::Match> &match) const
    {
        if (!match)
            return Reply::error(404, QStringLiteral("Route not found"));

        RequestContext context;
        context.method = incoming.method;
        context.path = incoming.path;
        context.params = match->params;
        context.query = formQuery(incoming.query);
        context.headers = incoming.headers;
        context.body = incoming.body;
        context.cookies = parseCookies(incoming.headerValues("Cookie"));
        context.clientAddress = incoming.clientAddress;
        return match->run(context, m_sessionCheck);
    }

    const Router &m_router;
    SessionCheck m_sessionCheck;
    HandlerRun m_handlerRun;
    TransportOptions m_options;
    std::function<void()> m_onWorkerExit;
    std::function<void()> m_onWorkerStart;
    std::atomic<int> m_open{0};
    std::atomic<int> m_closing{0}; // told to close for a new connection, not yet ended
    std::atomic<qint64> m_accepted{0};
    std::atomic<int> m_inProgress{0};
    std::atomic<qint64> m_bufferedBodyBytes{0};
    IdleConnections m_idle;
    std::atomic<qint64> m_lastIdleCloseMs{-1};
    std::atomic<bool> m_stopping{false};
    std::optional<asio::ssl::context> m_tls;
    asio::io_context m_ioc;
    std::optional<tcp::acceptor> m_acceptor;
    std::unique_ptr<WorkerPool> m_workers;
    std::vector<std::thread> m_eventThreads;
    std::mutex m_streamsMutex;
    std::vector<std::weak_ptr<ReplyStream>> m_streams;
    bool m_streamsCancelled = false;
};

HttpServer::HttpServer(const Router &router, SessionCheck sessionCheck, HandlerRun handlerRun, TransportOptions options,
                       std::function<void()> onWorkerExit, std::function<void()> onWorkerStart)
    : m_impl(std::make_unique<Impl>(router, std::move(sessionCheck), std::move(handlerRun), std::move(options),
                                    std::move(onWorkerExit), std::move(onWorkerStart)))
{}

HttpServer::~HttpServer() = default;

bool HttpServer::setTls(const QByteArray &certificatePem, const QByteArray &keyPem, QString *error)
{
    return m_impl->setTls(certificatePem, keyPem, error);
}

quint16 HttpServer::listenOn(const QHostAddress &address, quint16 port)
{
    return m_impl->listenOn(address, port);
}

int HttpServer::openConnections() const
{
    return m_impl->openConnections();
}

qint64 HttpServer::connectionsAccepted() const
{
    return m_impl->connectionsAccepted();
}

WireReply HttpServer::answerHere(const IncomingRequest &request) const
{
    return m_impl->answerHere(request);
}

FrameLimits HttpServer::limits() const
{
    return m_impl->limits();
}

int HttpServer::requestsInProgress() const
{
    return m_impl->requestsInProgress();
}

qint64 HttpServer::bufferedBodyBytes() const
{
    return m_impl->bufferedBodyBytes();
}

std::chrono::milliseconds HttpServer::longestIdle() const
{
    return m_impl->longestIdle();
}

std::optional<std::chrono::milliseconds> HttpServer::lastIdleClose() const
{
    return m_impl->lastIdleClose();
}

} // namespace svc
