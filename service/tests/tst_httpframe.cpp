/*
 * Sends requests to a running service over real sockets and checks what endpoints have in common:
 * the status and JSON shape of refusals, the limits on body size and nesting, the session check,
 * TLS, and the fault rule that can answer in place of the router. Qt Test fills a table in each
 * _data slot and runs the slot of the same name once per row. Most slots build a fresh
 * ServiceFixture and check isReady() before sending anything, while the TLS slots build
 * svc::Service themselves in the order open, setTls, listen. Replies come back as HttpResult, from
 * the client library or parsed from the bytes of a raw exchange.
 */
#include <QFile>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QSet>
#include <QTest>

#include "http/router.h"

#include "servicefixture.h"
#include "testaccounts.h"

using namespace svctest;

// The frame every endpoint shares: routing, JSON errors, body limit, and the fault proxy
// the suites put in front of it.
class TestHttpFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unknownRoutesAnswerJson404_data();
    void unknownRoutesAnswerJson404();
    void oversizedBodyIsRefused_data();
    void oversizedBodyIsRefused();
    void garbageOnTheWireLeavesServiceRunning_data();
    void garbageOnTheWireLeavesServiceRunning();
    void deepNestingIsRefused_data();
    void deepNestingIsRefused();
    void everySessionRouteRefusesWithoutSession_data();
    void everySessionRouteRefusesWithoutSession();
    void latestVersionNeedsNoSession_data();
    void latestVersionNeedsNoSession();
    void faultProxyRespondsInsteadOfRouting_data();
    void faultProxyRespondsInsteadOfRouting();
    void faultProxyHangKeepsRequestOpen();
    void faultProxyRecordsRequestAsSent_data();
    void faultProxyRecordsRequestAsSent();
    void faultProxySeesEveryHeaderOccurrence();
    void servicesLiveSideBySide();
    void servesHttpsWithTheGivenCertificate();
    void httpsOffersOnlyForwardSecretAeadSuites_data();
    void httpsOffersOnlyForwardSecretAeadSuites();
    void refusesAKeyOfAnotherCertificate();
};

// Most rows are near misses of a real route: another case, an added slash, an extra segment,
// another method. Each has to miss, so the router may not normalise a path before it matches.
void TestHttpFrame::unknownRoutesAnswerJson404_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/api/v1/nothing-here");
    QTest::newRow("outside the api") << QByteArray("GET") << QByteArray("/me");
    QTest::newRow("root") << QByteArray("GET") << QByteArray("/");
    QTest::newRow("api root") << QByteArray("GET") << QByteArray("/api/v1");
    QTest::newRow("paths are case-sensitive") << QByteArray("GET") << QByteArray("/api/v1/ME");
    QTest::newRow("older api version") << QByteArray("GET") << QByteArray("/api/v0/me");
    QTest::newRow("trailing slash") << QByteArray("GET") << QByteArray("/api/v1/me/");
    QTest::newRow("extra segment") << QByteArray("GET") << QByteArray("/api/v1/me/more");
    // A known path asked with another method answers 404 as well, not 405.
    QTest::newRow("wrong method for login") << QByteArray("GET") << QByteArray("/api/v1/login");
    QTest::newRow("wrong method for me") << QByteArray("DELETE") << QByteArray("/api/v1/me");
    // Splitting into segments has to come before percent-decoding. %2F then stays inside the
    // single segment "password/update" instead of making two segments of it.
    QTest::newRow("encoded slash is not a separator") << QByteArray("PUT") << QByteArray("/api/v1/password%2Fupdate");
}

void TestHttpFrame::unknownRoutesAnswerJson404()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());

    // A GET goes out without a body, the DELETE and PUT rows with an empty JSON object.
    const HttpResult reply = fixture.request(method, path, method == "GET" ? QByteArray() : QByteArray("{}"));
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    // The raw body is printed on failure, because a reply outside the JSON frame has no message to
    // show.
    QVERIFY2(!reply.message().isEmpty(), reply.body.constData());
}

