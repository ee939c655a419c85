/*
 * Drives the PIN guard through its real dialog in a signed-in shell and checks what the user sees,
 * what is sent and whether the guarded action may run. startGuard() launches the guard as a
 * coroutine that runs alongside the test and reports through a shared GuardRun, while the test
 * finds the dialog, types and presses buttons by object name. Faults scripted on the test service
 * stand for its failures. Tests set the PIN before starting the guard, and they close or complete
 * an open dialog before they end. HttpClient is shared by the whole process, so cleanup() puts its
 * timeouts and origin back.
 */
#include <chrono>
#include <memory>
#include <optional>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroTask>

#include "signedinshell.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "awaittask.h"
#include "isolatedsettings.h"
#include "core/net/httpclient.h"
#include "core/session/pinservice.h"
#include "store/pinstore.h"
#include "testservice.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/pinfield.h"
#include "ui/controls/pinvalidation.h"

namespace {

const QString kEmail = QStringLiteral("owner@shop.test");
const QString kPassword = QStringLiteral("counter-pass-1");

// What /pinstatus answers in a row. NotSet and Set leave the answer to the service; the other
// three replace it with a scripted reply.
enum class Status { NotSet, Set, BareTrue, ServiceFailure, NotBoolean };
enum class Entry { None, RightPin, WrongPin, CloseIcon };
// The ways a verification can fail without saying whether the PIN was right. The first three are
// scripted replies, the last two change how HttpClient reaches or waits for the service.
enum class Refusal { BusyService, StatusWithoutMessage, UnreadableAnswer, NoAnswerInTime, Unreachable };

// What a guarded action saw: whether the guard let it run.
struct GuardRun
{
    // Needed beside allowed, because allowed is false both while the guard is still waiting and
    // after it has refused.
    bool done = false;
    bool allowed = false;
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): read before the first suspension
QCoro::Task<> guard(PinService &service, QWidget *context, std::shared_ptr<GuardRun> run)
{
    // The coroutine holds its own share of run, so the result has a place to go even if the test
    // function has already returned.
    run->allowed = co_await runPinGuard(service, context);
    // Set last, so a test that sees done can rely on allowed. If the guard threw, done would stay
    // false and the waiting test would time out.
    run->done = true;
}

} // namespace

// QFETCH and addColumn pass these enums through QVariant, which needs them declared as metatypes,
// and the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(Refusal)

class TestPinValidation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void guardTable_data();
    void guardTable();
    void leadingZeroIsSentWithoutIt();
    void entriesThatAreNoNumberSendNothing_data();
    void entriesThatAreNoNumberSendNothing();
    void failedVerificationKeepsTheDialogAndItsEntry();
    void lockAfterWrongTriesIsSaidInTheDialog();
    void everyRefusedCheckIsSaidInTheDialog_data();
    void everyRefusedCheckIsSaidInTheDialog();
    void verifyInFlightIgnoresFurtherPresses();
    void clickOutsideLeavesTheDialogOpen();
    void refusalStartsOverWithNewStatusAndEmptyField();
    void cellsShowOnlyMasks();

private:
    std::unique_ptr<IsolatedSettings> m_settings;
    QDialog *waitForDialog();
    PinField *field(QDialog *dialog);
    // The dialog's message line as shown; empty while hidden.
    QString said(QDialog *dialog);
    void press(QDialog *dialog, const QString &name);
    std::shared_ptr<GuardRun> startGuard();
    void setPin(qint64 pin);

    // Declared before m_shell, so that the shell is also destroyed first when the members go, as
    // in cleanup().
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    PinService m_pins;
    // Kept from createAccount() so that a test can clear the count of wrong tries for this account
    // directly in the store.
    QString m_businessId;
};

void TestPinValidation::initTestCase()
{
    m_settings = std::make_unique<IsolatedSettings>();
}

void TestPinValidation::init()
{
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_businessId = m_service->createAccount(kEmail, kPassword);
    // The shell signs in with the account, so the service must be running and the account created
    // before this.
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
}

