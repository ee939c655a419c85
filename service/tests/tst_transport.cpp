#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "connectionflood.h"
#include "servicefixture.h"
#include "store/credentials.h"
#include "store/expensestore.h"
#include "store/writetransaction.h"

using namespace svctest;

namespace {

const QByteArray kVersionRequest = "GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHost: shop\r\n\r\n";
const QByteArray kWrongLogin = R"({"email":"nobody@shop.in","password":"not-the-password"})";
// How much later than its timeout a close or a reply may come: only a bound for
// a hung service, since a busy two-core machine may be seconds late.
constexpr int kLateMs = kHungMs;

// One client connection on plain sockets, so that a test decides every byte sent
// and sees exactly when the service closes.
class Wire
{
public:
    // A small `receiveBufferBytes` makes a slow reader: the service can send it little
    // more than that ahead of what the test reads.
    explicit Wire(quint16 port, int receiveBufferBytes = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        if (receiveBufferBytes > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        // A service that stopped reading must not hang the test in send().
        const timeval sendLimit{3, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            drop();
    }
    ~Wire() { drop(); }
    Wire(const Wire &) = delete;
    Wire &operator=(const Wire &) = delete;

    bool isConnected() const { return m_fd >= 0; }

    // False when the service no longer takes the bytes.
    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            const ssize_t written = ::send(m_fd, bytes.constData() + sent, std::size_t(bytes.size() - sent),
                                           MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            sent += written;
        }
        return m_fd >= 0;
    }

    // The next whole reply; status 0 when none came within timeoutMs.
    HttpResult reply(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const qsizetype length = wholeReplyLength();
            if (length > 0) {
                const QByteArray raw = m_received.left(length);
                m_received.remove(0, length);
                return parseRawReply(raw);
            }
            const int left = timeoutMs - int(clock.elapsed());
            if (m_peerClosed || left <= 0)
                return {};
            readSome(left);
        }
    }

    // Whether a reply's status line came within timeoutMs, reading only a few bytes
    // at a time: a slow reader that has its reply begun.
    bool receivesStatusLine(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_received.contains("\r\n")) {
            const int left = timeoutMs - int(clock.elapsed());
            if (m_peerClosed || left <= 0)
                return false;
            readSome(left, 16);
        }
        return true;
    }

    // Everything received so far.
    const QByteArray &received() const { return m_received; }

    // Whether the service ends the connection within timeoutMs; what it sends
    // meanwhile is kept for reply().
    bool closesWithin(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_peerClosed) {
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0)
                break;
            readSome(left);
        }
        return m_peerClosed;
    }

    void drop()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Ends the connection with a reset instead of a close.
    void reset()
    {
        if (m_fd < 0)
            return;
        const linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        drop();
    }

private:
    qsizetype wholeReplyLength() const
    {
        const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return -1;
        const HttpResult head = parseRawReply(m_received.left(headEnd + 4));
        const qsizetype total = headEnd + 4 + head.header("Content-Length").toLongLong();
        return m_received.size() >= total ? total : -1;
    }

    void readSome(int timeoutMs, std::size_t atMost = 16 * 1024)
    {
        if (m_fd < 0) {
            m_peerClosed = true;
            return;
        }
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0)
            return;
        char chunk[16 * 1024];
        const ssize_t read = ::recv(m_fd, chunk, std::min(atMost, sizeof chunk), 0);
        if (read > 0)
            m_received.append(chunk, read);
        else if (read == 0 || errno != EINTR)
            m_peerClosed = true; // an orderly end or a reset
    }

    int m_fd = -1;
    QByteArray m_received;
    bool m_peerClosed = false;
};

bool answersOnFreshConnection(quint16 port)
{
    Wire wire(port);
    return wire.send(kVersionRequest) && wire.reply(kLateMs).status == 200;
}

QByteArray chunked(const QByteArray &body, qsizetype chunkBytes, const QByteArray &extension = {})
{
    QByteArray encoded;
    for (qsizetype at = 0; at < body.size(); at += chunkBytes) {
        const QByteArray piece = body.mid(at, chunkBytes);
        encoded += QByteArray::number(piece.size(), 16) + extension + "\r\n" + piece + "\r\n";
    }
    return encoded + "0\r\n\r\n";
}

QByteArray loginHead(const QByteArray &framing)
{
    return "POST /api/v1/login HTTP/1.1\r\nHost: shop\r\nContent-Type: application/json\r\n" + framing + "\r\n";
}

// A wrong-credentials login body padded to exactly `size` bytes.
QByteArray loginBodyOfSize(qsizetype size)
{
    const QByteArray prefix = R"({"email":"nobody@shop.in","password":"x","pad":")";
    const QByteArray suffix = R"("})";
    return prefix + QByteArray(size - prefix.size() - suffix.size(), 'p') + suffix;
}