// The limit set in the test is 4096 bytes and is inclusive. A body of 4096 bytes still reaches the
// login check and gets 401, one of 4097 is refused for its size with 413.
void TestHttpFrame::oversizedBodyIsRefused_data()
{
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<int>("status");

    // Login with a body that is valid JSON of the given size; under the limit it is
    // just wrong credentials.
    QTest::newRow("well under") << 100 << 401;
    QTest::newRow("exactly at the limit") << 4096 << 401;
    QTest::newRow("one byte over") << 4097 << 413;
    QTest::newRow("far over") << 300000 << 413;
}

void TestHttpFrame::oversizedBodyIsRefused()
{
    QFETCH(int, bodyBytes);
    QFETCH(int, status);
    // Starts from the test options and sets the limit itself, so the sizes in the table do not
    // depend on a default.
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.maxBodyBytes = 4096;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());

    const QByteArray prefix = R"({"email":"a@b.c","password":"x","pad":")";
    const QByteArray suffix = R"("})";
    // The fixed text takes 39 + 2 = 41 bytes and the pad fills the rest: a row of 100 bytes gets
    // 59 times "x". Sizes below 41 cannot be built, and the comparison below would show that.
    const QByteArray body = prefix + QByteArray(bodyBytes - prefix.size() - suffix.size(), 'x') + suffix;
    QCOMPARE(body.size(), bodyBytes);

    const HttpResult reply = fixture.request("POST", "/api/v1/login", body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!reply.message().isEmpty());
}

void TestHttpFrame::garbageOnTheWireLeavesServiceRunning_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("not http") << QByteArray("HELLO THERE\r\n\r\n");
    // The explicit length keeps the leading NUL, at which a plain C string would already end.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\xfe\r\n\r\n", 9);
    QTest::newRow("negative length") << QByteArray(
        "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n");
    QTest::newRow("bad utf-8 in json") << QByteArray(
        "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 18\r\n\r\n{\"email\":\"\xff\xfe\"}   ");
    // 1000 opening and 1000 closing brackets make up exactly the 2000 bytes the header announces.
    QTest::newRow("deeply nested json") << QByteArray(
                                               "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n")
            + QByteArray(1000, '[') + QByteArray(1000, ']');
    // No blank line ends the headers, so the service never has a whole request and may send no
    // reply at all.
    QTest::newRow("half a request") << QByteArray("GET /api/v1/me HTTP/1.1\r\nHost: x\r\n");
}

void TestHttpFrame::garbageOnTheWireLeavesServiceRunning()
{
    QFETCH(QByteArray, bytes);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());

    const HttpResult garbage = parseRawReply(fixture.rawExchange(bytes, 500));
    // Status 0 means that no reply could be read, which is allowed here. If one did come it has to
    // be a 4xx: neither a success nor a 5xx may answer such input.
    if (garbage.status != 0)
        QVERIFY2(garbage.status >= 400 && garbage.status < 500, garbage.body.constData());

    // An ordinary request to the same service shows that it still runs and routes.
    const HttpResult after = fixture.apiGet("/version/latest/korvanPos");
    QCOMPARE(after.status, 200);
}

void TestHttpFrame::deepNestingIsRefused_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // Puts `depth` nested arrays into the email value. Together with the object around them the
    // body is depth + 1 levels deep, so wrapped(31) makes 32 levels and wrapped(32) makes 33.
    const auto wrapped = [](int depth) -> QByteArray {
        return QByteArray(R"({"email":)") + QByteArray(depth, '[') + QByteArray(depth, ']')
            + QByteArray(R"(,"password":"x"})");
    };
    // The body object itself is the first level.
    QTest::newRow("32 levels") << QByteArray("/api/v1/login") << wrapped(31) << 400;
    // The status is 400 on both sides of the limit. Only the message tells a refused depth from an
    // email of the wrong type, which is why the test compares the message too.
    QTest::newRow("33 levels") << QByteArray("/api/v1/login") << wrapped(32) << 400;
    QTest::newRow("100,000 arrays") << QByteArray("/api/v1/login") << wrapped(100000) << 400;
    // The reply has to name the depth although the innermost "a" has no value: the check must trip
    // on the way in, before the text is read to its end.
    QTest::newRow("100,000 objects") << QByteArray("/api/v1/login")
                                     << QByteArray(QByteArray(R"({"email":)") + QByteArray(R"({"a":)").repeated(100000)
                                                   + QByteArray(100000, '}') + QByteArray(R"(,"password":"x"})"))
                                     << 400;
}

