/*
 * Checks the page that switches between saved accounts: which rows it lists, and what happens to
 * the session, the open pages and the held bills when a row is tapped. Most tests follow one path:
 * signInAndSave() fills the list of saved accounts, openPage() puts the page over a home page and
 * empties the request record, and a tap on a row is then judged by the routes left, the greeting
 * and the login requests sent. The service and its accounts last for the whole run, while the
 * window is new for each test. Faults for the login path must be scripted after the preparing
 * sign-ins, which use that path themselves.
 */
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include <nlohmann/json.hpp>

#include "core/session/authcubit.h"
#include "core/platform/credentialstore.h"
#include "ui/app/navigator.h"
#include "awaittask.h"
#include "core/models/order.h"
#include "core/heldorders/billing.h"
#include "ui/session/homepage.h"
#include "ui/session/splashscreen.h"
#include "ui/session/switchaccountpage.h"
#include "screendriver.h"
#include "core/net/apiv1service.h"
#include "core/session/authservice.h"
#include "core/session/savedaccounts.h"
#include "shellfixture.h"
#include "core/platform/settingsstore.h"
#include "testservice.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// Lower case and without spaces, the form in which accounts are saved;
// oneRowPerAccountWhateverTheTyping() relies on it.
const QString kFirst = QStringLiteral("first@switch.test");
const QString kSecond = QStringLiteral("second@switch.test");
const QString kFirstPassword = QStringLiteral("first-pass-1");
const QString kSecondPassword = QStringLiteral("second-pass-2");

// Reads the label the user sees, in the order in which the rows are found. Tests with more than
// one account sort the result or check only its size.
QStringList rowEmails(QWidget *page)
{
    QStringList emails;
    for (auto *row : page->findChildren<QAbstractButton *>(QStringLiteral("accountRow")))
        emails.append(named<QLabel>(row, QStringLiteral("accountEmail"))->text());
    return emails;
}

// Finds a row by its "email" property, not by its label. The result is null for an account that is
// not listed, so callers click only accounts they have saved.
QAbstractButton *rowOf(QWidget *page, const QString &email)
{
    for (auto *row : page->findChildren<QAbstractButton *>(QStringLiteral("accountRow"))) {
        if (row->property("email").toString() == email)
            return row;
    }
    return nullptr;
}

// The body must be a JSON object with a text "email"; parse() and get() throw on malformed JSON or
// another type.
QString loginEmail(const RecordedRequest &request)
{
    const auto body = nlohmann::json::parse(request.body.toStdString());
    return QString::fromStdString(body["email"].get<std::string>());
}

} // namespace

class TestSwitchAccountPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsTheSavedAccounts_data();
    void listsTheSavedAccounts();
    void switchOpensTheChosenHomeAlone_data();
    void switchOpensTheChosenHomeAlone();
    void rejectedStoredPasswordStaysSignedOut();
    void backAfterRefusedSwitchOpensSignIn_data();
    void backAfterRefusedSwitchOpensSignIn();
    void accountWithoutPasswordAsksForSignIn_data();
    void accountWithoutPasswordAsksForSignIn();
    void plainSignInAsksForNothing();
    void tapsWhileSwitchingSendOneSignIn();
    void addAccountKeepsTheSession();
    void oneRowPerAccountWhateverTheTyping();
    void passwordChangeKeepsTheOneEntry();

private:
    void signInAndSave(const QString &email, const QString &password);
    SwitchAccountPage *openPage();

    // Outlives the single tests, so an account changed by one of them stays changed for the rest
    // of the run.
    std::unique_ptr<TestService> m_service;
    // The window of the current test, made in init() and destroyed in cleanup().
    std::unique_ptr<ShellFixture> m_shell;
};

void TestSwitchAccountPage::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Keeps a splash in the shell's window from replacing itself and changing the routes in the
    // middle of a test.
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    // The last argument is the name used in the greeting: this account is met with "Hi Meera!",
    // the next with "Hi Kabir!".
    m_service->createAccount(kFirst, kFirstPassword, QStringLiteral("First Mart"), QStringLiteral("Meera"));
    m_service->createAccount(kSecond, kSecondPassword, QStringLiteral("Second Mart"), QStringLiteral("Kabir"));
}

