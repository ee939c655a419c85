/*
 * Drives the set-PIN page through typed keys and mouse clicks, then checks both what the user sees
 * and which requests reached a test service. Each test gets its own service and shell: init()
 * builds them, signs in and clears the recorded requests, and cleanup() takes them down again. A
 * test sets a PIN or a scripted fault if it needs one, opens the page in set or change mode, fills
 * the fields and presses a button. The outcome is read from snack bars, the route stack, the
 * recorded requests and, through a separate PinService, the state of the lock itself.
 */
#include <any>
#include <memory>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "awaittask.h"
#include "isolatedsettings.h"
#include "core/session/pinservice.h"
#include "ui/session/setpinpage.h"
#include "shellfixture.h"
#include "signedinclient.h"
#include "testservice.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/pinfield.h"

namespace {

// init() signs in with this same pair for each test, against the service made for that test.
const QString kEmail = QStringLiteral("owner@shop.test");
const QString kPassword = QStringLiteral("counter-pass-1");

} // namespace

// Lets std::any be the type of a data column, which routeNeedsTheMode() needs for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(std::any)

class TestSetPinPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these three by name: initTestCase() once before all tests, init() and
    // cleanup() around each test and each data row.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs the function with the _data suffix first, then the test of the same name once
    // for each row. The two names must stay in step.
    void modeShapesTheScreen_data();
    void modeShapesTheScreen();
    void routeNeedsTheMode_data();
    void routeNeedsTheMode();
    void entriesRefusedBeforeAnyRequest_data();
    void entriesRefusedBeforeAnyRequest();
    void setModeActivatesTheLock();
    void changeModeSendsNewPinThenOldPin();
    void anyTwoHundredReplyCountsAsChanged();
    void refusedOrFailedRequestKeepsTheScreen_data();
    void refusedOrFailedRequestKeepsTheScreen();
    void mainButtonInFlightIgnoresFurtherPresses();
    void fieldMessageAppearsOnceTyped();
    void deleteWithWrongPinKeepsTheScreen();
    void deleteWithRightPinRemovesTheLock();
    void failedDeleteKeepsTheDialogAndEntry();
    void lockedPinIsSaidInTheDeleteDialog();
    void deleteDialogClosesWhenServiceHangs();
    void deleteInFlightIgnoresFurtherPresses();

private:
    // Made once and kept for the whole run. Being declared first, it is destroyed last, after the
    // shell and the service.
    std::unique_ptr<IsolatedSettings> m_settings;
    SetPinPage *openPage(bool change);
    void type(const QString &field, const QString &text);
    void press(QWidget *within, const QString &name);
    QDialog *openDeleteDialog();
    PinField *deleteField(QDialog *dialog);
    bool pageOpen();
    void setPin(qint64 pin);

    // Declared before the shell so that, as in cleanup(), the shell is destroyed first.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<ShellFixture> m_shell;
    // The tests' own line to the service, beside the page: it prepares a PIN and afterwards asks
    // whether the lock really changed.
    PinService m_pins;
    // Not owned. Set by openPage() and unusable once the page has left the route stack, so tests
    // that end on the base route no longer touch it.
    SetPinPage *m_page = nullptr;
};

// Runs before init() makes the first service and shell, so both start with the isolated settings
// in place.
void TestSetPinPage::initTestCase()
{
    m_settings = std::make_unique<IsolatedSettings>();
}

// The service has to run before the account can be signed in. If the check fails, Qt Test does not
// run the test itself. Clearing the record comes last, so that sign-in traffic is not counted by
// tests that expect exactly zero or one request.
void TestSetPinPage::init()
{
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_shell = std::make_unique<ShellFixture>();
    signInNewAccount(*m_service, kEmail, kPassword);
    m_service->faults().clearRecorded();
}

// Goes from the dependent to the depended on: the page pointer first, then the shell that shows
// the page, then the service the client talks to.
void TestSetPinPage::cleanup()
{
    m_page = nullptr;
    m_shell.reset();
    m_service.reset();
}

// Passes the mode as the route's argument: true for change, false for set. The cast gives null
// when another kind of page is on top, so callers wrap the call in QVERIFY.
SetPinPage *TestSetPinPage::openPage(bool change)
{
    m_shell->open(QStringLiteral("set-pin"), change);
    m_page = qobject_cast<SetPinPage *>(m_shell->topPage());
    return m_page;
}

