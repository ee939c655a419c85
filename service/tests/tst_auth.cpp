/*
 * Tests sign-in, sessions and password changes of the service, mostly over HTTP against a service
 * started for each row. TwoShops sets up two businesses with a cashier each; a test signs in,
 * sends the tokens back as cookies, and then looks at the replies and often at the tables behind
 * them. A business signs in with one token, a sub-user with a pair that counts only together.
 * Where time matters, the tests move a clock of their own or hand the time in directly, so nothing
 * waits for real minutes to pass. Tests that need an older database or a single call bypass HTTP
 * and use the store, checkSession or AuthApi directly.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>

#include "api/authapi.h"
#include "api/sessioncheck.h"
#include "http/httperror.h"
#include "servicefixture.h"
#include "store/credentials.h"
#include "store/migrations.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// Gives "<missing>" for an absent key or a value that is not text, so a comparison fails with a
// readable value instead of an exception. The marker is not empty: a check with isEmpty()
// therefore also proves that the key was sent.
QString jsonText(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return QStringLiteral("<missing>");
    return QString::fromStdString(object[key].get<std::string>());
}

// The service's sessions age by this clock, moved on by the test: a grace period
// runs out exactly when the test says, however slow the machine.
class SessionClock
{
public:
    // The function captures the shared pointer by value. The service therefore keeps the clock
    // alive on its own and still sees each later advance made through this object. Install it
    // before the options go to the fixture.
    void installIn(svc::ServiceOptions &options) const
    {
        options.sessionClock = [now = m_now] { return now->load(); };
    }
    // The cast comes before the multiplication, so the product is computed in 64 bits. 61 seconds
    // move the clock by 61000 ms.
    void advanceSeconds(int seconds) { *m_now += qint64(seconds) * 1000; }

private:
    // Starts at the real time in milliseconds and then stands still until a test advances it. It
    // is atomic so that the service may read it from another thread while the test writes.
    std::shared_ptr<std::atomic<qint64>> m_now = std::make_shared<std::atomic<qint64>>(
        QDateTime::currentMSecsSinceEpoch());
};

// Two shops, each with one cashier.
struct TwoShops
{
    ServiceFixture fixture;
    QString ownerId, cashierId, otherId, otherCashierId;

    // The defaults are the fixture's test options. Tests that need a clock or a shared database
    // file pass changed ones.
    explicit TwoShops(svc::ServiceOptions options = ServiceFixture::testOptions())
        : fixture(std::move(options))
    {
        // Each business comes before its cashier, because createSubUser finds the shop by the
        // owner's e-mail.
        ownerId = fixture.createBusiness(kOwnerEmail, kOwnerPassword, QStringLiteral("Asha General Store"));
        cashierId = fixture.createSubUser(kCashierEmail, kCashierPassword, kOwnerEmail);
        otherId = fixture.createBusiness(kOtherEmail, kOtherPassword, QStringLiteral("Mehta Medicals"));
        otherCashierId = fixture.createSubUser(kOtherCashierEmail, kOtherCashierPassword, kOtherEmail);
    }
    bool isReady() const
    {
        // An account that could not be created has an empty id. Tests check this first, so a
        // broken setup is not taken for a failed sign-in.
        return fixture.isReady() && !ownerId.isEmpty() && !cashierId.isEmpty() && !otherId.isEmpty()
            && !otherCashierId.isEmpty();
    }
};

// Checks a user object as /login and /me return it. A failed check leaves only this function and
// the calling test goes on, but the row is already marked as failed.
void verifyUserShape(const Json &user, const QString &id, const QString &email)
{
    QVERIFY(user.is_object());
    QStringList keys;
    for (const auto &item : user.items())
        keys.append(QString::fromStdString(item.key()));
    // Compares the whole list in order. An extra key, such as a password hash that slipped in,
    // fails just like a missing or moved one.
    QCOMPARE(keys,
             (QStringList{"_id", "name", "email", "businessName", "phoneNumber", "address", "taxFile", "GstIN", "dlNum",
                          "createdAt", "updatedAt", "__v"}));
    QCOMPARE(jsonText(user, "_id"), id);
    QCOMPARE(jsonText(user, "email"), email);
    QVERIFY(user["phoneNumber"].is_number_integer());
    QVERIFY(user["__v"].is_number_integer());
    // UTC with exactly three decimals and a Z, as in 2026-12-16T10:00:00.000Z. Being static, the
    // pattern is compiled once for all calls.
    static const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
    QVERIFY(iso.match(jsonText(user, "createdAt")).hasMatch());
    QVERIFY(iso.match(jsonText(user, "updatedAt")).hasMatch());
    static const QRegularExpression hexId(QStringLiteral("^[0-9a-f]{24}$"));
    QVERIFY(hexId.match(id).hasMatch());
}

} // namespace

// Each row builds its own accounts, so the counts of sessions in these tests start from none. A
// slot with a _data partner runs once per row of it.
class TestAuth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginSucceeds_data();
    void loginSucceeds();
    void loginFails_data();
    void loginFails();
    void meShowsWhoIsSignedIn_data();
    void meShowsWhoIsSignedIn();
    void sessionIsChecked_data();
    void sessionIsChecked();
    void everyPrivateRouteNeedsSession_data();
    void everyPrivateRouteNeedsSession();
    void cookiesAreReadFromAnyCookieHeader_data();
    void cookiesAreReadFromAnyCookieHeader();
    void refreshedTokenKeepsOldOneForGrace_data();
    void refreshedTokenKeepsOldOneForGrace();
    void sessionsOnSeveralTillsLiveSideBySide();
    void passwordUpdate_data();
    void passwordUpdate();
    void passwordChangeEndsOtherSessions_data();
    void passwordChangeEndsOtherSessions();
    void unusedSessionsExpire_data();
    void unusedSessionsExpire();
    void subUserChangesOnlyOwnPassword_data();
    void subUserChangesOnlyOwnPassword();
    void sessionsFromBeforeKeepWhoMadeThem();
    void secretsAreNeverStoredInClear();
    void wrongPasswordsLockTheSignIn_data();
    void wrongPasswordsLockTheSignIn();
    void rightPasswordsSideBySideAllSignIn();
    void signInLockLastsAMinute_data();
    void signInLockLastsAMinute();
};

void TestAuth::loginSucceeds_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("subUser");

    QTest::newRow("business") << kOwnerEmail << kOwnerPassword << false;
    // This row passes only if the service trims the e-mail and ignores its case before looking up
    // the account.
    QTest::newRow("e-mail in other case and padded")
        << QStringLiteral(" Owner@AshaStores.IN ") << kOwnerPassword << false;
    QTest::newRow("sub-user") << kCashierEmail << kCashierPassword << true;
}

// Signs in, checks the reply, and then uses the tokens on /me, so they are shown to work and not
// just to look right.
void TestAuth::loginSucceeds()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, subUser);
    TwoShops shops;
    QVERIFY(shops.isReady());

    const HttpResult reply = shops.fixture.api(
        "POST", "/login", Json{{"email", email.toStdString()}, {"password", password.toStdString()}});
    QCOMPARE(reply.status, 200);
    const QByteArray token = jsonText(reply.json, "token").toUtf8();
    const QByteArray subToken = jsonText(reply.json, "token_subuser").toUtf8();
    QVERIFY(token.size() >= 32);
    // token_subuser must be there for a business too, as an empty text. Were it left out, jsonText
    // would give "<missing>", which is not empty.
    QCOMPARE(subToken.isEmpty(), !subUser);
    if (subUser)
        QVERIFY(subToken.size() >= 32 && subToken != token);
    // The session travels in the body only.
    QVERIFY(reply.setCookie("token").isNull());
    // Searches the raw body, so the two words may not turn up anywhere in the reply, not even as a
    // key.
    QVERIFY(!reply.body.contains("password") && !reply.body.contains("argon2"));

    // The user in the login reply is whoever signed in. For a cashier that is the cashier, though
    // the business name checked below is the shop's.
    const QString id = subUser ? shops.cashierId : shops.ownerId;
    verifyUserShape(reply.json["user"], id, subUser ? kCashierEmail : kOwnerEmail);
    QCOMPARE(jsonText(reply.json["user"], "businessName"), QStringLiteral("Asha General Store"));

    // The business session of a sub-user belongs to its business.
    const HttpResult me = shops.fixture.apiGet("/me", Credentials{token, subToken});
    QCOMPARE(me.status, 200);
    // On /me the "user" is the business in both rows, so even the cashier's pair gives the owner's
    // id here.
    QCOMPARE(jsonText(me.json["user"], "_id"), shops.ownerId);
}

// Two groups of refusals: 401 when the body is well formed but no account matches, 400 when the
// body cannot be used. The 400 rows expect a message that points at the cause, such as the quoted
// key.
void TestAuth::loginFails_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("messagePart");

    // Builds a well formed body, for the 401 rows only. The 400 rows write their bytes out by
    // hand.
    const auto login = [](const std::string &email, const std::string &password) {
        return QByteArray::fromStdString(Json{{"email", email}, {"password", password}}.dump());
    };
    QTest::newRow("wrong password") << login(kOwnerEmail.toStdString(), "chai-and-biscuit") << 401
                                    << "Invalid email or password";
    QTest::newRow("sub-user with owner's password")
        << login(kCashierEmail.toStdString(), kOwnerPassword.toStdString()) << 401 << "Invalid email or password";
    QTest::newRow("unknown e-mail") << login("nobody@ashastores.in", kOwnerPassword.toStdString()) << 401
                                    << "Invalid email or password";
    // Empty texts are still texts, so they count as a wrong sign-in (401) and not as a broken
    // request (400).
    QTest::newRow("empty texts") << login("", "") << 401 << "Invalid email or password";
    QTest::newRow("empty password") << login(kOwnerEmail.toStdString(), "") << 401 << "Invalid email or password";
    QTest::newRow("not json") << QByteArray("email=owner&password=x") << 400 << "JSON";
    QTest::newRow("truncated json") << QByteArray(R"({"email":"owner@ashastores.in","password":)") << 400 << "JSON";
    QTest::newRow("a list") << QByteArray(R"([{"email":"owner@ashastores.in","password":"chai-and-biscuits"}])") << 400
                            << "object";
    QTest::newRow("a text") << QByteArray(R"("owner@ashastores.in")") << 400 << "object";
    QTest::newRow("empty body") << QByteArray() << 400 << "object";
    QTest::newRow("missing e-mail") << QByteArray(R"({"password":"chai-and-biscuits"})") << 400 << "\"email\"";
    QTest::newRow("missing password") << QByteArray(R"({"email":"owner@ashastores.in"})") << 400 << "\"password\"";
    QTest::newRow("null password") << QByteArray(R"({"email":"owner@ashastores.in","password":null})") << 400
                                   << "\"password\"";
    QTest::newRow("e-mail a number") << QByteArray(R"({"email":42,"password":"chai-and-biscuits"})") << 400
                                     << "\"email\"";
    QTest::newRow("password an object") << QByteArray(R"({"email":"owner@ashastores.in","password":{"x":1}})") << 400
                                        << "\"password\"";
    QTest::newRow("password a list") << QByteArray(
        R"({"email":"owner@ashastores.in","password":["chai-and-biscuits"]})")
                                     << 400 << "\"password\"";
}

void TestAuth::loginFails()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, messagePart);
    TwoShops shops;
    QVERIFY(shops.isReady());

    // Sends the bytes as they are through request(), since several rows are not JSON at all.
    const HttpResult reply = shops.fixture.request("POST", "/api/v1/login", body);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    // Only a part of the message is compared, so the wording around it may change.
    QVERIFY2(reply.message().contains(messagePart), qPrintable(reply.message()));
    QVERIFY(reply.setCookie("token").isNull());
    // Creating the accounts makes no session, so a single row here would come from the refused
    // sign-in.
    QCOMPARE(shops.fixture.select(QStringLiteral("SELECT token_hash FROM sessions")).size(), 0);
}

void TestAuth::meShowsWhoIsSignedIn_data()
{
    QTest::addColumn<bool>("asCashier");

    QTest::newRow("business") << false;
    QTest::newRow("sub-user") << true;
}

void TestAuth::meShowsWhoIsSignedIn()
{
    QFETCH(bool, asCashier);
    TwoShops shops;
    QVERIFY(shops.isReady());
    const Credentials credentials = asCashier ? shops.fixture.login(kCashierEmail, kCashierPassword)
                                              : shops.fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!credentials.token.isEmpty());

    const HttpResult me = shops.fixture.apiGet("/me", credentials);
    QCOMPARE(me.status, 200);
    // The user is the owner whoever asks. The cashier shows up only under subUser.
    verifyUserShape(me.json["user"], shops.ownerId, kOwnerEmail);
    QCOMPARE(jsonText(me.json["user"], "name"), QStringLiteral("Owner of Asha General Store"));
    // The number is larger than a 32-bit integer can hold, hence qint64 on both sides.
    QCOMPARE(me.json["user"]["phoneNumber"].get<qint64>(), qint64(9800000001));
    if (asCashier) {
        verifyUserShape(me.json["subUser"], shops.cashierId, kCashierEmail);
        QCOMPARE(jsonText(me.json["subUser"], "name"), QStringLiteral("Cashier"));
    } else {
        // For a business, subUser is an empty text. It is neither null nor left out.
        QVERIFY(me.json["subUser"].is_string() && me.json["subUser"].get<std::string>().empty());
    }
}

void TestAuth::sessionIsChecked_data()
{
    // Which sign-ins' tokens go in which cookie: "owner", "cashier" (its business token),
    // "cashier-sub" (its sub-user token), "other", "other-cashier-sub", "garbage", "".
    QTest::addColumn<QString>("tokenFrom");
    // Both columns hold names that sessionIsChecked looks up in its table of tokens. An empty name
    // stands for a cookie without a value.
    QTest::addColumn<QString>("subTokenFrom");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("businessSeen");

    QTest::newRow("no cookies") << ""
                                << "" << 401 << "";
    QTest::newRow("unknown token") << "garbage"
                                   << "" << 401 << "";
    QTest::newRow("owner") << "owner"
                           << "" << 200 << "owner";
    QTest::newRow("other shop sees only itself") << "other"
                                                 << "" << 200 << "other";
    QTest::newRow("cashier pair") << "cashier"
                                  << "cashier-sub" << 200 << "owner";
    // A cashier who drops its sub-user cookie is not the owner.
    QTest::newRow("cashier's business token alone") << "cashier"
                                                    << "" << 401 << "";
    // The halves need not come from the same sign-in: two sign-ins of one cashier mix freely. The
    // next row shows that two cashiers of the same shop do not.
    QTest::newRow("cashier's token with its sub token of another sign-in") << "cashier"
                                                                           << "cashier-again-sub" << 200 << "owner";
    QTest::newRow("cashier's token with another cashier's sub token") << "cashier"
                                                                      << "second-cashier-sub" << 401 << "";
    QTest::newRow("owner with own cashier's sub token") << "owner"
                                                        << "cashier-sub" << 401 << "";
    QTest::newRow("sub token of another shop") << "owner"
                                               << "other-cashier-sub" << 401 << "";
    QTest::newRow("other shop borrowing a cashier") << "other"
                                                    << "cashier-sub" << 401 << "";
    QTest::newRow("unknown sub token") << "owner"
                                       << "garbage" << 401 << "";
    // Each kind of token counts only in its own cookie. This row and the next swap them, and both
    // are refused.
    QTest::newRow("sub token as business token") << "cashier-sub"
                                                 << "" << 401 << "";
    QTest::newRow("business token as sub token") << "owner"
                                                 << "cashier" << 401 << "";
    QTest::newRow("sub token without business token") << ""
                                                      << "cashier-sub" << 401 << "";
}

// Every account signs in for every row, whichever tokens the row uses. All the tokens are then
// live at once, and a 401 comes from how they are combined.
void TestAuth::sessionIsChecked()
{
    QFETCH(QString, tokenFrom);
    QFETCH(QString, subTokenFrom);
    QFETCH(int, status);
    QFETCH(QString, businessSeen);
    TwoShops shops;
    QVERIFY(shops.isReady());

    const Credentials owner = shops.fixture.login(kOwnerEmail, kOwnerPassword);
    const Credentials cashier = shops.fixture.login(kCashierEmail, kCashierPassword);
    const Credentials other = shops.fixture.login(kOtherEmail, kOtherPassword);
    const Credentials otherCashier = shops.fixture.login(kOtherCashierEmail, kOtherCashierPassword);
    const Credentials cashierAgain = shops.fixture.login(kCashierEmail, kCashierPassword);
    QVERIFY(
        !shops.fixture.createSubUser(QStringLiteral("second@ashastores.in"), kCashierPassword, kOwnerEmail).isEmpty());
    const Credentials secondCashier = shops.fixture.login(QStringLiteral("second@ashastores.in"), kCashierPassword);
    const QHash<QString, QByteArray> tokens{
        {QStringLiteral("owner"), owner.token},
        {QStringLiteral("cashier"), cashier.token},
        {QStringLiteral("cashier-sub"), cashier.subUserToken},
        {QStringLiteral("other"), other.token},
        {QStringLiteral("other-cashier-sub"), otherCashier.subUserToken},
        {QStringLiteral("cashier-again-sub"), cashierAgain.subUserToken},
        {QStringLiteral("second-cashier-sub"), secondCashier.subUserToken},
        {QStringLiteral("garbage"), QByteArrayLiteral("bm90LWEtcmVhbC10b2tlbi1hdC1hbGwtYW55d2hlcmU")},
    };
    // An empty token would act like a missing cookie and let rows that expect 401 pass for the
    // wrong reason.
    for (const QByteArray &token : tokens)
        QVERIFY(!token.isEmpty());

    // value() gives an empty token for a name that is not in the table, which is how the "" rows
    // work. A misspelt name in a row would do the same without any notice.
    const HttpResult me = shops.fixture.apiGet("/me", Credentials{tokens.value(tokenFrom), tokens.value(subTokenFrom)});
    QCOMPARE(me.status, status);
    if (status != 200) {
        QVERIFY(!me.message().isEmpty());
        // A refusal must carry a message but no user data.
        QVERIFY(!me.json.contains("user"));
        return;
    }
    const QString expectedId = businessSeen == QLatin1String("owner") ? shops.ownerId : shops.otherId;
    QCOMPARE(jsonText(me.json["user"], "_id"), expectedId);
    const bool withSub = !subTokenFrom.isEmpty();
    QCOMPARE(me.json["subUser"].is_object(), withSub);
    // The rows that answer 200 with a sub-user token all use one of the first cashier, so her id
    // is the one to expect.
    if (withSub)
        QCOMPARE(jsonText(me.json["subUser"], "_id"), shops.cashierId);
}

void TestAuth::everyPrivateRouteNeedsSession_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("me") << QByteArray("GET") << QByteArray("/api/v1/me") << QByteArray();
    QTest::newRow("get-token") << QByteArray("GET") << QByteArray("/api/v1/get-token") << QByteArray();
    // The new password has eight characters and matches its confirmation, so the 401 is due to the
    // missing session and not to the body.
    QTest::newRow("password update")
        << QByteArray("PUT") << QByteArray("/api/v1/password/update")
        << QByteArray(R"({"oldPassword":"a","newPassword":"bbbbbbbb","confirmPassword":"bbbbbbbb"})");
}

// Tries each route twice, without a cookie and then with an invented token. Both must give 401.
void TestAuth::everyPrivateRouteNeedsSession()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    TwoShops shops;
    QVERIFY(shops.isReady());

    const HttpResult anonymous = shops.fixture.request(method, path, body);
    QCOMPARE(anonymous.status, 401);
    QVERIFY(!anonymous.message().isEmpty());
    const HttpResult forged = shops.fixture.request(method, path, body, {{"token", "x"}});
    QCOMPARE(forged.status, 401);
    // Neither request may leave a session behind, for example by creating one for the invented
    // token.
    QVERIFY(shops.fixture.select(QStringLiteral("SELECT token_hash FROM sessions")).isEmpty());
}

void TestAuth::cookiesAreReadFromAnyCookieHeader_data()
{
    // Whole header lines, in which the test replaces @T by the token and @S by the sub-user token.
    // Each line needs its own line break at the end.
    QTest::addColumn<QByteArray>("cookieLines");
    QTest::addColumn<int>("status");

    QTest::newRow("among other cookies") << QByteArray("Cookie: theme=dark; token=@T; lang=hi\r\n") << 200;
    QTest::newRow("no spaces") << QByteArray("Cookie: theme=dark;token=@T\r\n") << 200;
    QTest::newRow("quoted") << QByteArray("Cookie: token=\"@T\"\r\n") << 200;
    QTest::newRow("in a second header") << QByteArray("Cookie: theme=dark\r\nCookie: token=@T\r\n") << 200;
    QTest::newRow("lower-case header name") << QByteArray("cookie: token=@T\r\n") << 200;
    QTest::newRow("pair split over headers") << QByteArray("Cookie: token=@T\r\nCookie: token_subuser=@S\r\n") << 200;
    QTest::newRow("junk around") << QByteArray("Cookie: ;;=x; =; novalue; token=@T;\r\n") << 200;
    // Cookie names must match in full. The token is a valid one here, so reading either name as
    // "token" would give 200.
    QTest::newRow("similar name only") << QByteArray("Cookie: xtoken=@T; token_=@T\r\n") << 401;
    QTest::newRow("empty token") << QByteArray("Cookie: token=\r\n") << 401;
}

void TestAuth::cookiesAreReadFromAnyCookieHeader()
{
    QFETCH(QByteArray, cookieLines);
    QFETCH(int, status);
    TwoShops shops;
    QVERIFY(shops.isReady());
    // A cashier's token goes only with its sub-user token; the owner's alone.
    const bool pair = cookieLines.contains("@S");
    // The kind of sign-in is chosen while the placeholders are still there, because the
    // replacement below removes @S.
    const Credentials signedIn = pair ? shops.fixture.login(kCashierEmail, kCashierPassword)
                                      : shops.fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!signedIn.token.isEmpty());

    cookieLines.replace("@T", signedIn.token).replace("@S", signedIn.subUserToken);
    // The request is written by hand so that the header lines arrive exactly as the row has them.
    // The last line break after cookieLines ends the request head.
    const HttpResult me = parseRawReply(
        shops.fixture.rawExchange("GET /api/v1/me HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookieLines + "\r\n"));
    QCOMPARE(me.status, status);
    if (status == 200)
        QCOMPARE(jsonText(me.json["user"], "_id"), shops.ownerId);
    // The cookie's name outlives the replacement, so this picks out the row that sent a pair.
    if (cookieLines.contains("token_subuser"))
        QCOMPARE(jsonText(me.json["subUser"], "_id"), shops.cashierId);
}

void TestAuth::refreshedTokenKeepsOldOneForGrace_data()
{
    QTest::addColumn<bool>("asCashier");

    QTest::newRow("business") << false;
    QTest::newRow("sub-user") << true;
}

// Follows a token through its replacement: at 0 seconds old and new both work, at 60 the old one
// is used to refresh again, and at 121 it must be dead.
void TestAuth::refreshedTokenKeepsOldOneForGrace()
{
    QFETCH(bool, asCashier);
    svc::ServiceOptions options = ServiceFixture::testOptions();
    SessionClock clock;
    clock.installIn(options);
    // The steps of 60 and 61 seconds below are chosen for a grace of 120. If that setting changes,
    // this line fails first and says why.
    QCOMPARE(options.tokenGraceSeconds, 120);
    TwoShops shops(options);
    QVERIFY(shops.isReady());
    const Credentials old = asCashier ? shops.fixture.login(kCashierEmail, kCashierPassword)
                                      : shops.fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!old.token.isEmpty());

    const HttpResult refreshed = shops.fixture.apiGet("/get-token", old);
    QCOMPARE(refreshed.status, 200);
    const Credentials fresh{jsonText(refreshed.json, "token").toUtf8(),
                            jsonText(refreshed.json, "token_subuser").toUtf8()};
    QVERIFY(fresh.token.size() >= 32);
    QVERIFY(fresh.token != old.token);
    // A refresh replaces both halves of a cashier's pair. For a business the second token comes
    // back empty.
    QCOMPARE(fresh.subUserToken.isEmpty(), !asCashier);
    if (asCashier)
        QVERIFY(fresh.subUserToken != old.subUserToken);

    // A request that left with the old tokens still gets through.
    const HttpResult inFlight = shops.fixture.apiGet("/me", old);
    QCOMPARE(inFlight.status, 200);
    QCOMPARE(inFlight.json["subUser"].is_object(), asCashier);
    QCOMPARE(shops.fixture.apiGet("/me", fresh).status, 200);
    // A sub-user's refreshed token is still its own only.
    QCOMPARE(shops.fixture.apiGet("/me", Credentials{fresh.token, {}}).status, asCashier ? 401 : 200);
    // Refreshing again with the old token must not extend its life.
    clock.advanceSeconds(60);
    // If this second refresh started a new grace period, the old token would live until second 180
    // and the check at 121 would find it alive.
    QCOMPARE(shops.fixture.apiGet("/get-token", old).status, 200);

    // 60 + 61 = 121 seconds since the first refresh, one more than the grace period.
    clock.advanceSeconds(61);
    QCOMPARE(shops.fixture.apiGet("/me", old).status, 401);
    // The old sub-user token has run out as well, even next to a business token that is still
    // good.
    if (asCashier)
        QCOMPARE(shops.fixture.apiGet("/me", Credentials{fresh.token, old.subUserToken}).status, 401);
    // The first fresh pair still works, so the second refresh with the old tokens did not replace
    // it.
    const HttpResult later = shops.fixture.apiGet("/me", fresh);
    QCOMPARE(later.status, 200);
    QCOMPARE(later.json["subUser"].is_object(), asCashier);
}

// Two sign-ins of one account are two separate sessions, and refreshing one must not start a grace
// period for the other.
void TestAuth::sessionsOnSeveralTillsLiveSideBySide()
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    SessionClock clock;
    clock.installIn(options);
    TwoShops shops(options);
    QVERIFY(shops.isReady());

    const Credentials tillOne = shops.fixture.login(kOwnerEmail, kOwnerPassword);
    const Credentials tillTwo = shops.fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!tillOne.token.isEmpty() && !tillTwo.token.isEmpty());
    QVERIFY(tillOne.token != tillTwo.token);
    QCOMPARE(shops.fixture.sessions().sessionsOf(shops.ownerId).size(), 2);

    // Till one refreshes; till two's session is not touched.
    const HttpResult refreshed = shops.fixture.apiGet("/get-token", tillOne);
    QCOMPARE(refreshed.status, 200);
    // One second past the grace period, so till one's first token is out while its refreshed one
    // and till two's still work.
    clock.advanceSeconds(options.tokenGraceSeconds + 1);
    QCOMPARE(shops.fixture.apiGet("/me", tillOne).status, 401);
    QCOMPARE(shops.fixture.apiGet("/me", tillTwo).status, 200);
    QCOMPARE(shops.fixture.apiGet("/me", Credentials{jsonText(refreshed.json, "token").toUtf8(), {}}).status, 200);
}

void TestAuth::passwordUpdate_data()
{
    QTest::addColumn<bool>("asCashier");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // Builds a complete body. The rows about missing keys or wrong types write theirs without it.
    const auto change = [](const QString &oldPassword, const std::string &newPassword, const std::string &confirm) {
        return QByteArray::fromStdString(Json{
            {"oldPassword", oldPassword.toStdString()},
            {"newPassword", newPassword},
            {"confirmPassword", confirm}}.dump());
    };
    // Four rows for each kind of account, since each has to check its own old password and change
    // its own hash.
    for (const bool asCashier : {false, true}) {
        const QString current = asCashier ? kCashierPassword : kOwnerPassword;
        const QByteArray who = asCashier ? "sub-user: " : "business: ";
        QTest::newRow(QByteArray(who + "changed").constData())
            << asCashier << change(current, "new-secret-1", "new-secret-1") << 200 << "Password updated successfully";
        QTest::newRow(QByteArray(who + "wrong old").constData())
            << asCashier << change(current + "x", "new-secret-1", "new-secret-1") << 400 << "Old password is incorrect";
        // Only the "8" is looked for in the message, which is enough to show that the length was
        // the reason.
        QTest::newRow(QByteArray(who + "seven characters").constData())
            << asCashier << change(current, "abcdefg", "abcdefg") << 400 << "8";
        QTest::newRow(QByteArray(who + "mismatch").constData())
            << asCashier << change(current, "new-secret-1", "new-secret-2") << 400 << "match";
    }
    QTest::newRow("exactly eight characters")
        << false << change(kOwnerPassword, "abcdefgh", "abcdefgh") << 200 << "Password updated successfully";
    QTest::newRow("eight non-latin characters")
        << false << change(kOwnerPassword, "नमस्तेदोस्", "नमस्तेदोस्") << 200 << "Password updated successfully";
    // Characters, not UTF-16 units: each of these is two units.
    QTest::newRow("seven wide characters")
        << false << change(kOwnerPassword, "🍛🥭🌶🫓🥥🍚🧂", "🍛🥭🌶🫓🥥🍚🧂") << 400 << "8";
    // Eight characters but sixteen UTF-16 units. The row before has seven characters in fourteen
    // units and is refused, so a count of units would let it through.
    QTest::newRow("eight wide characters") << false << change(kOwnerPassword, "🍛🥭🌶🫓🥥🍚🧂🍋", "🍛🥭🌶🫓🥥🍚🧂🍋")
                                           << 200 << "Password updated successfully";
    // Long enough with eight characters, so it is the rule against blanks that refuses it and not
    // the length.
    QTest::newRow("eight blanks") << false << change(kOwnerPassword, "        ", "        ") << 400
                                  << "\"newPassword\" must not be only blanks";
    // 1 + 3 + 1 + 3 = 8 characters. The Unicode line and paragraph separators count as blanks
    // along with the spaces.
    QTest::newRow("blanks and line separators")
        << false << change(kOwnerPassword, "\u2028   \u2029   ", "\u2028   \u2029   ") << 400
        << "\"newPassword\" must not be only blanks";
    QTest::newRow("a blank between words")
        << false << change(kOwnerPassword, "chai pani", "chai pani") << 200 << "Password updated successfully";
    // A correct password of the shop, but not the cashier's own. It must not open the cashier's
    // account to a change.
    QTest::newRow("owner's password for the cashier")
        << true << change(kOwnerPassword, "new-secret-1", "new-secret-1") << 400 << "Old password is incorrect";
    QTest::newRow("missing confirmation")
        << false
        << QByteArray::fromStdString(
               Json{{"oldPassword", kOwnerPassword.toStdString()}, {"newPassword", "new-secret-1"}}.dump())
        << 400 << "\"confirmPassword\"";
    // Numbers of eight digits are not accepted in place of texts, even when both agree.
    QTest::newRow("new password a number")
        << false
        << QByteArray::fromStdString(Json{
               {"oldPassword", kOwnerPassword.toStdString()}, {"newPassword", 12345678}, {"confirmPassword", 12345678}}
                                         .dump())
        << 400 << "\"newPassword\"";
    QTest::newRow("not json") << false << QByteArray("oldPassword=x") << 400 << "JSON";
    QTest::newRow("a list") << false << QByteArray("[]") << 400 << "object";
}

// Sends the change and then checks it from two sides: the stored hashes of all the accounts, and
// which passwords still sign in.
void TestAuth::passwordUpdate()
{
    QFETCH(bool, asCashier);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    TwoShops shops;
    QVERIFY(shops.isReady());
    const QString email = asCashier ? kCashierEmail : kOwnerEmail;
    const QString current = asCashier ? kCashierPassword : kOwnerPassword;
    const Credentials signedIn = shops.fixture.login(email, current);
    QVERIFY(!signedIn.token.isEmpty());
    // Sorted by id, so the loop below can compare the rows before and after by position.
    const auto hashBefore = shops.fixture.select(QStringLiteral("SELECT id, password_hash FROM users ORDER BY id"));

    const HttpResult reply = shops.fixture.request("PUT", "/api/v1/password/update", body, signedIn.cookies());
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.message().contains(message), qPrintable(reply.message()));

    const auto hashAfter = shops.fixture.select(QStringLiteral("SELECT id, password_hash FROM users ORDER BY id"));
    const QString changedId = asCashier ? shops.cashierId : shops.ownerId;
    for (qsizetype i = 0; i < hashBefore.size(); ++i) {
        const bool changed = hashBefore.at(i).value("password_hash") != hashAfter.at(i).value("password_hash");
        // True for one account only, and only after a 200. In the other cases no hash in either
        // shop may differ.
        QCOMPARE(changed, status == 200 && hashBefore.at(i).value("id").toString() == changedId);
    }

    if (status == 200) {
        // The new password is read back out of the body, so the rows need no column for it. Rows
        // that answer 200 therefore have to hold valid JSON.
        const std::string newPassword = Json::parse(body.toStdString())["newPassword"].get<std::string>();
        QVERIFY(shops.fixture.login(email, current).token.isEmpty());
        QVERIFY(!shops.fixture.login(email, QString::fromStdString(newPassword)).token.isEmpty());
        // The session that changed it stays signed in.
        QCOMPARE(shops.fixture.apiGet("/me", signedIn).status, 200);
    } else {
        // After a refusal the old password must still sign in.
        QVERIFY(!shops.fixture.login(email, current).token.isEmpty());
    }
    // The other side of the shop keeps its password either way.
    if (asCashier)
        QVERIFY(!shops.fixture.login(kOwnerEmail, kOwnerPassword).token.isEmpty());
    else
        QVERIFY(!shops.fixture.login(kCashierEmail, kCashierPassword).token.isEmpty());
}

void TestAuth::passwordChangeEndsOtherSessions_data()
{
    // The second column decides whether the change goes through. In the refused rows all the
    // sessions have to live on.
    QTest::addColumn<bool>("asCashier");
    QTest::addColumn<bool>("rightOldPassword");

    QTest::newRow("business") << false << true;
    QTest::newRow("sub-user") << true << true;
    QTest::newRow("business, refused change") << false << false;
    QTest::newRow("sub-user, refused change") << true << false;
}

// Signs one account in on three tills, refreshes the third, changes the password on the first, and
// then tries what is left of the others.
void TestAuth::passwordChangeEndsOtherSessions()
{
    QFETCH(bool, asCashier);
    QFETCH(bool, rightOldPassword);
    TwoShops shops;
    QVERIFY(shops.isReady());
    const QString email = asCashier ? kCashierEmail : kOwnerEmail;
    const QString password = asCashier ? kCashierPassword : kOwnerPassword;
    const Credentials changing = shops.fixture.login(email, password);
    const Credentials otherTill = shops.fixture.login(email, password);
    const Credentials refreshedTill = shops.fixture.login(email, password);
    const HttpResult refresh = shops.fixture.apiGet("/get-token", refreshedTill);
    QCOMPARE(refresh.status, 200);
    const Credentials refreshed{jsonText(refresh.json, "token").toUtf8(),
                                jsonText(refresh.json, "token_subuser").toUtf8()};
    // The other side of the shop, and another shop.
    const Credentials sameShop = asCashier ? shops.fixture.login(kOwnerEmail, kOwnerPassword)
                                           : shops.fixture.login(kCashierEmail, kCashierPassword);
    const Credentials otherShop = shops.fixture.login(kOtherEmail, kOtherPassword);

    const std::string oldPassword = (rightOldPassword ? password : QStringLiteral("not-the-password")).toStdString();
    const HttpResult changed = shops.fixture.api(
        "PUT", "/password/update",
        Json{{"oldPassword", oldPassword}, {"newPassword", "a-new-password"}, {"confirmPassword", "a-new-password"}},
        changing);
    QCOMPARE(changed.status, rightOldPassword ? 200 : 400);

    // One value for the other tills' sessions: ended after a change, untouched after a refusal.
    const int othersStatus = rightOldPassword ? 401 : 200;
    const HttpResult stays = shops.fixture.apiGet("/me", changing);
    QCOMPARE(stays.status, 200);
    QCOMPARE(stays.json["subUser"].is_object(), asCashier);
    QCOMPARE(shops.fixture.apiGet("/me", otherTill).status, othersStatus);
    QCOMPARE(shops.fixture.apiGet("/me", refreshed).status, othersStatus);
    // This token was replaced but is still in its grace period. A password change must end it all
    // the same.
    QCOMPARE(shops.fixture.apiGet("/me", refreshedTill).status, othersStatus);
    // When the change was refused, this call succeeds and makes a further session, which the count
    // at the end includes.
    QCOMPARE(shops.fixture.apiGet("/get-token", otherTill).status, othersStatus);
    QCOMPARE(shops.fixture.apiGet("/me", sameShop).status, 200);
    QCOMPARE(shops.fixture.apiGet("/me", otherShop).status, 200);
    if (asCashier) {
        // Neither half of the other sign-ins' pairs is kept.
        QCOMPARE(shops.fixture.apiGet("/me", Credentials{changing.token, otherTill.subUserToken}).status, othersStatus);
        QCOMPARE(shops.fixture.apiGet("/me", Credentials{otherTill.token, changing.subUserToken}).status, othersStatus);
    }
    const QString accountId = asCashier ? shops.cashierId : shops.ownerId;
    // signed_in_by is the account whose password was typed. For a cashier it covers both halves of
    // the pair, although the business half belongs to the owner.
    const auto left = shops.fixture.select(QStringLiteral("SELECT token_hash FROM sessions WHERE signed_in_by = ?"),
                                           {accountId});
    // Each sign-in of a sub-user is two sessions. Kept after a refused change: three
    // sign-ins, and the replaced and fresh ones of the two refreshes.
    const int perSignIn = asCashier ? 2 : 1;
    // After a refusal 3 sign-ins + 2 refreshes = 5, and 10 rows for a cashier. After a change only
    // the changing till is left, with 1 or 2 rows.
    QCOMPARE(left.size(), rightOldPassword ? perSignIn : 5 * perSignIn);
}

void TestAuth::unusedSessionsExpire_data()
{
    // Requests at these times after the sign-in, and the status each gets.
    QTest::addColumn<bool>("asCashier");
    // The times are milliseconds since the sign-in, in rising order. Both lists of a row must have
    // the same length, since the test reads them by the same index.
    QTest::addColumn<QList<qint64>>("uses");
    QTest::addColumn<QList<int>>("statuses");

    constexpr qint64 minute = 60 * 1000;
    constexpr qint64 day = 24 * 60 * minute;
    for (const bool asCashier : {false, true}) {
        const QByteArray who = asCashier ? "sub-user: " : "business: ";
        // The limit belongs to the expired side: exactly 30 days is refused, and one millisecond
        // less in the next row is accepted.
        QTest::newRow(QByteArray(who + "unused for 30 days").constData())
            << asCashier << QList<qint64>{30 * day} << QList<int>{401};
        QTest::newRow(QByteArray(who + "unused a moment less").constData())
            << asCashier << QList<qint64>{30 * day - 1} << QList<int>{200};
        // The gaps are 20, 25, 29, and 30 days less 1 ms, which all pass; the last gap is exactly
        // 30 days and fails.
        QTest::newRow(QByteArray(who + "each use starts the 30 days again").constData())
            << asCashier << QList<qint64>{20 * day, 45 * day, 74 * day, 104 * day - 1, 134 * day - 1}
            << QList<int>{200, 200, 200, 200, 401};
        // Uses less than a minute after the one noted are not written.
        QTest::newRow(QByteArray(who + "uses within a minute are not noted").constData())
            << asCashier << QList<qint64>{minute, 2 * minute - 1, minute + 30 * day} << QList<int>{200, 200, 401};
        // Here the second use comes a full minute after the first and is noted, so the 30 days run
        // from minute 2. The last use is 1 ms short of that and passes.
        QTest::newRow(QByteArray(who + "a use a minute later is noted").constData())
            << asCashier << QList<qint64>{minute, 2 * minute, 2 * minute + 30 * day - 1} << QList<int>{200, 200, 200};
    }
}

// Calls checkSession directly with a time worked out for each use, so 30 days pass without a clock
// or a wait.
void TestAuth::unusedSessionsExpire()
{
    QFETCH(bool, asCashier);
    QFETCH(QList<qint64>, uses);
    QFETCH(QList<int>, statuses);
    TwoShops shops;
    QVERIFY(shops.isReady());
    const Credentials signedIn = asCashier ? shops.fixture.login(kCashierEmail, kCashierPassword)
                                           : shops.fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!signedIn.token.isEmpty());
    const auto rows = shops.fixture.select(QStringLiteral("SELECT created_at, last_used_at FROM sessions"));
    QCOMPARE(rows.size(), asCashier ? 2 : 1);
    // The times are counted from the stored sign-in time. A time read here by the test would be
    // some milliseconds later and blur the rows that sit right on a limit.
    const qint64 signedInAt = rows[0].value("created_at").toLongLong();
    QCOMPARE(rows[0].value("last_used_at").toLongLong(), signedInAt);

    QHash<QString, QString> cookies{{svc::kTokenCookie, QString::fromLatin1(signedIn.token)}};
    if (asCashier)
        cookies.insert(svc::kSubUserTokenCookie, QString::fromLatin1(signedIn.subUserToken));
    for (qsizetype i = 0; i < uses.size(); ++i) {
        int status = 200;
        // A refused session comes as an HttpError, whose status is compared like an answer. 200
        // stands for a call that returned.
        try {
            const svc::Session session = svc::checkSession(shops.fixture.sessions(), cookies, signedInAt + uses[i]);
            QCOMPARE(session.subUserId.has_value(), asCashier);
        } catch (const svc::HttpError &error) {
            status = error.status();
        }
        QVERIFY2(status == statuses[i], qPrintable(QStringLiteral("use %1 answered %2").arg(i).arg(status)));
    }
    // Both halves of a pair are noted together.
    QCOMPARE(shops.fixture.select(QStringLiteral("SELECT DISTINCT last_used_at FROM sessions")).size(), 1);
}

void TestAuth::subUserChangesOnlyOwnPassword_data()
{
    QTest::addColumn<bool>("withSubUserToken");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cashierChanged");

    QTest::newRow("both tokens, own password") << true << kCashierPassword << 200 << true;
    QTest::newRow("both tokens, owner's password") << true << kOwnerPassword << 400 << false;
    // With the business token alone the password does not matter: the request fails as not signed
    // in (401), before the old password could be found wrong (400).
    QTest::newRow("business token alone, owner's password") << false << kOwnerPassword << 401 << false;
    QTest::newRow("business token alone, own password") << false << kCashierPassword << 401 << false;
}

void TestAuth::subUserChangesOnlyOwnPassword()
{
    QFETCH(bool, withSubUserToken);
    QFETCH(QString, oldPassword);
    QFETCH(int, status);
    QFETCH(bool, cashierChanged);
    TwoShops shops;
    QVERIFY(shops.isReady());
    Credentials cashier = shops.fixture.login(kCashierEmail, kCashierPassword);
    QVERIFY(!cashier.subUserToken.isEmpty());
    // Leaves the cashier's business token, which names the owner's account. The test is whether
    // that is enough to reach the owner's password.
    if (!withSubUserToken)
        cashier.subUserToken.clear();
    const QString hashQuery = QStringLiteral("SELECT password_hash FROM users WHERE id = ?");
    const auto ownerHash = shops.fixture.select(hashQuery, {shops.ownerId});
    const auto cashierHash = shops.fixture.select(hashQuery, {shops.cashierId});

    const std::string newPassword = "cashier-new-pass";
    const HttpResult reply = shops.fixture.api("PUT", "/password/update",
                                               Json{{"oldPassword", oldPassword.toStdString()},
                                                    {"newPassword", newPassword},
                                                    {"confirmPassword", newPassword}},
                                               cashier);
    QCOMPARE(reply.status, status);

    // Compared in every row: nothing a cashier sends may change the owner's hash.
    QCOMPARE(shops.fixture.select(hashQuery, {shops.ownerId}), ownerHash);
    QCOMPARE(shops.fixture.select(hashQuery, {shops.cashierId}) != cashierHash, cashierChanged);
    QVERIFY(!shops.fixture.login(kOwnerEmail, kOwnerPassword).token.isEmpty());
    QVERIFY(!shops.fixture.login(kCashierEmail, cashierChanged ? QString::fromStdString(newPassword) : kCashierPassword)
                 .token.isEmpty());
}

// Fills a database at schema version 7 by hand, starts the service on it, and checks to whom the
// old sessions are given.
void TestAuth::sessionsFromBeforeKeepWhoMadeThem()
{
    // Declared before the fixture, so it is destroyed after it and the file outlives the service
    // that has it open.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shop.sqlite"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString ownerId = QStringLiteral("0000000000000000000000a1");
    const QString cashierId = QStringLiteral("0000000000000000000000b2");
    struct OldSession
    {
        QByteArray token;
        QString userId;
        const char *kind;
        qint64 createdAt;
    };
    // The cashier's two tokens share one creation time, which is what marks them as a pair in
    // these old rows. The first owner session stands apart by two seconds.
    const QList<OldSession> old{
        {"owner-session-token-0000000000001", ownerId, "business", now - 5000},
        {"cashier-business-token-0000000002", ownerId, "business", now - 3000},
        {"cashier-subuser-token-00000000003", cashierId, "subuser", now - 3000},
        // An owner's sign-in in the same millisecond as the cashier's.
        {"owner-same-time-token-00000000004", ownerId, "business", now - 3000},
    };
    {
        // A database as the service left it before sessions knew whose sign-in made them.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("before"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")));
        for (const svc::Migration &migration : svc::migrations()) {
            // Stops at the first later migration, which counts on the list being in rising order.
            // What is left is for the service to apply when it opens the file.
            if (migration.version > 7)
                break;
            for (const QString &statement : migration.statements)
                QVERIFY2(query.exec(statement), qPrintable(statement));
            // Records each step, so the service can tell that these versions are already in place.
            QVERIFY(
                query.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(migration.version)));
        }
        // Both accounts get the same hash. It only has to fill the column, since this test signs
        // nobody in by password.
        const QString hash = svc::credentials::hashPassword(kOwnerPassword, true).value();
        for (const auto &[id, email, role, parent] : {std::tuple{ownerId, kOwnerEmail, "business", QString()},
                                                      std::tuple{cashierId, kCashierEmail, "subuser", ownerId}}) {
            QVERIFY(
                query.prepare(QStringLiteral("INSERT INTO users (id, email, password_hash, role, parent_id, profile,"
                                             " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, '', '')")));
            query.addBindValue(id);
            query.addBindValue(email);
            query.addBindValue(hash);
            query.addBindValue(QString::fromLatin1(role));
            // An invalid QVariant binds NULL: the owner has no parent, and the cashier's parent is
            // the owner.
            query.addBindValue(parent.isEmpty() ? QVariant() : QVariant(parent));
            query.addBindValue(QString::fromStdString(Json{{"_id", id.toStdString()}}.dump()));
            QVERIFY(query.exec());
        }
        for (const OldSession &session : old) {
            QVERIFY(
                query.prepare(QStringLiteral("INSERT INTO sessions (token_hash, user_id, business_id, kind, created_at)"
                                             " VALUES (?, ?, ?, ?, ?)")));
            // The table holds hashes of tokens, so the row is found later only if the service
            // hashes the cookie in the same way.
            query.addBindValue(QString::fromLatin1(svc::credentials::tokenHash(session.token)));
            query.addBindValue(session.userId);
            query.addBindValue(ownerId);
            query.addBindValue(QString::fromLatin1(session.kind));
            query.addBindValue(session.createdAt);
            QVERIFY(query.exec());
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery of a connection left when it is removed. The block
    // above ends their lives first.
    QSqlDatabase::removeDatabase(QStringLiteral("before"));

    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = file;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    const HttpResult owner = fixture.apiGet("/me", Credentials{old[0].token, {}});
    QCOMPARE(owner.status, 200);
    QVERIFY(owner.json["subUser"].is_string());
    // The cashier's business token names the owner as its user. Refusing it alone shows that the
    // service now knows it came from a cashier's sign-in.
    QCOMPARE(fixture.apiGet("/me", Credentials{old[1].token, {}}).status, 401);
    const HttpResult cashier = fixture.apiGet("/me", Credentials{old[1].token, old[2].token});
    QCOMPARE(cashier.status, 200);
    QCOMPARE(jsonText(cashier.json["subUser"], "_id"), cashierId);
    // Taken for the cashier's: that owner signs in again.
    QCOMPARE(fixture.apiGet("/me", Credentials{old[3].token, {}}).status, 401);
}

// Gathers passwords and tokens from sign-ins, a refresh and a password change, then searches each
// cell of four tables for each of them.
void TestAuth::secretsAreNeverStoredInClear()
{
    TwoShops shops;
    QVERIFY(shops.isReady());
    QList<QByteArray> secrets{kOwnerPassword.toUtf8(), kCashierPassword.toUtf8()};
    const Credentials owner = shops.fixture.login(kOwnerEmail, kOwnerPassword);
    const Credentials cashier = shops.fixture.login(kCashierEmail, kCashierPassword);
    const HttpResult refreshed = shops.fixture.apiGet("/get-token", cashier);
    QCOMPARE(refreshed.status, 200);
    const QByteArray changedPassword = "a-brand-new-password";
    const HttpResult changed = shops.fixture.api("PUT", "/password/update",
                                                 Json{{"oldPassword", kOwnerPassword.toStdString()},
                                                      {"newPassword", changedPassword.toStdString()},
                                                      {"confirmPassword", changedPassword.toStdString()}},
                                                 owner);
    QCOMPARE(changed.status, 200);
    secrets << changedPassword << owner.token << cashier.token << cashier.subUserToken
            << jsonText(refreshed.json, "token").toUtf8() << jsonText(refreshed.json, "token_subuser").toUtf8();
    // An empty text is contained in every value, so a failed sign-in would otherwise show up as a
    // leak in the first cell.
    for (const QByteArray &secret : std::as_const(secrets))
        QVERIFY(secret.size() >= 8);

    int cells = 0;
    for (const char *statement :
         {"SELECT * FROM users", "SELECT * FROM sessions", "SELECT * FROM settings", "SELECT * FROM schema_version"}) {
        const auto rows = shops.fixture.select(QLatin1String(statement));
        for (const QVariantMap &row : rows) {
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                ++cells;
                const QByteArray value = it.value().toString().toUtf8();
                for (const QByteArray &secret : std::as_const(secrets))
                    QVERIFY2(!value.contains(secret),
                             qPrintable(QLatin1String(statement) + QLatin1String(": ") + it.key()));
            }
        }
    }
    // Guards against a search that passes because the queries returned next to nothing.
    QVERIFY(cells > 20);
    for (const QVariantMap &row : shops.fixture.select(QStringLiteral("SELECT password_hash FROM users")))
        QVERIFY(row.value("password_hash").toString().startsWith(QLatin1String("$argon2id$")));
    // The owner has 1 session, the cashier's sign-in 2, and her refresh 2 more. This also shows
    // that the sessions table was not empty when it was searched.
    QCOMPARE(shops.fixture.select(QStringLiteral("SELECT token_hash FROM sessions")).size(), 5);
}

void TestAuth::wrongPasswordsLockTheSignIn_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sameShopEmail");
    QTest::addColumn<QString>("sameShopPassword");
    QTest::addColumn<bool>("known");

    QTest::newRow("business") << kOwnerEmail << kOwnerPassword << kCashierEmail << kCashierPassword << true;
    QTest::newRow("sub-user") << kCashierEmail << kCashierPassword << kOwnerEmail << kOwnerPassword << true;
    // There is no account behind this e-mail, so the owner takes the place of the account that
    // must stay unlocked.
    QTest::newRow("unknown e-mail") << QStringLiteral("nobody@ashastores.in") << kOwnerPassword << kOwnerEmail
                                    << kOwnerPassword << false;
}

// Uses up the allowed wrong passwords, finds the account locked on both services, and checks that
// other accounts can still sign in.
void TestAuth::wrongPasswordsLockTheSignIn()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, sameShopEmail);
    QFETCH(QString, sameShopPassword);
    QFETCH(bool, known);
    // Two services on one database file: the run of wrong passwords is the account's,
    // whichever service connection sees each of them.
    QTemporaryDir dir;
    const svc::ServiceOptions options = ServiceFixture::sharedOptions(dir);
    TwoShops shops(options);
    QVERIFY(shops.isReady());
    ServiceFixture second(options);
    QVERIFY(second.isReady());
    // Taken before the first wrong password, to compare the users table for an e-mail without an
    // account.
    const auto usersBefore = shops.fixture.select(QStringLiteral("SELECT * FROM users ORDER BY id"));

    const auto login = [&email](ServiceFixture &fixture, const QString &secret) {
        return fixture.api("POST", "/login", Json{{"email", email.toStdString()}, {"password", secret.toStdString()}});
    };
    for (int attempt = 0; attempt < svc::AuthApi::kMaxWrongPasswords; ++attempt) {
        // Even attempts go to the first service and odd ones to the second. With a limit of five
        // they see three and two, so neither could reach the limit by a count of its own.
        const HttpResult wrong = login(attempt % 2 ? second : shops.fixture, password + QStringLiteral("-wrong"));
        QCOMPARE(wrong.status, 401);
        QCOMPARE(wrong.message(), QStringLiteral("Invalid email or password"));
    }

    // Locked: the right password is refused too, on both services; an e-mail without
    // an account answers the same, so the lock tells nobody which e-mails have one.
    for (ServiceFixture *fixture : {&shops.fixture, &second}) {
        const HttpResult locked = login(*fixture, password);
        // The password is right here, so the 429 comes from the lock alone. The reply must not
        // carry a token either.
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.message(), QStringLiteral("Too many wrong passwords. Try again in a minute."));
        QVERIFY(!locked.json.contains("token"));
    }
    QCOMPARE(shops.fixture.select(QStringLiteral("SELECT token_hash FROM sessions")).size(), 0);
    if (!known) {
        // Nothing is kept of an unknown e-mail on anyone's account.
        QCOMPARE(shops.fixture.select(QStringLiteral("SELECT * FROM users ORDER BY id")), usersBefore);
    }
    // The count keeps no e-mail in clear.
    const QByteArray stored = email.toUtf8();
    // Checks every column, since the e-mail could show up in a key as well as in a value.
    for (const QVariantMap &row : shops.fixture.select(QStringLiteral("SELECT * FROM sign_in_failures"))) {
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            QVERIFY2(!it.value().toString().toUtf8().contains(stored), qPrintable(it.key()));
    }

    // The lock is that account's alone.
    QVERIFY(!shops.fixture.login(sameShopEmail, sameShopPassword).token.isEmpty());
    // Asked of the second service, so the lock is shown not to spread there either.
    QVERIFY(!second.login(kOtherEmail, kOtherPassword).token.isEmpty());
}

// The tills of one shop opening together sign in with one account at once: none
// of them counts as a wrong password, so none is locked out.
void TestAuth::rightPasswordsSideBySideAllSignIn()
{
    // The real password cost, so the checks run side by side for a while.
    svc::ServiceOptions options = ServiceFixture::testOptions();
    // Makes each password check take its full time, so that many are under way at once.
    options.fastPasswordHashing = false;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());

    // Each till on a connection of its own, all sent at once.
    const QByteArray body = QByteArray::fromStdString(
        Json{{"email", kOwnerEmail.toStdString()}, {"password", kOwnerPassword.toStdString()}}.dump());
    // The request is built once and only read by the threads. "Connection: close" makes the server
    // end the connection after its answer, which ends the read loop below without waiting for the
    // timeout.
    const QByteArray request = "POST /api/v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "Content-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // Eight times the limit. If checks under way were counted as wrong, even for a moment, some of
    // these sign-ins would be locked out.
    constexpr int kTills = 8 * svc::AuthApi::kMaxWrongPasswords;
    // Sized before the threads start and never resized, so each thread writes to an element of its
    // own and no lock is needed.
    std::vector<QByteArray> answers(kTills);
    std::vector<std::thread> tills;
    tills.reserve(kTills);
    for (int till = 0; till < kTills; ++till) {
        // till is captured by value because the loop goes on changing it. The rest is shared by
        // reference and has to live until the joins.
        tills.emplace_back([&, till] {
            // Made inside the thread, since a Qt socket is to be used in the thread that created
            // it.
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, fixture.port());
            // Leaves the answer empty. The main thread then reports it, because checks that return
            // from a test function do not belong in a worker.
            if (!socket.waitForConnected(kHungMs))
                return;
            socket.write(request);
            // Forty full hashes on a few workers: a busy machine takes its time.
            while (socket.waitForReadyRead(kHungMs))
                answers[std::size_t(till)] += socket.readAll();
        });
    }
    // All the threads are joined before the first check. A check that failed earlier would leave
    // the function and destroy threads still running, which ends the program.
    for (std::thread &till : tills)
        till.join();
    for (const QByteArray &answer : answers) {
        const HttpResult reply = parseRawReply(answer);
        QVERIFY2(reply.status == 200, answer.constData());
        QVERIFY(reply.json.contains("token"));
    }
    // And the run of wrong passwords still starts from none.
    for (int attempt = 1; attempt < svc::AuthApi::kMaxWrongPasswords; ++attempt)
        QCOMPARE(
            fixture.api("POST", "/login", Json{{"email", kOwnerEmail.toStdString()}, {"password", "wrong"}}).status,
            401);
    QCOMPARE(fixture.login(kOwnerEmail, kOwnerPassword).token.isEmpty(), false);
}

void TestAuth::signInLockLastsAMinute_data()
{
    // Each step: "w" (wrong password) or "r" (right one), the milliseconds since the
    // first step, and the status expected.
    QTest::addColumn<QStringList>("steps");

    // The fifth wrong password is itself still answered 401. The lock shows from the next attempt
    // on.
    const QStringList fiveWrong{"w 0 401", "w 0 401", "w 0 401", "w 0 401", "w 0 401"};
    // Locked at 59999 ms and open at 60000, so the minute ends exactly 60000 ms after the last
    // counted wrong password.
    QTest::newRow("locked until the minute ends")
        << fiveWrong + QStringList{"r 0 429", "r 59999 429", "w 59999 429", "r 60000 200"};
    // Attempts during the lock get 429 and are not counted. Did the one at 59000 start a new
    // minute, the right password at 60000 would be refused.
    QTest::newRow("wrong ones while locked do not extend it")
        << fiveWrong + QStringList{"w 30000 429", "w 59000 429", "r 60000 200"};
    // Twice four wrong ones with a right one after each. Eight in all would lock the account if
    // the right password did not set the count back.
    QTest::newRow("right password ends a run")
        << QStringList{"w 0 401", "w 0 401", "w 0 401", "w 0 401", "r 0 200", "w 0 401",
                       "w 0 401", "w 0 401", "w 0 401", "r 0 200", "w 0 401", "r 0 200"};
    // After the lock, four wrong ones do not lock again, so the old five are forgotten. The later
    // run of five at 60000 locks until 120000.
    QTest::newRow("a run starts afresh after the lock") << fiveWrong
            + QStringList{"w 60000 401", "w 60000 401", "w 60000 401", "w 60000 401", "r 60000 200", "w 60000 401",
                          "w 60000 401", "w 60000 401", "w 60000 401", "w 60000 401", "r 60000 429", "r 120000 200"};
}

// Calls login() on an AuthApi of its own with a clock the test sets, so that each step happens at
// an exact millisecond.
void TestAuth::signInLockLastsAMinute()
{
    QFETCH(QStringList, steps);
    TwoShops shops;
    QVERIFY(shops.isReady());
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    qint64 now = start;
    // The clock reads now by reference, so setting the variable moves the time for auth. It is
    // declared first and so outlives auth.
    svc::AuthApi auth(shops.fixture.store(), 120, [&now] { return now; });

    for (const QString &step : std::as_const(steps)) {
        const QStringList parts = step.split(QLatin1Char(' '));
        // The times are counted from the start and not from the step before, so equal numbers mean
        // the same moment.
        now = start + parts.at(1).toLongLong();
        const QString password = parts.at(0) == QLatin1String("r") ? kCashierPassword : QStringLiteral("guess-1234");
        // Built by hand with only what this call is given here: method, path and body. No server
        // or cookie is involved.
        svc::RequestContext context;
        context.method = "POST";
        context.path = QStringLiteral("/login");
        context.body = QByteArray::fromStdString(
            Json{{"email", kCashierEmail.toStdString()}, {"password", password.toStdString()}}.dump());
        int status = 0;
        // A successful sign-in returns its status, while 401 and 429 arrive as an HttpError. Both
        // end up in one variable to compare with the step.
        try {
            status = auth.login(context).status;
        } catch (const svc::HttpError &error) {
            status = error.status();
        }
        QVERIFY2(status == parts.at(2).toInt(), qPrintable(step + QStringLiteral(" answered %1").arg(status)));
    }
}

// Provides the application object that sockets and SQL drivers rely on, without a display.
QTEST_GUILESS_MAIN(TestAuth)
#include "tst_auth.moc"
