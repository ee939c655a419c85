// The parties page in the real window against the service: the two lists
// with their balances, the search, "+", the ledger opened from a row and the
// party menu behind the PIN.
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "awaittask.h"
#include "core/net/apiv1service.h"
#include "core/parties/partycubit.h"
#include "core/parties/partyservice.h"
#include "core/session/authservice.h"
#include "core/session/pinservice.h"
#include "partyfixtures.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "testservice.h"
#include "ui/app/createpartyarguments.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/screenarguments.h"
#include "ui/checkout/partysuggestiontile.h"
#include "ui/controls/custombutton.h"
#include "ui/parties/partieslistview.h"
#include "ui/parties/partylistmodel.h"
#include "ui/parties/partylistpage.h"
#include "ui/parties/partymenudialog.h"
#include "ui/parties/partysearchfield.h"
#include "ui/parties/partytabbar.h"
#include "ui/parties/presslistview.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// One account for the whole run: initTestCase creates it and init hands the same pair to each new
// shell.
const QString kEmail = QStringLiteral("owner@parties.test");
const QString kPassword = QStringLiteral("parties-pass-1");
// Customers are listed from the sale path and suppliers from the purchase path. The tests count
// the requests to these paths and plant replies on them, so a change of path in the client has to
// be followed here.
const QString kCustomers = QStringLiteral("/party/sale/credit");
const QString kSuppliers = QStringLiteral("/party/purchase/credit");
const QString kSearch = QStringLiteral("/party/search");

} // namespace

// Drives the page with real key and mouse events and judges it by three things: the models behind
// the lists, the routes on the navigator and the requests the service recorded. One service and
// its stored parties last for the whole run, while each test gets its own shell. The lists are
// compared whole and rows are addressed by number (Anjali 0, Priya 1, Ravi 2), so a test that adds
// a party has to delete it before it ends. Request counts are compared as plain totals, the load
// on opening included.
class TestPartyListPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs the slots in the order declared here, and a slot ending in _data fills the
    // table for its namesake. The order matters to menuActsBehindThePin: it leaves a PIN set on
    // the shared account, so a test placed after it starts with the lock on.
    void listsBothTabsWithTheirBalances();
    void failedLoadSaysSoAndRetries();
    void searchWaitsForThePause_data();
    void searchWaitsForThePause();
    void searchFollowsTheTab();
    void suggestionOpensItsLedger();
    void plusAddsAPartyOfTheShownTab();
    void rowOpensItsLedgerAndReloadsAfter();
    void menuActsBehindThePin_data();
    void menuActsBehindThePin();
    void partyWithoutIdIsSaidOnScreen_data();
    void partyWithoutIdIsSaidOnScreen();

private:
    PartyListPage *openPage();
    QStringList rows(PartyListPage *page, int tab, int role = Qt::DisplayRole);
    void longPress(PressListView *view, int row);
    PartyMenuDialog *menuOf(PartyListPage *page);
    // The size is narrowed to int so that it can be compared with int variables such as
    // customerLoads.
    int requests(const QString &path) { return int(m_service->faults().requestsTo(path).size()); }

    // The shell is built on a reference to the service, so the service is declared first and, as
    // members are destroyed in reverse order, goes last.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    // Kept as createParty returned it, because the ledger tests compare the opened id with
    // *m_ravi.id. The dereference needs the id to be present.
    Party m_ravi;
};

