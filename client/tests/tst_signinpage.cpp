/*
 * Drives the sign-in form inside an app shell, against a test service, and checks what each
 * attempt leaves behind: the open routes, the session cookies, the saved accounts and the requests
 * sent. One service and one account serve the whole suite, while each test starts with cleared
 * local state, no faults and a new shell. Most tests open the page, fill in the form and then poll
 * for the outcome, because signing in finishes later than the click. Replies that a test fakes or
 * holds back are set by path, and this must be done before the form is sent.
 */
#include <memory>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include "ui/app/navigator.h"
#include "awaittask.h"
#include "core/session/authcubit.h"
#include "ui/session/homepage.h"
#include "ui/session/signinpage.h"
#include "screendriver.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "logrecorder.h"
#include "core/platform/credentialstore.h"
#include "core/session/savedaccounts.h"
#include "shellfixture.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"

using ScreenDriver::named;

namespace {

const QString kEmail = QStringLiteral("owner@shop.test");
const QString kPassword = QStringLiteral("counter-pass-1");

// Builds a successful reply with subUserPart pasted in as raw JSON right after the token. It must
// therefore be empty or begin with a comma: ,"token_subuser":"s-9" gives
// {"token":"t-123","token_subuser":"s-9","user":...}.
QByteArray loginReply(const QByteArray &subUserPart)
{
    return "{\"token\":\"t-123\"" + subUserPart
        + ",\"user\":{\"_id\":\"0123456789abcdef01234567\",\"name\":\"Faked\",\"email\":\"owner@shop.test\","
          "\"businessName\":\"Shop\",\"createdAt\":\"2024-01-01T00:00:00.000Z\","
          "\"updatedAt\":\"2024-01-01T00:00:00.000Z\"}}";
}

// Pixels of the picture close to a colour: what the user sees of it.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may differ by at most 39. For the accent 0, 71, 255 that accepts red 0
            // to 39, green 32 to 110 and blue 216 to 255, which takes in softened edges but no
            // white, grey or black.
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40
                && qAbs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

} // namespace

// A slot ending in _data supplies the rows for the test of the same name. init() and cleanup() run
// around each row, so no row sees the session or the requests of the one before.
class TestSignInPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void successOpensHomeAlone_data();
    void successOpensHomeAlone();
    void rejectedSignInBringsTheFormBackEmpty_data();
    void rejectedSignInBringsTheFormBackEmpty();
    void sessionCookiesOfTheReply_data();
    void sessionCookiesOfTheReply();
    void unreadableUserLeavesNoSession();
    void pressesWhileSigningInSendOneRequest();
    void returnMovesOnThenSignsIn_data();
    void returnMovesOnThenSignsIn();
    void secondSignInKeepsOneAccount();
    void rememberMeIsBlueWhenChecked();
    void plainHttpToAnotherMachineIsSaid_data();
    void plainHttpToAnotherMachineIsSaid();

private:
    SignInPage *openPage();
    void signIn(SignInPage *page, const QString &email, const QString &password);

    // Declared before the shell so that it is destroyed after it, should the shell still exist at
    // the end.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<ShellFixture> m_shell;
};

void TestSignInPage::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    // The name is what the home page greets, as "Hi Asha!", so successOpensHomeAlone() depends on
    // it.
    m_service->createAccount(kEmail, kPassword, QStringLiteral("Corner Store"), QStringLiteral("Asha"));
}

// The order matters: local state and the service's session are reset before the client's cookie
// handling is set up, and all of that is done before the shell exists.
void TestSignInPage::init()
{
    ScreenDriver::resetLocalState();
    m_service->resetClientSession();
    // The chain as the splash leaves it: cookie manager and error interceptor.
    awaitTask(ApiV1Service::initCookiesManager());
    // The service outlives each test, so a reply faked or held for "/login" by one test would
    // otherwise still apply in the next.
    m_service->faults().clearFaults();
    m_shell = std::make_unique<ShellFixture>();
    // Done last, so that requests made while setting up are not counted by the tests, which expect
    // exact numbers.
    m_service->faults().clearRecorded();
}

void TestSignInPage::cleanup()
{
    m_shell.reset();
}

