/*
 * Drives the change-password screen with key events and mouse clicks inside a signed-in shell,
 * against a service started for the test. A test opens the page, fills the three password fields
 * and presses the button, then checks what the user sees, what the service received and what the
 * saved accounts hold. The page must be opened before the fields are filled or the button is
 * pressed, since those helpers work on the page last opened. The service and shell are rebuilt for
 * each test run, while the isolated settings last for the whole program.
 */
#include <chrono>
#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include "signedinshell.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "awaittask.h"
#include "isolatedsettings.h"
#include "latecredentialstore.h"
#include "logrecorder.h"
#include "core/models/user.h"
#include "core/session/authservice.h"
#include "core/platform/credentialstore.h"
#include "core/session/savedaccounts.h"
#include "ui/session/changepassword.h"
#include "core/platform/settingsstore.h"
#include "testservice.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"

namespace {

const QString kEmail = QStringLiteral("owner@shop.test");
const QString kPassword = QStringLiteral("counter-pass-1");
// Twelve characters, so this one passes the length check and reaches the service.
const QString kNewPassword = QStringLiteral("till-pass-22");
// Characters beyond the first 65,536: each is two UTF-16 units of a QString.
const QString kSevenWide = QStringLiteral("🍛🥭🌶🫓🥥🍚🧂");
// Eight characters but sixteen UTF-16 units. Together with the seven-character text of fourteen
// units it shows that the minimum length counts characters and not QString::size().
const QString kEightWide = kSevenWide + QStringLiteral("🍋");

// Gives the exact body expected on the wire; it is compared byte for byte, so member order and the
// absence of spaces matter. The values are put in without JSON escaping, so test passwords must
// not contain quotes or backslashes.
QByteArray changeBody(const QString &current, const QString &next, const QString &repeated)
{
    return QStringLiteral(R"({"oldPassword":"%1","newPassword":"%2","confirmPassword":"%3"})")
        .arg(current, next, repeated)
        .toUtf8();
}

} // namespace

class TestChangePassword : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void emailFieldFollowsTheUser_data();
    void emailFieldFollowsTheUser();
    void localChecksSendNothing_data();
    void localChecksSendNothing();
    void successChangesThePasswordAndCloses();
    void eightWideCharactersAreEnough();
    void successUpdatesTheSavedAccount();
    void closingBeforeTheStoreAnswersIsSafe_data();
    void closingBeforeTheStoreAnswersIsSafe();
    void accountNotSavedStaysUnsaved();
    void refusedChangeKeepsTheForm();
    void pressesWhileInFlightAreIgnored();

private:
    // Created once in initTestCase() and kept until the test object goes, unlike the service and
    // the shell, which init() replaces.
    std::unique_ptr<IsolatedSettings> m_settings;
    ChangePassword *openPage(bool withUser);
    void fill(const QString &current, const QString &next, const QString &repeated);
    void pressChange();
    bool pageOpen();

    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    // Not owned: the page belongs to the shell. It must be cleared once the page is gone, or a
    // helper would reach into a deleted widget.
    ChangePassword *m_page = nullptr;
};

// Settings are isolated and an in-memory credential store is installed before the first shell
// signs in, so the tests do not begin on the keychain of the machine they run on.
void TestChangePassword::initTestCase()
{
    m_settings = std::make_unique<IsolatedSettings>();
    setCredentialStore(std::make_unique<InMemoryCredentialStore>());
}

// The order matters: the account has to exist on the running service before the shell can sign in
// with it. If a check fails here, Qt Test skips the test function for that row.
void TestChangePassword::init()
{
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kEmail, kPassword);
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
}

// The shell was built on a reference to the service, so it goes first. Qt Test calls this after a
// failed test as well, which keeps the next one from inheriting its page.
void TestChangePassword::cleanup()
{
    m_page = nullptr;
    m_shell.reset();
    m_service.reset();
}

// Opens the page as the shell's top route and remembers it for fill() and pressChange(). An empty
// std::any stands for opening it without a user. The result is null if another page is on top, so
// callers check it before going on.
ChangePassword *TestChangePassword::openPage(bool withUser)
{
    m_shell->open(QStringLiteral("changepassword"), withUser ? std::any(m_shell->signedInUser()) : std::any());
    m_page = qobject_cast<ChangePassword *>(m_shell->topPage());
    return m_page;
}