void TestHttpFrame::deepNestingIsRefused()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());

    const HttpResult reply = fixture.request("POST", path, body);
    QCOMPARE(reply.status, status);
    const bool tooDeep = reply.message() == QStringLiteral("Request body is nested too deeply");
    // 32 levels are accepted. Arrays sit inside the body object, so more than 31 of them cross the
    // limit. The row of objects counts the outer brace too, so there it takes more than 32.
    QCOMPARE(tooDeep, body.count('[') > 31 || body.count('{') > 32);

    // Handling 100,000 levels by recursion could exhaust the stack and end the process, so the
    // service has to answer once more.
    const HttpResult after = fixture.apiGet("/version/latest/korvanPos");
    QCOMPARE(after.status, 200);
}

void TestHttpFrame::everySessionRouteRefusesWithoutSession_data()
{
    QTest::addColumn<Cookies>("cookies");
    QTest::addColumn<QString>("message");

    QTest::newRow("no cookie") << Cookies{} << "Not signed in";
    // An empty token counts as no token, hence the message for a missing sign-in and not the one
    // for an unknown session.
    QTest::newRow("empty token") << Cookies{{"token", ""}} << "Not signed in";
    QTest::newRow("unknown token") << Cookies{{"token", "bm90LWEtcmVhbC10b2tlbg"}}
                                   << "Session is invalid or has expired";
    // A token_subuser cookie on its own does not sign anyone in; the service still asks for
    // "token".
    QTest::newRow("only a sub-user token") << Cookies{{"token_subuser", "bm90LWEtcmVhbC10b2tlbg"}} << "Not signed in";
}

// Walks the router's own table, so a route added later is covered without
// being listed here: every session route answers 401 before its handler runs.
void TestHttpFrame::everySessionRouteRefusesWithoutSession()
{
    QFETCH(Cookies, cookies);
    QFETCH(QString, message);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    // With an account in the store, the 401 replies below cannot be put down to an empty database.
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());

    // Matches one placeholder of a route pattern. Excluding "/" and ">" keeps the match inside one
    // segment, so two placeholders in a pattern are replaced separately.
    static const QRegularExpression parameter(QStringLiteral("<[^/>]+>"));
    const QList<svc::Router::RouteInfo> routes = fixture.service().router().routes();
    QSet<QString> publicRoutes;
    int sessionRoutes = 0;
    for (const svc::Router::RouteInfo &route : routes) {
        const QString name = QString::fromLatin1(route.method) + QLatin1Char(' ') + route.pattern;
        if (route.access == svc::Access::Public) {
            publicRoutes.insert(name);
            continue;
        }
        ++sessionRoutes;
        QString path = route.pattern;
        // Each placeholder gets the same 24 hex digits, the shape of an id: "/a/<b>" becomes
        // "/a/65a1f0c2b3d4e5f601234567".
        path.replace(parameter, QStringLiteral("65a1f0c2b3d4e5f601234567"));
        // The filled path must reach this very route, not an earlier look-alike.
        const auto match = fixture.service().router().match(route.method, svc::Router::decodedSegments(path.toUtf8()));
        QVERIFY2(match && match->access() == svc::Access::Session, qPrintable(name));

        const QByteArray body = route.method == "GET" || route.method == "DELETE" ? QByteArray() : QByteArray("{}");
        const HttpResult reply = fixture.request(route.method, "/api/v1" + path.toUtf8(), body, cookies);
        // The route's name goes into the failure text, because one slot walks the whole table and
        // stops at the first route that fails.
        QVERIFY2(reply.status == 401, qPrintable(name + QStringLiteral(": ") + QString::number(reply.status)));
        QCOMPARE(reply.message(), message);
    }
    // A lower bound on the count keeps the loop from passing on an empty or shortened table.
    QVERIFY(sessionRoutes >= 25);
    // The public routes are listed in full, so opening another route to everyone fails here until
    // this list is changed as well. The extra parentheses keep the commas inside the braces from
    // splitting the macro's arguments.
    QCOMPARE(publicRoutes,
             (QSet<QString>{QStringLiteral("POST /login"), QStringLiteral("GET /version/latest/korvanPos"),
                            QStringLiteral("POST /customer/qrOrder"), QStringLiteral("POST /customer/onlineOrder")}));
}