void TestPinValidation::cleanup()
{
    // everyRefusedCheckIsSaidInTheDialog() shortens the timeouts and may point the client at a
    // closed port. A check that fails there returns early, so the values are restored here, where
    // the next test cannot inherit them.
    HttpClient::instance().setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(50000));
    if (m_service)
        HttpClient::instance().setServiceOrigin(m_service->origin());
    m_shell.reset();
    m_service.reset();
}

// The dialog opens only after the status reply has come in, so this keeps the event loop running
// and looks again until it is visible. Returns null after kTryMs, which callers must check before
// using the result.
QDialog *TestPinValidation::waitForDialog()
{
    QDialog *dialog = nullptr;
    const bool appeared = QTest::qWaitFor(
        [&] {
            dialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"));
            return dialog && dialog->isVisible();
        },
        kTryMs);
    return appeared ? dialog : nullptr;
}

PinField *TestPinValidation::field(QDialog *dialog)
{
    return dialog->findChild<PinField *>(QStringLiteral("pinField"));
}

QString TestPinValidation::said(QDialog *dialog)
{
    const auto *label = dialog->findChild<QLabel *>(QStringLiteral("pinMessage"));
    // isVisible() is also false when the dialog around the label is hidden, so text left in a
    // closed dialog does not count as said.
    return label && label->isVisible() ? label->text() : QString();
}

// QVERIFY2 returns from this helper only. With a missing button the test is marked as failed, but
// the calling function goes on with its next line.
void TestPinValidation::press(QDialog *dialog, const QString &name)
{
    auto *button = dialog->findChild<QAbstractButton *>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The coroutine starts running at once and carries on after the returned task is dropped. Tests
// therefore follow it through run, never by awaiting it, which would block them before they could
// use the dialog.
std::shared_ptr<GuardRun> TestPinValidation::startGuard()
{
    auto run = std::make_shared<GuardRun>();
    guard(m_pins, m_shell->topPage(), run);
    return run;
}

void TestPinValidation::setPin(qint64 pin)
{
    awaitTask(m_pins.setPin(pin));
    // Drops the request that set the PIN, so that counts in the tests start from zero. Call this
    // before startGuard(), or the guard's own status request could be dropped too.
    m_service->faults().clearRecorded();
}

void TestPinValidation::guardTable_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<Entry>("entry");
    // Separate from runs, because neither follows from the other: without a PIN the action runs
    // with no dialog, and with a failed status it has no dialog and does not run.
    QTest::addColumn<bool>("dialogShown");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QByteArray>("verifyBody"); // empty: no verification request
    QTest::addColumn<QString>("errorBar"); // empty: no "Incorrect pin"

    const QByteArray right = R"({"pin":482913})";
    const QByteArray wrong = R"({"pin":111111})";
    QTest::newRow("no PIN set: runs at once") << Status::NotSet << Entry::None << false << true << QByteArray() << "";
    QTest::newRow("right PIN") << Status::Set << Entry::RightPin << true << true << right << "";
    QTest::newRow("bare true status, right PIN") << Status::BareTrue << Entry::RightPin << true << true << right << "";
    QTest::newRow("wrong PIN") << Status::Set << Entry::WrongPin << true << false << wrong << "Incorrect pin";
    QTest::newRow("close icon") << Status::Set << Entry::CloseIcon << true << false << QByteArray() << "";
    // When the status is unknown the guard refuses. It neither lets the action through nor asks
    // for a PIN.
    QTest::newRow("status request fails")
        << Status::ServiceFailure << Entry::None << false << false << QByteArray() << "";
    QTest::newRow("status not a boolean") << Status::NotBoolean << Entry::None << false << false << QByteArray() << "";
}

