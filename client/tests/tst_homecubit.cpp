/*
 * Runs HomeCubit against a local TestService and checks which states it passes through while
 * loading the signed-in account. Each test row gets a new service holding an owner and a cashier
 * account, and most tests sign in first and then drive the cubit through Recorder, which turns
 * every change into a short text for comparison. Replies to "/me" are replaced or held back to
 * reach the error paths, and the service's record of requests shows what was really sent. The last
 * tests close or destroy the cubit while its task is still pending.
 */
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/session/homecubit.h"
#include "recordingnavigatorcontext.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "core/session/authservice.h"
#include "testjson.h"
#include "testservice.h"

namespace {

const QString kOwnerEmail = QStringLiteral("owner@ashastores.in");
const QString kOwnerPassword = QStringLiteral("chai-and-biscuits");
const QString kCashierEmail = QStringLiteral("cashier@ashastores.in");
const QString kCashierPassword = QStringLiteral("counter-two-pass");

// A state as a short text: "initial", "render:<e-mail>" or "error:<message>".
QString describe(const HomeState &state)
{
    return std::visit(
        [](const auto &s) -> QString {
            using T = std::decay_t<decltype(s)>;
            // decay_t strips the const reference from the visited type, without which is_same_v
            // would never match. The final branch takes any other alternative, so a new state
            // without a message member fails to compile until it gets its own branch.
            if constexpr (std::is_same_v<T, HomeInitial>)
                return QStringLiteral("initial");
            else if constexpr (std::is_same_v<T, HomeRender>)
                return QStringLiteral("render:") + s.user.email.value_or(QStringLiteral("<none>"));
            else
                return QStringLiteral("error:") + s.message;
        },
        state);
}

// Pairs a cubit with the list of texts for its states. The connected lambda captures this, so a
// Recorder has to stay at one address for as long as its cubit can emit.
struct Recorder
{
    HomeCubit cubit;
    QStringList states;

    Recorder()
    {
        QObject::connect(&cubit, &HomeCubit::changed, &cubit, [this] { states.append(describe(cubit.state())); });
    }
    // Drops the texts of earlier loads, waits for a whole load and returns only what that load
    // emitted. The cubit itself is not reset, so a second call starts from the state the first one
    // left.
    QStringList load()
    {
        states.clear();
        awaitTask(cubit.currentUser());
        return states;
    }
};

} // namespace

class TestHomeCubit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<RecordingNavigatorContext> m_shell;
    Json m_ownerProfile;
    Json m_cashierProfile;

    void signIn(const QString &email, const QString &password)
    {
        QVERIFY(awaitTask(AuthService().signInRequest(email, password)));
    }