// Opens the form on top of the shell's base route, so the stack is the base and "/sign-in".
// Returns null if another page is on top.
SignInPage *TestSignInPage::openPage()
{
    m_shell->open(QStringLiteral("/sign-in"));
    return qobject_cast<SignInPage *>(m_shell->topPage());
}

// Returns right after the click, without waiting for a reply, so callers poll for the result they
// expect.
void TestSignInPage::signIn(SignInPage *page, const QString &email, const QString &password)
{
    ScreenDriver::type(named(page, QStringLiteral("emailField")), email);
    ScreenDriver::type(named(page, QStringLiteral("passwordField")), password);
    ScreenDriver::click(named<CustomButton>(page, QStringLiteral("loginButton")));
}

void TestSignInPage::successOpensHomeAlone_data()
{
    QTest::addColumn<bool>("rememberMe");
    QTest::newRow("remember me") << true;
    QTest::newRow("do not remember") << false;
}

void TestSignInPage::successOpensHomeAlone()
{
    QFETCH(bool, rememberMe);
    SignInPage *page = openPage();
    QVERIFY(page);
    auto *box = named<QCheckBox>(page, QStringLiteral("rememberMe"));
    QVERIFY(!box->isChecked());
    // The click is aimed 8 pixels from the left edge, where the box itself is drawn. Without a
    // position it would land in the middle of the widget, which may lie outside the part that
    // reacts.
    if (rememberMe)
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    QCOMPARE(box->isChecked(), rememberMe);

    signIn(page, kEmail, kPassword);
    // The whole stack is compared: home must have replaced both the form and the base route, so
    // there is no way back to the form. From here on the test uses the top page and no longer the
    // old pointer.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    QVERIFY(qobject_cast<HomePage *>(m_shell->topPage()));
    QTRY_COMPARE_WITH_TIMEOUT(named<QLabel>(m_shell->topPage(), QStringLiteral("homeGreeting"))->text(),
                              QStringLiteral("Hi Asha!"), kTryMs);

    const auto logins = m_service->faults().requestsTo(QStringLiteral("/login"));
    QCOMPARE(logins.size(), 1);
    COMPARE_JSON(TestJson::bodyOf(logins.constFirst()),
                 TestJson::parse(R"({"email":"owner@shop.test","password":"counter-pass-1"})"));
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList{"token"});

    // Saved whatever the box says; the store keeps no password.
    QTRY_COMPARE_WITH_TIMEOUT(SavedAccounts::emails(), QStringList{kEmail}, kTryMs);
    QCOMPARE(awaitTask(SavedAccounts::password(kEmail)), std::optional<QString>(kPassword));
}

void TestSignInPage::rejectedSignInBringsTheFormBackEmpty_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << kEmail << "not-it"
                                    << "Invalid email or password";
    QTest::newRow("unknown e-mail") << "nobody@shop.test" << kPassword << "Invalid email or password";
    // Even an empty form is sent, as the test expects one request for this row too. The empty
    // message means that no particular error text is checked.
    QTest::newRow("both empty") << ""
                                << ""
                                << "";
}

void TestSignInPage::rejectedSignInBringsTheFormBackEmpty()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, message);
    SignInPage *page = openPage();
    signIn(page, email, password);
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<AuthError>(page->authCubit()->state()), kTryMs);

    // The base route is still below the form, so the failure has neither replaced nor closed
    // anything.
    QCOMPARE(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/sign-in"}));
    auto *emailField = named<CustomTextField>(page, QStringLiteral("emailField"));
    auto *passwordField = named<CustomTextField>(page, QStringLiteral("passwordField"));
    QVERIFY(emailField->isVisible());
    QCOMPARE(emailField->text(), QString());
    QCOMPARE(passwordField->text(), QString());
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList());
    QVERIFY(SavedAccounts::emails().isEmpty());

    const auto logins = m_service->faults().requestsTo(QStringLiteral("/login"));
    QCOMPARE(logins.size(), 1);
    // The form is empty by now, so the recorded request is what shows that the typed address was
    // really sent.
    QCOMPARE(toQString(TestJson::bodyOf(logins.constFirst()).value("email", std::string())), email);
    if (!message.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, message), kTryMs);
}

