// The party form in the real window against the service: its fields and
// validators, the bodies it sends, its result, and a save that runs or fails.
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/parties/partyservice.h"
#include "partyfixtures.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/app/createpartyarguments.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"
#include "ui/parties/createpartypage.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// One service and one account serve the whole class, so these credentials are registered once in
// initTestCase() and used by init() for each sign-in.
const QString kEmail = QStringLiteral("owner@partyform.test");
const QString kPassword = QStringLiteral("partyform-pass-1");
// Doubles as the path a fault is set on and the path recorded requests are counted by.
const QString kCreate = QStringLiteral("/party/new");

// The empty id is what makes the party new: a save then goes to kCreate, while a filled id turns
// it into a PUT to /update/party/ plus that id. The type goes into the body and decides whether
// the party is listed under credit sales or credit purchases.
CreatePartyArguments newParty(const QString &type = QStringLiteral("customer"))
{
    return CreatePartyArguments{
        .id = QString(), .name = QString(), .phoneNumber = QString(), .address = QString(), .type = type};
}

} // namespace

// The service lives as long as the class and the window only as long as one test. Parties
// therefore outlive the test that stored them unless cleanup() deletes them, and several tests
// count on finding exactly one.
class TestCreatePartyPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheArgument();
    void fieldsAreCheckedOnSave_data();
    void fieldsAreCheckedOnSave();
    void phoneFieldTakesTenDigitsOnly();
    void newPartyIsCreatedAndTheFormSaysTrue_data();
    void newPartyIsCreatedAndTheFormSaysTrue();
    void changeSendsTheShownTexts();
    void pressesWhileSavingSendOnce_data();
    void pressesWhileSavingSendOnce();
    void failedSaveKeepsWhatWasTyped();
    void changeOfAPartyWithoutIdIsSaid();

private:
    // Pass a result only to learn what the form closed with; the page opens the same way without
    // it.
    CreatePartyPage *open(CreatePartyArguments args, QCoro::Task<std::any> *result = nullptr);
    CustomTextField *field(CreatePartyPage *page, const char *name);
    void save(CreatePartyPage *page);

    // Declared ahead of m_shell so that it is destroyed after it, since the shell is built on a
    // reference to this service.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
};

void TestCreatePartyPage::initTestCase()
{
    // Sends the standard paths to Qt's test locations, so a run leaves the user's own settings and
    // data alone.
    QStandardPaths::setTestModeEnabled(true);
    // An hour outlasts the tests, so the delayed replacement cannot change the routes in the
    // middle of one. It has to be set before init() builds the first window.
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    // A failure here makes Qt Test pass over the test functions, which could do nothing without
    // the service.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kEmail, kPassword);
}

void TestCreatePartyPage::init()
{
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    // A failed check in init() keeps the test function from running, so the tests may take the
    // sign-in for granted.
    QVERIFY(m_shell->isSignedIn());
    // A fixed size gives the form the same layout in each run, whatever size the window would open
    // with.
    m_shell->app().resize(1366, 768);
}

void TestCreatePartyPage::cleanup()
{
    // The window goes before the deletes, so no page is open while the parties vanish beneath it.
    m_shell.reset();
    // Each test starts without parties.
    for (const Party &party : awaitTask(PartyService::getCreditSaleParties()))
        awaitTask(PartyService::deleteParty(party));
    // Both lists have to be emptied: a customer is listed only under credit sales and a supplier
    // only under credit purchases.
    for (const Party &party : awaitTask(PartyService::getCreditPurchaseParties()))
        awaitTask(PartyService::deleteParty(party));
}

// Pushes the form and returns it at once, without waiting for the route to end. The cast yields
// null when another page is on top, so callers check the pointer before using it.
CreatePartyPage *TestCreatePartyPage::open(CreatePartyArguments args, QCoro::Task<std::any> *result)
{
    auto task = m_shell->navigator().pushNamed(QStringLiteral("/create_party"), std::move(args));
    // The task ends when the page closes and carries the value it closed with. When nobody asks
    // for it, it is dropped here and the page stays open all the same.
    if (result)
        *result = std::move(task);
    return qobject_cast<CreatePartyPage *>(m_shell->topPage());
}

