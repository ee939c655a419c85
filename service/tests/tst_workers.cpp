#include <algorithm>

#include <QElapsedTimer>
#include <QTest>

#include "servicefixture.h"
#include "shopbodies.h"

using namespace svctest;

// Handlers run on worker threads, each with its own database connection: slow
// sign-ins leave other tills' requests alone, and writes from many tills at once
// all land.
class TestWorkers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInsDoNotHoldOtherRequests();
    void writesFromManyConnectionsAllLand();
};

namespace {

const QString kEmail = QStringLiteral("owner@ashastores.in");
const QString kPassword = QStringLiteral("chai-and-biscuits");
const QByteArray kPage = "/api/v1/inventory/me?page=1&limit=20";

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

void TestWorkers::signInsDoNotHoldOtherRequests()
{
    // Real Argon2id cost, and as few workers as a two-core till server has.
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.fastPasswordHashing = false;
    options.workerThreads = 2;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kEmail, kPassword).isEmpty());
    const Credentials owner = fixture.login(kEmail, kPassword);
    QVERIFY(!owner.token.isEmpty());

    // Counts the sign-ins that reached the service; set before any timing, so that
    // pages alone and pages during sign-ins pass the same hook.
    int signInsArrived = 0;
    fixture.service().setRequestHook([&](const svc::IncomingRequest &request) {
        if (request.path == QLatin1String("/api/v1/login"))
            ++signInsArrived;
        return svc::HookReply{};
    });

    const auto pages = cookielessNetwork();
    const auto timedPage = [&] {
        QElapsedTimer timer;
        timer.start();
        const HttpResult page = httpRequest(*pages, fixture.port(), "GET", kPage, {}, owner.cookies());
        return page.status == 200 ? double(timer.nsecsElapsed()) / 1e6 : -1.0;
    };
    QList<double> alone;
    for (int i = 0; i < 9; ++i)
        alone.append(timedPage());
    QVERIFY(!alone.contains(-1.0));

    // Eight sign-ins at once, on connections of their own (a network manager opens
    // at most six per host); they are wrong passwords of unknown accounts so that
    // no sign-in lock is counted, but each still costs a full hash.
    const auto firstFour = cookielessNetwork();
    const auto lastFour = cookielessNetwork();
    QList<QNetworkReply *> signIns;
    for (int i = 0; i < 8; ++i) {
        const QByteArray body = QByteArray::fromStdString(
            Json{{"email", "till" + std::to_string(i) + "@ashastores.in"}, {"password", "wrong-password"}}.dump());
        signIns.append(startRequest(i < 4 ? *firstFour : *lastFour, fixture.port(), "POST", "/api/v1/login", body));
    }
    QElapsedTimer signInTime;
    signInTime.start();
    // All eight are in: two hashing, six waiting for a worker.
    QTRY_COMPARE_WITH_TIMEOUT(signInsArrived, 8, 10000);
    QList<double> during;
    while (during.size() < 9) {
        const double latency = timedPage();
        QVERIFY(latency >= 0);
        during.append(latency);
    }
    const bool signInsStillRunning = std::any_of(signIns.begin(), signIns.end(),
                                                 [](QNetworkReply *reply) { return reply->isRunning(); });
    const QList<HttpResult> signedIn = awaitReplies(signIns, 60000);
    for (const HttpResult &result : signedIn)
        QCOMPARE(result.status, 401);
    QVERIFY2(signInsStillRunning, "the sign-ins ended before the pages: the test measured nothing");

    // The first page is asked while six sign-ins wait for a worker: queued behind
    // them it would wait for several hashes, so the slowest page tells.
    const double aloneMs = median(alone);
    const double duringMs = *std::max_element(during.begin(), during.end());
    qInfo("page alone %.1f ms (median), during eight sign-ins %.1f ms (slowest); sign-ins took %lld ms", aloneMs,
          duringMs, signInTime.elapsed());
    QVERIFY2(duringMs <= 4 * aloneMs + 150,
             qPrintable(QStringLiteral("a page took %1 ms during sign-ins, %2 ms alone").arg(duringMs).arg(aloneMs)));
}

void TestWorkers::writesFromManyConnectionsAllLand()
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.workerThreads = 4;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kEmail, kPassword).isEmpty());
    const Credentials owner = fixture.login(kEmail, kPassword);
    QVERIFY(!owner.token.isEmpty());

    constexpr int kTills = 4;
    constexpr int kPerTill = 10;
    std::vector<std::unique_ptr<QNetworkAccessManager>> tills;
    QList<QNetworkReply *> writes;
    for (int till = 0; till < kTills; ++till) {
        tills.push_back(cookielessNetwork());
        for (int i = 0; i < kPerTill; ++i)
            writes.append(startRequest(*tills.back(), fixture.port(), "POST", "/api/v1/inventory/new",
                                       productBody(till * kPerTill + i), owner.cookies()));
    }
    const QList<HttpResult> results = awaitReplies(writes, 30000);
    for (const HttpResult &result : results)
        QVERIFY2(result.status == 200 || result.status == 201, result.body.constData());

    const QList<QVariantMap> stored = fixture.select(QStringLiteral("SELECT COUNT(*) AS n FROM products"));
    QCOMPARE(stored.first().value(QStringLiteral("n")).toInt(), kTills * kPerTill);
}

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