void TestPinValidation::guardTable()
{
    QFETCH(Status, status);
    QFETCH(Entry, entry);
    QFETCH(bool, dialogShown);
    QFETCH(bool, runs);
    QFETCH(QByteArray, verifyBody);
    QFETCH(QString, errorBar);

    // The rows with a scripted status set a real PIN as well, so a right entry in the bare true
    // row can be verified by the service itself.
    if (status != Status::NotSet)
        setPin(482913);
    if (status == Status::BareTrue)
        m_service->faults().respond("/pinstatus", 200, "true");
    if (status == Status::ServiceFailure)
        m_service->faults().respond("/pinstatus", 500, R"({"message":"status unavailable"})");
    if (status == Status::NotBoolean)
        m_service->faults().respond("/pinstatus", 200, R"({"status":"yes"})");

    const auto run = startGuard();
    if (dialogShown) {
        QDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("pinDialogTitle"))->text(),
                 QStringLiteral("Enter your pin"));
        QCOMPARE(dialog->findChild<QAbstractButton *>(QStringLiteral("verifyButton"))->text(),
                 QStringLiteral("Verify"));
        // The guarded action has to wait for as long as the dialog is open.
        QVERIFY(!run->done);
        if (entry == Entry::CloseIcon) {
            // The right PIN is typed before closing, to show that the close icon discards a
            // complete entry instead of submitting it.
            QTest::keyClicks(field(dialog), QStringLiteral("482913"));
            press(dialog, QStringLiteral("closeButton"));
        } else {
            QTest::keyClicks(field(dialog),
                             entry == Entry::RightPin ? QStringLiteral("482913") : QStringLiteral("111111"));
            press(dialog, QStringLiteral("verifyButton"));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
    QCOMPARE(run->allowed, runs);

    // Each guard run asks for the status exactly once, whether or not a dialog follows.
    QCOMPARE(m_service->faults().requestsTo("/pinstatus").size(), 1);
    const auto verifies = m_service->faults().requestsTo("/verifypin");
    if (verifyBody.isEmpty()) {
        QCOMPARE(verifies.size(), 0);
    } else {
        QCOMPARE(verifies.size(), 1);
        QCOMPARE(verifies[0].method, QByteArray("POST"));
        QCOMPARE(verifies[0].body, verifyBody);
    }
    if (!dialogShown)
        QVERIFY(!m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog")));
    // The dialog may go away slightly later than the guard finishes, so its removal is waited for
    // rather than checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(!m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog")), kTryMs);
    if (errorBar.isEmpty())
        QCOMPARE(m_shell->count(QStringLiteral("Incorrect pin")), 0);
    else
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, errorBar), kTryMs);
}

void TestPinValidation::leadingZeroIsSentWithoutIt()
{
    setPin(12345);
    const auto run = startGuard();
    QDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QTest::keyClicks(field(dialog), QStringLiteral("012345"));
    // The field keeps all six characters, "012345"; the zero is lost only when the entry becomes
    // the number 12345 in the request, which equals the PIN set above.
    QCOMPARE(field(dialog)->text().size(), 6);
    press(dialog, QStringLiteral("verifyButton"));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
    QVERIFY(run->allowed);
    const auto verifies = m_service->faults().requestsTo("/verifypin");
    QCOMPARE(verifies.size(), 1);
    QCOMPARE(verifies[0].body, QByteArray(R"({"pin":12345})"));
}

void TestPinValidation::entriesThatAreNoNumberSendNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted"); // set past the key filter, as a paste of odd text would be
    QTest::newRow("empty field") << ""
                                 << "";
    QTest::newRow("letters typed are refused") << "12ab"
                                               << "";
    // This and the next two entries are six characters long, so a check of the length alone would
    // let them through. "-12345" would even convert to a number.
    QTest::newRow("letters set directly") << ""
                                          << "12a456";
    QTest::newRow("sign set directly") << ""
                                       << "-12345";
    QTest::newRow("inner space set directly") << ""
                                              << "12 456";
}