// Types into the three fields, found by object name, and checks on the way that their text is
// masked. The text adds to what a field already holds, so this is meant for a freshly opened page.
// A failed check leaves this function but not its caller.
void TestChangePassword::fill(const QString &current, const QString &next, const QString &repeated)
{
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("currentPasswordField"), current},
        {QStringLiteral("newPasswordField"), next},
        {QStringLiteral("confirmPasswordField"), repeated},
    };
    for (const auto &[name, text] : fields) {
        auto *field = m_page->findChild<CustomTextField *>(name);
        QVERIFY2(field, qPrintable(name));
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
        // One key event a character, as a keyboard or an input method types it.
        for (const char32_t character : text.toUcs4()) {
            // Stepping through the QString itself would split a wide character into two halves and
            // send them as separate events. One UCS-4 value turns back into one complete text of
            // one or two units.
            const QString typed = QString::fromUcs4(&character, 1);
            // The character travels in the event's text, so no key code has to match it.
            QTest::sendKeyEvent(QTest::Click, field->lineEdit(), Qt::Key_unknown, typed, Qt::NoModifier);
        }
    }
}

// Clicks the middle of the button instead of calling a slot, so a press passes through the
// button's own handling, including whatever it does while loading. The caption is checked first,
// so a press made while it shows something else fails the test.
void TestChangePassword::pressChange()
{
    auto *button = m_page->findChild<CustomButton *>(QStringLiteral("changeButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Change"));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Compares the whole route stack, so a second page opened on top counts as a failure too.
bool TestChangePassword::pageOpen()
{
    return m_shell->routeNames() == QStringList({ShellFixture::kBaseRoute, QStringLiteral("changepassword")});
}

void TestChangePassword::emailFieldFollowsTheUser_data()
{
    QTest::addColumn<bool>("withUser");
    QTest::newRow("with the signed-in user") << true;
    QTest::newRow("without a user") << false;
}

// With a user the address is filled in and locked, so a typed "x" changes nothing. Without one the
// field starts empty and accepts it.
void TestChangePassword::emailFieldFollowsTheUser()
{
    QFETCH(bool, withUser);
    QVERIFY(openPage(withUser));
    QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Change Password"));
    auto *email = m_page->findChild<CustomTextField *>(QStringLiteral("emailField"));
    QVERIFY(email);
    QCOMPARE(email->text(), withUser ? kEmail : QString());
    QCOMPARE(email->lineEdit()->isReadOnly(), withUser);
    QTest::keyClicks(email->lineEdit(), QStringLiteral("x"));
    QCOMPARE(email->text(), withUser ? kEmail : QStringLiteral("x"));
    QStringList labels;
    for (auto *label : m_page->findChildren<QLabel *>()) {
        // Leaves out the title and labels that are hidden or blank, so the list holds just the
        // captions a user sees. They are compared in the order findChildren() returns them.
        if (label->isVisible() && label->objectName() != QStringLiteral("appBarTitle") && !label->text().isEmpty())
            labels.append(label->text());
    }
    QCOMPARE(labels, (QStringList{"Email", "Current Password", "New Password", "Confirm New Password"}));
}

void TestChangePassword::localChecksSendNothing_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("message");
    const QString tooShort = QStringLiteral("Password should have minimum 8 character");
    const QString mismatch = QStringLiteral("Password not matched");
    QTest::newRow("seven characters, matching") << "abcdefg"
                                                << "abcdefg" << tooShort;
    QTest::newRow("empty") << ""
                           << "" << tooShort;
    // Both rules are broken here, and the length message wins: length is checked before the repeat
    // is compared.
    QTest::newRow("short and different") << "abc"
                                         << "abcdefghij" << tooShort;
    QTest::newRow("eight characters, different") << "abcdefgh"
                                                 << "abcdefgi" << mismatch;
    // A missing repeat gets no message of its own; it counts as a mismatch.
    QTest::newRow("eight characters, no repeat") << "abcdefgh"
                                                 << "" << mismatch;
    // Fourteen UTF-16 units, seven characters: the service refuses it too.
    QTest::newRow("seven wide characters, matching") << kSevenWide << kSevenWide << tooShort;
}