void TestPartyListPage::initTestCase()
{
    // Comes before anything that touches local files, so that resetLocalState and the sign-in
    // already work on Qt's test locations and not on the user's own.
    QStandardPaths::setTestModeEnabled(true);
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    // A service that did not start ends initTestCase here, and Qt Test then runs none of the
    // tests.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kEmail, kPassword);
    // The client's leftovers go first, then the cookie manager is set up, then the sign-in runs.
    // The fixtures below come last because they store their parties for the account signed in
    // here, the same one init uses.
    ScreenDriver::resetLocalState();
    m_service->resetClientSession();
    awaitTask(ApiV1Service::initCookiesManager());
    QVERIFY(awaitTask(AuthService().signInRequest(kEmail, kPassword)));
    m_ravi = PartyFixtures::createParty(QStringLiteral("customer"), QStringLiteral("Ravi Kumar"));
    // A Credit entry raises the balance and a Settle entry lowers it. Ravi ends at 150.75; Priya,
    // who settles 20.5 without owing anything, ends at -20.50, which the list shows as an advance.
    PartyFixtures::recordEntry(m_ravi, QStringLiteral("Credit"), 150.75);
    const Party priya = PartyFixtures::createParty(QStringLiteral("customer"), QStringLiteral("Priya Sharma"),
                                                   QStringLiteral("9890123456"));
    PartyFixtures::recordEntry(priya, QStringLiteral("Settle"), 20.5);
    // No entry follows, so Anjali stays at 0.00, neither owing nor in advance. She is created last
    // of the customers and expected first in the list, which shows that the order is by name and
    // not by creation.
    PartyFixtures::createParty(QStringLiteral("customer"), QStringLiteral("Anjali Deshmukh"), QString());
    PartyFixtures::createParty(QStringLiteral("supplier"), QStringLiteral("Sai Wholesale Traders"));
}

// A check that fails in here makes Qt Test skip the test itself, so the tests can take a signed-in
// shell for granted.
void TestPartyListPage::init()
{
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    // Clicks are aimed at the centres of row rectangles, so the window gets one fixed size before
    // any page lays out its rows.
    m_shell->app().resize(1366, 768);
}

// Runs after each test and each data row, failed ones too, and takes the window down while the
// service is still there.
void TestPartyListPage::cleanup()
{
    m_shell.reset();
}

// Returns the page once its tab bar shows. A failed list keeps that bar hidden, as
// failedLoadSaysSoAndRetries checks, so callers can read rows straight away. The result is nullptr
// when the top page is of another type or the bar does not show within kTryMs, hence the
// QVERIFY(page) after each call.
PartyListPage *TestPartyListPage::openPage()
{
    m_shell->open(QStringLiteral("/party_list"));
    auto *page = qobject_cast<PartyListPage *>(m_shell->topPage());
    if (page && !QTest::qWaitFor([page] { return page->tabBar()->isVisible(); }, kTryMs))
        return nullptr;
    return page;
}

// Reads the model and not the painted rows, so it also works for the tab that is not shown. Each
// value goes through QVariant::toString, which turns a bool role into the words "true" and
// "false"; the AdvanceRole check relies on that.
QStringList TestPartyListPage::rows(PartyListPage *page, int tab, int role)
{
    const PartyListModel *model = page->listView(tab)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->data(model->index(row), role).toString());
    return texts;
}