// The body of a chunked reply, and whether it ended with its last chunk (a reply
// cut short does not).
std::pair<QByteArray, bool> unchunked(const QByteArray &raw)
{
    qsizetype at = raw.indexOf("\r\n\r\n");
    if (at < 0)
        return {{}, false};
    at += 4;
    QByteArray body;
    for (;;) {
        const qsizetype lineEnd = raw.indexOf("\r\n", at);
        if (lineEnd < 0)
            return {body, false};
        bool isSize = false;
        const qsizetype size = raw.mid(at, lineEnd - at).toLongLong(&isSize, 16);
        if (!isSize || raw.size() < lineEnd + 2 + size + 2)
            return {body, false};
        if (size == 0)
            return {body, raw.mid(lineEnd + 2, 2) == "\r\n"};
        body += raw.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

// `count` expenses of about `bytes` each, stored for the business, the newest first:
// the expense list of them is a streamed reply, one of them a whole one.
QStringList storeExpenses(ServiceFixture &fixture, const QString &businessId, int count, int bytes)
{
    svc::ExpenseStore store(fixture.store());
    svc::WriteTransaction transaction(store.database());
    QStringList newestFirst;
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        svc::ExpenseRow row;
        row.id = svc::credentials::newId();
        row.businessId = businessId;
        row.dateMs = start + i * 1000;
        row.createdMs = row.dateMs;
        row.record = Json{{"_id", row.id.toStdString()},
                          {"header", "Rent " + std::to_string(i)},
                          {"amount", 10},
                          {"note", std::string(std::size_t(bytes), 'n')}};
        store.insert(row);
        newestFirst.prepend(row.id);
    }
    transaction.commit();
    return newestFirst;
}

QByteArray getRequest(const QByteArray &path, const Credentials &who, const QByteArray &more = {})
{
    return "GET /api/v1" + path + " HTTP/1.1\r\nHost: shop\r\nCookie: token=" + who.token + "\r\n" + more + "\r\n";
}

svc::ServiceOptions withTimeouts(int receiveMs, int idleMs)
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.receiveTimeout = std::chrono::milliseconds(receiveMs);
    options.idleTimeout = std::chrono::milliseconds(idleMs);
    return options;
}

} // namespace

// The HTTP transport's limits as a client on the wire meets them.
class TestTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerBlockLimit_data();
    void headerBlockLimit();
    void unterminatedHugeLineIsCutShort_data();
    void unterminatedHugeLineIsCutShort();
    void declaredBodyOverLimitIsRefusedBeforeItIsSent_data();
    void declaredBodyOverLimitIsRefusedBeforeItIsSent();
    void declaredBodyAtLimitIsAwaited_data();
    void declaredBodyAtLimitIsAwaited();
    void chunkedBodyOverLimitIsRefused_data();
    void chunkedBodyOverLimitIsRefused();
    void chunkedBodyUnderLimitReachesRoute_data();
    void chunkedBodyUnderLimitReachesRoute();
    void trailerFieldsAreNotHeaders();
    void ambiguousFramingIsRefused_data();
    void ambiguousFramingIsRefused();
    void slowRequestIsClosedAfterReceiveTimeout_data();
    void slowRequestIsClosedAfterReceiveTimeout();
    void idleConnectionIsClosedAfterIdleTimeout_data();
    void idleConnectionIsClosedAfterIdleTimeout();
    void fullServiceClosesTheConnectionIdleLongest();
    void connectionsOverLimitWaitWhileNoneIsIdle();
    void newClientIsServedBesideManySilentAndIdleConnections();
    void headerBlockNotCompleteInTimeIsClosed_data();
    void headerBlockNotCompleteInTimeIsClosed();
    void closedConnectionEndsThoughAProgramStartedMeanwhileRuns();
    void manyDroppedConnectionsLeaveServiceUp();
    void deeplyNestedAttackBodyIsRefused_data();
    void deeplyNestedAttackBodyIsRefused();
    void pipelinedRequestsAreAnsweredInOrder();
    void bodiesOverTheMemoryBudgetAreRefused();
    void startedChunkedBodiesLeaveRoomForOtherBodies();
    void slowReadersLeaveTheWorkersFree();
    void stalledReplyIsDropped_data();
    void stalledReplyIsDropped();
    void replyPastTheSpoolIsCutShort();
};

void TestTransport::headerBlockLimit_data()
{
    QTest::addColumn<int>("headerBytes");
    QTest::addColumn<int>("status");

    const int limit = int(svc::kMaxHeaderBytes);
    QTest::newRow("small") << 200 << 200;
    QTest::newRow("just under the limit") << limit - 16 << 200;
    QTest::newRow("at the limit") << limit << 200;
    QTest::newRow("one byte over") << limit + 1 << 431;
    QTest::newRow("four times the limit") << 4 * limit << 431;
}

void TestTransport::headerBlockLimit()
{
    QFETCH(int, headerBytes);
    QFETCH(int, status);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());

    const QByteArray start = "GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHost: shop\r\nX-Pad: ";
    const QByteArray end = "\r\n\r\n";
    const QByteArray head = start + QByteArray(headerBytes - start.size() - end.size(), 'h') + end;
    QCOMPARE(head.size(), headerBytes);

    Wire wire(fixture.port());
    QVERIFY(wire.send(head));
    const HttpResult reply = wire.reply(kLateMs);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    if (status == 431) {
        QCOMPARE(reply.message(), QStringLiteral("Request header is too large"));
        QVERIFY(wire.closesWithin(kLateMs));
    }
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

void TestTransport::unterminatedHugeLineIsCutShort_data()
{
    QTest::addColumn<QByteArray>("start");

    QTest::newRow("request line") << QByteArray("GET /api/v1/");
    QTest::newRow("header line") << QByteArray("GET /api/v1/me HTTP/1.1\r\nHost: shop\r\nX-Long: ");
    QTest::newRow("header name") << QByteArray("GET /api/v1/me HTTP/1.1\r\nHost: shop\r\nX-");
    QTest::newRow("chunk size line") << loginHead("Transfer-Encoding: chunked\r\n") + "10;x=";
    QTest::newRow("trailer line") << loginHead("Transfer-Encoding: chunked\r\n") + chunked(kWrongLogin, 1000).chopped(2)
            + "X-Trailer: ";
}