// Sends key events, so the text is added to what the field already holds and passes through its
// key handling, unlike setText(). Needs openPage() to have succeeded. A missing field fails the
// test, but QVERIFY2 returns from this helper alone, not from the caller.
void TestSetPinPage::type(const QString &field, const QString &text)
{
    auto *edit = m_page->findChild<PinField *>(field);
    QVERIFY2(edit, qPrintable(field));
    QTest::keyClicks(edit, text);
}

// Searches below the given widget, because the page and the delete dialog each have their own
// buttons. The widget must not be null, so tests check the dialog before pressing in it.
void TestSetPinPage::press(QWidget *within, const QString &name)
{
    auto *button = within->findChild<QAbstractButton *>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Works in change mode, as set mode has no delete button. The dialog is searched for below the app
// object and polled until it is visible or kTryMs has passed.
QDialog *TestSetPinPage::openDeleteDialog()
{
    press(m_page, QStringLiteral("deletePinButton"));
    QDialog *dialog = nullptr;
    const bool appeared = QTest::qWaitFor(
        [&] {
            dialog = m_shell->app().findChild<QDialog *>(QStringLiteral("deletePinDialog"));
            return dialog && dialog->isVisible();
        },
        kTryMs);
    // A dialog that was found but never became visible leaves the pointer set, so the result
    // depends on the wait and not on the pointer.
    return appeared ? dialog : nullptr;
}

PinField *TestSetPinPage::deleteField(QDialog *dialog)
{
    return dialog->findChild<PinField *>(QStringLiteral("deletePinField"));
}

// Compares the whole stack, so a popped page or another route on top both give false. The delete
// dialog does not count as a route: this holds while the dialog is open.
bool TestSetPinPage::pageOpen()
{
    return m_shell->routeNames() == QStringList({ShellFixture::kBaseRoute, QStringLiteral("set-pin")});
}

// Gives the account a PIN without using the page, then clears the record so that later counts
// cover the page's requests. Tests script their faults after this call, so that a fault cannot
// answer the preparation.
void TestSetPinPage::setPin(qint64 pin)
{
    awaitTask(m_pins.setPin(pin));
    m_service->faults().clearRecorded();
}

void TestSetPinPage::modeShapesTheScreen_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QString>("mainButton");
    QTest::newRow("set mode") << false << QStringList{"Enter your new pin", "Re-enter your pin"} << "SET PIN";
    QTest::newRow("change mode") << true << QStringList{"Enter old pin", "Enter your new pin", "Re-enter your pin"}
                                 << "CHANGE PIN";
}

// The headings are recognised by their look, bold at 22 points, and compared in the order
// findChildren() returns them. A change to that font makes the list come out empty.
void TestSetPinPage::modeShapesTheScreen()
{
    QFETCH(bool, change);
    QFETCH(QStringList, headings);
    QFETCH(QString, mainButton);

    QVERIFY(openPage(change));
    QCOMPARE(m_page->change(), change);
    QStringList shown;
    for (auto *label : m_page->findChildren<QLabel *>()) {
        if (label->font().bold() && label->font().pointSize() == 22 && label->isVisible())
            shown.append(label->text());
    }
    QCOMPARE(shown, headings);
    QCOMPARE(m_page->findChild<QAbstractButton *>(QStringLiteral("setPinButton"))->text(), mainButton);
    // In set mode the old-PIN field and the delete button must not exist at all; being hidden
    // would not be enough.
    QCOMPARE(m_page->findChild<PinField *>(QStringLiteral("oldPinField")) != nullptr, change);
    auto *remove = m_page->findChild<QAbstractButton *>(QStringLiteral("deletePinButton"));
    QCOMPARE(remove != nullptr, change);
    if (remove)
        QCOMPARE(remove->text(), QStringLiteral("DELETE PIN"));
}

void TestSetPinPage::routeNeedsTheMode_data()
{
    QTest::addColumn<std::any>("argument");
    // None of the three holds a bool: one is empty, one an int and one a string. Values that
    // merely resemble true must not be converted into a mode.
    QTest::newRow("none") << std::any();
    QTest::newRow("a number") << std::any(1);
    QTest::newRow("a text") << std::any(QStringLiteral("true"));
}

