/*
 * Checks that the router picks a route by method, case-sensitive path and number of segments,
 * hands over decoded path parameters, and runs a session route only once its session check has
 * passed. Both tests build their own router, match a method with the segments of a raw path, then
 * run the match with a request context and a session check. The handlers note what they saw in a
 * local variable, so the tests judge by which handler ran and with what, not by its reply.
 */
#include <QTest>

#include "http/httperror.h"
#include "http/router.h"

// Route matching that later endpoint groups (ids in paths, look-alike paths) depend on.
class TestRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesMethodAndExactPath_data();
    void matchesMethodAndExactPath();
    void sessionRouteRunsOnlyWithSession_data();
    void sessionRouteRunsOnlyWithSession();
};

void TestRouter::matchesMethodAndExactPath_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("rawPath");
    QTest::addColumn<QString>("expectedRoute"); // empty: no match
    QTest::addColumn<QString>("expectedId");

    QTest::newRow("list") << QByteArray("GET") << QByteArray("/billingOrder/all") << "all"
                          << "";
    QTest::newRow("case matters") << QByteArray("GET") << QByteArray("/billingorder/all") << ""
                                  << "";
    QTest::newRow("look-alike route") << QByteArray("POST") << QByteArray("/billingorder/new") << "new"
                                      << "";
    QTest::newRow("look-alike with other case") << QByteArray("POST") << QByteArray("/billingOrder/new") << ""
                                                << "";
    QTest::newRow("method matters") << QByteArray("GET") << QByteArray("/billingorder/new") << ""
                                    << "";
    QTest::newRow("id parameter") << QByteArray("GET") << QByteArray("/billingOrder/65a1f0c2b3d4e5f601234567") << "one"
                                  << "65a1f0c2b3d4e5f601234567";
    // "/billingOrder/<id>" would fit this path too, with "all" as the id. The literal route wins
    // because the test adds it before the one with the parameter.
    QTest::newRow("literal beats parameter when first") << QByteArray("GET") << QByteArray("/billingOrder/all") << "all"
                                                        << "";
    QTest::newRow("parameter decoded") << QByteArray("GET") << QByteArray("/billingOrder/Ram%20%26%20Sons") << "one"
                                       << "Ram & Sons";
    // The path has to be split before it is decoded: decoded first, a%2Fb would become two
    // segments and no route here would match.
    QTest::newRow("encoded slash stays in parameter") << QByteArray("GET") << QByteArray("/billingOrder/a%2Fb") << "one"
                                                      << "a/b";
    QTest::newRow("two parameters") << QByteArray("DELETE") << QByteArray("/party/p1/item/i%3F2") << "item"
                                    << "i?2";
    QTest::newRow("missing parameter") << QByteArray("GET") << QByteArray("/billingOrder/") << ""
                                       << "";
    QTest::newRow("too many segments") << QByteArray("GET") << QByteArray("/billingOrder/x/y") << ""
                                       << "";
    QTest::newRow("too few segments") << QByteArray("GET") << QByteArray("/billingOrder") << ""
                                      << "";
}

void TestRouter::matchesMethodAndExactPath()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, rawPath);
    QFETCH(QString, expectedRoute);
    QFETCH(QString, expectedId);

    svc::Router router;
    QString hit;
    // The handler keeps its name by value, since the argument is gone once `named` returns, but
    // `hit` by reference, so a run is seen by the test.
    const auto named = [&hit](const QString &name) {
        return [&hit, name](const svc::RequestContext &) {
            hit = name;
            return svc::Reply::ok(svc::Json::object());
        };
    };
    router.addPublic("GET", QStringLiteral("/billingOrder/all"), named(QStringLiteral("all")));
    router.addPublic("POST", QStringLiteral("/billingorder/new"), named(QStringLiteral("new")));
    router.addPublic("GET", QStringLiteral("/billingOrder/<id>"), named(QStringLiteral("one")));
    router.addPublic("DELETE", QStringLiteral("/party/<partyId>/item/<id>"), named(QStringLiteral("item")));

    const auto match = router.match(method, svc::Router::decodedSegments(rawPath));
    QCOMPARE(bool(match), !expectedRoute.isEmpty());
    // A row without a route ends here; the comparison above has already shown that no match was
    // expected.
    if (!match)
        return;
    // The session check throws, so a public route that asked for a session would never reach the
    // comparisons below.
    match->run(svc::RequestContext{}, [](const QHash<QString, QString> &) -> svc::Session {
        throw svc::Unauthorized(QStringLiteral("a public route asked for a session"));
    });
    QCOMPARE(hit, expectedRoute);
    // A route without an id gives a null string here, which compares equal to the empty one in the
    // row.
    QCOMPARE(match->params.value(QStringLiteral("id")), expectedId);
    if (expectedRoute == QLatin1String("item"))
        QCOMPARE(match->params.value(QStringLiteral("partyId")), QStringLiteral("p1"));
}

void TestRouter::sessionRouteRunsOnlyWithSession_data()
{
    QTest::addColumn<bool>("signedIn");

    QTest::newRow("signed in") << true;
    QTest::newRow("no session") << false;
}

void TestRouter::sessionRouteRunsOnlyWithSession()
{
    QFETCH(bool, signedIn);

    svc::Router router;
    QString seenBusiness;
    router.add("GET", QStringLiteral("/kot/<kotId>"), [&](const svc::RequestContext &, const svc::Session &session) {
        seenBusiness = session.businessId;
        return svc::Reply::ok(svc::Json::object());
    });
    const auto match = router.match("GET", svc::Router::decodedSegments("/kot/12"));
    QVERIFY(match);
    // The access kind can be read from the match before anything has run.
    QCOMPARE(match->access(), svc::Access::Session);

    const svc::SessionCheck check = [signedIn](const QHash<QString, QString> &) {
        if (!signedIn)
            throw svc::Unauthorized(QStringLiteral("Not signed in"));
        return svc::Session{QStringLiteral("65a1f0c2b3d4e5f601234567"), std::nullopt, "hash", std::nullopt};
    };
    // Stays 200 when run() returns; only a thrown HttpError changes it.
    int status = 200;
    try {
        match->run(svc::RequestContext{}, check);
    } catch (const svc::HttpError &error) {
        status = error.status();
    }
    QCOMPARE(status, signedIn ? 200 : 401);
    // An empty value shows that the handler did not run at all without a session.
    QCOMPARE(seenBusiness, signedIn ? QStringLiteral("65a1f0c2b3d4e5f601234567") : QString());
}

QTEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