void TestTransport::unterminatedHugeLineIsCutShort()
{
    QFETCH(QByteArray, start);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());

    Wire wire(fixture.port());
    QVERIFY(wire.send(start));
    // Four times the header limit, then silence: a service that kept reading
    // until the line ended would wait here for its whole receive timeout.
    const QByteArray piece(16 * 1024, 'a');
    for (int i = 0; i < 4; ++i)
        wire.send(piece);
    const HttpResult reply = wire.reply(kLateMs);
    if (reply.status != 0) {
        QCOMPARE(reply.status, 431);
        QCOMPARE(reply.message(), QStringLiteral("Request header is too large"));
    }
    QVERIFY(reply.status != 0 || wire.closesWithin(0));

    // The rest of a megabyte changes nothing.
    for (qsizetype sent = 4 * piece.size(); sent < 1024 * 1024 && wire.send(piece); sent += piece.size()) {}
    QVERIFY(wire.closesWithin(kLateMs));
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

void TestTransport::declaredBodyOverLimitIsRefusedBeforeItIsSent_data()
{
    QTest::addColumn<qint64>("maxBodyBytes");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<QByteArray>("expect");

    QTest::newRow("one byte over the standard limit") << svc::kMaxBodyBytes << svc::kMaxBodyBytes + 1 << QByteArray();
    QTest::newRow("one byte over a small limit") << qint64(4096) << qint64(4097) << QByteArray();
    QTest::newRow("a terabyte") << qint64(4096) << (qint64(1) << 40) << QByteArray();
    // No 100 Continue for a body that would be refused.
    QTest::newRow("over the limit, asking to continue")
        << qint64(4096) << qint64(4097) << QByteArray("Expect: 100-continue\r\n");
}

void TestTransport::declaredBodyOverLimitIsRefusedBeforeItIsSent()
{
    QFETCH(qint64, maxBodyBytes);
    QFETCH(qint64, contentLength);
    QFETCH(QByteArray, expect);
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.maxBodyBytes = maxBodyBytes;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());

    Wire wire(fixture.port());
    QVERIFY(wire.send(loginHead(expect + "Content-Length: " + QByteArray::number(contentLength) + "\r\n")));
    // Only the header went out: the reply must not wait for the body.
    const HttpResult reply = wire.reply(kLateMs);
    QCOMPARE(reply.status, 413);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(reply.message(), QStringLiteral("Request body is too large"));
    QVERIFY(wire.closesWithin(kLateMs));
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

void TestTransport::declaredBodyAtLimitIsAwaited_data()
{
    QTest::addColumn<QByteArray>("expect");
    QTest::addColumn<int>("interim");

    QTest::newRow("plain") << QByteArray() << 0;
    QTest::newRow("asking to continue") << QByteArray("Expect: 100-continue\r\n") << 100;
}

void TestTransport::declaredBodyAtLimitIsAwaited()
{
    QFETCH(QByteArray, expect);
    QFETCH(int, interim);
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.maxBodyBytes = 4096;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());

    const QByteArray body = loginBodyOfSize(4096);
    Wire wire(fixture.port());
    QVERIFY(wire.send(loginHead(expect + "Content-Length: 4096\r\n")));
    // A "100 Continue" is awaited; no reply at all is looked for a moment only.
    QCOMPARE(wire.reply(interim != 0 ? kLateMs : 300).status, interim);
    if (interim != 0)
        QCOMPARE(wire.reply(300).status, 0);
    QVERIFY(wire.send(body));
    QCOMPARE(wire.reply(kLateMs).status, 401);
}

void TestTransport::chunkedBodyOverLimitIsRefused_data()
{
    QTest::addColumn<int>("chunkBytes");
    QTest::addColumn<int>("chunks");

    // 4096 bytes may come; more than that is sent and the body never ends.
    QTest::newRow("one big chunk") << 5000 << 1;
    QTest::newRow("many small chunks") << 100 << 50;
    QTest::newRow("chunks that pass the limit by one byte") << 4097 << 1;
}

void TestTransport::chunkedBodyOverLimitIsRefused()
{
    QFETCH(int, chunkBytes);
    QFETCH(int, chunks);
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.maxBodyBytes = 4096;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());

    QByteArray unfinished;
    for (int i = 0; i < chunks; ++i)
        unfinished += QByteArray::number(chunkBytes, 16) + "\r\n" + QByteArray(chunkBytes, 'c') + "\r\n";
    Wire wire(fixture.port());
    QVERIFY(wire.send(loginHead("Transfer-Encoding: chunked\r\n") + unfinished));

    const HttpResult reply = wire.reply(kLateMs);
    if (reply.status != 0) {
        QCOMPARE(reply.status, 413);
        QCOMPARE(reply.message(), QStringLiteral("Request body is too large"));
    }
    QVERIFY(wire.closesWithin(reply.status != 0 ? kLateMs : 0));
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

void TestTransport::chunkedBodyUnderLimitReachesRoute_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("chunkBytes");
    QTest::addColumn<QByteArray>("extension");

    QTest::newRow("one chunk") << kWrongLogin << 1000 << QByteArray();
    QTest::newRow("three chunks") << kWrongLogin << 20 << QByteArray();
    QTest::newRow("a byte a chunk") << kWrongLogin << 1 << QByteArray();
    QTest::newRow("chunk extensions") << kWrongLogin << 16 << QByteArray(";note=\"till 2\"");
    QTest::newRow("exactly the limit") << loginBodyOfSize(4096) << 1000 << QByteArray();
}