void TestSetPinPage::routeNeedsTheMode()
{
    QFETCH(std::any, argument);
    // Has to come before the push. It keeps the expected warning out of the log and also fails the
    // test if no such warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open")));
    QVERIFY_THROWS_EXCEPTION(RouteError,
                             awaitTask(m_shell->navigator().pushNamed(QStringLiteral("set-pin"), argument)));
    QCOMPARE(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute});
}

void TestSetPinPage::entriesRefusedBeforeAnyRequest_data()
{
    // The old entry is put in only for change rows; in set rows it is an unused blank.
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("oldEntry");
    QTest::addColumn<QString>("newEntry");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("message"); // empty: nothing shown

    QTest::newRow("five digits twice") << false << ""
                                       << "48291"
                                       << "48291"
                                       << "Invalid pin";
    // The entries also differ from each other, yet the expected message is the one about an
    // invalid PIN: length is judged before equality.
    QTest::newRow("repeat too short") << false << ""
                                      << "482913"
                                      << "48291"
                                      << "Invalid pin";
    QTest::newRow("both empty") << false << ""
                                << ""
                                << ""
                                << "Invalid pin";
    // The new pair is valid and equal, so the empty old entry alone must cause the refusal.
    QTest::newRow("change without old") << true << ""
                                        << "482913"
                                        << "482913"
                                        << "Invalid pin";
    QTest::newRow("one digit differs") << false << ""
                                       << "482913"
                                       << "482914"
                                       << "Pin does not match";
    // An old PIN of one digit gets as far as the comparison of the new pair, so the six-digit rule
    // does not apply to the old entry.
    QTest::newRow("change, one digit differs") << true << "1"
                                               << "482913"
                                               << "482910"
                                               << "Pin does not match";
    // Six characters and equal, so neither the length nor the comparison stops it. The letter must
    // still keep it from being sent, without a message.
    QTest::newRow("letters set past the filter") << false << ""
                                                 << "48a913"
                                                 << "48a913"
                                                 << "";
    QTest::newRow("old entry with letters") << true << "x"
                                            << "482913"
                                            << "482913"
                                            << "";
}

void TestSetPinPage::entriesRefusedBeforeAnyRequest()
{
    QFETCH(bool, change);
    QFETCH(QString, oldEntry);
    QFETCH(QString, newEntry);
    QFETCH(QString, repeated);
    QFETCH(QString, message);

    QVERIFY(openPage(change));
    // Set directly, as a paste past the digit filter would arrive.
    if (change)
        m_page->findChild<PinField *>(QStringLiteral("oldPinField"))->setText(oldEntry);
    m_page->findChild<PinField *>(QStringLiteral("newPinField"))->setText(newEntry);
    m_page->findChild<PinField *>(QStringLiteral("repeatedPinField"))->setText(repeated);
    press(m_page, QStringLiteral("setPinButton"));
    if (message.isEmpty()) {
        // There is no message to wait for here, so the service is left to settle before the
        // absence of snack bars and requests is checked.
        m_service->settle();
        QVERIFY(m_shell->snackBars().isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, message), kTryMs);
        QCOMPARE(m_shell->snackBars().size(), 1);
    }
    // Covers requests to any path, which works because init() cleared those made while signing in.
    QCOMPARE(m_service->faults().requests().size(), 0);
    QVERIFY(pageOpen());
}

// Follows a new PIN from the keys to the service: message, return to the base route, one request,
// and then the lock itself asked through m_pins.
void TestSetPinPage::setModeActivatesTheLock()
{
    QVERIFY(openPage(false));
    type(QStringLiteral("newPinField"), QStringLiteral("482913"));
    type(QStringLiteral("repeatedPinField"), QStringLiteral("482913"));
    press(m_page, QStringLiteral("setPinButton"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Plain, QStringLiteral("Pin lock has activated.")), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);

    // Despite its name, this path receives the new PIN as a POST. The body carries it as a JSON
    // number, not as a string.
    const auto sent = m_service->faults().requestsTo("/getpin");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QByteArray("POST"));
    QCOMPARE(sent[0].body, QByteArray(R"({"pin":482913})"));
    QVERIFY(awaitTask(m_pins.pinStatus()));
    QVERIFY(awaitTask(m_pins.verifyPin(482913)));
}

