/*
 * Drives sign-in, session renewal, sign-out, session restore and password change against a
 * TestService, and checks what was sent, what the cookie jar holds in memory and on disk, and what
 * the user was shown. The client, its interceptor chain and the stores are shared by the whole
 * process, so init() clears or replaces them before each test and each data row. A test plants a
 * reply or leaves the service to answer by itself, acts through AuthCubit or AuthService, and then
 * reads the recorded requests back.
 */
#include <QNetworkCookie>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "isolatedsettings.h"
#include "core/models/modelreaderror.h"
#include "core/session/authcubit.h"
#include "recordingnavigatorcontext.h"
#include "core/net/apierror.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "core/net/persistcookiejar.h"
#include "core/session/authservice.h"
#include "core/platform/credentialstore.h"
#include "core/session/savedaccounts.h"
#include "core/session/userservice.h"
#include "core/platform/settingsstore.h"
#include "testjson.h"
#include "testservice.h"

namespace {

// The cashier is created under the owner in init(), so signing in as the cashier yields two
// cookies, token and token_subuser, and signing in as the owner yields token alone.
const QString kOwnerEmail = QStringLiteral("owner@ashastores.in");
const QString kOwnerPassword = QStringLiteral("chai-and-biscuits");
const QString kCashierEmail = QStringLiteral("cashier@ashastores.in");
const QString kCashierPassword = QStringLiteral("counter-two-pass");

// Waits for the asynchronous getter, so the tests can use the jar like a plain pointer.
std::shared_ptr<PersistCookieJar> jar()
{
    return awaitTask(ApiV1Service::getCookieJar());
}

// Name → value of every cookie the jar holds, for any host.
QMap<QString, QString> jarCookies()
{
    // Keyed by name alone: two cookies of one name on different hosts collapse into one, the later
    // winning. The keys come out sorted, so expected lists put token before token_subuser.
    QMap<QString, QString> cookies;
    for (const auto &cookie : jar()->allCookies())
        cookies.insert(QString::fromUtf8(cookie.name()), QString::fromUtf8(cookie.value()));
    return cookies;
}

// What a restarted client would find in the jar file.
int cookiesOnDisk(const QString &directory)
{
    // A second jar built on the same directory has only the file to go by, so the count is not
    // taken from the memory of the jar in use.
    PersistCookieJar reloaded(directory);
    return int(reloaded.allCookies().size());
}

// Turns states into short words, so that a whole run compares as one list of strings. The last
// branch takes whatever is not one of the first three, so a new kind of state would read as
// "error" until it gets a branch.
QStringList stateNames(const QList<AuthState> &states)
{
    QStringList names;
    for (const auto &state : states) {
        names.append(std::visit(
            [](const auto &s) -> QString {
                using T = std::decay_t<decltype(s)>;
                // T must be the bare type: decltype(s) is a const reference here, and without
                // decay_t no comparison would match and each state would read as "error".
                if constexpr (std::is_same_v<T, AuthInitial>)
                    return QStringLiteral("initial");
                else if constexpr (std::is_same_v<T, AuthLoading>)
                    return QStringLiteral("loading");
                else if constexpr (std::is_same_v<T, SignInSucces>)
                    return QStringLiteral("success");
                else
                    return QStringLiteral("error");
            },
            state));
    }
    return names;
}

// Signs in through a container and gives the states it went through.
QStringList signIn(const QString &email, const QString &password)
{
    AuthCubit cubit;
    // Recording starts with the first change signal, so the initial state is not in the list. A
    // sign-in that goes through gives "loading", "success".
    QList<AuthState> states;
    QObject::connect(&cubit, &AuthCubit::changed, &cubit, [&] { states.append(cubit.state()); });
    awaitTask(cubit.signIn(email, password));
    return stateNames(states);
}

// Hands out the header only if the request carried exactly one. With none or several, the marker
// text makes the caller's comparison fail and shows the reason in the output.
QByteArray cookieHeaderOf(const RecordedRequest &request)
{
    return request.cookieHeaders.size() == 1 ? request.cookieHeaders.first() : QByteArray("<not one header>");
}

// Gives entries such as "GET /me" in the order of the list, so a test can compare a whole exchange
// at once.
QStringList pathsOf(const QList<RecordedRequest> &requests)
{
    QStringList paths;
    for (const auto &request : requests)
        paths.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
    return paths;
}

} // namespace