void TestTransport::chunkedBodyUnderLimitReachesRoute()
{
    QFETCH(QByteArray, body);
    QFETCH(int, chunkBytes);
    QFETCH(QByteArray, extension);
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.maxBodyBytes = 4096;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(QStringLiteral("owner@shop.in"), QStringLiteral("the-password")).isEmpty());

    Wire wire(fixture.port());
    QVERIFY(wire.send(loginHead("Transfer-Encoding: chunked\r\n") + chunked(body, chunkBytes, extension)));
    const HttpResult reply = wire.reply(kLateMs);
    QCOMPARE(reply.status, 401);
    QVERIFY(!reply.message().isEmpty());

    // The same framing carries a body the route accepts.
    const QByteArray right = R"({"email":"owner@shop.in","password":"the-password"})";
    QVERIFY(wire.send(loginHead("Transfer-Encoding: chunked\r\n") + chunked(right, chunkBytes, extension)));
    const HttpResult signedIn = wire.reply(kLateMs);
    QCOMPARE(signedIn.status, 200);
    QVERIFY(!jsonString(signedIn.json.value("token", Json())).isEmpty());
}

void TestTransport::trailerFieldsAreNotHeaders()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(QStringLiteral("owner@shop.in"), QStringLiteral("the-password")).isEmpty());
    const Credentials owner = fixture.login(QStringLiteral("owner@shop.in"), QStringLiteral("the-password"));
    QVERIFY(!owner.token.isEmpty());

    // A session cookie after the body is no session.
    Wire wire(fixture.port());
    QVERIFY(wire.send("GET /api/v1/me HTTP/1.1\r\nHost: shop\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nCookie: token="
                      + owner.token + "\r\n\r\n"));
    QCOMPARE(wire.reply(kLateMs).status, 401);
    QVERIFY(wire.send("GET /api/v1/me HTTP/1.1\r\nHost: shop\r\nCookie: token=" + owner.token
                      + "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-Till: 2\r\n\r\n"));
    QCOMPARE(wire.reply(kLateMs).status, 200);
}

void TestTransport::ambiguousFramingIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray body = kWrongLogin;
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    QTest::newRow("two different lengths")
        << loginHead(length + "Content-Length: " + QByteArray::number(body.size() + 5) + "\r\n") + body + "12345";
    QTest::newRow("length, then chunked") << loginHead(length + "Transfer-Encoding: chunked\r\n") + chunked(body, 1000);
    QTest::newRow("chunked, then length") << loginHead("Transfer-Encoding: chunked\r\n" + length) + chunked(body, 1000);
    QTest::newRow("gzip") << loginHead("Transfer-Encoding: gzip\r\n" + length) + body;
    QTest::newRow("gzip alone") << loginHead("Transfer-Encoding: gzip\r\n") + body;
    QTest::newRow("gzip, then chunked") << loginHead("Transfer-Encoding: gzip, chunked\r\n") + chunked(body, 1000);
    QTest::newRow("not a number") << loginHead("Content-Length: 5x\r\n") + body;
}

void TestTransport::ambiguousFramingIsRefused()
{
    QFETCH(QByteArray, bytes);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());

    Wire wire(fixture.port());
    QVERIFY(wire.send(bytes));
    const HttpResult reply = wire.reply(kLateMs);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    QVERIFY2(!reply.message().isEmpty(), reply.body.constData());
    // Whatever followed on that connection is never read as a request.
    QVERIFY(wire.closesWithin(kLateMs));
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

void TestTransport::slowRequestIsClosedAfterReceiveTimeout_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("drip");

    QTest::newRow("half a header, then silence")
        << QByteArray("GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHo") << QByteArray();
    QTest::newRow("a header a byte at a time") << QByteArray() << kVersionRequest;
    QTest::newRow("half a body, then silence") << loginHead("Content-Length: 100\r\n") + R"({"email":)" << QByteArray();
    QTest::newRow("a body a byte at a time") << loginHead("Content-Length: 100\r\n") << QByteArray(100, ' ');
}

void TestTransport::slowRequestIsClosedAfterReceiveTimeout()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, drip);
    constexpr int receiveMs = 300;
    ServiceFixture fixture(withTimeouts(receiveMs, 400));
    QVERIFY(fixture.isReady());

    // Started before the connection is, so never after the service's own clock
    // for the request: a close it sees early was early.
    QElapsedTimer clock;
    clock.start();
    Wire wire(fixture.port());
    QVERIFY(wire.send(first));
    // A byte every 50 ms keeps the connection busy but never finishes in time.
    bool closed = false;
    for (qsizetype next = 0; !closed && clock.elapsed() < receiveMs + kLateMs; ++next) {
        closed = wire.closesWithin(drip.isEmpty() ? receiveMs + kLateMs : 50);
        if (!closed && next < drip.size())
            wire.send(drip.mid(next, 1));
    }
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(closed, qPrintable(QStringLiteral("still open after %1 ms").arg(elapsed)));
    QVERIFY2(elapsed >= receiveMs / 2, qPrintable(QStringLiteral("closed after %1 ms").arg(elapsed)));
    QCOMPARE(wire.reply(0).status, 0);
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

void TestTransport::idleConnectionIsClosedAfterIdleTimeout_data()
{
    QTest::addColumn<int>("receiveMs");
    QTest::addColumn<int>("idleMs");

    QTest::newRow("idle a little longer than a request may take") << 1200 << 1600;
    QTest::newRow("idle far longer than a request may take") << 1200 << 4800;
    QTest::newRow("idle shorter than a request may take") << 4000 << 1600;
}