// Uses PINs that show the numeric conversion: the old one is the single digit 7, and the new one
// is typed as 048291 but sent as 48291, since a number keeps no leading zero.
void TestSetPinPage::changeModeSendsNewPinThenOldPin()
{
    setPin(7);
    QVERIFY(openPage(true));
    type(QStringLiteral("oldPinField"), QStringLiteral("7"));
    type(QStringLiteral("newPinField"), QStringLiteral("048291"));
    type(QStringLiteral("repeatedPinField"), QStringLiteral("048291"));
    press(m_page, QStringLiteral("setPinButton"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Plain, QStringLiteral("Pin lock has changed.")), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);

    const auto sent = m_service->faults().requestsTo("/editpin");
    QCOMPARE(sent.size(), 1);
    // Compared byte for byte, so the order of the keys matters as well as their values.
    QCOMPARE(sent[0].body, QByteArray(R"({"newPin":48291,"oldPin":7})"));
    QVERIFY(awaitTask(m_pins.verifyPin(48291)));
    QVERIFY(!awaitTask(m_pins.verifyPin(7)));
}

// The scripted body says success is false, yet the page reports a change and closes: the status
// 200 decides, not the body. As the reply is scripted, no PIN is set beforehand and the old entry
// can be any digit.
void TestSetPinPage::anyTwoHundredReplyCountsAsChanged()
{
    m_service->faults().respond("/editpin", 200, R"({"success":false,"message":"nothing changed"})");
    QVERIFY(openPage(true));
    type(QStringLiteral("oldPinField"), QStringLiteral("1"));
    type(QStringLiteral("newPinField"), QStringLiteral("482913"));
    type(QStringLiteral("repeatedPinField"), QStringLiteral("482913"));
    press(m_page, QStringLiteral("setPinButton"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Plain, QStringLiteral("Pin lock has changed.")), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
}

void TestSetPinPage::refusedOrFailedRequestKeepsTheScreen_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("faultStatus"); // 0: the real service answers
    // With status 0 no fault is scripted. The typed old PIN 111111 differs from the stored 135790,
    // so the service itself refuses.
    QTest::newRow("wrong old PIN, refused by the service") << true << "/editpin" << 0;
    QTest::newRow("set fails") << false << "/getpin" << 500;
    QTest::newRow("change fails") << true << "/editpin" << 502;
}

void TestSetPinPage::refusedOrFailedRequestKeepsTheScreen()
{
    QFETCH(bool, change);
    QFETCH(QString, path);
    QFETCH(int, faultStatus);

    setPin(135790);
    if (faultStatus)
        m_service->faults().respond(path, faultStatus, R"({"message":"not now"})");
    QVERIFY(openPage(change));
    if (change)
        type(QStringLiteral("oldPinField"), QStringLiteral("111111"));
    type(QStringLiteral("newPinField"), QStringLiteral("482913"));
    type(QStringLiteral("repeatedPinField"), QStringLiteral("482913"));
    press(m_page, QStringLiteral("setPinButton"));
    // Waits until the request has arrived and then lets things settle; checked earlier, the page
    // would look unchanged simply because no reply had come yet.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(path).size(), 1, kTryMs);
    m_service->settle();

    QVERIFY(pageOpen());
    QCOMPARE(m_shell->count(QStringLiteral("Pin lock has changed.")), 0);
    QCOMPARE(m_shell->count(QStringLiteral("Pin lock has activated.")), 0);
    QCOMPARE(m_page->findChild<PinField *>(QStringLiteral("newPinField"))->text(), QStringLiteral("482913"));
    // The loading state must end after a failure, and the entry above must survive it, so the user
    // can try again.
    QVERIFY(!m_page->findChild<CustomButton *>(QStringLiteral("setPinButton"))->isLoading());
    // The lock is as it was.
    QVERIFY(awaitTask(m_pins.verifyPin(135790)));
}