void TestHttpFrame::latestVersionNeedsNoSession_data()
{
    QTest::addColumn<QString>("configured");

    // An empty text leaves the option as testOptions() set it, and the reply then carries 1.0.3.
    QTest::newRow("default") << QString();
    QTest::newRow("newer") << QStringLiteral("2.4.10");
}

void TestHttpFrame::latestVersionNeedsNoSession()
{
    QFETCH(QString, configured);
    svc::ServiceOptions options = ServiceFixture::testOptions();
    if (!configured.isEmpty())
        options.latestVersion = configured;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());

    const HttpResult reply = fixture.apiGet("/version/latest/korvanPos");
    QCOMPARE(reply.status, 200);
    const std::string expected = configured.isEmpty() ? "1.0.3" : configured.toStdString();
    // Compares bytes with the compact dump, so an extra key or any whitespace in the reply fails
    // too.
    QCOMPARE(reply.body, QByteArray::fromStdString(Json{{"data", {{"version", expected}}}}.dump()));
}

void TestHttpFrame::faultProxyRespondsInsteadOfRouting_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    QTest::newRow("server error on a real route")
        << QByteArray("/api/v1/version/latest/korvanPos") << 500 << QByteArray(R"({"message":"boom"})")
        << QByteArray("application/json");
    QTest::newRow("unauthorised on sign-in")
        << QByteArray("/api/v1/login") << 401 << QByteArray(R"({"message":"nope"})") << QByteArray("application/json");
    // A success can be faked for a path that no route has. The body has to arrive byte for byte,
    // "2.0" included.
    QTest::newRow("success on an unknown path")
        << QByteArray("/api/v1/made-up") << 200 << QByteArray(R"({"data":[1,2.0]})") << QByteArray("application/json");
    QTest::newRow("html from a proxy") << QByteArray("/api/v1/me") << 502 << QByteArray("<html>bad gateway</html>")
                                       << QByteArray("text/html");
}

void TestHttpFrame::faultProxyRespondsInsteadOfRouting()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    // The rule is asked about each request, and a FaultReply left at its defaults passes the
    // request on to the router. It refers to the fetched values by reference; they are declared
    // before the fixture and so outlive it.
    fixture.setFaultRule([&](const svc::IncomingRequest &request) {
        FaultReply reply;
        if (request.path.toUtf8() == QByteArray::fromPercentEncoding(path)) {
            reply.kind = FaultReply::Kind::Respond;
            reply.status = status;
            reply.body = body;
            reply.contentType = contentType;
        }
        return reply;
    });

    // Sent as GET in each row, also for login, where routing alone would answer 404. Getting the
    // faked status instead shows that the rule runs ahead of the router.
    const HttpResult faked = fixture.request("GET", path);
    QCOMPARE(faked.status, status);
    QCOMPARE(faked.body, body);
    QCOMPARE(faked.header("Content-Type"), contentType);

    // Requests the proxy passes on are routed as usual.
    const HttpResult other = fixture.apiGet(path.endsWith("korvanPos") ? "/me" : "/version/latest/korvanPos");
    // The second request has to be one the rule does not match. The row that faked the version
    // route asks for /me and gets 401; the other rows ask for the version route and get 200.
    QVERIFY(other.status == 200 || other.status == 401);
    QVERIFY(other.body != body);
}

void TestHttpFrame::faultProxyHangKeepsRequestOpen()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    int seen = 0;
    fixture.setFaultRule([&](const svc::IncomingRequest &request) {
        ++seen;
        FaultReply reply;
        if (request.path == QLatin1String("/api/v1/version/latest/korvanPos"))
            reply.kind = FaultReply::Kind::Hang;
        return reply;
    });

    // A hung request never gets a status. The client gives up at the time limit passed here and
    // reports timedOut with status 0.
    const HttpResult hung = fixture.request("GET", "/api/v1/version/latest/korvanPos", {}, {}, 600);
    QVERIFY(hung.timedOut);
    QCOMPARE(hung.status, 0);

    // The same over a bare socket, without the client library in between: with no bytes to parse,
    // the status is again 0.
    const HttpResult rawHung = parseRawReply(
        fixture.rawExchange("GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHost: x\r\n\r\n", 400));
    QCOMPARE(rawHung.status, 0);

    const HttpResult passed = fixture.apiGet("/me");
    QCOMPARE(passed.status, 401);
    // Two hung requests and one passed on: the rule saw each of them once, so nothing was sent
    // again after a timeout.
    QCOMPARE(seen, 3);
}