void TestPinValidation::entriesThatAreNoNumberSendNothing()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    setPin(482913);
    const auto run = startGuard();
    QDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    if (!typed.isEmpty()) {
        QTest::keyClicks(field(dialog), typed);
        // Expects what is left of "12ab", the only typed row: digits stay and letters are dropped.
        // The field is then cleared, so that Verify is pressed on an empty one.
        QCOMPARE(field(dialog)->text(), QStringLiteral("12"));
        field(dialog)->clear();
        QTest::keyClicks(field(dialog), QStringLiteral("ab"));
        QCOMPARE(field(dialog)->text(), QString());
    }
    if (!pasted.isEmpty())
        field(dialog)->setText(pasted);
    const QString before = field(dialog)->text();
    press(dialog, QStringLiteral("verifyButton"));
    // The count is taken after settling, because a request set off by the press would reach the
    // service only later and a check straight away could miss it.
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo("/verifypin").size(), 0);
    QVERIFY(dialog->isVisible());
    QCOMPARE(field(dialog)->text(), before);
    QVERIFY(!run->done);
    QVERIFY(m_shell->snackBars().isEmpty());

    // Ends the guard, so that no coroutine is still waiting on the dialog when cleanup() takes the
    // shell down.
    press(dialog, QStringLiteral("closeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
    QVERIFY(!run->allowed);
}

void TestPinValidation::failedVerificationKeepsTheDialogAndItsEntry()
{
    setPin(482913);
    m_service->faults().respond("/verifypin", 503, R"({"message":"try later"})");
    const auto run = startGuard();
    QDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QTest::keyClicks(field(dialog), QStringLiteral("482913"));
    press(dialog, QStringLiteral("verifyButton"));
    // Waits until the request has arrived and then settles, so the checks below see the dialog
    // after the 503 rather than before it.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo("/verifypin").size(), 1, kTryMs);
    m_service->settle();
    QVERIFY(dialog->isVisible());
    QCOMPARE(field(dialog)->text(), QStringLiteral("482913"));
    QVERIFY(!run->done);
    // A failed check says nothing about the PIN, so the entry must not be reported as wrong.
    QCOMPARE(m_shell->count(QStringLiteral("Incorrect pin")), 0);

    // The service is back: the same entry goes through.
    m_service->faults().clearFaults();
    press(dialog, QStringLiteral("verifyButton"));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
    QVERIFY(run->allowed);
    // Clearing the faults does not clear the recorded requests, so the failed try and the
    // successful one add up to 2.
    QCOMPARE(m_service->faults().requestsTo("/verifypin").size(), 2);
}

void TestPinValidation::lockAfterWrongTriesIsSaidInTheDialog()
{
    setPin(482913);
    // Wrong tries elsewhere until the service locks the PIN.
    for (int tries = 0; tries < 5; ++tries)
        QVERIFY(!awaitTask(m_pins.verifyPin(111111)));
    // Removes the five tries made above, so that the single request counted later is the one from
    // the dialog.
    m_service->faults().clearRecorded();
    const auto run = startGuard();
    QDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    // Opening the dialog does not reveal the lock; the message appears only once a verification
    // has met it.
    QCOMPARE(said(dialog), QString());
    QTest::keyClicks(field(dialog), QStringLiteral("482913"));
    press(dialog, QStringLiteral("verifyButton"));

    // The right PIN meets the lock: the dialog says so and stays as it was.
    QTRY_VERIFY_WITH_TIMEOUT(!said(dialog).isEmpty(), kTryMs);
    QVERIFY2(said(dialog).contains(
                 QRegularExpression(QStringLiteral("^Too many wrong PIN attempts. Try again in \\d+ seconds$"))),
             qPrintable(said(dialog)));
    QVERIFY(dialog->isVisible());
    QCOMPARE(field(dialog)->text(), QStringLiteral("482913"));
    auto *verify = dialog->findChild<CustomButton *>(QStringLiteral("verifyButton"));
    // The button has to leave its loading state after a refusal, since presses are ignored while
    // it is loading.
    QVERIFY(!verify->isLoading());
    QVERIFY(!run->done);
    QCOMPARE(m_service->faults().requestsTo("/verifypin").size(), 1);

    // Once the lock has passed the same entry goes through, and the message goes.
    svc::PinStore(m_service->service().store()).clearWrongPins(m_businessId);
    press(dialog, QStringLiteral("verifyButton"));
    // Checked without waiting: the old message goes with the press itself, not when the new answer
    // arrives.
    QCOMPARE(said(dialog), QString());
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
    QVERIFY(run->allowed);
    QCOMPARE(m_service->faults().requestsTo("/verifypin").size(), 2);
}

void TestPinValidation::everyRefusedCheckIsSaidInTheDialog_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("expected"); // the message, or its start after "^"
    // Put before the text when the service gave no message of its own. In the busy row the
    // service's "try later" stands alone.
    const QString checked = QStringLiteral("The PIN could not be checked.\n");
    QTest::newRow("busy service") << Refusal::BusyService << QStringLiteral("try later");
    QTest::newRow("status without a message")
        << Refusal::StatusWithoutMessage << checked + QStringLiteral("The service answered with status 502");
    QTest::newRow("unreadable answer") << Refusal::UnreadableAnswer
                                       << checked + QStringLiteral("The service's answer could not be read");
    QTest::newRow("no answer in time") << Refusal::NoAnswerInTime
                                       << checked + QStringLiteral("The service stopped answering");
    // Only the start is fixed here, as the reason after the colon can differ between systems.
    QTest::newRow("service unreachable") << Refusal::Unreachable
                                         << QStringLiteral("^") + checked
            + QStringLiteral("Could not reach the service: ");
}