class TestAuthService : public QObject
{
    Q_OBJECT

private:
    // Made once for the whole run and kept by cleanup(); the stored values are cleared separately
    // around each test.
    std::unique_ptr<IsolatedSettings> m_settings;
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<RecordingNavigatorContext> m_shell;
    // The owner's profile as the service's own store holds it, read anew in init(), so a planted
    // login reply can carry a user the client is able to read.
    Json m_ownerProfile;

    // Takes the raw pointer before ownership moves away. The pointer is good only as long as the
    // installed store lives.
    InMemoryCredentialStore *installFreshCredentialStore()
    {
        auto store = std::make_unique<InMemoryCredentialStore>();
        auto *raw = store.get();
        setCredentialStore(std::move(store));
        return raw;
    }

    QByteArray loginReply(const Json &extra) const
    {
        Json body = Json::object();
        for (const auto &item : extra.items())
            body[item.key()] = item.value();
        return TestJson::bytes(body);
    }

private Q_SLOTS:
    void initTestCase() { m_settings = std::make_unique<IsolatedSettings>(); }

    void init()
    {
        // Settings and credentials are emptied first, so accounts saved by an earlier row cannot
        // show up in SavedAccounts.
        openSettingsStore()->clear();
        installFreshCredentialStore();
        m_service = std::make_unique<TestService>();
        // A failure here returns from init(), and Qt Test then does not run the test function, so
        // no test works against a service that did not start.
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        m_shell = std::make_unique<RecordingNavigatorContext>();
        m_service->createAccount(kOwnerEmail, kOwnerPassword, QStringLiteral("Asha General Store"),
                                 QStringLiteral("Asha"));
        m_service->createAccount(kCashierEmail, kCashierPassword, QString(), QStringLiteral("Ravi"), kOwnerEmail);
        // The lookup result is dereferenced without a check, so this line has to stay after the
        // owner's account is created.
        m_ownerProfile = m_service->service().store().accountByEmail(kOwnerEmail)->profile;
        // The chain as the first splash screen leaves it: cookie manager and error interceptor.
        awaitTask(ApiV1Service::initCookiesManager());
    }

    void cleanup()
    {
        // Torn down in the reverse order of init(): the shell first, then the service.
        m_shell.reset();
        m_service.reset();
        openSettingsStore()->clear();
    }

    void signInStoresTheSession_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("cookies");