void TestHttpFrame::faultProxyRecordsRequestAsSent_data()
{
    QTest::addColumn<QByteArray>("rawRequest");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("rawPath");
    QTest::addColumn<bool>("hasQuery");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("no query at all") << QByteArray("GET /api/v1/me HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("GET")
                                     << QStringLiteral("/api/v1/me") << QByteArray("/api/v1/me") << false
                                     << QByteArray() << QByteArray();
    // The query is empty here and in the row above. Only hasQuery tells "/me?" from "/me".
    QTest::newRow("empty query is still a query")
        << QByteArray("GET /api/v1/me? HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("GET")
        << QStringLiteral("/api/v1/me") << QByteArray("/api/v1/me") << true << QByteArray() << QByteArray();
    QTest::newRow("encoded query kept as sent")
        << QByteArray("GET /api/v1/items?q=a%2Bb&page=2 HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("GET")
        << QStringLiteral("/api/v1/items") << QByteArray("/api/v1/items") << true << QByteArray("q=a%2Bb&page=2")
        << QByteArray();
    // path holds the decoded text and rawPath the bytes as sent. %20, %26 and %2F turn into a
    // blank, "&" and "/", so only rawPath still shows which slash separates segments.
    QTest::newRow("encoded path decoded once")
        << QByteArray("DELETE /api/v1/party/Ram%20%26%20Sons%2F1 HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray("DELETE")
        << QStringLiteral("/api/v1/party/Ram & Sons/1") << QByteArray("/api/v1/party/Ram%20%26%20Sons%2F1") << false
        << QByteArray() << QByteArray();
    // The length of 13 bytes has to be exact. The request is sent twice on one connection, and a
    // wrong length would shift where the second one starts.
    QTest::newRow("body of a post") << QByteArray(
        "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 13\r\n\r\n{\"price\":2.0}")
                                    << QByteArray("POST") << QStringLiteral("/api/v1/login")
                                    << QByteArray("/api/v1/login") << false << QByteArray()
                                    << QByteArray("{\"price\":2.0}");
}

void TestHttpFrame::faultProxyRecordsRequestAsSent()
{
    QFETCH(QByteArray, rawRequest);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, rawPath);
    QFETCH(bool, hasQuery);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, body);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QList<svc::IncomingRequest> recorded;
    fixture.setFaultRule([&](const svc::IncomingRequest &request) {
        // Keeps a copy of the request and returns the default reply, so the router still answers.
        recorded.append(request);
        return FaultReply{};
    });

    // Twice on one connection: the second request must be described as exactly as the first.
    const HttpResult reply = parseRawReply(fixture.rawExchange(rawRequest + rawRequest));
    // Any status will do, since only the record is tested; /me without a session, for one, is
    // refused.
    QVERIFY(reply.status >= 200);
    // The second request may reach the rule after the first reply has been read, so the count is
    // waited for.
    QTRY_COMPARE(recorded.size(), 2);
    for (const svc::IncomingRequest &seen : std::as_const(recorded)) {
        QCOMPARE(seen.method, method);
        QCOMPARE(seen.path, path);
        QCOMPARE(seen.rawPath, rawPath);
        QCOMPARE(seen.hasQuery, hasQuery);
        QCOMPARE(seen.query, query);
        QCOMPARE(seen.body, body);
        QCOMPARE(seen.header("host"), QByteArray("x"));
    }
}

void TestHttpFrame::faultProxySeesEveryHeaderOccurrence()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    std::optional<svc::IncomingRequest> recorded;
    fixture.setFaultRule([&](const svc::IncomingRequest &request) {
        recorded = request;
        return FaultReply{};
    });

    fixture.rawExchange("GET /api/v1/me HTTP/1.1\r\nHost: x\r\nCookie: a=1\r\nX-Till: 7\r\ncookie: b=2\r\n\r\n");
    QVERIFY(recorded);
    // Header names are matched without regard to case, and a repeated header keeps all its values
    // in the order they were sent.
    QCOMPARE(recorded->headerValues("Cookie"), (QList<QByteArray>{"a=1", "b=2"}));
    QCOMPARE(recorded->header("x-till"), QByteArray("7"));
    // A header that was not sent reads as an empty value.
    QCOMPARE(recorded->header("Authorization"), QByteArray());

    // Through the client library too: no "?" goes out when there is no query.
    recorded.reset();
    fixture.apiGet("/me");
    // recorded was reset before the request, so a value here proves that the rule saw this one.
    QVERIFY(recorded);
    QVERIFY(!recorded->hasQuery);
    fixture.apiGet("/me?");
    // The request before left hasQuery false, so true can only come from "/me?".
    QVERIFY(recorded->hasQuery);
}

void TestHttpFrame::servicesLiveSideBySide()
{
    ServiceFixture first;
    ServiceFixture second;
    QVERIFY(first.isReady());
    QVERIFY(second.isReady());
    // Both services are up at the same time, each on a port of its own.
    QVERIFY(first.port() != second.port());

    QVERIFY(!first.createBusiness(QStringLiteral("one@shop.in"), QStringLiteral("password-1")).isEmpty());
    QCOMPARE(first.accounts().accountCount(), 1);
    QCOMPARE(second.accounts().accountCount(), 0);
    QVERIFY(!first.login(QStringLiteral("one@shop.in"), QStringLiteral("password-1")).token.isEmpty());
    // The same credentials have to fail at the other service: accounts belong to one service's
    // store and not to anything the process shares. A refused login shows as an empty token.
    QVERIFY(second.login(QStringLiteral("one@shop.in"), QStringLiteral("password-1")).token.isEmpty());
}

namespace {
// POS_SERVICE_TEST_DATA comes from the build and has to be a string literal, because it is joined
// with "/" at compile time.
QString testData(const char *name)
{
    return QStringLiteral(POS_SERVICE_TEST_DATA "/") + QLatin1String(name);
}
} // namespace

void TestHttpFrame::servesHttpsWithTheGivenCertificate()
{
    svc::Service service(ServiceFixture::testOptions());
    QString error;
    QVERIFY2(service.open(&error), qPrintable(error));
    QVERIFY2(service.setTls(testData("test-cert.pem"), testData("test-key.pem"), &error), qPrintable(error));
    // Port 0 lets the system choose a free one. listen() returns the port it got, and 0 stands for
    // failure.
    const quint16 port = service.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);

    QFile certificateFile(testData("test-cert.pem"));
    QVERIFY(certificateFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The test certificate becomes the client's only authority, replacing the system's list. Peer
    // verification stays on, so the handshake succeeds only if the service presents a certificate
    // that this one vouches for.
    tls.setCaCertificates(QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem));
    QSslSocket socket;
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    QVERIFY2(socket.waitForEncrypted(kHungMs), qPrintable(socket.errorString()));
    // "Connection: close" makes the service end the connection after the reply; without it the
    // read loop below would run into its full time limit.
    socket.write("GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray received;
    while (socket.waitForReadyRead(kHungMs))
        received += socket.readAll();
    // Picks up bytes that arrived together with the close, after the last successful wait.
    received += socket.readAll();
    const HttpResult reply = parseRawReply(received);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.json.is_object());

    // Plain HTTP to the HTTPS port gets no reply, and the service goes on.
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(plain.waitForConnected(kHungMs));
    plain.write("GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHost: x\r\n\r\n");
    // The result of the wait is ignored on purpose: closing the connection and staying silent are
    // both acceptable, as long as no 200 comes back.
    plain.waitForReadyRead(1000);
    QVERIFY(!plain.readAll().startsWith("HTTP/1.1 200"));
    // A new TLS handshake shows that the plain client did not bring the listener down.
    QSslSocket again;
    again.setSslConfiguration(tls);
    again.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    QVERIFY2(again.waitForEncrypted(kHungMs), qPrintable(again.errorString()));
}