// Idle times are taken by the service's own clock, from when it wrote a reply: the
// test reads that reply later, by as much as a busy machine delays it.
void TestTransport::idleConnectionIsClosedAfterIdleTimeout()
{
    QFETCH(int, receiveMs);
    QFETCH(int, idleMs);
    ServiceFixture fixture(withTimeouts(receiveMs, idleMs));
    QVERIFY(fixture.isReady());
    const std::chrono::milliseconds idleTimeout(idleMs);

    Wire wire(fixture.port());
    QVERIFY(wire.send(kVersionRequest));
    QCOMPARE(wire.reply(kLateMs).status, 200);
    // Used again once it has been idle for half its idle time: still served, and
    // idle anew from that reply.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.service().longestIdle() >= idleTimeout / 2, kLateMs);
    QVERIFY(wire.send(kVersionRequest));
    QCOMPARE(wire.reply(kLateMs).status, 200);

    QVERIFY2(wire.closesWithin(idleMs + kLateMs), "still open");
    QTRY_VERIFY_WITH_TIMEOUT(fixture.service().lastIdleClose().has_value(), kLateMs);
    const std::chrono::milliseconds idleFor = *fixture.service().lastIdleClose();
    QVERIFY2(idleFor >= idleTimeout,
             qPrintable(QStringLiteral("closed %1 ms after its last reply").arg(idleFor.count())));
}

void TestTransport::fullServiceClosesTheConnectionIdleLongest()
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.maxConnections = 4;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());

    // Two kept alive after a request, then two that never sent a byte: the first is
    // the one idle longest.
    std::vector<std::unique_ptr<Wire>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<Wire>(fixture.port()));
        QVERIFY(held.back()->isConnected());
        if (i < 2) {
            QVERIFY(held.back()->send(kVersionRequest));
            QCOMPARE(held.back()->reply(kLateMs).status, 200);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(fixture.service().openConnections(), i + 1, kLateMs);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().openConnections(), 4, kLateMs);

    Wire fifth(fixture.port());
    QVERIFY(fifth.send(kVersionRequest));
    QCOMPARE(fifth.reply(kLateMs).status, 200);
    QVERIFY(held.front()->closesWithin(kLateMs));
    // The others are still served.
    for (std::size_t i = 1; i < held.size(); ++i) {
        QVERIFY(held[i]->send(kVersionRequest));
        QCOMPARE(held[i]->reply(kLateMs).status, 200);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().openConnections(), 4, kLateMs);
}

void TestTransport::connectionsOverLimitWaitWhileNoneIsIdle()
{
    svc::ServiceOptions options = withTimeouts(60000, 60000);
    options.maxConnections = 2;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());

    // Both in the middle of a request: neither is closed for a new one.
    std::vector<std::unique_ptr<Wire>> busy;
    for (int i = 0; i < 2; ++i) {
        busy.push_back(std::make_unique<Wire>(fixture.port()));
        QVERIFY(busy.back()->send(loginHead("Content-Length: 100\r\n") + R"({"email":)"));
    }
    // Both headers read: what came of both bodies is held.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().bufferedBodyBytes(), qint64(2 * 9), kLateMs);

    Wire third(fixture.port());
    QVERIFY(third.send(kVersionRequest));
    QCOMPARE(third.reply(300).status, 0);
    QCOMPARE(fixture.service().openConnections(), 2);
    QVERIFY(!busy.front()->closesWithin(0));

    busy.front()->drop();
    QCOMPARE(third.reply(kLateMs).status, 200);
}

// Connections that never send a byte, and connections idle after one request, as
// many as 20,000, with timeouts so long that none of them ends by itself: a new
// till is still served, because each connection over the cap closes the one idle
// longest.
void TestTransport::newClientIsServedBesideManySilentAndIdleConnections()
{
    constexpr int kWanted = 20000;
    constexpr int kFloods = 2;
    constexpr int kIdle = 500;
    // The flood's processes hold the client ends; this one holds the service's ends of
    // at most the cap, and each flood needs its share of the same limit.
    const int limit = ConnectionFlood::raiseDescriptorLimit();
    const int perFlood = std::min(kWanted / kFloods, limit - 100);
    if (perFlood * kFloods < kWanted)
        qInfo("The descriptor limit (%d) allows %d connections, not %d", limit, perFlood * kFloods, kWanted);
    svc::ServiceOptions options = withTimeouts(600000, 600000);
    options.headerTimeout = std::chrono::milliseconds(600000);
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(options.maxConnections + 200 < limit);

    // Each flood opens its connections a batch at a time and goes on once the service
    // has taken the batch, so that none is lost in a full accept queue.
    std::vector<std::unique_ptr<ConnectionFlood>> floods;
    for (int i = 0; i < kFloods; ++i) {
        const qint64 acceptedBefore = fixture.service().connectionsAccepted();
        floods.push_back(std::make_unique<ConnectionFlood>(fixture.port(), perFlood, i == 0 ? kIdle : 0));
        for (;;) {
            const auto opened = floods.back()->opened(180000);
            QVERIFY(opened);
            QTRY_VERIFY_WITH_TIMEOUT(fixture.service().connectionsAccepted() >= acceptedBefore + *opened, 180000);
            if (*opened == perFlood)
                break;
            floods.back()->openMore();
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(fixture.service().openConnections() <= options.maxConnections, 60000);

    Wire till(fixture.port());
    QVERIFY(till.isConnected());
    QVERIFY(till.send(kVersionRequest));
    QCOMPARE(till.reply(60000).status, 200);

    // The first ones opened were closed, and the service holds no more than its cap.
    int closed = 0;
    for (std::size_t i = 0; i < floods.size(); ++i) {
        const auto ended = floods[i]->closed(60000);
        QVERIFY(ended);
        if (i == 0)
            QVERIFY(ended->first);
        closed += ended->count;
    }
    QVERIFY2(closed >= perFlood * kFloods - options.maxConnections,
             qPrintable(QStringLiteral("%1 closed of %2").arg(closed).arg(perFlood * kFloods)));
}

void TestTransport::headerBlockNotCompleteInTimeIsClosed_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("then");

    QTest::newRow("silent from the start") << QByteArray() << QByteArray();
    QTest::newRow("half a header") << QByteArray() << QByteArray("GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHo");
    QTest::newRow("half the next header of a kept-alive connection")
        << kVersionRequest << QByteArray("GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHo");
}

void TestTransport::headerBlockNotCompleteInTimeIsClosed()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, then);
    constexpr int headerMs = 300;
    // Far longer for the rest: only the header's own time can end these.
    svc::ServiceOptions options = withTimeouts(60000, 60000);
    options.headerTimeout = std::chrono::milliseconds(headerMs);
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());

    // Started before the service's own clock for the header is (at the connection,
    // or at the next request's first byte): a close it sees early was early.
    QElapsedTimer clock;
    clock.start();
    Wire wire(fixture.port());
    if (!first.isEmpty()) {
        QVERIFY(wire.send(first));
        QCOMPARE(wire.reply(kLateMs).status, 200);
        clock.start();
    }
    if (!then.isEmpty())
        QVERIFY(wire.send(then));
    const bool closed = wire.closesWithin(headerMs + kLateMs);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(closed, qPrintable(QStringLiteral("still open after %1 ms").arg(elapsed)));
    QVERIFY2(elapsed >= headerMs / 2, qPrintable(QStringLiteral("closed after %1 ms").arg(elapsed)));
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