void TestPartyListPage::longPress(PressListView *view, int row)
{
    // visualRect gives viewport coordinates, so the press and the release go to viewport() and not
    // to the view itself. The spy has to exist before the press, or it could miss the signal.
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    // Held until the view takes it as a long press, however long that takes here.
    QSignalSpy held(view, &PressListView::longPressed);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE_WITH_TIMEOUT(held.count(), 1, kTryMs);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

PartyMenuDialog *TestPartyListPage::menuOf(PartyListPage *page)
{
    return ScreenDriver::shownDialog<PartyMenuDialog>(page);
}

void TestPartyListPage::listsBothTabsWithTheirBalances()
{
    PartyListPage *page = openPage();
    QVERIFY(page);
    QCOMPARE(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/party_list"}));
    QCOMPARE(page->tabBar()->tabText(0), QStringLiteral("Customer"));
    QCOMPARE(page->tabBar()->tabText(1), QStringLiteral("Supplier"));
    QCOMPARE(page->tabBar()->currentIndex(), 0);
    // Opening the page asks for both lists, the hidden one included. That is why the supplier rows
    // can be compared below as soon as their view shows, without waiting for another load.
    QCOMPARE(requests(kCustomers), 1);
    QCOMPARE(requests(kSuppliers), 1);

    // By name, each with its exact balance: red when owed or nothing, green for an advance.
    QCOMPARE(rows(page, 0), QStringList({"Anjali Deshmukh", "Priya Sharma", "Ravi Kumar"}));
    QCOMPARE(rows(page, 0, PartyListModel::BalanceTextRole), QStringList({" ₹ 0.00", " ₹ -20.50", " ₹ 150.75"}));
    // Only a balance below zero counts as an advance: -20.50 gives true, while 0.00 and 150.75
    // give false.
    QCOMPARE(rows(page, 0, PartyListModel::AdvanceRole), QStringList({"false", "true", "false"}));
    QVERIFY(page->listView(0)->isVisible());

    page->tabBar()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(page->listView(1)->isVisible(), kTryMs);
    QCOMPARE(rows(page, 1), QStringList({"Sai Wholesale Traders"}));
    QCOMPARE(rows(page, 1, PartyListModel::BalanceTextRole), QStringList({" ₹ 0.00"}));
    // The type follows the tab. Tab 1 gives the same word that the search query and the create
    // form are expected to carry in later tests.
    QCOMPARE(page->currentType(), QStringLiteral("supplier"));
}

void TestPartyListPage::failedLoadSaysSoAndRetries()
{
    // Planted before the page opens, because opening it sends the requests. Only the suppliers
    // fail while the customers load as usual, so the hidden tab bar shows that one failed list is
    // enough to hold back both.
    m_service->faults().respond(kSuppliers, 500, R"({"message":"Database is busy"})", "GET");
    // Opened by hand: openPage waits for the tab bar, which must stay hidden here, and would
    // return nullptr.
    m_shell->open(QStringLiteral("/party_list"));
    auto *page = qobject_cast<PartyListPage *>(m_shell->topPage());
    QVERIFY(page);
    QWidget *failure = named(page, QStringLiteral("partiesFailure"));
    QTRY_VERIFY_WITH_TIMEOUT(failure->isVisible(), kTryMs);
    QVERIFY(!page->tabBar()->isVisible());
    // Two messages are expected, the page's own sentence and the text from the body of the reply.
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Error fetching parties")), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Database is busy")), kTryMs);

    // The fault has to go before the click, or the retry would meet the same 500.
    m_service->faults().clearFaults();
    ScreenDriver::click(named<QAbstractButton>(failure, QStringLiteral("retryButton")));
    QTRY_VERIFY_WITH_TIMEOUT(page->tabBar()->isVisible(), kTryMs);
    QCOMPARE(rows(page, 1), QStringList({"Sai Wholesale Traders"}));
}

void TestPartyListPage::searchWaitsForThePause_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("searches");
    QTest::addColumn<QString>("face"); // what the box shows at the end

    // Text that is a number once the spaces around it are dropped is not sent and ends in the
    // empty box: "9822012345" and " 42 ". The other rows are sent, "ravi 1" because a digit alone
    // does not make it a number, and three spaces because they hold no number at all.
    QTest::newRow("a name") << "ravi" << true << "list";
    QTest::newRow("a name, a space and a digit") << "ravi 1" << true << "empty";
    QTest::newRow("a phone number") << "9822012345" << false << "empty";
    QTest::newRow("a number with spaces around") << " 42 " << false << "empty";
    QTest::newRow("spaces only") << "   " << true << "empty";
    QTest::newRow("no one") << "zz" << true << "empty";
}

