/*
 * Runs PinService against a test service and checks both the requests it sends and how it reads
 * the replies. Before each test function and data row, init() starts a service and a recording
 * shell, creates an account and signs in. The reply tests script an answer through faults() before
 * the call, while the life cycle and refusal tests let the service answer by itself. outcomeOf()
 * and failureStatus() turn exceptions into values, so a failure can be compared like any other
 * result.
 */
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "recordingnavigatorcontext.h"
#include "core/net/apierror.h"
#include "core/net/apiv1service.h"
#include "core/session/authservice.h"
#include "core/session/pinservice.h"
#include "testservice.h"

namespace {

const QString kOwnerEmail = QStringLiteral("owner@ashastores.in");
const QString kOwnerPassword = QStringLiteral("chai-and-biscuits");

// ApiFailure stands for a thrown ApiError, ReadFailure for any other standard exception, such as
// one raised by a 200 reply of the wrong shape.
enum class Outcome { True, False, ReadFailure, ApiFailure };

// Takes a callable rather than a task, so that creating the task also happens inside the try
// block. ApiError has its handler first, which keeps it apart from the general case.
template<typename Call>
Outcome outcomeOf(Call call)
{
    try {
        return awaitTask(call()) ? Outcome::True : Outcome::False;
    } catch (const ApiError &) {
        return Outcome::ApiFailure;
    } catch (const std::exception &) {
        return Outcome::ReadFailure;
    }
}

// Gives the status of a thrown ApiError, or nullopt when the task completes. Other exceptions are
// not turned into a value here and pass on to the caller.
std::optional<int> failureStatus(QCoro::Task<> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const ApiError &error) {
        return error.statusCode();
    }
    return std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestPinService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<RecordingNavigatorContext> m_shell;
    PinService m_pins;

    QByteArray lastBodyTo(const QString &path) const
    {
        // The placeholder makes a request that was never sent show up as a plain mismatch in
        // QCOMPARE, where last() on an empty list would break off the run.
        const auto sent = m_service->faults().requestsTo(path);
        return sent.isEmpty() ? QByteArray("<none>") : sent.last().body;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // The order matters: the account must exist on the running service before the sign-in
        // request, and the cookie manager is set up before that request is made.
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        m_shell = std::make_unique<RecordingNavigatorContext>();
        m_service->createAccount(kOwnerEmail, kOwnerPassword);
        awaitTask(ApiV1Service::initCookiesManager());
        QVERIFY(awaitTask(AuthService().signInRequest(kOwnerEmail, kOwnerPassword)));
    }

    void cleanup()
    {
        // Takes things down in the reverse order of init(), the shell before the service.
        m_shell.reset();
        m_service.reset();
    }

    void statusReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<Outcome>("outcome");