        QTest::newRow("business") << kOwnerEmail << kOwnerPassword << QStringList{"token"};
        QTest::newRow("sub-user") << kCashierEmail << kCashierPassword << QStringList{"token", "token_subuser"};
    }

    // Signs in over a planted session and follows the new one from the jar through its file to the
    // header of the next request.
    void signInStoresTheSession()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QStringList, cookies);
        // A stale session of someone else must be gone first.
        jar()->setCookiesFromUrl({QNetworkCookie("token", "stale"), QNetworkCookie("token_subuser", "stale")},
                                 m_service->origin());

        QCOMPARE(signIn(email, password), (QStringList{"loading", "success"}));

        const auto sent = m_service->faults().requestsTo("/login");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        // Compared byte for byte with the compact dump, so an extra field or added white space
        // would fail.
        QCOMPARE(sent[0].body,
                 QByteArray::fromStdString(
                     Json{{"email", email.toStdString()}, {"password", password.toStdString()}}.dump()));
        // The stale cookies belong to this very origin and would otherwise be sent. An empty
        // header list shows that they were dropped before the request left, not just overwritten
        // by the reply.
        QCOMPARE(sent[0].cookieHeaders, QList<QByteArray>());

        const auto stored = jarCookies();
        // The owner row expects token alone, so a stale token_subuser left behind would show up as
        // an extra key.
        QCOMPARE(stored.keys(), cookies);
        QVERIFY(!stored.values().contains(QStringLiteral("stale")));
        QCOMPARE(cookiesOnDisk(m_service->cookieDirectory()), cookies.size());

        // The next request carries the stored session in one header and is accepted.
        const ApiResponse me = awaitTask(ApiV1Service::getRequest(QStringLiteral("/me")));
        QCOMPARE(me.statusCode, 200);
        // Both cookies travel in one header with token first. For the cashier it reads "token=A;
        // token_subuser=B", for the owner just "token=A".
        QByteArray expected = "token=" + stored.value("token").toUtf8();
        if (cookies.contains("token_subuser"))
            expected += "; token_subuser=" + stored.value("token_subuser").toUtf8();
        QCOMPARE(cookieHeaderOf(m_service->faults().requestsTo("/me").last()), expected);
    }

    void signInRejected_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");

        // Only the last letter is missing, so a near match has to fail like any other wrong
        // password.
        QTest::newRow("wrong password") << kOwnerEmail << QStringLiteral("chai-and-biscuit")
                                        << "Invalid email or password";
        QTest::newRow("unknown e-mail") << QStringLiteral("nobody@ashastores.in") << kOwnerPassword
                                        << "Invalid email or password";
        // Empty fields are not held back by the client: signInRejected() expects one request here
        // too, with two empty strings in its body.
        QTest::newRow("both fields empty") << QString() << QString() << "Invalid email or password";
    }

    // A rejected attempt must leave nothing behind: no cookie in memory or on disk, no saved
    // account, and exactly one error bar with the expected text.
    void signInRejected()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, shown);
        // Planted to show that a failed attempt ends the earlier session as well; the jar must be
        // empty afterwards, not back at this cookie.
        jar()->setCookiesFromUrl({QNetworkCookie("token", "earlier-session")}, m_service->origin());

        QCOMPARE(signIn(email, password), (QStringList{"loading", "error"}));

        const auto sent = m_service->faults().requestsTo("/login");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body,
                 QByteArray::fromStdString(
                     Json{{"email", email.toStdString()}, {"password", password.toStdString()}}.dump()));
        QVERIFY(jarCookies().isEmpty());
        QCOMPARE(cookiesOnDisk(m_service->cookieDirectory()), 0);
        // The cookie manager put in by init() is gone from the chain after the failure, while the
        // error interceptor remains.
        QVERIFY(!HttpClient::instance().cookieManager());
        QVERIFY(HttpClient::instance().hasErrorInterceptor());
        QCOMPARE(m_shell->snackBars.size(), 1);
        QCOMPARE(m_shell->snackBars[0].first, SnackBarKind::Error);
        QCOMPARE(m_shell->snackBars[0].second, shown);
        QVERIFY(SavedAccounts::emails().isEmpty());
    }

    // A request that gets no answer in time ends in the error state like a rejection, but without
    // a snack bar.
    void signInWithoutConnectionShowsNothing()
    {
        // The limits are shortened so that the hanging request is given up quickly.
        HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                           std::chrono::milliseconds(kStalledReplyMs));
        m_service->faults().hang("/login");
        const QStringList states = signIn(kOwnerEmail, kOwnerPassword);
        // Set back before the first check: a failing QCOMPARE returns at once, and the shared
        // client would keep the short limits for the tests that follow.
        HttpClient::instance().setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(50000));

        QCOMPARE(states, (QStringList{"loading", "error"}));
        QVERIFY(m_shell->snackBars.isEmpty());
        QVERIFY(jarCookies().isEmpty());
        QVERIFY(SavedAccounts::emails().isEmpty());
    }

    // Only a non-empty text counts as a sub-user token. An empty, absent or null one leaves the
    // session with token alone and does not make the sign-in fail.
    void subUserTokenKinds_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QStringList>("cookies");

        QTest::newRow("empty") << QByteArray(R"({"token_subuser":""})") << QStringList{"token"};
        QTest::newRow("absent") << QByteArray("{}") << QStringList{"token"};
        QTest::newRow("not a text") << QByteArray(R"({"token_subuser":null})") << QStringList{"token"};
        QTest::newRow("non-empty") << QByteArray(R"({"token_subuser":"till-2"})")
                                   << QStringList{"token", "token_subuser"};
    }

    void subUserTokenKinds()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QStringList, cookies);
        // The row's JSON is the base and the same token and user are added to it, so token_subuser
        // is the only difference between rows. The last row becomes an object with "till-2",
        // "shop-1" and the owner's profile.
        Json body = Json::parse(extra.toStdString());
        body["token"] = "shop-1";
        body["user"] = m_ownerProfile;
        m_service->faults().respond("/login", 200, TestJson::bytes(body));

        // Calls the service class without the cubit, because the cubit gives out states and the
        // returned user is needed here.
        const auto user = awaitTask(AuthService().signInRequest(kOwnerEmail, kOwnerPassword));
        QVERIFY(user);
        QCOMPARE(user->email, std::optional<QString>(kOwnerEmail));
        const auto stored = jarCookies();
        QCOMPARE(stored.keys(), cookies);
        QCOMPARE(stored.value("token"), QStringLiteral("shop-1"));
        if (cookies.contains("token_subuser"))
            QCOMPARE(stored.value("token_subuser"), QStringLiteral("till-2"));
        // After a success the cookie manager is in the chain, unlike after a rejected or
        // unreadable reply.
        QVERIFY(HttpClient::instance().cookieManager());
    }

    void unusableReplyLeavesNoSession_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Tells which error to expect. If the token can be read, the failure comes from the user
        // and is a ModelReadError; if not, it is some other exception.
        QTest::addColumn<bool>("tokenRead");

        QTest::newRow("user absent") << QByteArray(R"({"token":"shop-1"})") << true;
        QTest::newRow("user a text") << QByteArray(R"({"token":"shop-1","user":"Asha"})") << true;
        QTest::newRow("user null") << QByteArray(R"({"token":"shop-1","user":null})") << true;
        // Both tokens are fine here and only the user is not, so the row shows that tokens are not
        // kept unless the user can be read too.
        QTest::newRow("user without dates")
            << QByteArray(R"({"token":"shop-1","token_subuser":"till-2","user":{"_id":"1","name":"Asha"}})") << true;
        // This user is at least as incomplete as the one above, yet a different error is expected:
        // the token is judged before the user.
        QTest::newRow("token absent") << QByteArray(R"({"user":{"_id":"1"}})") << false;
        QTest::newRow("token a number") << QByteArray(R"({"token":42})") << false;
        QTest::newRow("not an object") << QByteArray(R"(["shop-1"])") << false;
    }

    void unusableReplyLeavesNoSession()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, tokenRead);
        // The status is 200 and the credentials used below are right, so a failure can come from
        // the planted body alone.
        m_service->faults().respond("/login", 200, body);

        bool readError = false;
        bool otherError = false;
        try {
            awaitTask(AuthService().signInRequest(kOwnerEmail, kOwnerPassword));
        } catch (const ModelReadError &) {
            readError = true;
        } catch (const std::exception &) {
            otherError = true;
        }
        // Exactly one flag must be set. For the token 42, tokenRead is false, so readError must
        // stay false and otherError must be true. If nothing were thrown, both flags would be
        // false and one of the two comparisons would fail in any row.
        QCOMPARE(readError, tokenRead);
        QCOMPARE(otherError, !tokenRead);
        QVERIFY(jarCookies().isEmpty());
        QCOMPARE(cookiesOnDisk(m_service->cookieDirectory()), 0);
        QVERIFY(!HttpClient::instance().cookieManager());

        // Through the container: an error, and no account saved.
        QCOMPARE(signIn(kOwnerEmail, kOwnerPassword), (QStringList{"loading", "error"}));
        QVERIFY(jarCookies().isEmpty());
        QVERIFY(SavedAccounts::emails().isEmpty());
    }

    // Two accounts signed in one after the other are both kept, each with its own password in the
    // credential store.
    void signInRecordsTheAccount()
    {
        QCOMPARE(signIn(kOwnerEmail, kOwnerPassword), (QStringList{"loading", "success"}));
        QCOMPARE(signIn(kCashierEmail, kCashierPassword), (QStringList{"loading", "success"}));
        // The account that signed in second is expected at the front.
        QCOMPARE(SavedAccounts::emails(), (QStringList{kCashierEmail, kOwnerEmail}));
        QCOMPARE(awaitTask(SavedAccounts::password(kOwnerEmail)), std::optional<QString>(kOwnerPassword));
        QCOMPARE(awaitTask(SavedAccounts::password(kCashierEmail)), std::optional<QString>(kCashierPassword));

        // The key-value store never holds a password.
        const auto store = openSettingsStore();
        for (const auto &key : store->allKeys()) {
            const QString value = store->value(key).toString();
            // Searched as substrings, so a password inside a longer text would be found as well.
            QVERIFY(!value.contains(kOwnerPassword) && !value.contains(kCashierPassword));
        }
    }

    void sameAccountTwiceKeepsOneEntryWithLatestPassword()
    {
        QCOMPARE(signIn(kOwnerEmail, kOwnerPassword), (QStringList{"loading", "success"}));
        const QString changed = QStringLiteral("masala-chai-2024");
        // Changes the password inside the service, behind the client's back. The saved one is now
        // out of date, and only the second sign-in can replace it.
        m_service->service().store().updatePassword(m_service->service().store().accountByEmail(kOwnerEmail)->id,
                                                    changed);
        QCOMPARE(signIn(kOwnerEmail, changed), (QStringList{"loading", "success"}));

        QCOMPARE(SavedAccounts::emails(), QStringList{kOwnerEmail});
        QCOMPARE(awaitTask(SavedAccounts::password(kOwnerEmail)), std::optional<QString>(changed));
    }

    // Closing a cubit in the middle of a request silences it but does not stop the request.
    void closedContainerDropsStates()
    {
        AuthCubit cubit;
        int changes = 0;
        QObject::connect(&cubit, &AuthCubit::changed, &cubit, [&] { ++changes; });
        auto task = cubit.signIn(kOwnerEmail, kOwnerPassword);
        // signIn() runs up to its first wait before it returns, so the change to loading has
        // already been signalled here.
        QCOMPARE(changes, 1);
        cubit.close();
        // The request has to be finished before the count is checked again; without this wait an
        // unchanged count would prove nothing.
        awaitTask(std::move(task));
        QCOMPARE(changes, 1);
        QVERIFY(std::holds_alternative<AuthLoading>(cubit.state()));
        // The request itself still ran to its end.
        QCOMPARE(jarCookies().keys(), QStringList{"token"});
    }

    // One call of me() makes two requests: it fetches the profile, then has the token renewed. The
    // reply handed back is the one with the profile.
    void meRenewsTheSession()
    {
        QVERIFY(awaitTask(AuthService().signInRequest(kOwnerEmail, kOwnerPassword)));
        const QString loginToken = jarCookies().value("token");
        // Drops the /login request, so the list below starts with what me() sends.
        m_service->faults().clearRecorded();

        const ApiResponse reply = awaitTask(UserService::me());
        QCOMPARE(reply.data["user"]["email"].get<std::string>(), kOwnerEmail.toStdString());

        const auto sent = m_service->faults().requests();
        QCOMPARE(pathsOf(sent), (QStringList{"GET /me", "GET /get-token"}));
        QCOMPARE(cookieHeaderOf(sent[0]), "token=" + loginToken.toUtf8());
        // The renewal itself still goes out with the login token; the new one is used from the
        // next request on.
        QCOMPARE(cookieHeaderOf(sent[1]), "token=" + loginToken.toUtf8());
        const QString renewed = jarCookies().value("token");
        QVERIFY(!renewed.isEmpty() && renewed != loginToken);

        // Stands for any later request: only the cookie it carries matters here.
        awaitTask(ApiV1Service::getRequest(QStringLiteral("/pinstatus")));
        QCOMPARE(cookieHeaderOf(m_service->faults().requests().last()), "token=" + renewed.toUtf8());
    }

    void meRetries_data()
    {
        QTest::addColumn<QString>("failingPath");
        // How many times failingPath is answered with the given status before the service answers
        // by itself again.
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<bool>("succeeds");

        // A rejected /me leads to a renewal and one more /me. The second /me is not followed by
        // another renewal.
        QTest::newRow("first /me rejected")
            << "/me" << 1 << 401 << QStringList{"GET /me", "GET /get-token", "GET /me"} << true;
        // Here /me went through at first and the renewal failed. The renewal is tried once more,
        // and then /me is repeated, which makes four requests.
        QTest::newRow("first renewal rejected")
            << "/get-token" << 1 << 500 << QStringList{"GET /me", "GET /get-token", "GET /get-token", "GET /me"}
            << true;
        // There is one retry only: the second rejection of /me goes to the caller.
        QTest::newRow("/me rejected twice")
            << "/me" << 2 << 401 << QStringList{"GET /me", "GET /get-token", "GET /me"} << false;
        // The renewal also gets one retry only. When that fails, /me is not repeated, although its
        // first answer was good.
        QTest::newRow("renewal rejected twice")
            << "/get-token" << 2 << 401 << QStringList{"GET /me", "GET /get-token", "GET /get-token"} << false;
    }

    void meRetries()
    {
        QFETCH(QString, failingPath);
        QFETCH(int, failures);
        QFETCH(int, status);
        QFETCH(QStringList, sequence);
        QFETCH(bool, succeeds);
        // The cashier has two tokens, so the checks below cover token_subuser as well as token.
        QVERIFY(awaitTask(AuthService().signInRequest(kCashierEmail, kCashierPassword)));
        m_service->faults().clearRecorded();
        m_service->faults().respondTimes(failingPath, failures, status, R"({"message":"Session expired"})");

        // One of the two gets filled: reply if me() returns, errorStatus if it throws an ApiError.
        std::optional<ApiResponse> reply;
        std::optional<int> errorStatus;
        try {
            reply = awaitTask(UserService::me());
        } catch (const ApiError &error) {
            errorStatus = error.statusCode();
        }
        const auto sent = m_service->faults().requests();
        QCOMPARE(pathsOf(sent), sequence);
        QCOMPARE(bool(reply), succeeds);
        if (succeeds) {
            QCOMPARE(reply->statusCode, 200);
            // A sub-user's data is found under "subUser", where the owner's test above reads
            // "user".
            QCOMPARE(reply->data["subUser"]["email"].get<std::string>(), kCashierEmail.toStdString());
        } else {
            // The status planted for the failing path reaches the caller unchanged, so the 500 or
            // 401 is not replaced by a general error.
            QCOMPARE(errorStatus, std::optional<int>(status));
        }

        // Each request carries one Cookie header with the session in force when it
        // left: the renewed tokens right after a renewal that went through.
        QByteArray current = cookieHeaderOf(sent[0]);
        QVERIFY(current.startsWith("token=") && current.contains("; token_subuser="));
        // Counts the renewals passed so far, to tell failed ones from good ones. With /get-token
        // failing once, the list is /me, /get-token, /get-token, /me. At i = 1 the request before
        // is /me, so the header must stay the same. At i = 2 it is renewal 0, and 0 < 1 means it
        // failed: still the same. At i = 3 it is renewal 1, and 1 < 1 is false: the header must
        // differ.
        int renewals = 0;
        for (int i = 1; i < sent.size(); ++i) {
            bool renewedBefore = false;
            if (sent[i - 1].path == QLatin1String("/get-token")) {
                // The planted failures come first, so the first ones counted are the failed ones.
                // In the rows where /me fails, each renewal goes through.
                renewedBefore = !(failingPath == QLatin1String("/get-token") && renewals < failures);
                ++renewals;
            }
            const QByteArray header = cookieHeaderOf(sent[i]);
            QVERIFY(header.startsWith("token=") && header.contains("; token_subuser="));
            if (renewedBefore)
                QVERIFY2(header != current, qPrintable(sent[i].path));
            else
                QCOMPARE(header, current);
            current = header;
        }
        if (succeeds) {
            const auto stored = jarCookies();
            // In the successful rows the last request is a /me with no renewal after it, so its
            // header must match the tokens now in the jar.
            QCOMPARE(current,
                     "token=" + stored.value("token").toUtf8()
                         + "; token_subuser=" + stored.value("token_subuser").toUtf8());
        }
    }

    // Signing out ends the session in the jar, in its file and in the chain, but the error
    // interceptor remains, so a later request still fails with an ApiError.
    void signOutEmptiesTheJar()
    {
        QCOMPARE(signIn(kCashierEmail, kCashierPassword), (QStringList{"loading", "success"}));
        QCOMPARE(jarCookies().size(), 2);

        awaitTask(AuthService().signOut());
        QVERIFY(jarCookies().isEmpty());
        QCOMPARE(cookiesOnDisk(m_service->cookieDirectory()), 0);
        QVERIFY(!HttpClient::instance().cookieManager());
        QVERIFY(HttpClient::instance().hasErrorInterceptor());
        // Saved accounts stay.
        QCOMPARE(SavedAccounts::emails(), QStringList{kCashierEmail});

        bool rejected = false;
        try {
            awaitTask(ApiV1Service::getRequest(QStringLiteral("/me")));
        } catch (const ApiError &error) {
            rejected = error.statusCode() == 401;
        }
        QVERIFY(rejected);
        // The 401 came from the service for a request without any Cookie header, not for one with
        // an old or empty token.
        QCOMPARE(m_service->faults().requestsTo("/me").last().cookieHeaders, QList<QByteArray>());
    }

    void restoredSessionIsTheStoredCookie_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("hasSession");
        QTest::newRow("nobody signed in") << QString() << false;
        QTest::newRow("owner signed in") << kOwnerEmail << true;
        QTest::newRow("sub-user signed in") << kCashierEmail << true;
    }

    void restoredSessionIsTheStoredCookie()
    {
        QFETCH(QString, email);
        QFETCH(bool, hasSession);
        // An empty e-mail means that nobody signs in, so the jar stays without a session.
        if (!email.isEmpty())
            QCOMPARE(signIn(email, email == kOwnerEmail ? kOwnerPassword : kCashierPassword),
                     (QStringList{"loading", "success"}));
        // A new run: the chain is empty, only the jar file is left.
        HttpClient::instance().clearInterceptors();

        // The stored session is not checked with the service.
        const auto before = m_service->faults().requests().size();
        // The answer has to come from the jar alone; the equal request count on the next line
        // shows it.
        QCOMPARE(awaitTask(AuthService().restoreSession()), hasSession);
        QCOMPARE(m_service->faults().requests().size(), before);
        // Both interceptors are back in each row, also when there was no session to restore, so a
        // sign-in can follow directly.
        QVERIFY(HttpClient::instance().cookieManager());
        QVERIFY(HttpClient::instance().hasErrorInterceptor());
    }

    void cookieOfAnotherHostIsNoSession()
    {
        // The jar does hold a cookie named token here, but for another host. Its name alone must
        // not pass for a session.
        jar()->setCookiesFromUrl({QNetworkCookie("token", "elsewhere")}, QUrl(QStringLiteral("http://other.example")));
        HttpClient::instance().clearInterceptors();
        QVERIFY(!awaitTask(AuthService().restoreSession()));
    }

    void passwordChange_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmPassword");
        QTest::addColumn<bool>("accepted");
        // Empty for the accepted row, where no snack bar may appear.
        QTest::addColumn<QString>("shown");

        QTest::newRow("accepted") << kOwnerPassword << "masala-chai-2024"
                                  << "masala-chai-2024" << true << QString();
        QTest::newRow("wrong current") << "not-my-password"
                                       << "masala-chai-2024"
                                       << "masala-chai-2024" << false << "Old password is incorrect";
        // An empty current password gets the same answer as a wrong one.
        QTest::newRow("empty current") << QString() << "masala-chai-2024"
                                       << "masala-chai-2024" << false << "Old password is incorrect";
        QTest::newRow("confirmation differs")
            << kOwnerPassword << "masala-chai-2024"
            << "masala-chai-2025" << false << "New password and confirmation do not match";
    }

    void passwordChange()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmPassword);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        QCOMPARE(signIn(kOwnerEmail, kOwnerPassword), (QStringList{"loading", "success"}));
        // Empties the list after the sign-in, so the counts below cover the password change alone.
        m_shell->snackBars.clear();

        std::optional<bool> result;
        std::optional<int> errorStatus;
        try {
            result = awaitTask(AuthService().PasswordChangeRequest(oldPassword, newPassword, confirmPassword));
        } catch (const ApiError &error) {
            errorStatus = error.statusCode();
        }

        const auto sent = m_service->faults().requestsTo("/password/update");
        // Refused rows send one request as well. Even a confirmation that differs goes out as
        // typed and comes back as a 400, so the client does not compare the two itself.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("PUT"));
        QCOMPARE(sent[0].body,
                 QByteArray::fromStdString(Json{{"oldPassword", oldPassword.toStdString()},
                                                {"newPassword", newPassword.toStdString()},
                                                {"confirmPassword", confirmPassword.toStdString()}}
                                               .dump()));
        if (accepted) {
            QCOMPARE(result, std::optional<bool>(true));
            QVERIFY(m_shell->snackBars.isEmpty());
            // The service now takes the new password, and the saved account follows it.
            awaitTask(SavedAccounts::updatePassword(kOwnerEmail, newPassword));
            QCOMPARE(signIn(kOwnerEmail, newPassword), (QStringList{"loading", "success"}));
            QCOMPARE(awaitTask(SavedAccounts::password(kOwnerEmail)), std::optional<QString>(newPassword));
        } else {
            QCOMPARE(errorStatus, std::optional<int>(400));
            QCOMPARE(m_shell->snackBars.size(), 1);
            QCOMPARE(m_shell->snackBars[0].second, shown);
            // The old password still works, so the refused change left the account as it was.
            QCOMPARE(signIn(kOwnerEmail, kOwnerPassword), (QStringList{"loading", "success"}));
        }
    }

    // For an e-mail that is not among the saved accounts the update must do nothing: it adds
    // neither an account nor a password.
    void updatePasswordOnlyForSavedAccounts()
    {
        awaitTask(
            SavedAccounts::updatePassword(QStringLiteral("walkin@ashastores.in"), QStringLiteral("anything-at-all")));
        QVERIFY(SavedAccounts::emails().isEmpty());
        QCOMPARE(awaitTask(SavedAccounts::password(QStringLiteral("walkin@ashastores.in"))), std::optional<QString>());
        // Asks the credential store directly, so a password left there without a matching account
        // would be noticed.
        QCOMPARE(awaitTask(credentialStore().readPassword(QStringLiteral("walkin@ashastores.in"))),
                 std::optional<QString>());
    }

    void savedAccountWithoutStoredPasswordGivesNone()
    {
        QCOMPARE(signIn(kOwnerEmail, kOwnerPassword), (QStringList{"loading", "success"}));
        // Removes the password past SavedAccounts. The e-mail stays listed, and the lookup gives
        // an empty optional instead of throwing.
        awaitTask(credentialStore().deletePassword(kOwnerEmail));
        QCOMPARE(SavedAccounts::emails(), QStringList{kOwnerEmail});
        QCOMPARE(awaitTask(SavedAccounts::password(kOwnerEmail)), std::optional<QString>());
    }

    void keychainNeverFallsBackToPlainText()
    {
        // Whatever this machine offers, a password never lands in a settings file.
        KeychainCredentialStore keychain;
        const QString email = QStringLiteral("keychain-check@ashastores.in");
        // The current time makes the secret differ between runs, so a hit in a file must come from
        // this run.
        const QString secret = QStringLiteral("kc-secret-%1").arg(QDateTime::currentMSecsSinceEpoch());
        // Either outcome passes. If the write works, the value must read back and can be deleted;
        // if it reports failure, the read must give nothing.
        const bool written = awaitTask(keychain.writePassword(email, secret), 60000);
        if (written) {
            QCOMPARE(awaitTask(keychain.readPassword(email), 60000), std::optional<QString>(secret));
            QVERIFY(awaitTask(keychain.deletePassword(email), 60000));
        } else {
            qInfo("No usable Secret Service here: the keychain reports failure, as it should");
            QCOMPARE(awaitTask(keychain.readPassword(email), 60000), std::optional<QString>());
        }
        // Covers the default settings file, the settings store of the client, and the file
        // QSettings would use for the keychain's service name.
        for (const QString &file :
             {QSettings().fileName(), openSettingsStore()->fileName(),
              QSettings(KeychainCredentialStore::serviceName, KeychainCredentialStore::serviceName).fileName()}) {
            QFile settings(file);
            // A file that cannot be opened, such as one that was never created, is passed over.
            if (settings.open(QIODevice::ReadOnly))
                QVERIFY2(!settings.readAll().contains(secret.toUtf8()), qPrintable(file));
        }
    }
};

// Runs on a QCoreApplication, so no test here may create a widget.
QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_authservice.moc"