// An empty sub-user token must count the same as a missing one; only a real value adds a second
// cookie.
void TestSignInPage::sessionCookiesOfTheReply_data()
{
    QTest::addColumn<QByteArray>("subUserPart");
    QTest::addColumn<QStringList>("cookies");
    QTest::newRow("empty token_subuser") << QByteArray(",\"token_subuser\":\"\"") << QStringList{"token"};
    QTest::newRow("no token_subuser") << QByteArray() << QStringList{"token"};
    QTest::newRow("sub-user") << QByteArray(",\"token_subuser\":\"s-9\"") << QStringList({"token", "token_subuser"});
}

void TestSignInPage::sessionCookiesOfTheReply()
{
    QFETCH(QByteArray, subUserPart);
    QFETCH(QStringList, cookies);
    m_service->faults().respond(QStringLiteral("/login"), 200, loginReply(subUserPart), "POST");
    // Home would load the user of the made-up session; keep it waiting.
    m_service->faults().hang(QStringLiteral("/me"));
    SignInPage *page = openPage();
    signIn(page, kEmail, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    // The lists are compared in order, so "token" has to come before "token_subuser".
    QCOMPARE(ScreenDriver::jarCookieNames(), cookies);
}

// The reply has status 200 and a usable token, but its user is a string where an object belongs.
// The sign-in must fail as a whole: a token cookie left behind would be a session without a user.
void TestSignInPage::unreadableUserLeavesNoSession()
{
    m_service->faults().respond(QStringLiteral("/login"), 200, "{\"token\":\"t-1\",\"user\":\"not an object\"}",
                                "POST");
    SignInPage *page = openPage();
    signIn(page, kEmail, kPassword);
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<AuthError>(page->authCubit()->state()), kTryMs);
    QCOMPARE(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/sign-in"}));
    QCOMPARE(ScreenDriver::jarCookieNames(), QStringList());
}

void TestSignInPage::pressesWhileSigningInSendOneRequest()
{
    // With the reply held back the page stays in its signing-in state, so the later presses are
    // sure to fall within it.
    m_service->faults().hang(QStringLiteral("/login"));
    SignInPage *page = openPage();
    auto *login = named<CustomButton>(page, QStringLiteral("loginButton"));
    signIn(page, kEmail, kPassword);
    QTRY_VERIFY_WITH_TIMEOUT(named<QWidget>(page, QStringLiteral("signInProgress"))->isVisible(), kTryMs);
    QVERIFY(!login->isVisible());
    // The first request is in before the presses, whatever the order of connections.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/login")).size(), 1, kTryMs);
    // Presses that still reach the button (keyboard, a queued click).
    login->click();
    login->click();
    // The count is already 1, so polling for it would succeed at once and prove nothing. Settling
    // first gives a second request the chance to be recorded.
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/login")).size(), 1);
}

// Qt has separate codes for the main Return key and the number pad's Enter, so a form that handled
// only one would fail the other row. The test sends the pad's key with KeypadModifier when it
// submits.
void TestSignInPage::returnMovesOnThenSignsIn_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter of the number pad") << int(Qt::Key_Enter);
}

