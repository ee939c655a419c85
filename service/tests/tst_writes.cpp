#include <memory>
#include <mutex>
#include <vector>

#include <QNetworkReply>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "servicefixture.h"
#include "shopbodies.h"
#include "store/writequeue.h"
#include "store/writetransaction.h"
#include "testaccounts.h"
#include "testdatabase.h"

using namespace svctest;

// Writes of many tills at once: each waits its turn, none is answered 500 for
// another one running, and nothing slow runs while a write holds the database.
class TestWrites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksBeforeAPasswordChangeDoNotWaitForWrites_data();
    void checksBeforeAPasswordChangeDoNotWaitForWrites();
    void nothingIsHashedInsideAWrite();
    void writeThatCannotHaveTheDatabaseInTimeIsBusy();
    void writesTakeTurnsInTheOrderTheyCame();
    void lockWaitsOfAnotherProgramAreTriedAgain();

private:
    void sqliteLockOfAnotherProgramIsWaitedOut();
};

namespace {

const std::string kKotId = "2024-03-05 14:07:09.123456";
constexpr int kReplyLimitMs = 60000;

struct Shop
{
    explicit Shop(svc::ServiceOptions options = ServiceFixture::testOptions())
        : fixture(std::move(options))
    {
        fixture.createBusiness(kOwnerEmail, kOwnerPassword);
        fixture.createSubUser(kCashierEmail, kCashierPassword, kOwnerEmail);
        owner = fixture.login(kOwnerEmail, kOwnerPassword);
        cashier = fixture.login(kCashierEmail, kCashierPassword);
    }
    bool isReady() const { return fixture.isReady() && !owner.token.isEmpty() && !cashier.subUserToken.isEmpty(); }
    int products()
    {
        return fixture.select(QStringLiteral("SELECT COUNT(*) AS n FROM products")).first().value("n").toInt();
    }

    ServiceFixture fixture;
    Credentials owner, cashier;
};

QByteArray kotPath()
{
    return "/api/v1/kot/" + QUrl::toPercentEncoding(QString::fromStdString(kKotId));
}

QByteArray kotEntry(int n)
{
    return QByteArray::fromStdString(Json{
        {"item",
         Json::array({Json{
             {"name", "Dosa " + std::to_string(n)}, {"quantity", 1.0}, {"createdAt", "2024-03-05 14:07:09.200"}}})}}
                                         .dump());
}

// Notes, from any thread, whether the service said it hashed inside a write.
class HashingWatch
{
public:
    HashingWatch() { s_previous = qInstallMessageHandler(&HashingWatch::handle); }
    ~HashingWatch() { qInstallMessageHandler(s_previous); }
    static bool seen()
    {
        std::lock_guard lock(s_mutex);
        return s_seen;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(QLatin1String("hashed inside a write transaction"))) {
            std::lock_guard lock(s_mutex);
            s_seen = true;
        }
        s_previous(type, context, message);
    }

    static inline std::mutex s_mutex;
    static inline bool s_seen = false;
    static inline QtMessageHandler s_previous = nullptr;
};

// The transactions of this database's backends now waiting for a lock, by their start.
void collectLockWaits(const QSqlDatabase &watcher, QSet<QString> &starts)
{
    QSqlQuery query(watcher);
    query.exec(QStringLiteral("SELECT xact_start FROM pg_stat_activity WHERE datname = current_database()"
                              " AND wait_event_type = 'Lock' AND pid <> pg_backend_pid()"));
    while (query.next())
        starts.insert(query.value(0).toString());
}

} // namespace

void TestWrites::checksBeforeAPasswordChangeDoNotWaitForWrites_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmPassword");
    QTest::addColumn<QString>("message");

    QTest::newRow("new password too short") << kOwnerPassword << QStringLiteral("short") << QStringLiteral("short")
                                            << QStringLiteral("New password must be at least 8 characters");
    QTest::newRow("confirmation differs")
        << kOwnerPassword << QStringLiteral("a-new-password") << QStringLiteral("another-password")
        << QStringLiteral("New password and confirmation do not match");
}