void TestPartyListPage::searchWaitsForThePause()
{
    QFETCH(QString, text);
    QFETCH(bool, searches);
    QFETCH(QString, face);
    PartyListPage *page = openPage();
    QVERIFY(page);
    QLineEdit *field = page->searchField()->lineEdit();
    QCOMPARE(field->placeholderText(), QStringLiteral("Search"));
    // Typed in two goes: the pause counts from the last key. The pause is
    // watched, not timed: each key starts it again, and only its end may ask.
    auto *debounce = page->searchField()->findChild<QTimer *>(QStringLiteral("partySearchDebounce"));
    QVERIFY(debounce);
    QSignalSpy waited(debounce, &QTimer::timeout);
    // "ravi" goes in as "r" and then "avi". The timer must run after both parts, for a number or a
    // space as well, since whether to ask is settled only when the pause ends.
    QTest::keyClicks(field, text.left(1));
    QVERIFY(debounce->isActive());
    QTest::keyClicks(field, text.mid(1));
    QVERIFY(debounce->isActive());
    QCOMPARE(requests(kSearch), 0);
    // One timeout for all the keys shows that each key restarted the pause and did not queue
    // another.
    QTRY_COMPARE_WITH_TIMEOUT(waited.count(), 1, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->searchField()->boxFace(), face, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(requests(kSearch), searches ? 1 : 0, kTryMs);
    // For the rows that must not search, the check above is met at once with 0. Settling before
    // the final count gives a stray or second request the time to be recorded.
    m_service->settle();
    const auto sent = m_service->faults().requestsTo(kSearch);
    QCOMPARE(sent.size(), searches ? 1 : 0);
    if (searches) {
        // The text goes out as typed, encoded but not trimmed: "ravi 1" becomes ravi%201 and three
        // spaces become %20%20%20. The type is customer because the first tab is shown.
        QCOMPARE(sent[0].query, "searchQuery=" + QUrl::toPercentEncoding(text) + "&limit=10&type=customer");
        if (face == QLatin1String("list"))
            QCOMPARE(page->searchField()->suggestions()->partyAt(0).name, std::optional<QString>("Ravi Kumar"));
    }
    if (face == QLatin1String("empty"))
        QCOMPARE(named<QLabel>(page->searchField()->suggestionBox(), QStringLiteral("noItemsFound"))->text(),
                 QStringLiteral("No Items Found!"));

    // Emptied, the field shows no box and asks nothing.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // Emptying the field stops the pause and does not start one, so the timeout count stays at 1
    // and the request count stays where it was.
    QVERIFY(!debounce->isActive());
    m_service->settle();
    QCOMPARE(page->searchField()->boxFace(), QString());
    QCOMPARE(requests(kSearch), searches ? 1 : 0);
    QCOMPARE(waited.count(), 1);
}

void TestPartyListPage::searchFollowsTheTab()
{
    PartyListPage *page = openPage();
    QVERIFY(page);
    // Switched before typing. The page then has to send type=supplier, where the same search on
    // the first tab sends type=customer.
    page->tabBar()->setCurrentIndex(1);
    QTest::keyClicks(page->searchField()->lineEdit(), QStringLiteral("sai"));
    QTRY_COMPARE_WITH_TIMEOUT(page->searchField()->boxFace(), QStringLiteral("list"), kTryMs);
    const auto sent = m_service->faults().requestsTo(kSearch);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].query, QByteArray("searchQuery=sai&limit=10&type=supplier"));
}

void TestPartyListPage::suggestionOpensItsLedger()
{
    PartyListPage *page = openPage();
    QVERIFY(page);
    QTest::keyClicks(page->searchField()->lineEdit(), QStringLiteral("ravi"));
    QTRY_COMPARE_WITH_TIMEOUT(page->searchField()->boxFace(), QStringLiteral("list"), kTryMs);
    QListView *list = page->searchField()->suggestionList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(),
                              QStringList({ShellFixture::kBaseRoute, "/party_list", "/party_credit"}), kTryMs);
    // Held in a local because the any_cast below returns a pointer into it. Given a pointer,
    // any_cast answers a wrong type with null instead of throwing, so QVERIFY(args) catches a
    // route opened with other arguments.
    const std::any argument = m_shell->topArgument();
    const auto *args = std::any_cast<ScreenArguments>(&argument);
    QVERIFY(args);
    QCOMPARE(args->id, *m_ravi.id);
    QCOMPARE(args->name, QStringLiteral("Ravi Kumar"));
    QCOMPARE(args->phoneNumber, QStringLiteral("9822012345"));
    QCOMPARE(args->tabIndex, 0);
    // Picking a suggestion replaces the typed "ravi" with the full name, and that change of text
    // must not bring the box back.
    QCOMPARE(page->searchField()->lineEdit()->text(), QStringLiteral("Ravi Kumar"));
    QCOMPARE(page->searchField()->boxFace(), QString());

    // A ledger opened from the search does not reload the lists when it closes.
    m_shell->navigator().pop();
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/party_list"}), kTryMs);
    // Settled first, so that a reload would already be on record. The one request is the load on
    // opening; a ledger opened from a row makes it two, as rowOpensItsLedgerAndReloadsAfter
    // expects.
    m_service->settle();
    QCOMPARE(requests(kCustomers), 1);
}

