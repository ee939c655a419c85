#include <algorithm>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include "api/authapi.h"
#include "http/httperror.h"
#include "servicefixture.h"
#include "store/signinlockstore.h"
#include "testaccounts.h"

using namespace svctest;

// The sign-in lock counts wrong passwords by e-mail and client address: a stranger's
// guesses lock out the stranger's address, not a till elsewhere, and only a far
// longer run from many addresses locks the e-mail for every address it has not
// signed in from lately.
class TestSignInLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strangersGuessesLockOnlyTheirAddress_data();
    void strangersGuessesLockOnlyTheirAddress();
    void manyAddressesLockTheAccountButWhereItSignedIn();
    void countsAreForgottenAndBounded();
    void wrongOldPasswordsMeetTheSignInLock_data();
    void wrongOldPasswordsMeetTheSignInLock();
    void floodOfEmailsFromOneAddressIsRefusedUnhashed();
    void tillElsewhereSignsInDuringAFlood();
};

namespace {

QByteArray signInRequest(const QString &password, const QByteArray &forwardedFor, const QString &email = kOwnerEmail)
{
    const QByteArray body = QByteArray::fromStdString(
        Json{{"email", email.toStdString()}, {"password", password.toStdString()}}.dump());
    QByteArray head = "POST /api/v1/login HTTP/1.1\r\nHost: pos.shop.lan\r\nContent-Type: application/json\r\n"
                      "Content-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
    if (!forwardedFor.isEmpty())
        head += "X-Forwarded-For: " + forwardedFor + "\r\n";
    return head + "\r\n" + body;
}

// Signs in through AuthApi itself, as a client at `address`, at a time of the test's choosing.
struct ClockedSignIn
{
    explicit ClockedSignIn(svc::Store &store)
        : auth(store, 120, [this] { return now; })
    {}

    int operator()(const QString &email, const QString &password, const QString &address)
    {
        svc::RequestContext context;
        context.method = "POST";
        context.path = QStringLiteral("/login");
        context.clientAddress = address;
        context.body = QByteArray::fromStdString(
            Json{{"email", email.toStdString()}, {"password", password.toStdString()}}.dump());
        message.clear();
        try {
            return auth.login(context).status;
        } catch (const svc::HttpError &error) {
            message = error.message();
            return error.status();
        }
    }

    qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString message; // of the last refusal
    svc::AuthApi auth;
};

// One sign-in on a connection of its own from `source`, in flight until the
// service closes the connection after its reply.
class SignInInFlight
{
public:
    SignInInFlight(const QHostAddress &source, quint16 port, const QByteArray &request)
    {
        if (!m_socket.bind(source))
            qWarning("Cannot bind to %s: %s", qPrintable(source.toString()), qPrintable(m_socket.errorString()));
        QObject::connect(&m_socket, &QTcpSocket::connected, [this, request] { m_socket.write(request); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    bool answered() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    HttpResult reply() const { return parseRawReply(m_received); }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

QString floodEmail(int n)
{
    return QStringLiteral("guess%1@nowhere.in").arg(n);
}

} // namespace

void TestSignInLock::strangersGuessesLockOnlyTheirAddress_data()
{
    QTest::addColumn<QString>("trustedProxy");
    QTest::addColumn<QString>("strangerSocket");
    QTest::addColumn<QByteArray>("strangerForwarded");
    QTest::addColumn<QString>("tillSocket");
    QTest::addColumn<QByteArray>("tillForwarded");
    QTest::addColumn<int>("tillStatus");

    QTest::newRow("till on another address") << QString() << QStringLiteral("127.0.0.2") << QByteArray()
                                             << QStringLiteral("127.0.0.3") << QByteArray() << 200;
    QTest::newRow("till the trusted proxy names at another address")
        << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1") << QByteArray("203.0.113.7")
        << QStringLiteral("127.0.0.1") << QByteArray("198.51.100.20") << 200;
    QTest::newRow("stranger naming the till's address before the proxy's own hop")
        << QStringLiteral("127.0.0.0/8") << QStringLiteral("127.0.0.1") << QByteArray("198.51.100.20, 203.0.113.7")
        << QStringLiteral("127.0.0.1") << QByteArray("198.51.100.20") << 200;
    // The header alone moves no one to another address.
    QTest::newRow("forwarded addresses without a trusted proxy")
        << QString() << QStringLiteral("127.0.0.1") << QByteArray("203.0.113.7") << QStringLiteral("127.0.0.1")
        << QByteArray("198.51.100.20") << 429;
    QTest::newRow("forwarded addresses from a peer that is not the trusted proxy")
        << QStringLiteral("127.0.0.9") << QStringLiteral("127.0.0.2") << QByteArray("203.0.113.7")
        << QStringLiteral("127.0.0.2") << QByteArray("198.51.100.20") << 429;
}

void TestSignInLock::strangersGuessesLockOnlyTheirAddress()
{
    QFETCH(QString, trustedProxy);
    QFETCH(QString, strangerSocket);
    QFETCH(QByteArray, strangerForwarded);
    QFETCH(QString, tillSocket);
    QFETCH(QByteArray, tillForwarded);
    QFETCH(int, tillStatus);
    svc::ServiceOptions options = ServiceFixture::testOptions();
    if (!trustedProxy.isEmpty())
        options.trustedProxies = svc::TrustedProxies({*svc::TrustedProxies::parse(trustedProxy)});
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());

    const auto stranger = [&](const QString &password) {
        return parseRawReply(
            fixture.rawExchangeFrom(QHostAddress(strangerSocket), signInRequest(password, strangerForwarded), 60000));
    };
    for (int guess = 0; guess < svc::AuthApi::kMaxWrongPasswords; ++guess)
        QCOMPARE(stranger(QStringLiteral("guess-%1").arg(guess)).status, 401);
    QCOMPARE(stranger(kOwnerPassword).status, 429);

    const HttpResult till = parseRawReply(
        fixture.rawExchangeFrom(QHostAddress(tillSocket), signInRequest(kOwnerPassword, tillForwarded), 60000));
    QCOMPARE(till.status, tillStatus);
    QCOMPARE(till.json.contains("token"), tillStatus == 200);
}

void TestSignInLock::manyAddressesLockTheAccountButWhereItSignedIn()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());
    ClockedSignIn signIn(fixture.store());
    const svc::SignInRules rules;
    const QString till = QStringLiteral("198.51.100.20");
    QCOMPARE(signIn(kOwnerEmail, kOwnerPassword, till), 200);