// A password change that is refused hashes and checks, and never needs the
// database's write: other writes running (here one held by the test) do not hold it.
// A wrong old password is counted with the account's wrong sign-ins, a write like
// theirs, after its hashing (nothingIsHashedInsideAWrite).
void TestWrites::checksBeforeAPasswordChangeDoNotWaitForWrites()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmPassword);
    QFETCH(QString, message);
    Shop shop;
    QVERIFY(shop.isReady());

    const auto network = cookielessNetwork();
    const QByteArray body = QByteArray::fromStdString(Json{
        {"oldPassword", oldPassword.toStdString()},
        {"newPassword", newPassword.toStdString()},
        {"confirmPassword",
         confirmPassword.toStdString()}}.dump());
    svc::WriteTransaction held(shop.fixture.store().database());
    const HttpResult refused = awaitReplies({startRequest(*network, shop.fixture.port(), "PUT",
                                                          "/api/v1/password/update", body, shop.owner.cookies())},
                                            kReplyLimitMs)
                                   .first();
    QCOMPARE(refused.status, 400);
    QCOMPARE(refused.message(), message);
}

// Every route that hashes a password or a PIN, right and wrong: none hashes while
// it holds the database's write.
void TestWrites::nothingIsHashedInsideAWrite()
{
    Shop shop;
    QVERIFY(shop.isReady());
    HashingWatch watch;
    ServiceFixture &service = shop.fixture;
    const auto post = [&](const QByteArray &path, const Json &body) {
        return service.api("POST", path, body, shop.owner).status;
    };
    const auto signIn = [&](const QString &email, const QString &password) {
        return service.api("POST", "/login", Json{{"email", email.toStdString()}, {"password", password.toStdString()}})
            .status;
    };

    QCOMPARE(signIn(kOwnerEmail, kOwnerPassword), 200);
    QCOMPARE(signIn(kOwnerEmail, QStringLiteral("wrong-password")), 401);
    QCOMPARE(signIn(QStringLiteral("nobody@ashastores.in"), kOwnerPassword), 401);
    const auto change = [&](const QString &oldPassword, const QString &newPassword) {
        return service
            .api("PUT", "/password/update",
                 Json{{"oldPassword", oldPassword.toStdString()},
                      {"newPassword", newPassword.toStdString()},
                      {"confirmPassword", newPassword.toStdString()}},
                 shop.cashier)
            .status;
    };
    QCOMPARE(change(QStringLiteral("wrong-password"), QStringLiteral("fresh-password")), 400);
    QCOMPARE(change(kCashierPassword, QStringLiteral("fresh-password")), 200);
    QCOMPARE(post("/getpin", Json{{"pin", 482913}}), 200);
    QCOMPARE(post("/verifypin", Json{{"pin", 482913}}), 200);
    QCOMPARE(post("/verifypin", Json{{"pin", 111111}}), 200);
    QCOMPARE(post("/editpin", Json{{"newPin", 135790}, {"oldPin", 222222}}), 400);
    QCOMPARE(post("/editpin", Json{{"newPin", 135790}, {"oldPin", 482913}}), 200);
    QCOMPARE(post("/deletepin", Json{{"pin", 333333}}), 400);
    QCOMPARE(post("/deletepin", Json{{"pin", 135790}}), 200);
    QVERIFY2(!HashingWatch::seen(), "a password or PIN was hashed inside a write transaction");
}

// A write kept from the database for longer than it may wait is told the service is
// busy (503 with a message), keeps nothing, and goes through once it may.
void TestWrites::writeThatCannotHaveTheDatabaseInTimeIsBusy()
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.writeWaitLimit = std::chrono::milliseconds(300);
    Shop shop(options);
    QVERIFY(shop.isReady());
    const auto network = cookielessNetwork();
    const auto create = [&] {
        return awaitReplies({startRequest(*network, shop.fixture.port(), "POST", "/api/v1/inventory/new",
                                          productBody(1), shop.owner.cookies())},
                            kReplyLimitMs)
            .first();
    };
    {
        svc::WriteTransaction held(shop.fixture.store().database());
        const HttpResult busy = create();
        QCOMPARE(busy.status, 503);
        QCOMPARE(busy.message(), QStringLiteral("The service is busy. Try again in a moment."));
    }
    QCOMPARE(shop.products(), 0);
    QCOMPARE(create().status, 201);
    QCOMPARE(shop.products(), 1);
}