// Looks the control up afresh on each call, so a test that closes one form and opens another
// cannot read a field of the closed one.
CustomTextField *TestCreatePartyPage::field(CreatePartyPage *page, const char *name)
{
    return named<CustomTextField>(page, QString::fromLatin1(name));
}

// Only clicks. Field errors can be read straight afterwards, but a request, a message or the
// closing of the form has to be waited for by the caller.
void TestCreatePartyPage::save(CreatePartyPage *page)
{
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("saveButton")));
}

void TestCreatePartyPage::showsTheArgument()
{
    // Nothing is saved in this test, so the id need not belong to a party on the service.
    CreatePartyPage *page = open(CreatePartyArguments{.id = QStringLiteral("65f0aa0000000000000000b1"),
                                                      .name = QStringLiteral("Ravi Kumar"),
                                                      .phoneNumber = QStringLiteral("9822012345"),
                                                      .address = QStringLiteral("Kothrud, Pune"),
                                                      .type = QStringLiteral("supplier")});
    QVERIFY(page);
    QCOMPARE(page->findChild<AppBar *>()->title(), QStringLiteral("Create supplier part"));
    QCOMPARE(field(page, "nameField")->text(), QStringLiteral("Ravi Kumar"));
    QCOMPARE(field(page, "phoneField")->text(), QStringLiteral("9822012345"));
    QCOMPARE(field(page, "addressField")->text(), QStringLiteral("Kothrud, Pune"));
    QCOMPARE(field(page, "addressField")->lineEdit()->placeholderText(), QStringLiteral("Optional"));
    QCOMPARE(named<CustomButton>(page, QStringLiteral("saveButton"))->text(), QStringLiteral("Save"));
}

// An empty error column means no message is expected. A row with both empty is a valid form, and
// for it the test goes on to check the request and the closing.
void TestCreatePartyPage::fieldsAreCheckedOnSave_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("nameError");
    QTest::addColumn<QString>("phoneError");

    // Three characters is the shortest name that passes: "Ram" is taken and "Ra" in the next row
    // is refused.
    QTest::newRow("three characters") << "Ram"
                                      << "9822012345"
                                      << ""
                                      << "";
    QTest::newRow("two characters") << "Ra"
                                    << "9822012345"
                                    << "Minimum 3 character"
                                    << "";
    // "A B" has two letters but three characters, so the inner space counts towards the minimum.
    QTest::newRow("spaces count as characters") << "A B"
                                                << "9822012345"
                                                << ""
                                                << "";
    // Also three characters long, yet refused: a name of nothing but spaces is treated as too
    // short.
    QTest::newRow("spaces alone are no name") << "   "
                                              << "9822012345"
                                              << "Minimum 3 character"
                                              << "";
    // Only the name is complained about, because the phone number may stay empty.
    QTest::newRow("nothing typed") << ""
                                   << ""
                                   << "Minimum 3 character"
                                   << "";
    // The empty number is not left out of the request; the test expects it in the body as "".
    QTest::newRow("no phone number") << "Ravi Kumar"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("nine digits") << "Ravi Kumar"
                                 << "982201234"
                                 << ""
                                 << "Minimum 10-digit";
    // Both messages appear after one press, so the check does not stop at the first wrong field.
    QTest::newRow("both wrong") << "Ra"
                                << "98"
                                << "Minimum 3 character"
                                << "Minimum 10-digit";
}