void TestPartyListPage::plusAddsAPartyOfTheShownTab()
{
    PartyListPage *page = openPage();
    QVERIFY(page);
    page->tabBar()->setCurrentIndex(1);
    auto *plus = named<QAbstractButton>(page, QStringLiteral("addPartyButton"));
    QVERIFY(plus && plus->isVisible());
    ScreenDriver::click(plus);
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(),
                              QStringList({ShellFixture::kBaseRoute, "/party_list", "/create_party"}), kTryMs);
    std::any argument = m_shell->topArgument();
    const auto *args = std::any_cast<CreatePartyArguments>(&argument);
    QVERIFY(args);
    QCOMPARE(args->type, QStringLiteral("supplier"));
    // Empty fields mean a new party. Editing from the party menu opens the same route with the
    // same type of arguments, but filled in.
    QVERIFY(args->id.isEmpty() && args->name.isEmpty() && args->phoneNumber.isEmpty() && args->address.isEmpty());

    // Left without saving: nothing to reload.
    m_shell->navigator().pop();
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/party_list"}), kTryMs);
    m_service->settle();
    QCOMPARE(requests(kSuppliers), 1);

    ScreenDriver::click(plus);
    // Base, list and form make three routes. The depth has to be reached before topPage() is read,
    // or the fields would be looked for on the list page.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames().size(), 3, kTryMs);
    QWidget *form = m_shell->topPage();
    ScreenDriver::type(named(form, QStringLiteral("nameField")), QStringLiteral("Pune Dairy Distributors"));
    ScreenDriver::type(named(form, QStringLiteral("phoneField")), QStringLiteral("9881122334"));
    ScreenDriver::click(named<QAbstractButton>(form, QStringLiteral("saveButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/party_list"}), kTryMs);
    // The list is read again only after the form has closed, so the rows are waited for. "Pune"
    // sorts before "Sai", which puts the new party in row 0, the row that is read and deleted
    // below.
    QTRY_COMPARE_WITH_TIMEOUT(rows(page, 1), QStringList({"Pune Dairy Distributors", "Sai Wholesale Traders"}), kTryMs);
    QCOMPARE(requests(kSuppliers), 2);
    QCOMPARE(page->tabBar()->currentIndex(), 1);

    // Gone again, so the other tests see the suppliers they expect.
    const Party made = page->listView(1)->model()->partyAt(0);
    QCOMPARE(awaitTask(PartyService::deleteParty(made)).statusCode, 200);
}

void TestPartyListPage::rowOpensItsLedgerAndReloadsAfter()
{
    PartyListPage *page = openPage();
    QVERIFY(page);
    PressListView *view = page->listView(0)->view();
    // Row 2 is Ravi, after Anjali and Priya.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 0)).center());
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(),
                              QStringList({ShellFixture::kBaseRoute, "/party_list", "/party_credit"}), kTryMs);
    const std::any argument = m_shell->topArgument();
    const auto *args = std::any_cast<ScreenArguments>(&argument);
    QVERIFY(args);
    QCOMPARE(args->id, *m_ravi.id);
    QCOMPARE(args->tabIndex, 0);
    m_shell->navigator().pop();
    // One load on opening and one after the ledger closes make 2. The tab bar is then waited for,
    // so the test ends with the reloaded lists on screen.
    QTRY_COMPARE_WITH_TIMEOUT(requests(kCustomers), 2, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(page->tabBar()->isVisible(), kTryMs);
}