void TestChangePassword::localChecksSendNothing()
{
    QFETCH(QString, next);
    QFETCH(QString, repeated);
    QFETCH(QString, message);
    QVERIFY(openPage(true));
    fill(kPassword, next, repeated);
    pressChange();
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, message), kTryMs);
    // One press must give one message, even where both rules are broken.
    QCOMPARE(m_shell->snackBars().size(), 1);
    // Counting straight away would find zero even if a request were still on its way, so the
    // service is settled first.
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo("/password/update").size(), 0);
    QVERIFY(pageOpen());
}

// Follows a change to its end: the success message, the return to the base route, a single PUT
// with the expected body, and a fresh sign-in with the new password, which shows that the service
// really took it.
void TestChangePassword::successChangesThePasswordAndCloses()
{
    QVERIFY(openPage(true));
    fill(kPassword, kNewPassword, kNewPassword);
    pressChange();
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Password Changed sucessfully")),
                             kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);

    const auto sent = m_service->faults().requestsTo("/password/update");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QByteArray("PUT"));
    QCOMPARE(sent[0].body, changeBody(kPassword, kNewPassword, kNewPassword));
    AuthService auth;
    QVERIFY(awaitTask(auth.signInRequest(kEmail, kNewPassword)).has_value());
}

void TestChangePassword::eightWideCharactersAreEnough()
{
    QVERIFY(openPage(true));
    fill(kPassword, kEightWide, kEightWide);
    // Confirms that the wide characters arrived whole before the length rule is judged on them.
    QCOMPARE(m_page->findChild<CustomTextField *>(QStringLiteral("newPasswordField"))->text(), kEightWide);
    pressChange();
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Password Changed sucessfully")),
                             kTryMs);
    QCOMPARE(m_service->faults().requestsTo("/password/update").size(), 1);
    AuthService auth;
    QVERIFY(awaitTask(auth.signInRequest(kEmail, kEightWide)).has_value());
}

void TestChangePassword::successUpdatesTheSavedAccount()
{
    // The account has to be saved beforehand, because a successful change updates a saved account
    // but does not add one.
    awaitTask(SavedAccounts::record(kEmail, kPassword));
    QVERIFY(openPage(true));
    fill(kPassword, kNewPassword, kNewPassword);
    pressChange();
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    // The page may close before the store has been written, so the saved password is read again
    // until it matches or the time runs out.
    QTRY_COMPARE_WITH_TIMEOUT(awaitTask(SavedAccounts::password(kEmail)), std::optional<QString>(kNewPassword), kTryMs);
    // The next switch to this account signs in with what is stored.
    const auto stored = awaitTask(SavedAccounts::password(kEmail));
    AuthService auth;
    QVERIFY(awaitTask(auth.signInRequest(kEmail, *stored)).has_value());
}

void TestChangePassword::closingBeforeTheStoreAnswersIsSafe_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("in-memory store answering at once") << "in-memory";
    QTest::newRow("in-memory store answering later") << "late";
    // No Secret Service on a test machine: the keychain job fails.
    QTest::newRow("keychain store") << "keychain";
}