void TestCreatePartyPage::fieldsAreCheckedOnSave()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, nameError);
    QFETCH(QString, phoneError);
    CreatePartyPage *page = open(newParty());
    QVERIFY(page);
    // The form opened with empty fields, so the typed text is the whole content, and an empty
    // column leaves the field as it was.
    ScreenDriver::type(field(page, "nameField"), name);
    ScreenDriver::type(field(page, "phoneField"), phone);
    // Nothing is checked while typing.
    QCOMPARE(field(page, "nameField")->errorText(), QString());
    save(page);
    // Read without waiting: the click itself runs the check and sets the messages.
    QCOMPARE(field(page, "nameField")->errorText(), nameError);
    QCOMPARE(field(page, "phoneField")->errorText(), phoneError);
    const bool valid = nameError.isEmpty() && phoneError.isEmpty();
    if (!valid) {
        // Gives a request sent by mistake the time to arrive. Without this wait the count of zero
        // below would hold even if the form had sent one.
        m_service->settle();
        QCOMPARE(m_service->faults().requestsTo(kCreate).size(), 0);
        QCOMPARE(m_shell->routeNames().last(), QStringLiteral("/create_party"));
        return;
    }
    // The request leaves after the click has returned, hence the retry.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(kCreate).size(), 1, kTryMs);
    const Json body = TestJson::bodyOf(m_service->faults().requestsTo(kCreate).first());
    COMPARE_JSON(body["name"], Json(name.toStdString()));
    COMPARE_JSON(body["phoneNumber"], Json(phone.toStdString()));
    // Only the base route is left once the form has closed itself. Waiting for that also keeps a
    // running save from reaching into cleanup().
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
}

void TestCreatePartyPage::phoneFieldTakesTenDigitsOnly()
{
    CreatePartyPage *page = open(newParty());
    QVERIFY(page);
    QLineEdit *phone = field(page, "phoneField")->lineEdit();
    phone->setFocus();
    // The keys arrive one at a time, so each is judged alone: "a" and "-" are dropped, ten of the
    // eleven digits fill the field as 9822012345, and the last 6 no longer fits.
    QTest::keyClicks(phone, QStringLiteral("98a22-0123456"));
    QCOMPARE(phone->text(), QStringLiteral("9822012345"));

    // A number that came with the party but is no ten digits is held up on Save.
    m_shell->navigator().pop();
    // "98220 1234" is ten characters long but has nine digits and a space, so a check of the
    // length alone would pass it. It comes in with the argument and not through the keyboard,
    // which is how it gets past the limits on typing.
    page = open(CreatePartyArguments{.id = QStringLiteral("65f0aa0000000000000000b1"),
                                     .name = QStringLiteral("Ravi"),
                                     .phoneNumber = QStringLiteral("98220 1234"),
                                     .address = QString(),
                                     .type = QStringLiteral("customer")});
    QVERIFY(page);
    save(page);
    // Not the "Minimum 10-digit" of a number that is too short: the length is right and the
    // content is wrong.
    QCOMPARE(field(page, "phoneField")->errorText(), QStringLiteral("Phone number must be 10 digits"));
}

void TestCreatePartyPage::newPartyIsCreatedAndTheFormSaysTrue_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("customer") << "customer";
    QTest::newRow("supplier") << "supplier";
}

void TestCreatePartyPage::newPartyIsCreatedAndTheFormSaysTrue()
{
    QFETCH(QString, type);
    QCoro::Task<std::any> result;
    // The task is taken when the form opens, because the value it closes with can be had only from
    // this task.
    CreatePartyPage *page = open(newParty(type), &result);
    QVERIFY(page);
    ScreenDriver::type(field(page, "nameField"), QStringLiteral("Anjali Deshmukh"));
    ScreenDriver::type(field(page, "phoneField"), QStringLiteral("9823456780"));
    save(page);
    const std::any closedWith = awaitTask(std::move(result));
    // The pointer form of any_cast gives null when the value is no bool, for instance when the
    // form closed with nothing. The check below tests the pointer before reading through it.
    const bool *saved = std::any_cast<bool>(&closedWith);
    QVERIFY(saved && *saved);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Party created")), kTryMs);

    const auto sent = m_service->faults().requestsTo(kCreate);
    QCOMPARE(sent.size(), 1);
    // Compared as bytes, which also pins the order of the keys and shows that an empty id and
    // address are sent as "" and not left out.
    QCOMPARE(sent[0].body,
             QStringLiteral(R"({"name":"Anjali Deshmukh","id":"","type":"%1","phoneNumber":"9823456780",)"
                            R"("address":""})")
                 .arg(type)
                 .toUtf8());
    // The list follows the type: a supplier is looked for under credit purchases, a customer under
    // credit sales.
    const QList<Party> stored = type == QLatin1String("supplier") ? awaitTask(PartyService::getCreditPurchaseParties())
                                                                  : awaitTask(PartyService::getCreditSaleParties());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].name, std::optional<QString>(QStringLiteral("Anjali Deshmukh")));
    // An address left empty is stored as an empty text, which is not the same as an optional
    // without a value.
    QCOMPARE(stored[0].address, std::optional<QString>(QString()));
}