void TestPartyListPage::menuActsBehindThePin_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("pin"); // empty: no PIN lock
    QTest::addColumn<bool>("acts");
    // The rows without a PIN first: the PIN stays set for the rest of the run.
    QTest::newRow("edit, no PIN") << "editRow"
                                  << "" << true;
    QTest::newRow("delete, no PIN") << "deleteRow"
                                    << "" << true;
    QTest::newRow("edit, right PIN") << "editRow"
                                     << "482915" << true;
    // The row before has already set 482915, so 111111 meets a lock that is on and is refused.
    QTest::newRow("delete, wrong PIN") << "deleteRow"
                                       << "111111" << false;
    QTest::newRow("delete, right PIN") << "deleteRow"
                                       << "482915" << true;
}

void TestPartyListPage::menuActsBehindThePin()
{
    QFETCH(QString, row);
    QFETCH(QString, pin);
    QFETCH(bool, acts);
    // Each row works on a party of its own, so the shared three stay untouched. The name sorts
    // after theirs, which puts it in row 3, the last, where the long press below expects it.
    const Party party = PartyFixtures::createParty(QStringLiteral("customer"), QStringLiteral("Zubin Mehta"),
                                                   QStringLiteral("9000000001"), QStringLiteral("Camp, Pune"));
    // The account outlives the row, so the PIN is set only if it is not there yet. It is set to
    // 482915 and not to the row's own value, which is what makes 111111 wrong.
    if (!pin.isEmpty() && !awaitTask(PinService().pinStatus()))
        awaitTask(PinService().setPin(482915));
    PartyListPage *page = openPage();
    QVERIFY(page);
    QCOMPARE(rows(page, 0).last(), QStringLiteral("Zubin Mehta"));
    // Taken as the starting point: after a delete or an edit, exactly one more load is expected.
    const int customerLoads = requests(kCustomers);

    longPress(page->listView(0)->view(), 3);
    PartyMenuDialog *menu = menuOf(page);
    QVERIFY(menu);
    QCOMPARE(menu->row(QStringLiteral("editRow"))->text(), QStringLiteral("Edit"));
    QCOMPARE(menu->row(QStringLiteral("deleteRow"))->text(), QStringLiteral("Delete"));
    ScreenDriver::click(menu->row(row));
    if (!pin.isEmpty()) {
        QDialog *pinDialog = nullptr;
        // Looked up anew on each try, because the dialog may not exist until the click has been
        // handled. The assignment inside the condition leaves the pointer ready for the lines
        // below, and the null check comes before isVisible().
        QTRY_VERIFY_WITH_TIMEOUT((pinDialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog")))
                                     && pinDialog->isVisible(),
                                 kTryMs);
        QWidget *field = named(pinDialog, QStringLiteral("pinField"));
        field->setFocus();
        // The field may hand its focus to an inner editor. The keys go to that editor if there is
        // one, otherwise to the field itself.
        QTest::keyClicks(field->focusWidget() ? field->focusWidget() : field, pin);
        ScreenDriver::click(named<QAbstractButton>(pinDialog, QStringLiteral("verifyButton")));
    }
    const QString deletePath = QStringLiteral("/del/party/") + *party.id;
    if (!acts) {
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->count(QStringLiteral("Incorrect pin")), 1, kTryMs);
        m_service->settle();
        // A refusal leaves the menu as it is and deletes nothing.
        QVERIFY(menu->isVisible());
        QCOMPARE(requests(deletePath), 0);
        QCOMPARE(m_shell->count(QStringLiteral("Incorrect pin")), 1);
        // The refusal leaves this party stored. It has to go, or the next row would find two of
        // the same name and its own would no longer be in row 3.
        awaitTask(PartyService::deleteParty(party));
        return;
    }
    if (row == QLatin1String("deleteRow")) {
        // At once, without a question.
        QTRY_COMPARE_WITH_TIMEOUT(requests(deletePath), 1, kTryMs);
        QTRY_COMPARE_WITH_TIMEOUT(requests(kCustomers), customerLoads + 1, kTryMs);
        QTRY_VERIFY_WITH_TIMEOUT(!rows(page, 0).contains(QStringLiteral("Zubin Mehta")), kTryMs);
        // Gone may mean destroyed or merely hidden, and both are accepted.
        QVERIFY(!page->findChild<PartyMenuDialog *>() || !page->findChild<PartyMenuDialog *>()->isVisible());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(),
                              QStringList({ShellFixture::kBaseRoute, "/party_list", "/create_party"}), kTryMs);
    const std::any argument = m_shell->topArgument();
    const auto *args = std::any_cast<CreatePartyArguments>(&argument);
    QVERIFY(args);
    // The form is filled from the party that was pressed, and the id is what sets an edit apart
    // from a new party.
    QCOMPARE(args->id, *party.id);
    QCOMPARE(args->name, QStringLiteral("Zubin Mehta"));
    QCOMPARE(args->phoneNumber, QStringLiteral("9000000001"));
    QCOMPARE(args->address, QStringLiteral("Camp, Pune"));
    QCOMPARE(args->type, QStringLiteral("customer"));
    // Closed whatever its result: the menu goes and the lists are read again.
    m_shell->navigator().pop();
    QTRY_COMPARE_WITH_TIMEOUT(requests(kCustomers), customerLoads + 1, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        !page->findChild<PartyMenuDialog *>() || !page->findChild<PartyMenuDialog *>()->isVisible(), kTryMs);
    awaitTask(PartyService::deleteParty(party));
}

