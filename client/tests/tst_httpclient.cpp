#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkCookie>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QCoro/QCoroTask>

#include <simdjson.h>

#include <utility>

#include "awaittask.h"
#include "recordingnavigatorcontext.h"
#include "core/net/apierror.h"
#include "core/net/apiv1service.h"
#include "core/net/cookiemanager.h"
#include "core/net/custominterceptor.h"
#include "core/net/httpclient.h"
#include "core/net/persistcookiejar.h"
#include "core/support/jsondocument.h"
#include "rawhttpserver.h"
#include "testservice.h"

namespace {

// Runs a request to its end and gives either the reply or the error.
struct Outcome
{
    std::optional<ApiResponse> reply;
    std::optional<ApiError> error;
};

Outcome run(QCoro::Task<ApiResponse> task)
{
    Outcome outcome;
    try {
        outcome.reply = awaitTask(std::move(task));
    } catch (const ApiError &error) {
        outcome.error = error;
    }
    return outcome;
}

// Starts a request without waiting for it; its outcome lands in `into`.
QCoro::Task<> runInto(QCoro::Task<ApiResponse> task, std::shared_ptr<Outcome> into)
{
    try {
        into->reply = co_await std::move(task);
    } catch (const ApiError &error) {
        into->error = error;
    }
}

void startRequest(QCoro::Task<ApiResponse> task, const std::shared_ptr<Outcome> &into)
{
    runInto(std::move(task), into);
}

std::shared_ptr<PersistCookieJar> jar()
{
    return awaitTask(ApiV1Service::getCookieJar());
}

void storeCookies(const QUrl &root, const QList<QPair<QByteArray, QByteArray>> &cookies)
{
    QList<QNetworkCookie> list;
    for (const auto &[name, value] : cookies)
        list.append(QNetworkCookie(name, value));
    jar()->setCookiesFromUrl(list, root);
}

// The error interceptor, also keeping what it was handed.
class RecordingErrorInterceptor : public CustomInterceptor
{
public:
    void onResponse(const QUrl &, const ApiResponse &) override { ++responses; }
    void onError(const ApiError &error) override
    {
        errors.append(error);
        CustomInterceptor::onError(error);
    }

    int responses = 0;
    QList<ApiError> errors;
};

// A service that takes no connection, as one whose listen queue is full or
// behind a firewall that drops packets: it listens on 127.0.0.1 with room for
// one connection in its queue, never accepts, and that room is taken, so the
// system drops every further connection attempt unanswered.
class UnreachablePeer
{
public:
    UnreachablePeer()
    {
        m_server.setListenBacklogSize(0);
        if (m_server.listen(QHostAddress::LocalHost, 0))
            m_server.pauseAccepting();
        m_filler.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
    }

    bool isListening() const { return m_server.isListening(); }
    // Once the one connection that fits waits in the queue.
    bool isFull() const { return m_filler.state() == QAbstractSocket::ConnectedState; }
    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    QTcpSocket m_filler;
};

// A service that is slow but healthy: it takes every connection and reads
// every request at once, and answers only once released (then every request
// as it comes), keeping each connection open for the next request.
class SlowPeer
{
public:
    SlowPeer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    int connections() const { return m_connections; }
    int requests() const { return m_requests; }
    // Requests read and not yet answered.
    int held() const { return int(m_held.size()); }

    void release()
    {
        m_released = true;
        for (const auto &socket : std::exchange(m_held, {}))
            if (socket)
                answer(socket);
    }

private:
    void serve(QTcpSocket *socket)
    {
        ++m_connections;
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            // Bodiless requests: each ends at its blank line.
            for (auto end = received->indexOf("\r\n\r\n"); end >= 0; end = received->indexOf("\r\n\r\n")) {
                received->remove(0, end + 4);
                ++m_requests;
                if (m_released)
                    answer(socket);
                else
                    m_held.append(QPointer<QTcpSocket>(socket));
            }
        });
    }

    static void answer(QTcpSocket *socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_held;
    int m_connections = 0;
    int m_requests = 0;
    bool m_released = false;
};

} // namespace