void TestSwitchAccountPage::init()
{
    ScreenDriver::resetLocalState();
    m_service->resetClientSession();
    // Awaited so that cookies are handled before the first sign-in; later checks look for its
    // "token" cookie in the jar.
    awaitTask(ApiV1Service::initCookiesManager());
    // Drops scripted replies of the test before, such as the login left hanging by
    // tapsWhileSwitchingSendOneSignIn().
    m_service->faults().clearFaults();
    m_shell = std::make_unique<ShellFixture>();
}

void TestSwitchAccountPage::cleanup()
{
    m_shell.reset();
}

// Signs in through the cubit alone, with no page involved, so the account becomes both the current
// session and a saved entry. The last call in a test decides who is signed in.
void TestSwitchAccountPage::signInAndSave(const QString &email, const QString &password)
{
    AuthCubit cubit;
    awaitTask(cubit.signIn(email, password));
    QVERIFY(std::holds_alternative<SignInSucces>(cubit.state()));
    // Retried because the entry may be written after the cubit has already reported success.
    QTRY_VERIFY_WITH_TIMEOUT(SavedAccounts::emails().contains(email), kTryMs);
}

// Opens the home page first, so the list lies over a page of the current session, as tests of what
// a switch closes require. Returns null if another page ended up on top.
SwitchAccountPage *TestSwitchAccountPage::openPage()
{
    m_shell->open(QStringLiteral("/home"));
    m_shell->open(QStringLiteral("Switch_Account"));
    // Done last, so that the request counts in the tests cover only what follows the tap, not the
    // sign-ins or the loading of the home page.
    m_service->faults().clearRecorded();
    return qobject_cast<SwitchAccountPage *>(m_shell->topPage());
}

void TestSwitchAccountPage::listsTheSavedAccounts_data()
{
    QTest::addColumn<QStringList>("signIns");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("two accounts") << QStringList({kFirst, kSecond}) << QStringList({kFirst, kSecond});
    // Three sign-ins, two rows: signing in again must not add a second entry for the first
    // account.
    QTest::newRow("same account twice") << QStringList({kFirst, kSecond, kFirst}) << QStringList({kFirst, kSecond});
}

void TestSwitchAccountPage::listsTheSavedAccounts()
{
    QFETCH(QStringList, signIns);
    QFETCH(QStringList, rows);
    for (const QString &email : signIns)
        signInAndSave(email, email == kFirst ? kFirstPassword : kSecondPassword);
    // A preference beside the accounts is no account.
    openSettingsStore()->setValue(QStringLiteral("share-button-preference"), true);
    SwitchAccountPage *page = openPage();
    QVERIFY(page);
    QStringList shown = rowEmails(page);
    // Sorted because the order of the rows is not part of this check; the expected lists are in
    // alphabetical order already.
    shown.sort();
    QCOMPARE(shown, rows);
    QVERIFY(named(page, QStringLiteral("addAccountButton"))->isVisible());
    // Plain text keeps an address that contains markup from being rendered as rich text.
    for (auto *label : page->findChildren<QLabel *>(QStringLiteral("accountEmail")))
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

void TestSwitchAccountPage::switchOpensTheChosenHomeAlone_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("greeting");
    QTest::newRow("the other account") << kSecond << "Hi Kabir!";
    // Tapping the current account is no shortcut: the test expects one login request for it as
    // well.
    QTest::newRow("the account already signed in") << kFirst << "Hi Meera!";
}

void TestSwitchAccountPage::switchOpensTheChosenHomeAlone()
{
    QFETCH(QString, chosen);
    QFETCH(QString, greeting);
    // The order matters: the first account signs in last and so holds the session when the page
    // opens.
    signInAndSave(kSecond, kSecondPassword);
    signInAndSave(kFirst, kFirstPassword);
    // A held bill of the current account, put there to show that the switch does not carry it over
    // to the next one.
    Billing::instance().putSalesBill(QStringLiteral("T1"), Order{});
    SwitchAccountPage *page = openPage();
    ScreenDriver::click(rowOf(page, chosen));
    // A single route means that both the old home page and the account list are gone.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    QWidget *home = m_shell->topPage();
    // Retried, since the page can be up before the name has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>(home, QStringLiteral("homeGreeting"))->text(), greeting, kTryMs);
    QVERIFY(Billing::instance().salesBilling().empty());
    const auto logins = m_service->faults().requestsTo(QStringLiteral("/login"));
    QCOMPARE(logins.size(), 1);
    QCOMPARE(loginEmail(logins.constFirst()), chosen);
}