    // Strangers at many addresses, each stopping where its own address would lock.
    const int perAddress = rules.maxWrongInARow - 1;
    int guesses = 0;
    for (int address = 0; guesses < rules.maxWrongForAccount - 1; ++address) {
        for (int n = 0; n < perAddress && guesses < rules.maxWrongForAccount - 1; ++n, ++guesses)
            QCOMPARE(signIn(kOwnerEmail, QStringLiteral("guess"),
                            QStringLiteral("10.1.%1.%2").arg(address / 250).arg(address % 250)),
                     401);
    }
    // Short of the account's limit a new address still signs in.
    const QString laterTill = QStringLiteral("192.0.2.10");
    QCOMPARE(signIn(kOwnerEmail, kOwnerPassword, laterTill), 200);
    QCOMPARE(signIn(kOwnerEmail, QStringLiteral("guess"), QStringLiteral("10.2.0.1")), 401);

    // Now locked for addresses it has not signed in from, an address with no guesses too.
    QCOMPARE(signIn(kOwnerEmail, kOwnerPassword, QStringLiteral("192.0.2.99")), 429);
    QCOMPARE(signIn(kOwnerEmail, kOwnerPassword, till), 200);
    QCOMPARE(signIn(kOwnerEmail, kOwnerPassword, laterTill), 200);
    // An e-mail without an account meets the same limit.
    for (int n = 0; n < rules.maxWrongForAccount; ++n)
        QCOMPARE(signIn(QStringLiteral("nobody@ashastores.in"), QStringLiteral("guess"),
                        QStringLiteral("10.3.%1.%2").arg(n / 4 / 250).arg(n / 4 % 250)),
                 401);
    QCOMPARE(signIn(QStringLiteral("nobody@ashastores.in"), kOwnerPassword, QStringLiteral("192.0.2.99")), 429);

    // It ends when its time is up.
    signIn.now += rules.accountLockMs;
    QCOMPARE(signIn(kOwnerEmail, kOwnerPassword, QStringLiteral("192.0.2.99")), 200);
}

void TestSignInLock::countsAreForgottenAndBounded()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    svc::SignInRules rules;
    rules.maxRows = 20;
    svc::SignInLockStore lock(fixture.store(), rules);
    const qint64 start = QDateTime::currentMSecsSinceEpoch();