// The hanging path leaves the first request unanswered, which holds the button in its loading
// state for the rest of the test.
void TestSetPinPage::mainButtonInFlightIgnoresFurtherPresses()
{
    m_service->faults().hang("/getpin");
    QVERIFY(openPage(false));
    type(QStringLiteral("newPinField"), QStringLiteral("482913"));
    type(QStringLiteral("repeatedPinField"), QStringLiteral("482913"));
    press(m_page, QStringLiteral("setPinButton"));
    // The further presses must fall while the request is under way, so the first one has to be
    // seen at the service before they are made.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo("/getpin").size(), 1, kTryMs);
    press(m_page, QStringLiteral("setPinButton"));
    press(m_page, QStringLiteral("setPinButton"));
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo("/getpin").size(), 1);
    QVERIFY(m_page->findChild<CustomButton *>(QStringLiteral("setPinButton"))->isLoading());
}

void TestSetPinPage::fieldMessageAppearsOnceTyped()
{
    QVERIFY(openPage(false));
    auto *message = m_page->findChild<QLabel *>(QStringLiteral("newPinError"));
    QVERIFY(message);
    QVERIFY(!message->isVisible());
    // Three digits bring the message up; the next three are added to them, making 482913, and at
    // six digits it goes away.
    type(QStringLiteral("newPinField"), QStringLiteral("482"));
    QVERIFY(message->isVisible());
    QCOMPARE(message->text(), QStringLiteral("Invalid pin"));
    type(QStringLiteral("newPinField"), QStringLiteral("913"));
    QVERIFY(!message->isVisible());
    // The message only informs: nothing is sent, nothing starts at six digits.
    QCOMPARE(m_service->faults().requests().size(), 0);
}

// Deleting takes two steps: the PIN is checked at /verifypin, and /deletepin is called only if it
// was right. A wrong PIN closes the dialog but leaves the page and the lock.
void TestSetPinPage::deleteWithWrongPinKeepsTheScreen()
{
    setPin(482913);
    QVERIFY(openPage(true));
    QDialog *dialog = openDeleteDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("pinDialogTitle"))->text(), QStringLiteral("Enter your pin"));
    QCOMPARE(dialog->findChild<QAbstractButton *>(QStringLiteral("deleteButton"))->text(), QStringLiteral("Delete"));
    QTest::keyClicks(deleteField(dialog), QStringLiteral("111111"));
    press(dialog, QStringLiteral("deleteButton"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Incorrect pin")), kTryMs);
    // Waits for the dialog object to be gone, not merely hidden. Otherwise the second
    // openDeleteDialog() could find the old one.
    QTRY_VERIFY_WITH_TIMEOUT(!m_shell->app().findChild<QDialog *>(QStringLiteral("deletePinDialog")), kTryMs);
    QVERIFY(pageOpen());
    QCOMPARE(m_service->faults().requestsTo("/verifypin").size(), 1);
    QCOMPARE(m_service->faults().requestsTo("/deletepin").size(), 0);
    QVERIFY(awaitTask(m_pins.pinStatus()));

    // A new dialog starts empty.
    dialog = openDeleteDialog();
    QVERIFY(dialog);
    QCOMPARE(deleteField(dialog)->text(), QString());
}

// The same PIN goes out twice, once to be checked and once to delete. Success closes the page as
// well as the dialog.
void TestSetPinPage::deleteWithRightPinRemovesTheLock()
{
    setPin(482913);
    QVERIFY(openPage(true));
    QDialog *dialog = openDeleteDialog();
    QVERIFY(dialog);
    QTest::keyClicks(deleteField(dialog), QStringLiteral("482913"));
    press(dialog, QStringLiteral("deleteButton"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Plain, QStringLiteral("Pin lock has deleted.")), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);

    const auto verified = m_service->faults().requestsTo("/verifypin");
    const auto deleted = m_service->faults().requestsTo("/deletepin");
    QCOMPARE(verified.size(), 1);
    QCOMPARE(verified[0].body, QByteArray(R"({"pin":482913})"));
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted[0].body, QByteArray(R"({"pin":482913})"));
    QVERIFY(!awaitTask(m_pins.pinStatus()));
}

// The PIN is right and passes the check, then the deletion itself fails. Unlike after a wrong PIN,
// the dialog stays open with its entry, so the user can press again.
void TestSetPinPage::failedDeleteKeepsTheDialogAndEntry()
{
    setPin(482913);
    m_service->faults().respond("/deletepin", 500, R"({"message":"store unavailable"})");
    QVERIFY(openPage(true));
    QDialog *dialog = openDeleteDialog();
    QVERIFY(dialog);
    QTest::keyClicks(deleteField(dialog), QStringLiteral("482913"));
    press(dialog, QStringLiteral("deleteButton"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("pin is not deleted")), kTryMs);
    QVERIFY(dialog->isVisible());
    QCOMPARE(deleteField(dialog)->text(), QStringLiteral("482913"));
    QVERIFY(pageOpen());
    QCOMPARE(m_shell->count(QStringLiteral("Pin lock has deleted.")), 0);
}