void TestSwitchAccountPage::rejectedStoredPasswordStaysSignedOut()
{
    signInAndSave(kFirst, kFirstPassword);
    // The password was changed on another till since.
    awaitTask(SavedAccounts::record(kSecond, QStringLiteral("outdated")));
    Billing::instance().putSalesBill(QStringLiteral("T1"), Order{});
    SwitchAccountPage *page = openPage();
    ScreenDriver::click(rowOf(page, kSecond));
    // The previous account's pages went with its session; the list stays in front.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({"/sign-in", "Switch_Account"}), kTryMs);
    // An empty jar shows that the earlier session was given up although the new sign-in failed.
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList());
    QVERIFY(Billing::instance().salesBilling().empty());
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Invalid email or password")), kTryMs);
    // Another account can be chosen at once.
    page = qobject_cast<SwitchAccountPage *>(m_shell->topPage());
    // The page was fetched again from the shell because the list now in front need not be the
    // object that was clicked before.
    QVERIFY(page);
    QCOMPARE(rowEmails(page).size(), 2);
    // The first account's stored password is still right, so the refusal of the other one must not
    // block this switch.
    ScreenDriver::click(rowOf(page, kFirst));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>(m_shell->topPage(), QStringLiteral("homeGreeting"))->text(),
                              QStringLiteral("Hi Meera!"), kTryMs);
}

void TestSwitchAccountPage::backAfterRefusedSwitchOpensSignIn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // 0: the real service refuses the outdated stored password.
    QTest::newRow("password changed elsewhere") << 0 << QByteArray() << "Invalid email or password";
    QTest::newRow("service failing") << 500 << QByteArray(R"({"message":"Sign-in is resting"})")
                                     << "Sign-in is resting";
}

void TestSwitchAccountPage::backAfterRefusedSwitchOpensSignIn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    signInAndSave(kFirst, kFirstPassword);
    // With a scripted status the right password is stored, so the scripted reply is the only cause
    // of the refusal. With status 0 the password itself is wrong.
    awaitTask(SavedAccounts::record(kSecond, status ? kSecondPassword : QStringLiteral("outdated")));
    // Scripted only now; set earlier, it would have refused the sign-in that prepares the test.
    if (status)
        m_service->faults().respond(QStringLiteral("/login"), status, body, "POST");
    QPointer<SwitchAccountPage> page = openPage();
    QVERIFY(page);
    ScreenDriver::click(rowOf(page, kSecond));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, message), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({"/sign-in", "Switch_Account"}), kTryMs);
    // One request: a refused switch is not tried again by itself.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/login")).size(), 1);

    auto *back = named<QAbstractButton>(m_shell->topPage(), QStringLiteral("backButton"));
    QVERIFY(back && back->isVisible());
    ScreenDriver::click(back);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/sign-in"}, kTryMs);
    QWidget *signIn = m_shell->topPage();
    QVERIFY(signIn->isVisible());
    // Empty, unlike in accountWithoutPasswordAsksForSignIn(): after a refusal the way back leads
    // to a plain sign-in form.
    QCOMPARE(named<CustomTextField>(signIn, QStringLiteral("emailField"))->text(), QString());
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList());
}

// Both rows end the same way: a password that is missing and one that cannot be read are each
// answered with the sign-in form.
void TestSwitchAccountPage::accountWithoutPasswordAsksForSignIn_data()
{
    QTest::addColumn<bool>("keychain");
    // Saved on a machine whose credential store has since lost it.
    QTest::newRow("password no longer stored") << false;
    // No Secret Service on a test machine: reading the keychain fails.
    QTest::newRow("credential store cannot be read") << true;
}