// Writes waiting for the database are served one at a time in the order they came.
void TestWrites::writesTakeTurnsInTheOrderTheyCame()
{
    constexpr int kWaiting = 6;
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.workerThreads = kWaiting + 2;
    Shop shop(options);
    QVERIFY(shop.isReady());
    QCOMPARE(shop.fixture.api("POST", "/kot/new", Json{{"kotId", kKotId}, {"item", Json::array()}}, shop.owner).status,
             201);

    std::vector<std::unique_ptr<QNetworkAccessManager>> tills;
    QList<QNetworkReply *> appends;
    {
        svc::WriteTransaction held(shop.fixture.store().database());
        for (int n = 0; n < kWaiting; ++n) {
            tills.push_back(cookielessNetwork());
            appends.append(startRequest(*tills.back(), shop.fixture.port(), "PUT", kotPath(), kotEntry(n),
                                        (n % 2 ? shop.cashier : shop.owner).cookies()));
            QTRY_COMPARE_WITH_TIMEOUT(shop.fixture.store().writersWaiting(), n + 1, kReplyLimitMs);
        }
    }
    for (const HttpResult &appended : awaitReplies(appends, kReplyLimitMs))
        QCOMPARE(appended.status, 200);

    const Json items = shop.fixture
                           .apiGet("/kot/" + QUrl::toPercentEncoding(QString::fromStdString(kKotId)), shop.owner)
                           .json["kot"]["item"];
    QCOMPARE(int(items.size()), kWaiting);
    for (int n = 0; n < kWaiting; ++n)
        QCOMPARE(jsonString(items[std::size_t(n)]["name"]), QStringLiteral("Dosa %1").arg(n));
}

// Another program holding a lock the write needs makes it wait; a wait that runs
// out is tried again rather than answered as a failure.
// SQLite: another program holds the file's write lock; the writes of the
// service wait it out (SQLite's busy wait) instead of failing, one of them at
// the lock and the next in the process's queue behind it.
void TestWrites::sqliteLockOfAnotherProgramIsWaitedOut()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = testdatabase::shared(folder.path());
    options.writeWaitLimit = std::chrono::milliseconds(kReplyLimitMs);
    Shop shop(options);
    QVERIFY(shop.isReady());

    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock-holder"));
        holder.setDatabaseName(options.database);
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        QVERIFY2(lock.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(lock.lastError().text()));

        const auto network = cookielessNetwork();
        QList<QNetworkReply *> created;
        for (int i = 1; i <= 2; ++i) {
            created.append(startRequest(*network, shop.fixture.port(), "POST", "/api/v1/inventory/new", productBody(i),
                                        shop.owner.cookies()));
        }
        // The second write waits for its turn: the first has it and waits for the lock.
        const auto queue = svc::WriteQueue::of(holder);
        QTRY_VERIFY_WITH_TIMEOUT(queue->waiting() == 1 || created.first()->isFinished(), kReplyLimitMs);
        QVERIFY2(!created.first()->isFinished(), "the first write did not wait for the other program's lock");
        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        for (const HttpResult &result : awaitReplies(created, kReplyLimitMs))
            QCOMPARE(result.status, 201);
        QCOMPARE(shop.products(), 2);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
}

void TestWrites::lockWaitsOfAnotherProgramAreTriedAgain()
{
    if (!testdatabase::usesPostgres()) {
        sqliteLockOfAnotherProgramIsWaitedOut();
        return;
    }
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.writeWaitLimit = std::chrono::milliseconds(12000);
    Shop shop(options);
    QVERIFY(shop.isReady());

    QSqlDatabase holder = testdatabase::openPostgres(options.database, QStringLiteral("lock-holder"));
    QSqlDatabase watcher = testdatabase::openPostgres(options.database, QStringLiteral("lock-watcher"));
    QVERIFY(holder.isOpen() && watcher.isOpen());
    QVERIFY(holder.transaction());
    QSqlQuery lock(holder);
    QVERIFY2(lock.exec(QStringLiteral("LOCK TABLE products IN EXCLUSIVE MODE")), qPrintable(lock.lastError().text()));

    const auto network = cookielessNetwork();
    QNetworkReply *created = startRequest(*network, shop.fixture.port(), "POST", "/api/v1/inventory/new",
                                          productBody(1), shop.owner.cookies());
    // Two transactions of the service seen waiting for the lock: the first one's wait
    // ran out and the write was tried again.
    QSet<QString> attempts;
    QTRY_VERIFY_WITH_TIMEOUT((collectLockWaits(watcher, attempts), attempts.size() >= 2 || created->isFinished()),
                             kReplyLimitMs);
    QVERIFY(holder.commit());
    const HttpResult result = awaitReplies({created}, kReplyLimitMs).first();
    QCOMPARE(result.status, 201);
    QVERIFY2(attempts.size() >= 2, "the write was not tried again");
    QCOMPARE(shop.products(), 1);

    holder = QSqlDatabase();
    watcher = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
    QSqlDatabase::removeDatabase(QStringLiteral("lock-watcher"));
}

QTEST_GUILESS_MAIN(TestWrites)
#include "tst_writes.moc"