private Q_SLOTS:
    // Runs once before the first init(), so QStandardPaths already points at test locations, not
    // the user's own, when the services start.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test calls this before every data row, so faults, recorded requests and accounts don't
    // carry over from one row to the next. A failed check here skips the row's test function.
    void init()
    {
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        m_shell = std::make_unique<RecordingNavigatorContext>();
        m_service->createAccount(kOwnerEmail, kOwnerPassword, QStringLiteral("Asha General Store"),
                                 QStringLiteral("Asha"));
        // The cashier is created with an empty business name and the owner's e-mail as last
        // argument, which ties it to the owner, so the owner has to exist first.
        m_service->createAccount(kCashierEmail, kCashierPassword, QString(), QStringLiteral("Ravi"), kOwnerEmail);
        m_ownerProfile = m_service->service().store().accountByEmail(kOwnerEmail)->profile;
        m_cashierProfile = m_service->service().store().accountByEmail(kCashierEmail)->profile;
        awaitTask(ApiV1Service::initCookiesManager());
    }

    void cleanup()
    {
        m_shell.reset();
        m_service.reset();
    }

    void signedInUserIsShown_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");

        QTest::newRow("business") << kOwnerEmail << kOwnerPassword;
        QTest::newRow("sub-user") << kCashierEmail << kCashierPassword;
    }

    void signedInUserIsShown()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        signIn(email, password);
        Recorder home;
        QCOMPARE(home.load(), QStringList{"render:" + email});
        const auto &render = std::get<HomeRender>(home.cubit.state());
        QCOMPARE(render.user.name,
                 std::optional<QString>(email == kOwnerEmail ? QStringLiteral("Asha") : QStringLiteral("Ravi")));
    }

    void subUserChoice_data()
    {
        QTest::addColumn<QString>("subUser"); // "empty", "absent", "object", "null"
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty text: the owner") << "empty"
                                               << "render:" + kOwnerEmail;
        QTest::newRow("absent: the owner") << "absent"
                                           << "render:" + kOwnerEmail;
        QTest::newRow("object: the sub-user") << "object"
                                              << "render:" + kCashierEmail;
        QTest::newRow("null cannot be read") << "null"
                                             << "error:The service sent an account that could not be read.";
    }

    // Signs in as the owner in every row and replaces only the "/me" reply, so the choice between
    // owner and sub-user depends on the body alone. "absent" matches none of the branches and
    // leaves the key out.
    void subUserChoice()
    {
        QFETCH(QString, subUser);
        QFETCH(QString, expected);
        signIn(kOwnerEmail, kOwnerPassword);
        Json body{{"user", m_ownerProfile}};
        if (subUser == QLatin1String("empty"))
            body["subUser"] = "";
        else if (subUser == QLatin1String("object"))
            body["subUser"] = m_cashierProfile;
        else if (subUser == QLatin1String("null"))
            body["subUser"] = nullptr;
        m_service->faults().respond("/me", 200, TestJson::bytes(body));

        Recorder home;
        QCOMPARE(home.load(), QStringList{expected});
    }

    // The rows fix where the error text comes from: a 401 gives a fixed session text whatever its
    // body says, a 500 passes on the service's own message, and a 502 with a plain-text body falls
    // back to the status code. The last row shows that a 200 can fail too, when "user" is a
    // string.
    void failedLoadEndsInErrorAndRetries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        QTest::newRow("session gone") << 401 << QByteArray(R"({"message":"Not signed in"})")
                                      << "error:Your session has ended. Please sign in again.";
        QTest::newRow("service fault") << 500 << QByteArray(R"({"message":"Database is busy"})")
                                       << "error:Database is busy";
        QTest::newRow("fault without message")
            << 502 << QByteArray("Bad gateway") << "error:Could not load your account (HTTP 502).";
        QTest::newRow("unreadable user") << 200 << QByteArray(R"({"user":"Asha","subUser":""})")
                                         << "error:The service sent an account that could not be read.";
    }

    void failedLoadEndsInErrorAndRetries()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        signIn(kOwnerEmail, kOwnerPassword);
        m_service->faults().respond("/me", status, body);

        Recorder home;
        QCOMPARE(home.load(), QStringList{expected});
        QVERIFY(std::holds_alternative<HomeError>(home.cubit.state()));

        // Trying again asks the service again and shows the user once it answers.
        m_service->faults().clearFaults();
        // Forgets the failed load's requests, so that the count below covers the retry alone.
        m_service->faults().clearRecorded();
        // Unlike a first load, this one starts from an error, so "initial" is emitted before the
        // result.
        QCOMPARE(home.load(), (QStringList{"initial", "render:" + kOwnerEmail}));
        QCOMPARE(m_service->faults().requestsTo("/me").size(), 1);
    }

    void noSessionEndsInError()
    {
        Recorder home;
        QCOMPARE(home.load(), QStringList{"error:Your session has ended. Please sign in again."});
        // The renewal fails as well, and its failure is the one that counts.
        QStringList paths;
        for (const auto &request : m_service->faults().requests())
            paths.append(request.path);
        // One "/me" and one renewal attempt, in that order; after the failed renewal "/me" is not
        // sent again.
        QCOMPARE(paths, (QStringList{"/me", "/get-token"}));
    }

    void unreachableServiceEndsInError()
    {
        signIn(kOwnerEmail, kOwnerPassword);
        // HttpClient is a shared instance, so these short timeouts outlast the test unless
        // replaced. They are set after signing in, so only the load runs under them.
        HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                           std::chrono::milliseconds(kStalledReplyMs));
        m_service->faults().hang("/me");
        Recorder home;
        const QStringList states = home.load();
        // Done before the comparison, because a failing QCOMPARE returns at once and would leave
        // the short timeouts to later tests.
        HttpClient::instance().setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(50000));
        QCOMPARE(states, QStringList{"error:Could not reach the service. Check the connection and try again."});
    }

    void closedContainerDropsStates()
    {
        signIn(kOwnerEmail, kOwnerPassword);
        Recorder home;
        auto task = home.cubit.currentUser();
        // Closing comes between starting the load and waiting for it, so the result arrives at a
        // closed cubit: nothing is emitted and the state stays HomeInitial.
        home.cubit.close();
        awaitTask(std::move(task));
        QVERIFY(home.states.isEmpty());
        QVERIFY(std::holds_alternative<HomeInitial>(home.cubit.state()));
        // The session was still renewed.
        QCOMPARE(m_service->faults().requestsTo("/get-token").size(), 1);
    }

    void destroyedContainerIsNotTouched()
    {
        signIn(kOwnerEmail, kOwnerPassword);
        // Held by pointer rather than in a Recorder, so that the cubit can be destroyed while the
        // task lives on. The task must then finish without using the cubit, and the single
        // "/get-token" request shows that the renewal still took place.
        auto home = std::make_unique<HomeCubit>();
        auto task = home->currentUser();
        home.reset();
        awaitTask(std::move(task));
        QCOMPARE(m_service->faults().requestsTo("/get-token").size(), 1);
    }
};

// Provides a QCoreApplication, enough for the network and event loop without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file, not in a
// header.
QTEST_GUILESS_MAIN(TestHomeCubit)
#include "tst_homecubit.moc"