void TestPinValidation::everyRefusedCheckIsSaidInTheDialog()
{
    QFETCH(Refusal, refusal);
    QFETCH(QString, expected);
    setPin(482913);
    const auto run = startGuard();
    QDialog *dialog = waitForDialog();
    QVERIFY(dialog);

    // The failure is set up after the dialog has opened, so the status request was answered
    // normally and only the verification is affected.
    switch (refusal) {
    case Refusal::BusyService:
        m_service->faults().respond("/verifypin", 503, R"({"message":"try later"})");
        break;
    case Refusal::StatusWithoutMessage:
        m_service->faults().respond("/verifypin", 502, "Bad Gateway", {}, "text/plain");
        break;
    case Refusal::UnreadableAnswer:
        // A 200 reply can fail too: "yes" is text where a boolean is needed, so it counts as
        // neither a right nor a wrong PIN.
        m_service->faults().respond("/verifypin", 200, R"({"success":"yes"})");
        break;
    case Refusal::NoAnswerInTime:
        // The shorter limits have to be in place before the press, so that the hanging request
        // gives up within kTryMs.
        HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                           std::chrono::milliseconds(kStalledReplyMs));
        m_service->faults().hang("/verifypin");
        break;
    case Refusal::Unreachable: {
        // A port nothing listens on any more.
        QTcpServer closed;
        // With no port given the system picks a free one, which makes it unlikely that something
        // else answers there.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        QUrl nowhere = m_service->origin();
        // The port is read before close(), because a server that no longer listens reports port 0.
        nowhere.setPort(closed.serverPort());
        closed.close();
        HttpClient::instance().setServiceOrigin(nowhere);
        break;
    }
    }

    QTest::keyClicks(field(dialog), QStringLiteral("482913"));
    press(dialog, QStringLiteral("verifyButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!said(dialog).isEmpty(), kTryMs);
    // The caret is only a marker in the test data; mid(1) removes it before the comparison.
    if (expected.startsWith(QLatin1Char('^')))
        QVERIFY2(said(dialog).startsWith(expected.mid(1)), qPrintable(said(dialog)));
    else
        QCOMPARE(said(dialog), expected);
    QVERIFY(dialog->isVisible());
    QCOMPARE(field(dialog)->text(), QStringLiteral("482913"));
    QVERIFY(!dialog->findChild<CustomButton *>(QStringLiteral("verifyButton"))->isLoading());
    QVERIFY(!run->done);

    // The service answers again: the same entry goes through from the same dialog.
    m_service->faults().clearFaults();
    // Clearing the faults is not enough for each row: after the unreachable one the client would
    // still call the closed port, and after the timeout one it would keep the short limits.
    HttpClient::instance().setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(50000));
    HttpClient::instance().setServiceOrigin(m_service->origin());
    press(dialog, QStringLiteral("verifyButton"));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
    QVERIFY(run->allowed);
}