void TestSignInPage::returnMovesOnThenSignsIn()
{
    QFETCH(int, key);
    SignInPage *page = openPage();
    auto *email = named<CustomTextField>(page, QStringLiteral("emailField"));
    auto *password = named<CustomTextField>(page, QStringLiteral("passwordField"));
    ScreenDriver::type(email, kEmail);
    // In the e-mail field the key only moves on to the password.
    QTest::keyClick(email->lineEdit(), Qt::Key(key));
    QTRY_VERIFY_WITH_TIMEOUT(password->lineEdit()->hasFocus(), kTryMs);
    // Checked while the password is still empty: had the first key press submitted the form, a
    // request could show up here or raise the final count above one.
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/login")).isEmpty());
    QTest::keyClicks(password->lineEdit(), kPassword);
    QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Password);
    // In the password field it signs in, as "Login" does.
    QTest::keyClick(password->lineEdit(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    const auto logins = m_service->faults().requestsTo(QStringLiteral("/login"));
    QCOMPARE(logins.size(), 1);
    COMPARE_JSON(TestJson::bodyOf(logins.constFirst()),
                 TestJson::parse(R"({"email":"owner@shop.test","password":"counter-pass-1"})"));
}

// The account is recorded with the old password before the page opens. Signing in must overwrite
// that entry, not add a second one for the same address.
void TestSignInPage::secondSignInKeepsOneAccount()
{
    // A saved account whose password changed since: the next sign-in replaces it.
    awaitTask(SavedAccounts::record(kEmail, QStringLiteral("old-pass")));
    SignInPage *page = openPage();
    signIn(page, kEmail, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{"/home"}, kTryMs);
    // The password is read again on each try, because saving it may finish after home has opened.
    QTRY_COMPARE_WITH_TIMEOUT(awaitTask(SavedAccounts::password(kEmail)), std::optional<QString>(kPassword), kTryMs);
    QCOMPARE(SavedAccounts::emails(), QStringList{kEmail});
}

// Checks the drawn picture and not just the state, since a box can be checked and still be painted
// in the wrong colour. Only the widget is grabbed, so blue elsewhere on the page does not count.
void TestSignInPage::rememberMeIsBlueWhenChecked()
{
    SignInPage *page = openPage();
    QVERIFY(page);
    auto *box = named<QCheckBox>(page, QStringLiteral("rememberMe"));
    const QColor accent(0x00, 0x47, 0xFF);
    // Starting from zero shows that the pixels found later come from the check mark's box and not
    // from the label or a frame.
    QCOMPARE(pixelsNear(box->grab().toImage(), accent), 0);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    QVERIFY(box->isChecked());
    // Forty pixels is a low bar, less than a 7 by 7 square, so the test does not depend on the
    // exact size or shape of the mark.
    QVERIFY(pixelsNear(box->grab().toImage(), accent) >= 40);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    QCOMPARE(pixelsNear(box->grab().toImage(), accent), 0);
}

void TestSignInPage::plainHttpToAnotherMachineIsSaid_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("said");

    QTest::newRow("shop server by address") << "http://192.168.1.20:8080" << true;
    QTest::newRow("shop server by name") << "http://pos.shop.lan" << true;
    QTest::newRow("upper-case scheme") << "HTTP://pos.shop.lan:8080" << true;
    QTest::newRow("encrypted") << "https://pos.shop.lan" << false;
    QTest::newRow("loopback") << "http://127.0.0.1:8080" << false;
    QTest::newRow("other loopback address") << "http://127.0.0.2:8080" << false;
    QTest::newRow("localhost") << "http://localhost:8080" << false;
    QTest::newRow("IPv6 loopback") << "http://[::1]:8080" << false;
    // An address from IPv6's private range is still another machine, so the warning is due, just
    // as it is for 192.168.1.20.
    QTest::newRow("IPv6 on the network") << "http://[fd00::20]:8080" << true;
}

void TestSignInPage::plainHttpToAnotherMachineIsSaid()
{
    QFETCH(QString, origin);
    QFETCH(bool, said);
    HttpClient &client = HttpClient::instance();
    // The client is one shared instance, so the origin has to be put back or the following tests
    // would call the made-up address.
    const QUrl saved = client.serviceRootUrl();
    client.setServiceOrigin(QUrl(origin));
    // Created before the page, because the message is expected while the page is being opened.
    LogRecorder log;
    SignInPage *page = openPage();
    // Restored before the first check, since a failing QVERIFY leaves the function at once. The
    // page must therefore have read the origin while it was being opened.
    client.setServiceOrigin(saved);
    QVERIFY(page);

    auto *warning = page->findChild<QLabel *>(QStringLiteral("unencryptedWarning"));
    // When there is nothing to say the label must not exist at all, so a hidden one would fail
    // too.
    QCOMPARE(warning != nullptr, said);
    QCOMPARE(log.contains(QStringLiteral("is not encrypted")), said);
    // There is no label in these rows, so the checks below would use a null pointer.
    if (!said)
        return;
    QVERIFY(warning->isVisibleTo(page));
    QVERIFY2(warning->text().contains(QStringLiteral("is not encrypted")), qPrintable(warning->text()));
    QVERIFY(warning->text().contains(QUrl(origin).host()));
    // Said, not refused: the form is there to sign in.
    QVERIFY(named<CustomButton>(page, QStringLiteral("loginButton"))->isEnabled());
    QVERIFY(named(page, QStringLiteral("emailField"))->isVisibleTo(page));
}

QTEST_MAIN(TestSignInPage)
#include "tst_signinpage.moc"