void TestPartyListPage::partyWithoutIdIsSaidOnScreen_data()
{
    QTest::addColumn<bool>("tap"); // else a long press for the menu
    QTest::addColumn<bool>("idNull"); // else no "_id" at all
    QTest::newRow("tap, no id") << true << false;
    QTest::newRow("tap, id null") << true << true;
    QTest::newRow("menu, no id") << false << false;
    QTest::newRow("menu, id null") << false << true;
}

void TestPartyListPage::partyWithoutIdIsSaidOnScreen()
{
    QFETCH(bool, tap);
    QFETCH(bool, idNull);
    // The customers as the service lists them, Ravi's id gone.
    Json body = awaitTask(ApiV1Service::getRequest(kCustomers)).data;
    // Taken by reference, so the changes land in body itself, which is sent back below.
    for (Json &party : body["data"]) {
        if (party["name"] != "Ravi Kumar")
            continue;
        if (idNull)
            party["_id"] = nullptr;
        else
            party.erase("_id");
    }
    m_service->faults().respond(kCustomers, 200, QByteArray::fromStdString(body.dump()), "GET");
    PartyListPage *page = openPage();
    QVERIFY(page);
    // A missing id does not fail the load: Ravi is still listed, in his usual row 2, and is
    // refused only when he is used.
    QCOMPARE(rows(page, 0).at(2), QStringLiteral("Ravi Kumar"));
    // Drops what opening the page sent, so the count at the end covers only what the tap or the
    // long press sets off.
    m_service->faults().clearRecorded();

    PressListView *view = page->listView(0)->view();
    if (tap)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 0)).center());
    else
        longPress(view, 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("A party id is required")), kTryMs);
    m_service->settle();
    // Nothing opened and nothing asked: neither a ledger, nor a menu, nor the PIN.
    QCOMPARE(m_shell->routeNames(), QStringList({ShellFixture::kBaseRoute, "/party_list"}));
    QVERIFY(!page->findChild<PartyMenuDialog *>() || !page->findChild<PartyMenuDialog *>()->isVisible());
    QCOMPARE(requests(QStringLiteral("/pinstatus")), 0);
}

// QTEST_MAIN sets up the application object that widgets need. The include after it brings in the
// moc output, which a Q_OBJECT class declared in a .cpp file requires.
QTEST_MAIN(TestPartyListPage)
#include "tst_partylistpage.moc"