void TestPinValidation::verifyInFlightIgnoresFurtherPresses()
{
    setPin(482913);
    // The request never gets an answer, which holds the dialog in its loading state for the rest
    // of the test.
    m_service->faults().hang("/verifypin");
    const auto run = startGuard();
    QDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QTest::keyClicks(field(dialog), QStringLiteral("482913"));
    press(dialog, QStringLiteral("verifyButton"));
    // The further presses must fall while the first request is under way, so the test waits until
    // the service has received it.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo("/verifypin").size(), 1, kTryMs);
    auto *verify = dialog->findChild<CustomButton *>(QStringLiteral("verifyButton"));
    QVERIFY(verify->isLoading());
    press(dialog, QStringLiteral("verifyButton"));
    press(dialog, QStringLiteral("verifyButton"));
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo("/verifypin").size(), 1);

    // The close icon still works while the service does not answer.
    press(dialog, QStringLiteral("closeButton"));
    // The guard finishes with a refusal although the verification is still unanswered.
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
    QVERIFY(!run->allowed);
}

void TestPinValidation::clickOutsideLeavesTheDialogOpen()
{
    setPin(482913);
    const auto run = startGuard();
    QDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QWidget *page = m_shell->topPage();
    // The clicks go 5 pixels inside two opposite corners of the page, away from the dialog, and
    // must not dismiss it.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() - 5, page->height() - 5));
    m_service->settle();
    QVERIFY(dialog->isVisible());
    QVERIFY(!run->done);
    press(dialog, QStringLiteral("closeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
}

void TestPinValidation::refusalStartsOverWithNewStatusAndEmptyField()
{
    setPin(482913);
    auto run = startGuard();
    QDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    // Six cells filled with "000001" make the number 1, a complete entry that is not the PIN.
    QTest::keyClicks(field(dialog), QStringLiteral("000001"));
    press(dialog, QStringLiteral("verifyButton"));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
    QVERIFY(!run->allowed);
    // The old dialog must be gone first, or a later waitForDialog() could find it instead of the
    // new one.
    QTRY_VERIFY_WITH_TIMEOUT(!m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog")), kTryMs);

    // The lock was removed elsewhere meanwhile: the next action asks anew and runs.
    awaitTask(m_pins.deletePin(482913));
    // Forgets the first guard's status request, so the count of 1 below proves that the second run
    // asked again and did not reuse the earlier answer.
    m_service->faults().clearRecorded();
    run = startGuard();
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
    QVERIFY(run->allowed);
    QCOMPARE(m_service->faults().requestsTo("/pinstatus").size(), 1);

    // And once set again, a new dialog opens with an empty field.
    setPin(482913);
    run = startGuard();
    dialog = waitForDialog();
    QVERIFY(dialog);
    // The rejected "000001" must not come back in the new dialog.
    QCOMPARE(field(dialog)->text(), QString());
    press(dialog, QStringLiteral("closeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
}

void TestPinValidation::cellsShowOnlyMasks()
{
    setPin(482913);
    const auto run = startGuard();
    QDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    PinField *pin = field(dialog);
    // Seven digits are typed into six cells: the last one, 4, is dropped and does not push out an
    // earlier digit.
    QTest::keyClicks(pin, QStringLiteral("4829134"));
    QCOMPARE(pin->text(), QStringLiteral("482913")); // six cells, no seventh digit
    QCOMPARE(pin->echoMode(), QLineEdit::Password);
    // The masked text keeps one character for each digit, so the user can count the entry but not
    // read it.
    QCOMPARE(pin->displayText().size(), 6);
    QVERIFY(!pin->displayText().contains(QRegularExpression(QStringLiteral("[0-9]"))));
    // Filling the sixth cell verifies nothing by itself.
    m_service->settle();
    // Only the Verify button sends the entry, which leaves the user time to correct the last
    // digit.
    QCOMPARE(m_service->faults().requestsTo("/verifypin").size(), 0);
    press(dialog, QStringLiteral("closeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(run->done, kTryMs);
}

// The dialog and the shell are widgets, so these tests need a full QApplication and not just an
// event loop.
QTEST_MAIN(TestPinValidation)
#include "tst_pinvalidation.moc"