    // Each e-mail tried is two rows (its address and all addresses): a flood of e-mails
    // keeps the table at its bound.
    for (int n = 0; n < 50; ++n) {
        const QString email = QStringLiteral("guess%1@example.in").arg(n);
        lock.countWrong(lock.emailKey(email), svc::SignInLockStore::addressKey(QStringLiteral("10.0.0.1")), start + n);
        QVERIFY2(lock.rowCount() <= rules.maxRows, qPrintable(QString::number(lock.rowCount())));
    }
    for (const QVariantMap &row : fixture.select(QStringLiteral("SELECT * FROM sign_in_failures"))) {
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            QVERIFY2(!it.value().toString().contains(QLatin1String("@example.in")), qPrintable(it.key()));
    }
    // The rows kept are the newest: the last e-mail still counts, the first is forgotten.
    QCOMPARE(fixture
                 .select(QStringLiteral("SELECT failures FROM sign_in_failures WHERE email_key = ? AND address = ?"),
                         {QString::fromLatin1(lock.emailKey(QStringLiteral("guess49@example.in"))),
                          QStringLiteral("10.0.0.1")})
                 .size(),
             1);
    QCOMPARE(fixture
                 .select(QStringLiteral("SELECT failures FROM sign_in_failures WHERE email_key = ?"),
                         {QString::fromLatin1(lock.emailKey(QStringLiteral("guess0@example.in")))})
                 .size(),
             0);

    // An hour later the idle counts are gone.
    lock.countWrong(lock.emailKey(QStringLiteral("late@example.in")), QStringLiteral("10.0.0.2"),
                    start + 50 + rules.forgetAfterMs);
    QCOMPARE(lock.rowCount(), 2);

    // IPv6 clients count by their /64, IPv4 ones (mapped or not) as they are.
    QCOMPARE(svc::SignInLockStore::addressKey(QStringLiteral("2001:db8:1:2:aaaa:bbbb:cccc:dddd")),
             QStringLiteral("2001:db8:1:2::/64"));
    QCOMPARE(svc::SignInLockStore::addressKey(QStringLiteral("::ffff:203.0.113.7")), QStringLiteral("203.0.113.7"));
    QCOMPARE(svc::SignInLockStore::addressKey(QStringLiteral("203.0.113.7")), QStringLiteral("203.0.113.7"));
}

void TestSignInLock::wrongOldPasswordsMeetTheSignInLock_data()
{
    QTest::addColumn<bool>("asCashier");
    QTest::addColumn<int>("wrongSignIns");
    QTest::newRow("owner, old passwords only") << false << 0;
    QTest::newRow("owner, after wrong sign-ins") << false << 3;
    QTest::newRow("cashier, old passwords only") << true << 0;
    QTest::newRow("cashier, after wrong sign-ins") << true << 2;
}

// A session left open on a till is no way round the sign-in lock: wrong old
// passwords of a password change count with the wrong sign-ins of that account
// from that address, and meet the same lock.
void TestSignInLock::wrongOldPasswordsMeetTheSignInLock()
{
    QFETCH(bool, asCashier);
    QFETCH(int, wrongSignIns);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());
    QVERIFY(!fixture.createSubUser(kCashierEmail, kCashierPassword, kOwnerEmail).isEmpty());
    const QString email = asCashier ? kCashierEmail : kOwnerEmail;
    const QString password = asCashier ? kCashierPassword : kOwnerPassword;
    const Credentials signedIn = fixture.login(email, password);
    QVERIFY(!signedIn.token.isEmpty());

    for (int n = 0; n < wrongSignIns; ++n)
        QVERIFY(fixture.login(email, QStringLiteral("a-wrong-guess")).token.isEmpty());
    const auto change = [&](const QString &oldPassword) {
        return fixture.api("PUT", "/password/update",
                           Json{{"oldPassword", oldPassword.toStdString()},
                                {"newPassword", "a-new-password"},
                                {"confirmPassword", "a-new-password"}},
                           signedIn);
    };
    for (int n = wrongSignIns; n < svc::AuthApi::kMaxWrongPasswords; ++n) {
        const HttpResult wrong = change(QStringLiteral("guess-%1").arg(n));
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.message(), QStringLiteral("Old password is incorrect"));
    }

    // Locked now: not even the right old password changes it, nor does a sign-in get in.
    const HttpResult locked = change(password);
    QCOMPARE(locked.status, 429);
    QCOMPARE(locked.message(), QStringLiteral("Too many wrong passwords. Try again in a minute."));
    const HttpResult signIn = fixture.api(
        "POST", "/login", Json{{"email", email.toStdString()}, {"password", password.toStdString()}}, {});
    QCOMPARE(signIn.status, 429);
    QCOMPARE(signIn.message(), locked.message());
    QVERIFY(fixture.login(email, password).token.isEmpty());
    // The password stayed as it was.
    QVERIFY(fixture.login(email, QStringLiteral("a-new-password")).token.isEmpty());
}