void TestCreatePartyPage::changeSendsTheShownTexts()
{
    // Created past the form, so that the change has an id the service knows.
    const Party party = PartyFixtures::createParty(QStringLiteral("customer"), QStringLiteral("Ravi Kumar"));
    const QString id = *party.id;
    // Drops what the fixture sent, so that the zero count for kCreate at the end speaks of the
    // form alone.
    m_service->faults().clearRecorded();
    QCoro::Task<std::any> result;
    // The phone number and address are not given to the fixture, so the body below can have them
    // only from this argument.
    CreatePartyPage *page = open(CreatePartyArguments{.id = id,
                                                      .name = QStringLiteral("Ravi Kumar"),
                                                      .phoneNumber = QStringLiteral("9822012345"),
                                                      .address = QStringLiteral("Kothrud, Pune"),
                                                      .type = QStringLiteral("customer")},
                                 &result);
    QVERIFY(page);
    // Saved untouched, the form sends what it shows, with the id in the path and the body.
    save(page);
    const std::any closedWith = awaitTask(std::move(result));
    // The left side guards the right one: any_cast by value throws when the type does not match.
    QVERIFY(std::any_cast<bool>(&closedWith) && std::any_cast<bool>(closedWith));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Party created")), kTryMs);
    const auto sent = m_service->faults().requestsTo(QStringLiteral("/update/party/") + id);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QByteArray("PUT"));
    QCOMPARE(sent[0].body,
             QStringLiteral(R"({"name":"Ravi Kumar","id":"%1","type":"customer",)"
                            R"("phoneNumber":"9822012345","address":"Kothrud, Pune"})")
                 .arg(id)
                 .toUtf8());
    // A change must not create a second party besides the update.
    QCOMPARE(m_service->faults().requestsTo(kCreate).size(), 0);
}

void TestCreatePartyPage::pressesWhileSavingSendOnce_data()
{
    QTest::addColumn<bool>("change");
    QTest::newRow("new party") << false;
    QTest::newRow("change") << true;
}

// The extra presses are made from inside the service's request hook, which is the moment the first
// save is under way. Pressing three times in a row from the test would not show that the first
// request had already left.
void TestCreatePartyPage::pressesWhileSavingSendOnce()
{
    QFETCH(bool, change);
    QString path = kCreate;
    CreatePartyArguments args = newParty();
    // The id is known only after the fixture has stored the party, and both the argument and the
    // watched path are built from it.
    if (change) {
        const Party party = PartyFixtures::createParty(QStringLiteral("customer"), QStringLiteral("Ravi Kumar"));
        args.id = *party.id;
        args.name = QStringLiteral("Ravi Kumar");
        path = QStringLiteral("/update/party/") + args.id;
    }
    CreatePartyPage *page = open(args);
    QVERIFY(page);
    if (!change)
        ScreenDriver::type(field(page, "nameField"), QStringLiteral("Priya Sharma"));
    // Set only inside the hook, so the later check also proves that the hook ran.
    bool busyWhileSent = false;
    // Has to be installed before the first press. It refers to locals of this test, which are
    // still there because the test waits below for the form to close.
    m_service->faults().whenRequested(path, change ? "PUT" : "POST", [&] {
        // The cashier presses again while the first save is on its way.
        busyWhileSent = named<CustomButton>(page, QStringLiteral("saveButton"))->isLoading()
            && !field(page, "nameField")->lineEdit()->isEnabled();
        save(page);
        save(page);
    });
    save(page);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    QVERIFY(busyWhileSent);
    // A second request could still be on its way when the form closes; this lets it arrive before
    // the count.
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo(path).size(), 1);
    // One party in both cases: the newly created one, or the fixture's one after its change.
    QCOMPARE(awaitTask(PartyService::getCreditSaleParties()).size(), 1);
}

