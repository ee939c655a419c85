#include <algorithm>
#include <atomic>
#include <mutex>

#include <QSemaphore>
#include <QTest>

#include "http/workerpool.h"

#include "servicefixture.h"
#include "shopbodies.h"
#include "testaccounts.h"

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
    void hashingRunsAFixedNumberAtOnce();
    void oneClientsHashesLeaveOthersTheirTurn_data();
    void oneClientsHashesLeaveOthersTheirTurn();
};

namespace {

const QByteArray kPage = "/api/v1/inventory/me?page=1&limit=20";

} // namespace

void TestWorkers::signInsDoNotHoldOtherRequests()
{
    // Real Argon2id cost, and as few workers as a two-core till server has.
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.fastPasswordHashing = false;
    options.workerThreads = 2;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());
    const Credentials owner = fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!owner.token.isEmpty());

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
    const auto unanswered = [&] {
        return int(
            std::count_if(signIns.begin(), signIns.end(), [](QNetworkReply *reply) { return reply->isRunning(); }));
    };
    // All eight are in: one hashing (the other worker is kept for quick requests),
    // seven waiting their turn.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().requestsInProgress(), 8, kHungMs);

    // Pages asked now are answered between the hashes, not after them: queued behind
    // the waiting sign-ins the first would come when at most two were left.
    const auto pages = cookielessNetwork();
    QList<int> stillSigningIn;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(httpRequest(*pages, fixture.port(), "GET", kPage, {}, owner.cookies(), kHungMs).status, 200);
        stillSigningIn.append(unanswered());
    }
    const QList<HttpResult> signedIn = awaitReplies(signIns, kHungMs);
    for (const HttpResult &result : signedIn)
        QCOMPARE(result.status, 401);
    QStringList left;
    for (const int count : std::as_const(stillSigningIn))
        left.append(QString::number(count));
    QVERIFY2(
        stillSigningIn.first() >= 5,
        qPrintable(QStringLiteral("sign-ins left unanswered after each page: ") + left.join(QStringLiteral(", "))));
}

void TestWorkers::writesFromManyConnectionsAllLand()
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.workerThreads = 4;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());
    const Credentials owner = fixture.login(kOwnerEmail, kOwnerPassword);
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
    const QList<HttpResult> results = awaitReplies(writes, kHungMs);
    for (const HttpResult &result : results)
        QVERIFY2(result.status == 200 || result.status == 201, result.body.constData());

    const QList<QVariantMap> stored = fixture.select(QStringLiteral("SELECT COUNT(*) AS n FROM products"));
    QCOMPARE(stored.first().value(QStringLiteral("n")).toInt(), kTills * kPerTill);
}

// However many threads a big server gives the pool, only a few hashes (64 MB each)
// run at once; the others wait their turn, and quick jobs still find a thread.
void TestWorkers::hashingRunsAFixedNumberAtOnce()
{
    constexpr int kThreads = 16;
    constexpr int kHashes = 12;
    constexpr int kLimit = svc::WorkerPool::kMaxSlowRunning;
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::atomic<bool> quickRan{false};
    QSemaphore finish;
    svc::WorkerPool pool(kThreads, {});
    QCOMPARE(pool.slowLimit(), kLimit);
    for (int i = 0; i < kHashes; ++i) {
        pool.submit(
            [&] {
                const int now = ++running;
                for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);)
                    ;
                ++started;
                finish.acquire();
                --running;
            },
            true);
    }
    QTRY_COMPARE_WITH_TIMEOUT(started.load(), kLimit, 60000);
    pool.submit([&] { quickRan = true; });
    QTRY_VERIFY_WITH_TIMEOUT(quickRan.load(), 60000);
    // Each hash that ends lets one more start, never more.
    for (int ended = 1; ended <= kHashes - kLimit; ++ended) {
        finish.release();
        QTRY_COMPARE_WITH_TIMEOUT(started.load(), kLimit + ended, 60000);
    }
    finish.release(kLimit);
    pool.stop();
    QCOMPARE(started.load(), kHashes);
    QCOMPARE(peak.load(), kLimit);
}

void TestWorkers::oneClientsHashesLeaveOthersTheirTurn_data()
{
    QTest::addColumn<int>("threads");

    QTest::newRow("a big server") << 16;
    QTest::newRow("a two-core server") << 2;
}

// A flood of hashes from one client takes at most half the places for hashing (one,
// where there is only one), and another client's hash starts next whenever a place
// is free: at once where one is left, else as soon as one of the flood's ends.
void TestWorkers::oneClientsHashesLeaveOthersTheirTurn()
{
    QFETCH(int, threads);
    constexpr int kFlood = 12;
    const QString flood = QStringLiteral("203.0.113.7");
    svc::WorkerPool pool(threads, {});
    const int perClient = pool.slowLimitPerClient();
    QVERIFY(perClient >= 1 && perClient <= (pool.slowLimit() + 1) / 2);
    std::mutex startsMutex;
    QString starts; // 'f' for each of the flood's, 't' for the till's, as they start
    std::atomic<int> started{0};
    QSemaphore finish;
    const auto start = [&](QChar who) {
        std::lock_guard lock(startsMutex);
        starts.append(who);
        ++started;
    };
    for (int i = 0; i < kFlood; ++i) {
        pool.submit(
            [&] {
                start(QLatin1Char('f'));
                finish.acquire();
            },
            true, flood);
    }
    QTRY_COMPARE_WITH_TIMEOUT(started.load(), perClient, 60000);
    pool.submit([&] { start(QLatin1Char('t')); }, true, QStringLiteral("198.51.100.20"));
    if (perClient == pool.slowLimit())
        finish.release();
    const auto tillAt = [&] {
        std::lock_guard lock(startsMutex);
        return starts.indexOf(QLatin1Char('t'));
    };
    QTRY_VERIFY_WITH_TIMEOUT(tillAt() >= 0, 60000);
    QCOMPARE(tillAt(), perClient);
    finish.release(kFlood);
    QTRY_COMPARE_WITH_TIMEOUT(started.load(), kFlood + 1, 60000);
    pool.stop();
}

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