void TestSwitchAccountPage::accountWithoutPasswordAsksForSignIn()
{
    QFETCH(bool, keychain);
    signInAndSave(kSecond, kSecondPassword);
    signInAndSave(kFirst, kFirstPassword);
    // The store is exchanged after the sign-ins, so the addresses are still listed while their
    // passwords can no longer be had.
    if (keychain)
        setCredentialStore(std::make_unique<KeychainCredentialStore>());
    else
        setCredentialStore(std::make_unique<InMemoryCredentialStore>());
    SwitchAccountPage *page = openPage();
    ScreenDriver::click(rowOf(page, kSecond));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/sign-in"}, kTryMs);
    // Without a password there is nothing to send, so the form opens before any login request is
    // made.
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/login")).isEmpty());
    // Not signed out: the session stays until a sign-in attempt.
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList{"token"});

    QWidget *signIn = m_shell->topPage();
    // The tapped address is filled in and only the password is left to type.
    QCOMPARE(named<CustomTextField>(signIn, QStringLiteral("emailField"))->text(), kSecond);
    QCOMPARE(named<CustomTextField>(signIn, QStringLiteral("passwordField"))->text(), QString());
    auto *message = named<QLabel>(signIn, QStringLiteral("passwordNeededMessage"));
    QVERIFY(message && message->isVisible());
    QCOMPARE(message->text(), QStringLiteral("Enter the password for ") + kSecond);
    QCOMPARE(message->textFormat(), Qt::PlainText);

    // Typing the password finishes the switch.
    setCredentialStore(std::make_unique<InMemoryCredentialStore>());
    ScreenDriver::type(named(signIn, QStringLiteral("passwordField")), kSecondPassword);
    ScreenDriver::click(named<CustomButton>(signIn, QStringLiteral("loginButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>(m_shell->topPage(), QStringLiteral("homeGreeting"))->text(),
                              QStringLiteral("Hi Kabir!"), kTryMs);
    const auto logins = m_service->faults().requestsTo(QStringLiteral("/login"));
    // This is the request from the form; the tap on the row sent none.
    QCOMPARE(logins.size(), 1);
    QCOMPARE(loginEmail(logins.constFirst()), kSecond);
}

void TestSwitchAccountPage::plainSignInAsksForNothing()
{
    m_shell->open(QStringLiteral("/sign-in"));
    QWidget *signIn = m_shell->topPage();
    QCOMPARE(named<CustomTextField>(signIn, QStringLiteral("emailField"))->text(), QString());
    // On a plain sign-in the label is not there at all, as opposed to being hidden.
    QVERIFY(!named(signIn, QStringLiteral("passwordNeededMessage")));
}

void TestSwitchAccountPage::tapsWhileSwitchingSendOneSignIn()
{
    signInAndSave(kSecond, kSecondPassword);
    signInAndSave(kFirst, kFirstPassword);
    // Placed after the two sign-ins, which need their replies. The login of the switch then stays
    // pending while the further taps arrive.
    m_service->faults().hang(QStringLiteral("/login"));
    SwitchAccountPage *page = openPage();
    ScreenDriver::click(rowOf(page, kSecond));
    ScreenDriver::click(rowOf(page, kSecond));
    // A tap on another row must be ignored too, not just a repeated tap on the same one.
    ScreenDriver::click(rowOf(page, kFirst));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/login")).size(), 1, kTryMs);
    m_service->settle();
    // Counted again after settling, to catch a second request that was merely late.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/login")).size(), 1);
}

void TestSwitchAccountPage::addAccountKeepsTheSession()
{
    signInAndSave(kFirst, kFirstPassword);
    SwitchAccountPage *page = openPage();
    ScreenDriver::click(named<CustomButton>(page, QStringLiteral("addAccountButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/sign-in"}, kTryMs);
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList{"token"});
    // Looks at requests to any path, so a sign-out call to the service would fail the test as
    // well.
    QVERIFY(m_service->faults().requests().isEmpty());
}

void TestSwitchAccountPage::oneRowPerAccountWhateverTheTyping()
{
    // The service finds the account whatever the case and the white space around it.
    for (const QString &typed : {QStringLiteral(" FIRST@switch.test "), QStringLiteral("First@Switch.Test"), kFirst}) {
        AuthCubit cubit;
        awaitTask(cubit.signIn(typed, kFirstPassword));
        QVERIFY(std::holds_alternative<SignInSucces>(cubit.state()));
        QTRY_COMPARE_WITH_TIMEOUT(SavedAccounts::emails(), QStringList{kFirst}, kTryMs);
    }
    // Looks into the settings store itself, where the address is the key: no entry may be left
    // under another spelling.
    QCOMPARE(openSettingsStore()->allKeys(), QStringList{kFirst});
    SwitchAccountPage *page = openPage();
    QCOMPARE(rowEmails(page), QStringList{kFirst});
    ScreenDriver::click(rowOf(page, kFirst));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>(m_shell->topPage(), QStringLiteral("homeGreeting"))->text(),
                              QStringLiteral("Hi Meera!"), kTryMs);
    // The switch sends the saved form of the address, not one of the spellings typed before.
    QCOMPARE(loginEmail(m_service->faults().requestsTo(QStringLiteral("/login")).constFirst()), kFirst);
}