// The page closes as soon as the service has accepted the change, while the store may still be
// writing the new password. The rows vary when and whether the store answers. In each case the
// page must be gone, the shell must stay on its base route and the new password must work.
void TestChangePassword::closingBeforeTheStoreAnswersIsSafe()
{
    QFETCH(QString, store);
    awaitTask(SavedAccounts::record(kEmail, kPassword));
    LateCredentialStore *late = nullptr;
    if (store == QLatin1String("keychain")) {
        setCredentialStore(std::make_unique<KeychainCredentialStore>());
    } else if (store == QLatin1String("late")) {
        auto slow = std::make_unique<LateCredentialStore>(std::chrono::milliseconds(500));
        // The store is about to be moved into the global slot, so a plain pointer is kept for
        // reading its write counter later. It stays valid as long as that store is installed.
        late = slow.get();
        // The record above went to the store installed before, so the new one needs the old
        // password as well. It is written before the handover and counts as the first finished
        // write.
        awaitTask(slow->writePassword(kEmail, kPassword));
        setCredentialStore(std::move(slow));
    }
    // Created before the page opens, so that messages from the whole run, including late ones, are
    // caught.
    LogRecorder log;
    QPointer<ChangePassword> page = openPage(true);
    QVERIFY(page);
    fill(kPassword, kNewPassword, kNewPassword);
    pressChange();
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Password Changed sucessfully")),
                             kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    // Leaving the route does not prove that the widget has been destroyed. The QPointer turns null
    // when it is, and the late answer is of interest from that moment on.
    QTRY_VERIFY_WITH_TIMEOUT(!page, kTryMs);
    m_page = nullptr;

    // The store's answer arrives after the screen is gone.
    if (store == QLatin1String("keychain")) {
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Credential store: saving a password failed")), kTryMs);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Saved accounts: the new password could not be kept")),
                                 kTryMs);
    } else {
        if (late) {
            // Still one finished write: the page is gone while its own write is pending. This
            // depends on the 500 ms delay being longer than closing the page takes. The counter
            // then reaches 2 with nobody left to receive the answer.
            QCOMPARE(late->finishedWrites(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(late->finishedWrites(), 2, kTryMs);
        }
        QCOMPARE(awaitTask(SavedAccounts::password(kEmail)), std::optional<QString>(kNewPassword));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    // The failure messages may say that a password was not kept, but must not contain it.
    QVERIFY(!log.contains(kNewPassword));
    AuthService auth;
    QVERIFY(awaitTask(auth.signInRequest(kEmail, kNewPassword)).has_value());
}

// A change for an account that was not saved must not save it on the side: neither its address nor
// its password may turn up afterwards.
void TestChangePassword::accountNotSavedStaysUnsaved()
{
    QVERIFY(openPage(true));
    fill(kPassword, kNewPassword, kNewPassword);
    pressChange();
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    m_service->settle();
    QVERIFY(SavedAccounts::emails().isEmpty());
    QCOMPARE(awaitTask(SavedAccounts::password(kEmail)), std::nullopt);
}

// A refusal by the service leaves the user where they were: the page stays open with the typed
// text, and the button has stopped loading, so another try is possible. The saved password and the
// one on the service both remain the old one.
void TestChangePassword::refusedChangeKeepsTheForm()
{
    awaitTask(SavedAccounts::record(kEmail, kPassword));
    QVERIFY(openPage(true));
    // The current password is not checked here: an empty one goes to the service, which refuses it.
    fill(QString(), kNewPassword, kNewPassword);
    pressChange();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo("/password/update").size(), 1, kTryMs);
    QCOMPARE(m_service->faults().requestsTo("/password/update")[0].body,
             changeBody(QString(), kNewPassword, kNewPassword));
    m_service->settle();

    QVERIFY(pageOpen());
    // Neither the success text nor the general error text may appear for this refusal.
    QCOMPARE(m_shell->count(QStringLiteral("Password Changed sucessfully")), 0);
    QCOMPARE(m_shell->count(QStringLiteral("something went wrong")), 0);
    QCOMPARE(m_page->findChild<CustomTextField *>(QStringLiteral("newPasswordField"))->text(), kNewPassword);
    QVERIFY(!m_page->findChild<CustomButton *>(QStringLiteral("changeButton"))->isLoading());
    QCOMPARE(awaitTask(SavedAccounts::password(kEmail)), std::optional<QString>(kPassword));
    AuthService auth;
    QVERIFY(awaitTask(auth.signInRequest(kEmail, kPassword)).has_value());
}

// The service receives the request but does not answer, so the button stays in its loading state.
// Two further clicks must not send the change again, and the count stays at 1.
void TestChangePassword::pressesWhileInFlightAreIgnored()
{
    m_service->faults().hang("/password/update");
    QVERIFY(openPage(true));
    fill(kPassword, kNewPassword, kNewPassword);
    pressChange();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo("/password/update").size(), 1, kTryMs);
    pressChange();
    pressChange();
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo("/password/update").size(), 1);
    QVERIFY(m_page->findChild<CustomButton *>(QStringLiteral("changeButton"))->isLoading());
}

// The page consists of widgets, so this test needs a full application object, not the core one.
QTEST_MAIN(TestChangePassword)
#include "tst_changepassword.moc"