Q_DECLARE_METATYPE(RawHttpServer::Then)
Q_DECLARE_METATYPE(ApiError::Kind)

class TestHttpClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<RecordingNavigatorContext> m_shell;

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        m_shell = std::make_unique<RecordingNavigatorContext>();
    }

    void cleanup()
    {
        m_shell.reset();
        m_service.reset();
    }

    void formDataWinsOverData()
    {
        m_service->faults().respond("/upload", 200, "{}");
        FormData form;
        form.addText("name", "Tea").addFile("image", "tea.png", "PNGDATA", "image/png");
        const auto outcome = run(ApiV1Service::postRequest("/upload", Json{{"name", "ignored"}}, form));
        QVERIFY(outcome.reply);
        const auto sent = m_service->faults().requestsTo("/upload");
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].contentType.startsWith("multipart/form-data"));
        QVERIFY(sent[0].body.contains("PNGDATA"));
        QVERIFY(sent[0].body.contains("filename=\"tea.png\""));
        QVERIFY(!sent[0].body.contains("ignored"));
    }

    void jsonBodyKeepsKeyOrderAndNumberKinds()
    {
        m_service->faults().respond("/order", 201, "{}");
        Json body;
        body["zeta"] = 1;
        body["alpha"] = 2.0;
        body["discount"] = 0;
        QVERIFY(run(ApiV1Service::putRequest("/order", body)).reply);
        const auto sent = m_service->faults().requestsTo("/order");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("PUT"));
        QCOMPARE(sent[0].contentType, QByteArray("application/json"));
        QCOMPARE(sent[0].body, QByteArray(R"({"zeta":1,"alpha":2.0,"discount":0})"));
    }

    void queryParameters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ApiV1Service::QueryParameters>("parameters");
        QTest::addColumn<bool>("hasQuery");
        QTest::addColumn<QByteArray>("query");

        QTest::newRow("none") << "/inventory" << ApiV1Service::QueryParameters{} << false << QByteArray();
        QTest::newRow("encoded values") << "/inventory"
                                        << ApiV1Service::QueryParameters{{"page", "2"}, {"q", "a+b &c/?"}} << true
                                        << QByteArray("page=2&q=a%2Bb%20%26c%2F%3F");
        QTest::newRow("path with its own query")
            << "/inventory?limit=20" << ApiV1Service::QueryParameters{{"page", "1"}} << true
            << QByteArray("limit=20&page=1");
    }

    void queryParameters()
    {
        QFETCH(QString, path);
        QFETCH(ApiV1Service::QueryParameters, parameters);
        QFETCH(bool, hasQuery);
        QFETCH(QByteArray, query);
        m_service->faults().respond("/inventory", 200, "[]");
        QVERIFY(run(ApiV1Service::getRequest(path, parameters)).reply);
        const auto sent = m_service->faults().requestsTo("/inventory");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].hasQuery, hasQuery);
        QCOMPARE(sent[0].query, query);
    }

    void noQueryParametersSendsNoQuestionMark()
    {
        m_service->faults().respond("/me", 200, "{}");
        QVERIFY(run(ApiV1Service::getRequest("/me")).reply);
        QCOMPARE(m_service->faults().requestsTo("/me").at(0).hasQuery, false);
    }

    void statusAndMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("shown");

        QTest::newRow("200 object") << 200 << QByteArray(R"({"ok":true})") << QByteArray("application/json") << true
                                    << QString();
        QTest::newRow("201") << 201 << QByteArray(R"({"_id":"1"})") << QByteArray("application/json") << true
                             << QString();
        QTest::newRow("204 empty") << 204 << QByteArray() << QByteArray("application/json") << true << QString();
        QTest::newRow("299") << 299 << QByteArray("{}") << QByteArray("application/json") << true << QString();
        QTest::newRow("300") << 300 << QByteArray(R"({"message":"Moved"})") << QByteArray("application/json") << false
                             << QString("Moved");
        QTest::newRow("404 silent id") << 404 << QByteArray(R"({"message":"Resource not found. Invalid: _id"})")
                                       << QByteArray("application/json") << false << QString();
        QTest::newRow("404 other message") << 404 << QByteArray(R"({"message":"Resource not found"})")
                                           << QByteArray("application/json") << false << QString("Resource not found");
        QTest::newRow("400 message") << 400 << QByteArray(R"({"message":"Barcode already exists"})")
                                     << QByteArray("application/json") << false << QString("Barcode already exists");
        QTest::newRow("500 empty") << 500 << QByteArray() << QByteArray("application/json") << false << QString();
        QTest::newRow("502 plain text") << 502 << QByteArray("Bad gateway") << QByteArray("text/plain") << false
                                        << QString();
        QTest::newRow("400 list") << 400 << QByteArray(R"(["message"])") << QByteArray("application/json") << false
                                  << QString();
        QTest::newRow("400 message not text")
            << 400 << QByteArray(R"({"message":42})") << QByteArray("application/json") << false << QString();
        QTest::newRow("401 malformed json")
            << 401 << QByteArray(R"({"message":)") << QByteArray("application/json") << false << QString();
    }

    void statusAndMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, succeeds);
        QFETCH(QString, shown);

        awaitTask(ApiV1Service::initCookiesManager());
        m_service->faults().respond("/thing", status, body, {}, contentType);
        const auto outcome = run(ApiV1Service::getRequest("/thing"));
        QCOMPARE(bool(outcome.reply), succeeds);
        if (!succeeds) {
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->kind(), ApiError::Kind::Status);
            QCOMPARE(outcome.error->statusCode(), status);
            QVERIFY(outcome.error->reply());
            QCOMPARE(outcome.error->reply()->rawBody, body);
        } else {
            QCOMPARE(outcome.reply->statusCode, status);
        }
        if (shown.isEmpty()) {
            QVERIFY(m_shell->snackBars.isEmpty());
        } else {
            QCOMPARE(m_shell->snackBars.size(), 1);
            QCOMPARE(m_shell->snackBars[0].first, SnackBarKind::Error);
            QCOMPARE(m_shell->snackBars[0].second, shown);
        }
    }

    void replyBodiesAreDecoded()
    {
        m_service->faults().respond("/json", 200, R"({"price":2.0,"qty":2})");
        m_service->faults().respond("/text", 200, "plain words", {}, "text/plain");
        const auto json = run(ApiV1Service::getRequest("/json"));
        QVERIFY(json.reply && json.reply->isJson);
        QVERIFY(json.reply->data["price"].is_number_float());
        QVERIFY(json.reply->data["qty"].is_number_integer());
        const auto text = run(ApiV1Service::getRequest("/text"));
        QVERIFY(text.reply && !text.reply->isJson);
        QCOMPARE(text.reply->data.get<std::string>(), std::string("plain words"));
    }

    // A list asked for as a document keeps its body as the parsed document,
    // no tree beside it; a refusal still carries its tree and its message.
    void repliesAskedForAsDocuments()
    {
        m_service->faults().respond("/list", 200, R"({"items":[{"price":2.0,"qty":2}]})");
        m_service->faults().respond("/text", 200, "plain words", {}, "text/plain");
        m_service->faults().respond("/empty", 200, "");
        m_service->faults().respond("/refused", 422, R"({"message":"Not this one"})");
        const auto list = run(ApiV1Service::getDocument("/list"));
        QVERIFY(list.reply && list.reply->isJson && list.reply->document);
        QVERIFY(list.reply->data.is_null());
        QCOMPARE(dumpJson(toJsonTree(list.reply->document->root())),
                 QByteArray(R"({"items":[{"price":2.0,"qty":2}]})"));
        const auto text = run(ApiV1Service::getDocument("/text"));
        QVERIFY(text.reply && !text.reply->isJson && !text.reply->document);
        QCOMPARE(text.reply->data.get<std::string>(), std::string("plain words"));
        const auto empty = run(ApiV1Service::getDocument("/empty"));
        QVERIFY(empty.reply && empty.reply->isJson && !empty.reply->document && empty.reply->data.is_null());
        const auto refused = run(ApiV1Service::getDocument("/refused"));
        QVERIFY(refused.error);
        QCOMPARE(refused.error->serviceMessage(), std::optional<QString>(QStringLiteral("Not this one")));
        QCOMPARE(refused.error->reply()->data["message"].get<std::string>(), std::string("Not this one"));
    }

    void withoutErrorInterceptorNothingIsShown()
    {
        // The first version request of a run goes out before any interceptor exists.
        m_service->faults().respond("/thing", 400, R"({"message":"Shown only with the interceptor"})");
        QVERIFY(run(ApiV1Service::getRequest("/thing")).error);
        QVERIFY(m_shell->snackBars.isEmpty());
    }

    void receiveTimeoutFailsTheCall()
    {
        auto &client = HttpClient::instance();
        const auto connect = client.connectTimeout();
        const auto receive = client.receiveTimeout();
        client.setTimeouts(connect, std::chrono::milliseconds(300));
        m_service->faults().hang("/slow");
        QElapsedTimer clock;
        clock.start();
        const auto outcome = run(ApiV1Service::getRequest("/slow"));
        client.setTimeouts(connect, receive);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), ApiError::Kind::ReceiveTimeout);
        QCOMPARE(outcome.error->statusCode(), 0);
        // The shortened timeout ended it, not the usual one, however busy the machine.
        QVERIFY(clock.elapsed() < std::chrono::milliseconds(receive).count());
    }

    void queuedRequestWaitsItsTurnForAConnection()
    {
        auto &client = HttpClient::instance();
        const auto connect = client.connectTimeout();
        const auto receive = client.receiveTimeout();
        // Six requests take every connection the network manager opens to one
        // host and hold them until their receive timeout, well past the connect timeout.
        client.setTimeouts(std::chrono::milliseconds(1000), std::chrono::milliseconds(kStalledReplyMs));
        m_service->faults().hang("/slow");
        m_service->faults().respond("/quick", 200, R"({"ok":true})");
        QList<std::shared_ptr<Outcome>> slow;
        for (int i = 0; i < 6; ++i) {
            slow.append(std::make_shared<Outcome>());
            startRequest(ApiV1Service::getRequest("/slow"), slow.constLast());
        }
        QTRY_COMPARE(m_service->faults().requestsTo(QStringLiteral("/slow")).size(), 6);
        // The seventh waits for one of them; its own receive bound is the usual one.
        client.setTimeouts(std::chrono::milliseconds(1000), receive);
        auto queued = std::make_shared<Outcome>();
        startRequest(ApiV1Service::getRequest("/quick"), queued);
        QTRY_VERIFY(queued->reply || queued->error);
        client.setTimeouts(connect, receive);

        QVERIFY2(!queued->error, queued->error ? queued->error->what() : "");
        QCOMPARE(queued->reply->statusCode, 200);
        // It went out only once a connection was free, after the six (timed
        // alike) gave up; the last of them may end just after its answer.
        for (const auto &outcome : slow) {
            QTRY_VERIFY(outcome->reply || outcome->error);
            QVERIFY(outcome->error);
            QCOMPARE(outcome->error->kind(), ApiError::Kind::ReceiveTimeout);
        }
    }

    // A service that takes no connection: every request fails with the connect
    // message on its connect time, those queued behind the manager's six
    // connection attempts as soon as those fail, and a later one on its own
    // connect time, however long the receive timeout.
    void unreachableServiceFailsEveryRequestOnItsConnectTime()
    {
        UnreachablePeer peer;
        QVERIFY(peer.isListening());
        QTRY_VERIFY(peer.isFull());
        const std::chrono::milliseconds receive(20000);
        HttpClient client(HttpClient::Options{peer.origin(), std::chrono::milliseconds(500), receive});
        const auto interceptor = std::make_shared<RecordingErrorInterceptor>();
        client.setErrorInterceptor(interceptor);

        QElapsedTimer clock;
        clock.start();
        QList<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < 8; ++i) {
            outcomes.append(std::make_shared<Outcome>());
            startRequest(client.send("GET", "/me", std::nullopt, std::nullopt), outcomes.constLast());
        }
        for (const auto &outcome : outcomes)
            QTRY_VERIFY(outcome->reply || outcome->error);
        auto later = std::make_shared<Outcome>();
        startRequest(client.send("GET", "/me", std::nullopt, std::nullopt), later);
        QTRY_VERIFY(later->reply || later->error);
        outcomes.append(later);

        for (const auto &outcome : outcomes) {
            QVERIFY(outcome->error);
            QCOMPARE(outcome->error->kind(), ApiError::Kind::ConnectTimeout);
            QCOMPARE(QString::fromUtf8(outcome->error->what()),
                     QStringLiteral("The service did not answer the connection in time"));
            QVERIFY(!outcome->error->reply());
        }
        QVERIFY(clock.elapsed() < receive.count());
        QCOMPARE(interceptor->errors.size(), outcomes.size());
        QVERIFY(m_shell->snackBars.isEmpty());
    }

    // Requests waiting behind six connections that are busy but healthy wait
    // their turn past the connect time, and so do the six slow replies: the
    // connect time is for a connection that does not come up.
    void requestsQueuedBehindBusyConnectionsWaitTheirTurn()
    {
        SlowPeer peer;
        QVERIFY(peer.isListening());
        const std::chrono::milliseconds connect(1000);
        HttpClient client(HttpClient::Options{peer.origin(), connect, std::chrono::milliseconds(kHungMs)});
        QList<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < 6; ++i) {
            outcomes.append(std::make_shared<Outcome>());
            startRequest(client.send("GET", "/report", std::nullopt, std::nullopt), outcomes.constLast());
        }
        QTRY_COMPARE(peer.held(), 6);
        for (int i = 0; i < 2; ++i) {
            outcomes.append(std::make_shared<Outcome>());
            startRequest(client.send("GET", "/report", std::nullopt, std::nullopt), outcomes.constLast());
        }

        // Their connect time has passed once a request started after them with
        // the same connect time, to a service that takes no connection, has
        // failed with the connect message.
        UnreachablePeer unreachable;
        QTRY_VERIFY(unreachable.isFull());
        HttpClient probeClient(HttpClient::Options{unreachable.origin(), connect, std::chrono::milliseconds(kHungMs)});
        auto probe = std::make_shared<Outcome>();
        startRequest(probeClient.send("GET", "/me", std::nullopt, std::nullopt), probe);
        QTRY_VERIFY(probe->reply || probe->error);
        QVERIFY(probe->error);
        QCOMPARE(probe->error->kind(), ApiError::Kind::ConnectTimeout);

        for (const auto &outcome : outcomes)
            QVERIFY2(!outcome->reply && !outcome->error, outcome->error ? outcome->error->what() : "answered");
        QCOMPARE(peer.held(), 6);
        peer.release();
        for (const auto &outcome : outcomes) {
            QTRY_VERIFY(outcome->reply || outcome->error);
            QVERIFY2(!outcome->error, outcome->error ? outcome->error->what() : "");
            QCOMPARE(outcome->reply->statusCode, 200);
        }
        // The two went out on the six connections as they came free.
        QCOMPARE(peer.requests(), 8);
        QCOMPARE(peer.connections(), 6);
    }

    // A status line alone is no success: the reply must also arrive whole.
    void brokenReplyIsTheClientsError_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<RawHttpServer::Then>("then");
        QTest::addColumn<ApiError::Kind>("kind");

        QTest::newRow("200 closed mid-body") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"items\":[")
                                             << RawHttpServer::Then::Close << ApiError::Kind::Transport;
        QTest::newRow("201 closed before any body")
            << QByteArray("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 20\r\n\r\n")
            << RawHttpServer::Then::Close << ApiError::Kind::Transport;
        QTest::newRow("400 with a message, closed mid-body")
            << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n"
                          R"({"message":"Half a reply"})")
            << RawHttpServer::Then::Close << ApiError::Kind::Transport;
        QTest::newRow("200 silent after the headers")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n")
            << RawHttpServer::Then::StaySilent << ApiError::Kind::ReceiveTimeout;
        QTest::newRow("200 silent after part of the body")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n{\"a\"")
            << RawHttpServer::Then::StaySilent << ApiError::Kind::ReceiveTimeout;
    }

    void brokenReplyIsTheClientsError()
    {
        QFETCH(QByteArray, answer);
        QFETCH(RawHttpServer::Then, then);
        QFETCH(ApiError::Kind, kind);

        RawHttpServer peer(answer, then);
        QVERIFY(peer.isListening());
        // Only a silent peer needs the receive timeout; where the peer closes, a
        // short one could end the call first on a busy machine and decide the
        // error's kind by the clock.
        const std::chrono::milliseconds receive(then == RawHttpServer::Then::StaySilent ? 300 : kHungMs);
        HttpClient client(HttpClient::Options{peer.origin(), std::chrono::milliseconds(kHungMs), receive});
        const auto interceptor = std::make_shared<RecordingErrorInterceptor>();
        client.setErrorInterceptor(interceptor);

        QElapsedTimer clock;
        clock.start();
        const auto outcome = run(client.send("GET", "/thing", std::nullopt, std::nullopt));
        QVERIFY2(!outcome.reply, outcome.reply ? outcome.reply->rawBody.constData() : "");
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), kind);
        QVERIFY(!outcome.error->reply());
        QCOMPARE(outcome.error->statusCode(), 0);
        // Ended by what the peer did (or its receive timeout), never by the usual one.
        QVERIFY(clock.elapsed() < std::chrono::milliseconds(HttpClient::instance().receiveTimeout()).count());
        // Qt itself may send a GET once more after the connection broke; the
        // client adds no retry of its own.
        QVERIFY(peer.requestHeads().size() == 1 || peer.requestHeads().size() == 2);

        // Seen as any transport failure: the error interceptor gets it, shows nothing.
        QCOMPARE(interceptor->errors.size(), 1);
        QCOMPARE(interceptor->errors[0].kind(), kind);
        QCOMPARE(interceptor->responses, 0);
        QVERIFY(m_shell->snackBars.isEmpty());
    }

    void transportFailureHasNoReply()
    {
        auto &client = HttpClient::instance();
        QUrl closed = m_service->origin();
        closed.setPort(1); // nothing listens there
        client.setServiceOrigin(closed);
        awaitTask(ApiV1Service::initCookiesManager());
        const auto outcome = run(ApiV1Service::getRequest("/me"));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), ApiError::Kind::Transport);
        QVERIFY(!outcome.error->reply());
        QVERIFY(m_shell->snackBars.isEmpty());
    }

    void oneCookieHeaderWithTheLatestToken()
    {
        awaitTask(ApiV1Service::initCookiesManager());
        const QUrl root = m_service->origin();
        storeCookies(root, {{"token", "first"}, {"token_subuser", "sub1"}});
        m_service->faults().respond("/me", 200, "{}");
        QVERIFY(run(ApiV1Service::getRequest("/me")).reply);
        storeCookies(root, {{"token", "second"}});
        // A fresh manager over the same jar, as each stored session installs.
        ApiV1Service::intercept(std::make_shared<CookieManager>(jar()));
        QVERIFY(run(ApiV1Service::getRequest("/me")).reply);

        const auto sent = m_service->faults().requestsTo("/me");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].cookieHeaders, QList<QByteArray>{"token=first; token_subuser=sub1"});
        QCOMPARE(sent[1].cookieHeaders.size(), 1);
        QVERIFY(sent[1].cookieHeaders[0].contains("token=second"));
        QVERIFY(!sent[1].cookieHeaders[0].contains("first"));
    }

    void chainStates()
    {
        const QUrl root = m_service->origin();
        m_service->faults().respond("/me", 401, R"({"message":"Please sign in"})");

        // Empty chain: no cookies, nothing shown.
        storeCookies(root, {{"token", "t1"}});
        QVERIFY(run(ApiV1Service::getRequest("/me")).error);
        QVERIFY(m_service->faults().requestsTo("/me").last().cookieHeaders.isEmpty());
        QVERIFY(m_shell->snackBars.isEmpty());

        // Cookie manager and error interceptor.
        awaitTask(ApiV1Service::initCookiesManager());
        QVERIFY(run(ApiV1Service::getRequest("/me")).error);
        QCOMPARE(m_service->faults().requestsTo("/me").last().cookieHeaders, QList<QByteArray>{"token=t1"});
        QCOMPARE(m_shell->snackBars.size(), 1);

        // Cookie manager off (sign-out): no cookies, messages still shown.
        ApiV1Service::remIntercept();
        QVERIFY(run(ApiV1Service::getRequest("/me")).error);
        QVERIFY(m_service->faults().requestsTo("/me").last().cookieHeaders.isEmpty());
        QCOMPARE(m_shell->snackBars.size(), 2);

        // A new session: the new manager and the same error interceptor.
        jar()->deleteAll();
        storeCookies(root, {{"token", "t2"}});
        ApiV1Service::intercept(std::make_shared<CookieManager>(jar()));
        QVERIFY(run(ApiV1Service::getRequest("/me")).error);
        QCOMPARE(m_service->faults().requestsTo("/me").last().cookieHeaders, QList<QByteArray>{"token=t2"});
        QCOMPARE(m_shell->snackBars.size(), 3);
        QCOMPARE(m_shell->snackBars.last().second, QString("Please sign in"));
    }

    void setCookieRepliesAreStored()
    {
        awaitTask(ApiV1Service::initCookiesManager());
        // The fault layer adds no headers: hand the manager an error reply directly.
        ApiResponse reply;
        reply.statusCode = 400;
        reply.headers = {{"Set-Cookie", "token=fromheader; Path=/; Expires=Wed, 01 Jan 2020 00:00:00 GMT"}};
        CookieManager(jar()).onResponse(m_service->origin(), reply);
        const auto cookies = jar()->cookiesForUrl(m_service->origin());
        QCOMPARE(cookies.size(), 1);
        QCOMPARE(cookies[0].value(), QByteArray("fromheader"));
        // An expiry in the past does not drop it: dates are ignored.
        QVERIFY(cookies[0].isSessionCookie());
    }

    void jarSurvivesANewClientAndIsPrivate()
    {
        const QUrl root = m_service->origin();
        storeCookies(root, {{"token", "persisted"}, {"token_subuser", "sub"}});

        const PersistCookieJar reopened(m_service->cookieDirectory());
        const auto cookies = reopened.cookiesForUrl(root);
        QCOMPARE(cookies.size(), 2);
        QCOMPARE(cookies[0].name() + '=' + cookies[0].value(), QByteArray("token=persisted"));

        const QFileInfo folder(m_service->cookieDirectory());
        QCOMPARE(int(folder.permissions() & 0x7077),
                 int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QFileInfo file(reopened.filePath());
        QVERIFY(file.exists());
        QCOMPARE(int(file.permissions() & 0x7077), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        jar()->deleteAll();
        const PersistCookieJar afterSignOut(m_service->cookieDirectory());
        QVERIFY(afterSignOut.cookiesForUrl(root).isEmpty());
    }

    void jarRefusesAFolderOfAnotherKind()
    {
        QTemporaryDir scratch;
        const QString target = scratch.filePath("elsewhere");
        QDir().mkpath(target);
        const QString link = scratch.filePath("cookies-link");
        QVERIFY(QFile::link(target, link));
        PersistCookieJar jar(link);
        QVERIFY(!jar.isPersistent());
        jar.setCookiesFromUrl({QNetworkCookie("token", "secret")}, QUrl("http://127.0.0.1"));
        QVERIFY(QDir(target).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