void TestCreatePartyPage::failedSaveKeepsWhatWasTyped()
{
    m_service->faults().respond(kCreate, 500, R"({"message":"Database is busy"})", "POST");
    // Opens with a name too short to save, so a form that fell back to its argument after the
    // failure would show "Ra" and be caught.
    CreatePartyPage *page = open(CreatePartyArguments{.id = QString(),
                                                      .name = QStringLiteral("Ra"),
                                                      .phoneNumber = QString(),
                                                      .address = QString(),
                                                      .type = QStringLiteral("customer")});
    QVERIFY(page);
    // Selects "Ra" so that the typed name replaces it and is not added to it.
    field(page, "nameField")->lineEdit()->selectAll();
    ScreenDriver::type(field(page, "nameField"), QStringLiteral("Ravi Kumar"));
    ScreenDriver::type(field(page, "phoneField"), QStringLiteral("9822012345"));
    ScreenDriver::type(field(page, "addressField"), QStringLiteral("Baner"));
    save(page);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Database is busy")), kTryMs);
    // The message and the end of the loading state need not come together, so each is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!named<CustomButton>(page, QStringLiteral("saveButton"))->isLoading(), kTryMs);
    // The form stays, open and enabled, with what was typed rather than what it opened with.
    QCOMPARE(m_shell->routeNames().last(), QStringLiteral("/create_party"));
    QVERIFY(field(page, "nameField")->lineEdit()->isEnabled());
    QCOMPARE(field(page, "nameField")->text(), QStringLiteral("Ravi Kumar"));
    QCOMPARE(field(page, "phoneField")->text(), QStringLiteral("9822012345"));
    QCOMPARE(field(page, "addressField")->text(), QStringLiteral("Baner"));
    QVERIFY(!m_shell->shown(SnackBarKind::Success, QStringLiteral("Party created")));

    // Mended, the same form saves.
    m_service->faults().clearFaults();
    // Nothing is typed again: this save works only with the texts the failed one left in the
    // fields.
    save(page);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    // The failed attempt was answered by the fault and stored nothing, so only the second save
    // counts.
    QCOMPARE(awaitTask(PartyService::getCreditSaleParties()).size(), 1);
}

// The id here is the text "null", which is not empty, so the party does not count as new. The form
// has to refuse it with a message, without sending a request.
void TestCreatePartyPage::changeOfAPartyWithoutIdIsSaid()
{
    // A party the service listed with its id as null.
    CreatePartyPage *page = open(CreatePartyArguments{.id = QStringLiteral("null"),
                                                      .name = QStringLiteral("Ravi Kumar"),
                                                      .phoneNumber = QStringLiteral("9822012345"),
                                                      .address = QString(),
                                                      .type = QStringLiteral("customer")});
    QVERIFY(page);
    // Forgets earlier requests, since the check below demands that no request at all was made,
    // whatever its path.
    m_service->faults().clearRecorded();
    save(page);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("A party id is required")), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!named<CustomButton>(page, QStringLiteral("saveButton"))->isLoading(), kTryMs);
    m_service->settle();
    QVERIFY(m_service->faults().requests().isEmpty());
    QCOMPARE(m_shell->routeNames().last(), QStringLiteral("/create_party"));
    QCOMPARE(field(page, "nameField")->text(), QStringLiteral("Ravi Kumar"));
}

// Supplies main() with an application object for the widgets. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCreatePartyPage)
#include "tst_createpartypage.moc"