void TestSetPinPage::lockedPinIsSaidInTheDeleteDialog()
{
    setPin(482913);
    // Five wrong tries lock the PIN at the service before the page is opened. After that even the
    // right PIN, 482913, is turned down.
    for (int tries = 0; tries < 5; ++tries)
        QVERIFY(!awaitTask(m_pins.verifyPin(111111)));
    QVERIFY(openPage(true));
    QDialog *dialog = openDeleteDialog();
    QVERIFY(dialog);
    QTest::keyClicks(deleteField(dialog), QStringLiteral("482913"));
    press(dialog, QStringLiteral("deleteButton"));
    QLabel *message = nullptr;
    // Looks the label up anew on each try, as it need not exist or be visible at first. The extra
    // parentheses keep the assignment apart from the visibility check.
    QTRY_VERIFY_WITH_TIMEOUT(
        (message = dialog->findChild<QLabel *>(QStringLiteral("pinMessage"))) && message->isVisible(), kTryMs);
    // Only the start is compared, because the rest of the text tells how long to wait.
    QVERIFY2(message->text().startsWith(QStringLiteral("Too many wrong PIN attempts. Try again in ")),
             qPrintable(message->text()));
    QVERIFY(dialog->isVisible());
    QCOMPARE(deleteField(dialog)->text(), QStringLiteral("482913"));
    QCOMPARE(m_service->faults().requestsTo("/deletepin").size(), 0);
    QVERIFY(pageOpen());

    // The dialog can still be left.
    press(dialog, QStringLiteral("closeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_shell->app().findChild<QDialog *>(QStringLiteral("deletePinDialog")), kTryMs);
    QVERIFY(pageOpen());
}

// Closes the dialog while its PIN check is still unanswered. The dialog must go without waiting
// for the reply, and no deletion may follow.
void TestSetPinPage::deleteDialogClosesWhenServiceHangs()
{
    setPin(482913);
    m_service->faults().hang("/verifypin");
    QVERIFY(openPage(true));
    QDialog *dialog = openDeleteDialog();
    QVERIFY(dialog);
    QTest::keyClicks(deleteField(dialog), QStringLiteral("482913"));
    press(dialog, QStringLiteral("deleteButton"));
    // Makes sure the check is really under way, so that closing is tested during the request and
    // not before it.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo("/verifypin").size(), 1, kTryMs);

    press(dialog, QStringLiteral("closeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_shell->app().findChild<QDialog *>(QStringLiteral("deletePinDialog")), kTryMs);
    QVERIFY(pageOpen());
    QCOMPARE(m_service->faults().requestsTo("/deletepin").size(), 0);

    // The screen works on: the main button and a new dialog answer again.
    dialog = openDeleteDialog();
    QVERIFY(dialog);
    QCOMPARE(deleteField(dialog)->text(), QString());
    press(dialog, QStringLiteral("closeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_shell->app().findChild<QDialog *>(QStringLiteral("deletePinDialog")), kTryMs);
}

// Here the check is answered and the deletion hangs, so the wait is for /deletepin. Two more
// presses must start neither a new check nor a new deletion: both counts stay at 1.
void TestSetPinPage::deleteInFlightIgnoresFurtherPresses()
{
    setPin(482913);
    m_service->faults().hang("/deletepin");
    QVERIFY(openPage(true));
    QDialog *dialog = openDeleteDialog();
    QVERIFY(dialog);
    QTest::keyClicks(deleteField(dialog), QStringLiteral("482913"));
    press(dialog, QStringLiteral("deleteButton"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo("/deletepin").size(), 1, kTryMs);
    press(dialog, QStringLiteral("deleteButton"));
    press(dialog, QStringLiteral("deleteButton"));
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo("/verifypin").size(), 1);
    QCOMPARE(m_service->faults().requestsTo("/deletepin").size(), 1);
}

// Provides the main() with the application object that widgets need. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestSetPinPage)
#include "tst_setpinpage.moc"