void TestSwitchAccountPage::passwordChangeKeepsTheOneEntry()
{
    const QString email = QStringLiteral("third@switch.test");
    const QString changed = QStringLiteral("third-pass-changed");
    // Has its own account because its password changes on the service, which the other tests
    // share.
    m_service->createAccount(email, QStringLiteral("third-pass-3"), QStringLiteral("Third Mart"),
                             QStringLiteral("Tara"));
    AuthCubit cubit;
    // Typed with spaces and capitals on purpose: the password change further down must still find
    // the entry saved under the lower-case address.
    awaitTask(cubit.signIn(QStringLiteral("  Third@Switch.TEST"), QStringLiteral("third-pass-3")));
    QVERIFY(std::holds_alternative<SignInSucces>(cubit.state()));
    QTRY_COMPARE_WITH_TIMEOUT(SavedAccounts::emails(), QStringList{email}, kTryMs);

    // The password changed on its own screen, opened from the home page as the drawer does.
    m_shell->open(QStringLiteral("/home"));
    // Waits for the greeting, so the home page has its user before the drawer is used.
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>(m_shell->topPage(), QStringLiteral("homeGreeting"))->text(),
                              QStringLiteral("Hi Tara!"), kTryMs);
    auto *home = qobject_cast<HomePage *>(m_shell->topPage());
    QVERIFY(home);
    home->openDrawer();
    ScreenDriver::click(named<QAbstractButton>(home, QStringLiteral("drawerChangePassword")));
    // Only the top route matters here, so the rest of the list is not compared.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames().constLast(), QStringLiteral("changepassword"), kTryMs);
    QWidget *form = m_shell->topPage();
    ScreenDriver::type(named(form, QStringLiteral("currentPasswordField")), QStringLiteral("third-pass-3"));
    ScreenDriver::type(named(form, QStringLiteral("newPasswordField")), changed);
    ScreenDriver::type(named(form, QStringLiteral("confirmPasswordField")), changed);
    ScreenDriver::click(named<CustomButton>(form, QStringLiteral("changeButton")));
    // The message is matched letter for letter, so this text has to follow the page's spelling.
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Password Changed sucessfully")),
                             kTryMs);
    // The password is read anew on each try, as the store may be updated after the message is
    // shown. An empty optional, meaning no password, would not match either.
    QTRY_COMPARE_WITH_TIMEOUT(awaitTask(SavedAccounts::password(email)), std::optional<QString>(changed), kTryMs);
    QCOMPARE(SavedAccounts::emails(), QStringList{email});

    // The next switch signs in with it.
    SwitchAccountPage *page = openPage();
    QCOMPARE(rowEmails(page), QStringList{email});
    // Reaching the home page shows that the changed password was the one sent, as the service no
    // longer accepts the old one.
    ScreenDriver::click(rowOf(page, email));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>(m_shell->topPage(), QStringLiteral("homeGreeting"))->text(),
                              QStringLiteral("Hi Tara!"), kTryMs);
}

QTEST_MAIN(TestSwitchAccountPage)
#include "tst_switchaccountpage.moc"
