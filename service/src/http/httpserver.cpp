#include "http/httpserver.h"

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

#include <QLoggingCategory>
#include <QObject>

#include "http/bodywriter.h"
#include "http/cookies.h"
#include "http/httperror.h"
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

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// Counts a connection for as long as it is served.
class ConnectionSlot
{
public:
    explicit ConnectionSlot(std::atomic<int> &open) : m_open(open) {}
    ~ConnectionSlot() { --m_open; }
    ConnectionSlot(const ConnectionSlot &) = delete;
    ConnectionSlot &operator=(const ConnectionSlot &) = delete;

private:
    std::atomic<int> &m_open;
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
    {
    }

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

// Holds a request body's share of the bytes all connections may keep in memory.
class BodyReservation
{
public:
    BodyReservation(std::atomic<qint64> &total, qint64 bytes) : m_total(total), m_bytes(bytes)
    {
        m_after = (m_total += m_bytes);
    }
    ~BodyReservation() { release(); }
    void release()
    {
        m_total -= m_bytes;
        m_bytes = 0;
    }
    BodyReservation(const BodyReservation &) = delete;
    BodyReservation &operator=(const BodyReservation &) = delete;
    // A body that is the only one in memory always fits, so one large upload is never refused forever.
    bool fits(qint64 budget) const { return m_bytes == 0 || m_after <= budget || m_after == m_bytes; }

private:
    std::atomic<qint64> &m_total;
    qint64 m_bytes;
    qint64 m_after = 0;
};

// Counts a request from when it is read until its reply is written.
class InProgress
{
public:
    explicit InProgress(std::atomic<int> &count) : m_count(count) { ++m_count; }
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

void logFailure(std::exception_ptr failure)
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
    Impl(const Router &router, SessionCheck sessionCheck, TransportOptions options, std::function<void()> onWorkerExit,
         std::function<void()> onWorkerStart)
        : m_router(router)
        , m_sessionCheck(std::move(sessionCheck))
        , m_options(options)
        , m_onWorkerExit(std::move(onWorkerExit))
        , m_onWorkerStart(std::move(onWorkerStart))
        , m_ownerContext(std::make_unique<QObject>())
    {
    }

    ~Impl()
    {
        m_stopping = true;
        // Event threads first: after them no request starts and nothing runs on a
        // connection; then the hook calls and jobs still queued are dropped; the
        // connections' coroutines go with the I/O context itself.
        m_ioc.stop();
        for (std::thread &thread : m_eventThreads)
            thread.join();
        m_ownerContext.reset();
        // A worker writing a streamed reply waits for its connection, which no
        // longer runs: it stops writing instead.
        cancelStreams();
        if (m_workers)
            m_workers->stop();
        m_acceptor.reset();
    }

    void setRequestHook(RequestHook hook)
    {
        auto shared = hook ? std::make_shared<const RequestHook>(std::move(hook)) : nullptr;
        std::lock_guard lock(m_hookMutex);
        m_hook = std::move(shared);
    }

    bool setTls(const QByteArray &certificatePem, const QByteArray &keyPem, QString *error)
    {
        try {
            asio::ssl::context context(asio::ssl::context::tls_server);
            context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2
                                | asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1
                                | asio::ssl::context::no_tlsv1_1);
            context.use_certificate_chain(asio::buffer(certificatePem.constData(), std::size_t(certificatePem.size())));
            context.use_private_key(asio::buffer(keyPem.constData(), std::size_t(keyPem.size())),
                                    asio::ssl::context::pem);
            m_tls.emplace(std::move(context));
            return true;
        } catch (const boost::system::system_error &failure) {
            if (error)
                *error = QStringLiteral("Cannot use the certificate and key: ") + QString::fromLocal8Bit(failure.what());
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
        m_acceptor.emplace(std::move(acceptor));

        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        m_workers = std::make_unique<WorkerPool>(m_options.workerThreads > 0 ? m_options.workerThreads : std::max(2, cores),
                                                 m_onWorkerExit, m_onWorkerStart);
        asio::co_spawn(m_acceptor->get_executor(), acceptLoop(), logFailure);
        for (int i = 0; i < std::max(1, m_options.eventThreads); ++i)
            m_eventThreads.emplace_back([this] { runEvents(); });
        return listening;
    }