// A program the process starts while a connection is open gets no copy of it, so
// the connection ends for the client when the service closes it.
void TestTransport::closedConnectionEndsThoughAProgramStartedMeanwhileRuns()
{
    constexpr int idleMs = 300;
    ServiceFixture fixture(withTimeouts(idleMs, idleMs));
    QVERIFY(fixture.isReady());
    Wire wire(fixture.port());
    QVERIFY(wire.send(kVersionRequest));
    QCOMPARE(wire.reply(kLateMs).status, 200);

    QProcess program;
    program.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(program.waitForStarted());
    const bool closed = wire.closesWithin(idleMs + kLateMs);
    program.kill();
    program.waitForFinished();
    QVERIFY(closed);
}

void TestTransport::manyDroppedConnectionsLeaveServiceUp()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());

    constexpr int count = 200;
    std::vector<std::unique_ptr<Wire>> wires;
    for (int i = 0; i < count; ++i) {
        wires.push_back(std::make_unique<Wire>(fixture.port()));
        QVERIFY(wires.back()->isConnected());
        // Silent ones, half requests and whole ones whose reply is never read.
        if (i % 3 == 1)
            wires.back()->send(kVersionRequest.left(20));
        else if (i % 3 == 2)
            wires.back()->send(kVersionRequest);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().openConnections(), count, kLateMs);

    for (int i = 0; i < count; ++i) {
        if (i % 2)
            wires[i]->reset();
        else
            wires[i]->drop();
    }
    QVERIFY(answersOnFreshConnection(fixture.port()));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().openConnections(), 0, kLateMs);
}

void TestTransport::deeplyNestedAttackBodyIsRefused_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("sendChunked");

    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const QByteArray attack = R"({"email":)" + deep + R"(,"password":"x"})";
    QTest::newRow("sign-in, chunked") << QByteArray("/api/v1/login") << attack << QString() << true;
    QTest::newRow("held order")
        << QByteArray("/api/v1/billingorder/new")
        << QByteArray(R"({"kotId":"2024-03-05 12:00:00.000","tableNo":"4","orderItems":[{"price":220,"quantity":2,)"
                      R"("product":{"name":"Paneer Tikka","sellingPrice":220,"hsn":)")
            + deep + "}}]}"
        << QStringLiteral("billing_orders") << false;
    QTest::newRow("held order, chunked") << QByteArray("/api/v1/billingorder/new")
                                         << QByteArray(R"({"kotId":"2024-03-05 12:00:00.000","orderItems":)") + deep
            + "}" << QStringLiteral("billing_orders")
                                         << true;
    QTest::newRow("product")
        << QByteArray("/api/v1/inventory/new")
        << QByteArray(R"({"name":"Masala Chai","purchasePrice":"56.50","sellingPrice":"100","quantity":"12",)"
                      R"("GSTRate":"5","sellerName":)")
            + deep + "}"
        << QStringLiteral("products") << false;
    QTest::newRow("kitchen ticket")
        << QByteArray("/api/v1/kot/new")
        << QByteArray(
               R"({"kotId":"2024-03-05 14:07:09.200","item":[{"name":"Idli","createdAt":"2024-03-05 14:07:09.200",)"
               R"("quantity":)")
            + deep + "}]}"
        << QStringLiteral("kot_tickets") << false;
}

void TestTransport::deeplyNestedAttackBodyIsRefused()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, table);
    QFETCH(bool, sendChunked);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(QStringLiteral("owner@shop.in"), QStringLiteral("the-password")).isEmpty());
    const Credentials owner = fixture.login(QStringLiteral("owner@shop.in"), QStringLiteral("the-password"));
    QVERIFY(!owner.token.isEmpty());

    const QByteArray framing = sendChunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                           : "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    Wire wire(fixture.port());
    QVERIFY(wire.send("POST " + path + " HTTP/1.1\r\nHost: shop\r\nContent-Type: application/json\r\nCookie: token="
                      + owner.token + "\r\n" + framing + "\r\n" + (sendChunked ? chunked(body, 64 * 1024) : body)));
    const HttpResult reply = wire.reply(2 * kLateMs);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), QStringLiteral("Request body is nested too deeply"));

    if (!table.isEmpty())
        QCOMPARE(fixture.select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).first().value("n").toInt(), 0);
    // The same connection and the service go on.
    QVERIFY(wire.send("GET /api/v1/me HTTP/1.1\r\nHost: shop\r\nCookie: token=" + owner.token + "\r\n\r\n"));
    QCOMPARE(wire.reply(kLateMs).status, 200);
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