void TestHttpFrame::httpsOffersOnlyForwardSecretAeadSuites_data()
{
    QTest::addColumn<int>("protocol"); // QSsl::SslProtocol
    QTest::addColumn<QStringList>("offered"); // in the client's order of preference; none: the client's own
    QTest::addColumn<QString>("chosen"); // empty: the handshake fails

    const auto tls12 = int(QSsl::TlsV1_2);
    // Each CBC row offers that one suite alone. If the service refuses it, nothing is left to
    // agree on and the handshake has to fail.
    QTest::newRow("CBC with SHA-1") << tls12 << QStringList{QStringLiteral("ECDHE-ECDSA-AES128-SHA")} << QString();
    QTest::newRow("CBC with SHA-256") << tls12 << QStringList{QStringLiteral("ECDHE-ECDSA-AES128-SHA256")} << QString();
    QTest::newRow("CBC of AES-256") << tls12 << QStringList{QStringLiteral("ECDHE-ECDSA-AES256-SHA384")} << QString();
    QTest::newRow("GCM") << tls12 << QStringList{QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256")}
                         << QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256");
    QTest::newRow("ChaCha20") << tls12 << QStringList{QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305")}
                              << QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305");
    // The service's order decides: a client that prefers CBC or ChaCha20 gets AES-GCM.
    QTest::newRow("the service's order") << tls12
                                         << QStringList{QStringLiteral("ECDHE-ECDSA-AES128-SHA"),
                                                        QStringLiteral("ECDHE-ECDSA-CHACHA20-POLY1305"),
                                                        QStringLiteral("ECDHE-ECDSA-AES256-GCM-SHA384"),
                                                        QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256")}
                                         << QStringLiteral("ECDHE-ECDSA-AES128-GCM-SHA256");
    // With an empty list setCiphers() is not called, so the client offers its own suites and the
    // service's preference still has to win.
    QTest::newRow("TLS 1.3") << int(QSsl::TlsV1_3) << QStringList() << QStringLiteral("TLS_AES_128_GCM_SHA256");
}

void TestHttpFrame::httpsOffersOnlyForwardSecretAeadSuites()
{
    QFETCH(int, protocol);
    QFETCH(QStringList, offered);
    QFETCH(QString, chosen);
    svc::Service service(ServiceFixture::testOptions());
    QString error;
    QVERIFY2(service.open(&error), qPrintable(error));
    QVERIFY2(service.setTls(testData("test-cert.pem"), testData("test-key.pem"), &error), qPrintable(error));
    const quint16 port = service.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);

    QFile certificateFile(testData("test-cert.pem"));
    QVERIFY(certificateFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem));
    // Pins the client to one protocol version. Otherwise a TLS 1.2 row could settle on 1.3, whose
    // suites are not among the offered ones.
    tls.setProtocol(QSsl::SslProtocol(protocol));
    if (!offered.isEmpty()) {
        QList<QSslCipher> ciphers;
        for (const QString &name : std::as_const(offered)) {
            const QSslCipher cipher(name);
            // A name the TLS library does not know gives a null cipher. Without this check the row
            // would offer less than it says, and a failed handshake would prove nothing.
            QVERIFY2(!cipher.isNull(), qPrintable(name));
            ciphers.append(cipher);
        }
        tls.setCiphers(ciphers);
    }
    QSslSocket socket;
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    const bool encrypted = socket.waitForEncrypted(kHungMs);
    if (chosen.isEmpty()) {
        // If the handshake did succeed, the failure text names the suite that was agreed on.
        QVERIFY2(!encrypted, qPrintable(socket.sessionCipher().name()));
        return;
    }
    QVERIFY2(encrypted, qPrintable(socket.errorString()));
    QCOMPARE(socket.sessionCipher().name(), chosen);
    // A whole request shows that the chosen suite carries traffic and not just the handshake.
    socket.write("GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray received;
    while (socket.waitForReadyRead(kHungMs))
        received += socket.readAll();
    received += socket.readAll();
    QCOMPARE(parseRawReply(received).status, 200);
}

void TestHttpFrame::refusesAKeyOfAnotherCertificate()
{
    svc::Service service(ServiceFixture::testOptions());
    QString error;
    QVERIFY(service.open(&error));
    // The mismatch has to come out of setTls() itself, with a reason in `error`, before listen()
    // opens any port.
    QVERIFY(!service.setTls(testData("test-cert.pem"), testData("other-key.pem"), &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot use the certificate and key")), qPrintable(error));
}

// Sockets need an event loop but no window, so this main creates a QCoreApplication. The .moc has
// to be included below because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestHttpFrame)
#include "tst_httpframe.moc"