    int openConnections() const { return m_open.load(); }
    WireReply answerHere(const IncomingRequest &incoming) const { return handle(incoming, routeOf(incoming)); }
    FrameLimits limits() const { return FrameLimits{m_options.maxHeaderBytes, m_options.maxBodyBytes}; }
    int requestsInProgress() const { return m_inProgress.load(); }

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
            if (m_open.load() >= m_options.maxConnections) {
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
            ++m_open;
            tcp::socket socket(std::move(accepted));
            // A reply's last small write (a streamed body's end) goes out at once,
            // not after the till's delayed acknowledgement of the write before it.
            boost::system::error_code noDelayError;
            socket.set_option(tcp::no_delay(true), noDelayError);
            const auto executor = socket.get_executor();
            if (m_tls)
                asio::co_spawn(executor, serveTls(std::move(socket)), logFailure);
            else
                asio::co_spawn(executor, servePlain(std::move(socket)), logFailure);
        }
    }

    asio::awaitable<void> servePlain(tcp::socket socket)
    {
        ConnectionSlot slot(m_open);
        beast::tcp_stream stream(std::move(socket));
        co_await exchange(stream);
    }

    asio::awaitable<void> serveTls(tcp::socket socket)
    {
        ConnectionSlot slot(m_open);
        beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *m_tls);
        beast::get_lowest_layer(stream).expires_after(m_options.receiveTimeout);
        auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, kNoThrow);
        if (error)
            co_return;
        co_await exchange(stream);
    }

    // Requests and replies on one connection until it closes, idles too long or errs.
    template<class Stream>
    asio::awaitable<void> exchange(Stream &stream)
    {
        auto &lowest = beast::get_lowest_layer(stream);
        beast::flat_buffer buffer(m_options.maxHeaderBytes + 2 * kReadChunk);
        for (bool first = true;; first = false) {
            if (!first && buffer.size() == 0) {
                lowest.expires_after(m_options.idleTimeout);
                auto [error, read] = co_await stream.async_read_some(buffer.prepare(kReadChunk), kNoThrow);
                if (error)
                    co_return;
                buffer.commit(read);
            }

            lowest.expires_after(m_options.receiveTimeout);
            WireParser parser;
            limitParser(parser, limits());
            auto [headerError, headerBytes] = co_await http::async_read_header(stream, buffer, parser, kNoThrow);
            if (headerError) {
                co_await refuse(stream, readFailure(headerError));
                co_return;
            }
            if (auto refused = headerRefusal(parser, headerBytes, limits())) {
                co_await refuse(stream, refused);
                co_return;
            }
            // A chunked body may grow to the limit: it reserves all of it.
            const auto declared = parser.content_length();
            BodyReservation reservation(m_bufferedBodyBytes,
                                        parser.chunked() ? std::max<qint64>(0, m_options.maxBodyBytes)
                                                         : qint64(declared.value_or(0)));
            if (!reservation.fits(m_options.maxBufferedBodyBytes)) {
                reservation.release();
                co_await refuse(stream, refusal(503, QStringLiteral("The service is busy. Try again in a moment.")));
                co_return;
            }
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
            auto [bodyError, bodyBytes] = co_await http::async_read(stream, buffer, parser, kNoThrow);
            if (bodyError) {
                reservation.release();
                co_await refuse(stream, readFailure(bodyError));
                co_return;
            }

            const WireRequest request = parser.release();
            const http::request_header<> &header = chunkedHeader ? *chunkedHeader : request.base();
            lowest.expires_never();
            InProgress inProgress(m_inProgress);
            std::optional<WireReply> reply = co_await answer(request, header);
            if (!reply) {
                inProgress.end();
                co_await holdUntilClosed(stream);
                co_return;
            }
            // The handler is done with the body: its share goes back before the reply
            // goes out, so a client that has the reply finds the budget free.
            reservation.release();
            reply->close = reply->close || !request.keep_alive();
            lowest.expires_after(m_options.idleTimeout);
            // (Awaited outside the condition: GCC 12 mis-builds a co_await inside one.)
            const bool written = co_await write(stream, *reply, request.version());
            if (!written)
                co_return;
            inProgress.end();
            if (reply->close) {
                co_await closeGracefully(stream);
                co_return;
            }
        }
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
        struct CancelOnExit {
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

    // A hook that hangs a request keeps its connection open, unanswered, until
    // the client gives up.
    template<class Stream>
    asio::awaitable<void> holdUntilClosed(Stream &stream)
    {
        beast::get_lowest_layer(stream).expires_never();
        std::array<char, 4096> scratch;
        for (;;) {
            auto [error, read] = co_await stream.async_read_some(asio::buffer(scratch), kNoThrow);
            if (error)
                co_return;
        }
    }

    // The reply to a whole request: the hook's, when it gives one, else the router's.
    // None when the hook hangs the request.
    asio::awaitable<std::optional<WireReply>> answer(const WireRequest &request, const http::request_header<> &header)
    {
        const auto incoming = std::make_shared<const IncomingRequest>(describe(request, header));
        std::shared_ptr<const RequestHook> hook;
        {
            std::lock_guard lock(m_hookMutex);
            hook = m_hook;
        }
        if (hook) {
            const auto pending = std::make_shared<Pending<HookReply>>(co_await asio::this_coro::executor);
            QMetaObject::invokeMethod(
                m_ownerContext.get(),
                [hook, incoming, pending] {
                    HookReply hooked;
                    try {
                        hooked = (*hook)(*incoming);
                    } catch (const std::exception &failure) {
                        qCWarning(lcHttp) << "Request hook failed:" << failure.what();
                    }
                    pending->complete(std::move(hooked));
                },
                Qt::QueuedConnection);
            const HookReply hooked = co_await pending->wait();
            if (hooked.kind == HookReply::Kind::Hang)
                co_return std::nullopt;
            if (hooked.kind == HookReply::Kind::Respond)
                co_return WireReply{hooked.status, hooked.contentType, hooked.body, {}, false};
        }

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
            pending->complete(WireReply{reply.status, QByteArrayLiteral("application/json"), rest, reply.headers, false, {}});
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

    // The handler's reply, or the reply to what it threw.
    Reply replyTo(const IncomingRequest &incoming, const std::optional<Router::Match> &match) const
    {
        Reply reply;
        try {
            reply = dispatch(incoming, match);
        } catch (const HttpError &error) {
            reply = Reply::error(error.status(), error.message());
        } catch (const std::exception &error) {
            qCWarning(lcHttp) << "Unexpected failure on" << incoming.method << incoming.path << error.what();
            reply = Reply::error(500, QStringLiteral("Internal server error"));
        }
        qCDebug(lcHttp) << incoming.method << incoming.path << reply.status;
        return reply;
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

    Reply dispatch(const IncomingRequest &incoming, const std::optional<Router::Match> &match) const
    {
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

    const Router &m_router;
    SessionCheck m_sessionCheck;
    TransportOptions m_options;
    std::function<void()> m_onWorkerExit;
    std::function<void()> m_onWorkerStart;
    std::mutex m_hookMutex;
    std::shared_ptr<const RequestHook> m_hook;
    std::atomic<int> m_open{0};
    std::atomic<int> m_inProgress{0};
    std::atomic<qint64> m_bufferedBodyBytes{0};
    std::atomic<bool> m_stopping{false};
    std::optional<asio::ssl::context> m_tls;
    asio::io_context m_ioc;
    std::optional<tcp::acceptor> m_acceptor;
    std::unique_ptr<WorkerPool> m_workers;
    std::unique_ptr<QObject> m_ownerContext;
    std::vector<std::thread> m_eventThreads;
    std::mutex m_streamsMutex;
    std::vector<std::weak_ptr<ReplyStream>> m_streams;
    bool m_streamsCancelled = false;
};

HttpServer::HttpServer(const Router &router, SessionCheck sessionCheck, TransportOptions options,
                       std::function<void()> onWorkerExit, std::function<void()> onWorkerStart)
    : m_impl(std::make_unique<Impl>(router, std::move(sessionCheck), options, std::move(onWorkerExit),
                                    std::move(onWorkerStart)))
{
}

HttpServer::~HttpServer() = default;

void HttpServer::setRequestHook(RequestHook hook)
{
    m_impl->setRequestHook(std::move(hook));
}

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

} // namespace svc