void TestTransport::pipelinedRequestsAreAnsweredInOrder()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(QStringLiteral("owner@shop.in"), QStringLiteral("the-password")).isEmpty());

    // The sign-in hashes a password and takes longest; its reply still comes first.
    const QByteArray right = R"({"email":"owner@shop.in","password":"the-password"})";
    const QByteArray batch = loginHead("Content-Length: " + QByteArray::number(right.size()) + "\r\n") + right
        + kVersionRequest + loginHead("Content-Length: " + QByteArray::number(kWrongLogin.size()) + "\r\n")
        + kWrongLogin + "GET /api/v1/nothing-here HTTP/1.1\r\nHost: shop\r\nConnection: close\r\n\r\n";
    Wire wire(fixture.port());
    QVERIFY(wire.send(batch));

    const HttpResult signedIn = wire.reply(kLateMs);
    QCOMPARE(signedIn.status, 200);
    QVERIFY(!jsonString(signedIn.json.value("token", Json())).isEmpty());
    const HttpResult version = wire.reply(kLateMs);
    QCOMPARE(version.status, 200);
    QVERIFY(version.json.is_object());
    QCOMPARE(wire.reply(kLateMs).status, 401);
    QCOMPARE(wire.reply(kLateMs).status, 404);
    QVERIFY(wire.closesWithin(kLateMs));
}

void TestTransport::bodiesOverTheMemoryBudgetAreRefused()
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.maxBufferedBodyBytes = 1000;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    const QByteArray body = loginBodyOfSize(800);

    // What a body holds is what has arrived of it: a declared length holds nothing.
    Wire first(fixture.port());
    QVERIFY(first.send(loginHead("Content-Length: 800\r\n") + body.left(700)));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().bufferedBodyBytes(), qint64(700), kLateMs);
    // A second one whose bytes would take the total over the budget is refused.
    Wire second(fixture.port());
    QVERIFY(second.send(loginHead("Content-Length: 800\r\n") + body.left(400)));
    const HttpResult busy = second.reply(kLateMs);
    QCOMPARE(busy.status, 503);
    QVERIFY(!busy.message().isEmpty());
    QVERIFY(second.closesWithin(kLateMs));

    // Small bodies still fit beside it, and once it is answered the budget is whole again.
    QVERIFY(answersOnFreshConnection(fixture.port()));
    QVERIFY(first.send(body.mid(700)));
    QCOMPARE(first.reply(kLateMs).status, 401);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().bufferedBodyBytes(), qint64(0), kLateMs);
    Wire third(fixture.port());
    QVERIFY(third.send(loginHead("Content-Length: 800\r\n") + body));
    QCOMPARE(third.reply(kLateMs).status, 401);

    // A body alone is never refused for being larger than the whole budget.
    Wire large(fixture.port());
    const QByteArray largeBody = loginBodyOfSize(1500);
    QVERIFY(large.send(loginHead("Content-Length: 1500\r\n") + largeBody));
    QCOMPARE(large.reply(kLateMs).status, 401);
}

