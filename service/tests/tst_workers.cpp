#include <algorithm>

#include <QTest>

#include "servicefixture.h"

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

QByteArray productBody(int i)
{
    return QByteArray::fromStdString(Json{
        {"name", "Toor Dal " + std::to_string(i) + " kg"}, {"purchasePrice", "56.50"}, {"sellingPrice", "100"},
        {"barCode", "8901234" + std::to_string(100000 + i)}, {"quantity", "12"}, {"hsn", "0713"}, {"id", nullptr},
        {"GSTRate", "5"}, {"saleSGST", "2.38"}, {"saleCGST", "2.38"}, {"saleIGST", "4.76"}, {"purchaseSGST", "1.35"},
        {"purchaseCGST", "1.35"}, {"purchaseIGST", "2.69"}, {"condition", true}, {"baseSellingPrice", "95.24"},
        {"basePurchasePrice", "53.81"}, {"sellerName", nullptr}, {"available", true}, {"GSTincluded", true},
        {"batchNumber", "TD-1"}, {"mrp", "110"}, {"subProducts", Json::array()}}.dump());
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
    const auto page = [&] { return httpRequest(*pages, fixture.port(), "GET", kPage, {}, owner.cookies()).status; };
    QCOMPARE(page(), 200);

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
        return std::count_if(signIns.begin(), signIns.end(), [](QNetworkReply *reply) { return reply->isRunning(); });
    };
    // All eight are in: two hashing, six waiting for a worker.
    QTRY_COMPARE(signInsArrived, 8);
    // The first page is asked while six sign-ins wait for a worker. Queued behind
    // them on two workers it would come back only after six of them were answered,
    // so the sign-ins still unanswered when it comes back tell, whatever the
    // machine's speed.
    QCOMPARE(page(), 200);
    const auto unansweredAfterFirstPage = unanswered();
    for (int i = 0; i < 8; ++i)
        QCOMPARE(page(), 200);
    const QList<HttpResult> signedIn = awaitReplies(signIns, kHungMs);
    for (const HttpResult &result : signedIn)
        QCOMPARE(result.status, 401);
    qInfo("%lld of 8 sign-ins unanswered when the first page came back", qint64(unansweredAfterFirstPage));
    QVERIFY2(unansweredAfterFirstPage >= 3, "the first page waited behind the sign-ins");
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
    const QList<HttpResult> results = awaitReplies(writes, kHungMs);
    for (const HttpResult &result : results)
        QVERIFY2(result.status == 200 || result.status == 201, result.body.constData());

    const QList<QVariantMap> stored = fixture.select(QStringLiteral("SELECT COUNT(*) AS n FROM products"));
    QCOMPARE(stored.first().value(QStringLiteral("n")).toInt(), kTills * kPerTill);
}

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