        const QByteArray json("application/json");
        QTest::newRow("bare true") << 200 << QByteArray("true") << json << Outcome::True;
        QTest::newRow("bare false") << 200 << QByteArray("false") << json << Outcome::False;
        QTest::newRow("status true") << 200 << QByteArray(R"({"status":true})") << json << Outcome::True;
        QTest::newRow("status false") << 200 << QByteArray(R"({"status":false})") << json << Outcome::False;
        // Values are not converted: the text "yes", null and the number 1 under "status" are read
        // failures, not true or false.
        QTest::newRow("status a text") << 200 << QByteArray(R"({"status":"yes"})") << json << Outcome::ReadFailure;
        QTest::newRow("status null") << 200 << QByteArray(R"({"status":null})") << json << Outcome::ReadFailure;
        QTest::newRow("status a number") << 200 << QByteArray(R"({"status":1})") << json << Outcome::ReadFailure;
        QTest::newRow("status missing") << 200 << QByteArray(R"({"pin":true})") << json << Outcome::ReadFailure;
        QTest::newRow("empty body") << 200 << QByteArray() << json << Outcome::ReadFailure;
        QTest::newRow("a list") << 200 << QByteArray("[true]") << json << Outcome::ReadFailure;
        QTest::newRow("plain text true") << 200 << QByteArray("yes") << QByteArray("text/plain")
                                         << Outcome::ReadFailure;
        // The one row that ends in ApiFailure: the 401 decides it, although the body is
        // well-formed JSON.
        QTest::newRow("rejected") << 401 << QByteArray(R"({"message":"Not signed in"})") << json << Outcome::ApiFailure;
    }

    void statusReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(Outcome, outcome);
        m_service->faults().respond("/pinstatus", status, body, "GET", contentType);

        QCOMPARE(outcomeOf([this] { return m_pins.pinStatus(); }), outcome);
        const auto sent = m_service->faults().requestsTo("/pinstatus");
        // One call makes one request, in the failing rows too, so a bad reply is not answered by a
        // retry.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].cookieHeaders.size(), 1);
    }

    void verifyReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Outcome>("outcome");

        QTest::newRow("success true") << QByteArray(R"({"success":true})") << Outcome::True;
        QTest::newRow("success false") << QByteArray(R"({"success":false})") << Outcome::False;
        // Stricter than pinStatus(), which takes a bare true: a verification counts only as a
        // boolean under "success".
        QTest::newRow("bare true") << QByteArray("true") << Outcome::ReadFailure;
        QTest::newRow("success a text") << QByteArray(R"({"success":"true"})") << Outcome::ReadFailure;
        QTest::newRow("success missing") << QByteArray("{}") << Outcome::ReadFailure;
    }

    void verifyReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(Outcome, outcome);
        m_service->faults().respond("/verifypin", 200, body);
        QCOMPARE(outcomeOf([this] { return m_pins.verifyPin(482913); }), outcome);
        // The PIN travels as a JSON number without quotes, and the comparison is byte for byte.
        QCOMPARE(lastBodyTo("/verifypin"), QByteArray(R"({"pin":482913})"));
    }

    void pinLifecycleAgainstTheService()
    {
        // The account was created in init() and has no PIN yet, so the service's own answer is
        // false.
        QCOMPARE(outcomeOf([this] { return m_pins.pinStatus(); }), Outcome::False);

        // A six-digit entry with a leading zero travels as the number without it.
        awaitTask(m_pins.setPin(12345));
        QCOMPARE(lastBodyTo("/getpin"), QByteArray(R"({"pin":12345})"));
        QCOMPARE(outcomeOf([this] { return m_pins.pinStatus(); }), Outcome::True);
        QCOMPARE(outcomeOf([this] { return m_pins.verifyPin(12345); }), Outcome::True);
        // 123450 has the same digits as 012345 with the zero at the other end; as numbers they
        // differ, so it must be refused.
        QCOMPARE(outcomeOf([this] { return m_pins.verifyPin(123450); }), Outcome::False);

        awaitTask(m_pins.changePin(12345, 654321));
        // Key order counts in this comparison: newPin comes first in the body, although
        // changePin() takes the old PIN first.
        QCOMPARE(lastBodyTo("/editpin"), QByteArray(R"({"newPin":654321,"oldPin":12345})"));
        QCOMPARE(outcomeOf([this] { return m_pins.verifyPin(654321); }), Outcome::True);

        awaitTask(m_pins.deletePin(654321));
        QCOMPARE(lastBodyTo("/deletepin"), QByteArray(R"({"pin":654321})"));
        QCOMPARE(outcomeOf([this] { return m_pins.pinStatus(); }), Outcome::False);
        // Neither the successful changes nor the wrong PIN tried above put up a snack bar; a false
        // verification is left to the caller to report.
        QVERIFY(m_shell->snackBars.isEmpty());
    }

    void refusedChangesShowTheServiceMessage_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("shown");

        QTest::newRow("set twice") << "set"
                                   << "A PIN is already set; change it instead";
        QTest::newRow("change with wrong old") << "change"
                                               << "Incorrect old pin";
        QTest::newRow("delete with wrong pin") << "delete"
                                               << "Incorrect pin";
    }

    void refusedChangesShowTheServiceMessage()
    {
        QFETCH(QString, operation);
        QFETCH(QString, shown);
        // Each operation needs a PIN in place to be refused: a second set collides with it, and
        // 111111 is the wrong one for change and delete.
        awaitTask(m_pins.setPin(482913));

        std::optional<int> status;
        if (operation == QLatin1String("set"))
            status = failureStatus(m_pins.setPin(111111));
        else if (operation == QLatin1String("change"))
            status = failureStatus(m_pins.changePin(111111, 222222));
        else
            status = failureStatus(m_pins.deletePin(111111));

        // The error reaches the caller as well as the user: the task still throws ApiError with
        // 400 after one error bar has been shown.
        QCOMPARE(status, std::optional<int>(400));
        QCOMPARE(m_shell->snackBars.size(), 1);
        QCOMPARE(m_shell->snackBars[0].first, SnackBarKind::Error);
        QCOMPARE(m_shell->snackBars[0].second, shown);
        // A refused operation must leave the stored PIN as it was, so the first one still
        // verifies.
        QCOMPARE(outcomeOf([this] { return m_pins.verifyPin(482913); }), Outcome::True);
    }

    void anyTwoHundredReplyMeansDone()
    {
        // The body says success is false, yet the 201 alone makes setPin() complete. The 204
        // covers a reply with no body at all.
        m_service->faults().respond("/getpin", 201, R"({"success":false})");
        m_service->faults().respond("/deletepin", 204, "");
        QCOMPARE(failureStatus(m_pins.setPin(1)), std::optional<int>());
        QCOMPARE(failureStatus(m_pins.deletePin(1)), std::optional<int>());
    }
};

QTEST_GUILESS_MAIN(TestPinService)
#include "tst_pinservice.moc"