// Chunked bodies that are started and left hold only the bytes they sent: others'
// bodies are still taken and answered, and the started ones can still finish.
void TestTransport::startedChunkedBodiesLeaveRoomForOtherBodies()
{
    constexpr int kStarted = 40;
    constexpr int kFirstChunk = 1000;
    ServiceFixture fixture(withTimeouts(600000, 600000));
    QVERIFY(fixture.isReady());
    const QByteArray body = loginBodyOfSize(2 * kFirstChunk);

    // Held orders without a session: each body is read whole and then refused (401),
    // and no sign-in is counted.
    const auto head = [](const QByteArray &framing) -> QByteArray {
        return "POST /api/v1/billingorder/new HTTP/1.1\r\nHost: shop\r\nContent-Type: application/json\r\n" + framing
            + "\r\n";
    };
    std::vector<std::unique_ptr<Wire>> started;
    for (int i = 0; i < kStarted; ++i) {
        started.push_back(std::make_unique<Wire>(fixture.port()));
        QVERIFY(started.back()->send(head("Transfer-Encoding: chunked\r\n")
                                     + chunked(body.left(kFirstChunk), kFirstChunk).chopped(5)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().bufferedBodyBytes(), qint64(kStarted * kFirstChunk), 60000);

    Wire other(fixture.port());
    QVERIFY(other.send(head("Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body));
    QCOMPARE(other.reply(kLateMs).status, 401);
    Wire otherChunked(fixture.port());
    QVERIFY(otherChunked.send(head("Transfer-Encoding: chunked\r\n") + chunked(body, 300)));
    QCOMPARE(otherChunked.reply(kLateMs).status, 401);

    for (const auto &wire : started) {
        QVERIFY(wire->send(chunked(body.mid(kFirstChunk), kFirstChunk)));
        QCOMPARE(wire->reply(kLateMs).status, 401);
    }
}

// Slow readers of a long reply, more than there are workers: each reply is written by
// a worker that is then free again, so another till is answered meanwhile, and each
// reader still gets its whole reply, in order, as it reads on.
void TestTransport::slowReadersLeaveTheWorkersFree()
{
    constexpr int kWorkers = 2;
    constexpr int kReaders = 3 * kWorkers;
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.workerThreads = kWorkers;
    // Small socket buffers on both ends: a reply of megabytes cannot hide in them.
    options.sendBufferBytes = 4096;
    // The readers are read one after another at the end: none of them is dropped meanwhile.
    options.stallTimeout = std::chrono::minutes(10);
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    const QString businessId = fixture.createBusiness(QStringLiteral("owner@shop.in"), QStringLiteral("the-password"));
    QVERIFY(!businessId.isEmpty());
    const Credentials owner = fixture.login(QStringLiteral("owner@shop.in"), QStringLiteral("the-password"));
    QVERIFY(!owner.token.isEmpty());
    // Four megabytes, far more than a reply keeps in memory.
    const QStringList ids = storeExpenses(fixture, businessId, 40, 100 * 1024);

    std::vector<std::unique_ptr<Wire>> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.push_back(std::make_unique<Wire>(fixture.port(), 4096));
        QVERIFY(readers.back()->send(getRequest("/expense/all", owner, "Connection: close\r\n")));
    }
    // Every one has its reply begun, though none reads on.
    for (const auto &reader : readers)
        QVERIFY(reader->receivesStatusLine(kLateMs));
    QCOMPARE(fixture.service().requestsInProgress(), kReaders);

    Wire till(fixture.port());
    QVERIFY(till.send(getRequest("/me", owner)));
    QCOMPARE(till.reply(kLateMs).status, 200);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.service().spooledReplyBytes() > 0, kLateMs);

    for (const auto &reader : readers) {
        QVERIFY(reader->closesWithin(kLateMs));
        const auto [body, whole] = unchunked(reader->received());
        QVERIFY(whole);
        const Json list = Json::parse(body.toStdString(), nullptr, false);
        QVERIFY(list.is_object());
        QStringList listed;
        for (const Json &expense : list["allExpense"])
            listed.append(jsonString(expense["_id"]));
        QCOMPARE(listed, ids);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().requestsInProgress(), 0, kLateMs);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().spooledReplyBytes(), qint64(0), kLateMs);
}

void TestTransport::stalledReplyIsDropped_data()
{
    QTest::addColumn<bool>("streamed");

    QTest::newRow("streamed: a long list") << true;
    QTest::newRow("whole: one long record") << false;
}

// A client that takes no byte of its reply for the stall timeout has its connection
// closed, whatever the other timeouts, and what was kept for it goes.
void TestTransport::stalledReplyIsDropped()
{
    QFETCH(bool, streamed);
    constexpr int stallMs = 300;
    svc::ServiceOptions options = withTimeouts(600000, 600000);
    options.stallTimeout = std::chrono::milliseconds(stallMs);
    options.sendBufferBytes = 4096;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    const QString businessId = fixture.createBusiness(QStringLiteral("owner@shop.in"), QStringLiteral("the-password"));
    QVERIFY(!businessId.isEmpty());
    const Credentials owner = fixture.login(QStringLiteral("owner@shop.in"), QStringLiteral("the-password"));
    QVERIFY(!owner.token.isEmpty());
    const QStringList ids = streamed ? storeExpenses(fixture, businessId, 40, 100 * 1024)
                                     : storeExpenses(fixture, businessId, 1, 4 * 1024 * 1024);

    // Started before the service's clock for the reply is. The fixture's own
    // connection, kept alive, stays open.
    const int others = fixture.service().openConnections();
    const qint64 accepted = fixture.service().connectionsAccepted();
    QElapsedTimer clock;
    clock.start();
    Wire reader(fixture.port(), 4096);
    QVERIFY(
        reader.send(getRequest(streamed ? QByteArray("/expense/all") : "/expense/" + ids.first().toLatin1(), owner)));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.service().connectionsAccepted() > accepted, kLateMs);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.service().openConnections() <= others, stallMs + kLateMs);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= stallMs / 2, qPrintable(QStringLiteral("closed after %1 ms").arg(elapsed)));
    QCOMPARE(fixture.service().requestsInProgress(), 0);
    // Once the worker, which may still be writing it, lets it go.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().spooledReplyBytes(), qint64(0), kLateMs);

    // The reply came cut short.
    QVERIFY(reader.closesWithin(kLateMs));
    QVERIFY(reader.received().startsWith("HTTP/1.1 200"));
    if (streamed)
        QVERIFY(!unchunked(reader.received()).second);
    else
        QCOMPARE(reader.reply(0).status, 0);
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

// A streamed reply that would take the spool past its bound is cut short, so that
// its till fails it rather than take part of the list for the whole.
void TestTransport::replyPastTheSpoolIsCutShort()
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.maxSpooledReplyBytes = 512 * 1024;
    options.sendBufferBytes = 4096;
    // One worker: a request after the long one is answered once that one is written.
    options.workerThreads = 1;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    const QString businessId = fixture.createBusiness(QStringLiteral("owner@shop.in"), QStringLiteral("the-password"));
    QVERIFY(!businessId.isEmpty());
    const Credentials owner = fixture.login(QStringLiteral("owner@shop.in"), QStringLiteral("the-password"));
    QVERIFY(!owner.token.isEmpty());
    storeExpenses(fixture, businessId, 40, 100 * 1024);

    Wire reader(fixture.port(), 4096);
    QVERIFY(reader.send(getRequest("/expense/all", owner)));
    QVERIFY(reader.receivesStatusLine(kLateMs));
    Wire till(fixture.port());
    QVERIFY(till.send(getRequest("/me", owner)));
    QCOMPARE(till.reply(kLateMs).status, 200);
    QVERIFY(fixture.service().spooledReplyBytes() <= options.maxSpooledReplyBytes);

    QVERIFY(reader.closesWithin(kLateMs));
    const auto [body, whole] = unchunked(reader.received());
    QVERIFY(!whole);
    QVERIFY(body.size() > options.replyMemoryBytes);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().spooledReplyBytes(), qint64(0), kLateMs);
    QVERIFY(answersOnFreshConnection(fixture.port()));
}

int main(int argc, char **argv)
{
    if (const auto flooded = ConnectionFlood::runIfAsked(argc, argv))
        return *flooded;
    QCoreApplication app(argc, argv);
    TestTransport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_transport.moc"