// Sign-ins from one address for ever new e-mails are counted before their hash: past
// the bound they are refused unhashed, alike for e-mails with and without an
// account, right password or not, until the window ends; other addresses are not
// touched.
void TestSignInLock::floodOfEmailsFromOneAddressIsRefusedUnhashed()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());
    ClockedSignIn signIn(fixture.store());
    const svc::SignInRules rules;
    const QString flood = QStringLiteral("203.0.113.7");
    const QString till = QStringLiteral("198.51.100.20");

    // Right passwords give their tries back: a till that signs in often never runs out.
    for (int n = 0; n < rules.maxTriesFromAddress + 5; ++n)
        QCOMPARE(signIn(kOwnerEmail, kOwnerPassword, flood), 200);
    for (int n = 0; n < rules.maxTriesFromAddress; ++n)
        QCOMPARE(signIn(floodEmail(n), QStringLiteral("guess"), flood), 401);

    const QString message = QStringLiteral("Too many wrong sign-ins from this address. Try again in a few minutes.");
    const auto refused = [&](const QString &email, const QString &password, const QString &from) {
        return signIn(email, password, from) == 429 && signIn.message == message;
    };
    // Alike for a new e-mail, the account's own with a wrong or the right password.
    QVERIFY(refused(floodEmail(rules.maxTriesFromAddress), QStringLiteral("guess"), flood));
    QVERIFY(refused(kOwnerEmail, QStringLiteral("guess"), flood));
    QVERIFY(refused(kOwnerEmail, kOwnerPassword, flood));
    // An IPv6 client counts by its /64.
    for (int n = 0; n < rules.maxTriesFromAddress; ++n)
        QCOMPARE(signIn(floodEmail(n), QStringLiteral("guess"), QStringLiteral("2001:db8:1:2::%1").arg(n + 1)), 401);
    QVERIFY(refused(kOwnerEmail, kOwnerPassword, QStringLiteral("2001:db8:1:2:ffff::1")));

    // Another address signs in, and gets its wrong tries counted as ever.
    QCOMPARE(signIn(kOwnerEmail, kOwnerPassword, till), 200);
    QCOMPARE(signIn(floodEmail(0), QStringLiteral("guess"), till), 401);
    // A refusal counts nothing against the e-mail it names.
    const QString refusedEmail = QString::fromLatin1(
        svc::SignInLockStore(fixture.store()).emailKey(floodEmail(rules.maxTriesFromAddress)));
    QCOMPARE(fixture.select(QStringLiteral("SELECT failures FROM sign_in_failures WHERE email_key = ?"), {refusedEmail})
                 .size(),
             0);

    // The window over, the address signs in again.
    signIn.now += rules.addressWindowMs;
    QCOMPARE(signIn(kOwnerEmail, kOwnerPassword, flood), 200);
}

// Sixty sign-ins at once from one address, each for an e-mail of its own, at the
// real hashing cost and on as few workers as a two-core server has: past the bound
// they are refused unhashed, and a till at another address is signed in between the
// flood's hashes, not after them.
void TestSignInLock::tillElsewhereSignsInDuringAFlood()
{
    constexpr int kFlood = 60;
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.fastPasswordHashing = false;
    options.workerThreads = 2;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());
    const svc::SignInRules rules;
    QVERIFY(rules.maxTriesFromAddress < kFlood / 2);

    std::vector<std::unique_ptr<SignInInFlight>> flood;
    for (int n = 0; n < kFlood; ++n) {
        flood.push_back(std::make_unique<SignInInFlight>(QHostAddress(QStringLiteral("127.0.0.2")), fixture.port(),
                                                         signInRequest(QStringLiteral("guess"), {}, floodEmail(n))));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.service().requestsInProgress(), kFlood, kHungMs);

    SignInInFlight till(QHostAddress(QStringLiteral("127.0.0.3")), fixture.port(), signInRequest(kOwnerPassword, {}));
    QTRY_VERIFY_WITH_TIMEOUT(till.answered(), kHungMs);
    const auto unanswered = [&] {
        return int(std::count_if(flood.cbegin(), flood.cend(), [](const auto &signIn) { return !signIn->answered(); }));
    };
    const int floodLeft = unanswered();
    QCOMPARE(till.reply().status, 200);

    QTRY_COMPARE_WITH_TIMEOUT(unanswered(), 0, kHungMs);
    int wrong = 0;
    int refused = 0;
    for (const auto &signIn : flood) {
        const HttpResult reply = signIn->reply();
        wrong += reply.status == 401;
        refused += reply.status == 429;
    }
    QCOMPARE(wrong, rules.maxTriesFromAddress);
    QCOMPARE(refused, kFlood - rules.maxTriesFromAddress);
    QVERIFY2(floodLeft >= kFlood / 2, qPrintable(QStringLiteral("%1 of the flood left").arg(floodLeft)));
}

QTEST_GUILESS_MAIN(TestSignInLock)
#include "tst_signinlock.moc"
