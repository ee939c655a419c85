// A party's credit ledger in the real window against the service: its
// entries and balance, "Received" and "Given", changing and deleting an entry
// behind the PIN, and the WhatsApp reminder.
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

#include "awaittask.h"
#include "core/net/apiv1service.h"
#include "core/kot/kotprint.h"
#include "core/parties/partyservice.h"
#include "core/parties/specificpartycubit.h"
#include "core/parties/specificpartyservice.h"
#include "core/session/authservice.h"
#include "core/session/pinservice.h"
#include "core/support/globalservices.h"
#include "core/platform/hapticfeedback.h"
#include "core/support/locator.h"
#include "documentsandbox.h"
#include "partyfixtures.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/screenarguments.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/snackbarhost.h"
#include "ui/parties/amountsheet.h"
#include "ui/parties/ledgerentrymodel.h"
#include "ui/parties/partycreditpage.h"
#include "ui/parties/partymenudialog.h"
#include "ui/parties/presslistview.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// Drives the party ledger page in a signed-in window against a running test service, and checks
// both what the screen shows and what was sent. The service, the account and one product are made
// once; the window and the sandbox that catches opened links are made anew for each test. A test
// usually creates its own party, stores entries through PartyFixtures and then calls openLedger,
// because the page has to find them when it loads. Requests are told apart by paths that hold the
// party's id, so the recorder is cleared just before the step whose requests are counted.
const QString kEmail = QStringLiteral("owner@ledger.test");
const QString kPassword = QStringLiteral("ledger-pass-1");
const QString kShop = QStringLiteral("Lakshmi Stores");
// The same digits stand as text in the "right PIN" rows of entryMenuActsBehindThePin_data, so the
// two must change together.
constexpr qint64 kPin = 482915;

// Reading the ledger and adding an entry share this path, so a test that counts or answers one of
// them also has to look at the method, GET or POST. The party must already carry an id.
QString historyPath(const Party &party, bool supplier = false)
{
    return (supplier ? QStringLiteral("/purchase/credit-history/") : QStringLiteral("/sales/credit-history/"))
        + *party.id;
}

// The party itself is read here, and its balance field feeds the balance line. The path says
// "sale" where the history path says "sales".
QString partyPath(const Party &party, bool supplier = false)
{
    return (supplier ? QStringLiteral("/party/purchase/credit/") : QStringLiteral("/party/sale/credit/")) + *party.id;
}

} // namespace

class TestPartyCreditPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void creditSaleAndSettlementShowOnTheLedger();
    void newestEntryStandsAtTheBottom();
    void balanceLineShowsTheExactBalance_data();
    void balanceLineShowsTheExactBalance();
    void receivedAndGivenRecordTheirEntries_data();
    void receivedAndGivenRecordTheirEntries();
    void amountMustBeAboveZero_data();
    void amountMustBeAboveZero();
    void confirmWhileSavingSendsOnce();
    void refusedEntryKeepsTheSheet();
    void saleEntriesCannotBeEdited();
    void entryMenuActsBehindThePin_data();
    void entryMenuActsBehindThePin();
    void entryWithoutIdIsSaidOnScreen();
    void reminderOpensItsLinkAfterTheDelay();
    void reminderOnlyForABalanceDue_data();
    void reminderOnlyForABalanceDue();
    void supplierLedgerTakesThePurchaseSide();
    void failedLoadSaysSoAndRetries();
    void snackBarLeavesTheButtonsFree();

private:
    PartyCreditPage *openLedger(const Party &party, int tabIndex = 0);
    QStringList shownEntries(PartyCreditPage *page);
    QString balanceText(PartyCreditPage *page);
    AmountSheet *sheetOf(PartyCreditPage *page);
    void longPress(PressListView *view, int row);
    PartyMenuDialog *menuOf(PartyCreditPage *page);
    void enterPin(const QString &pin);
    Party freshCustomer(const QString &phone = QStringLiteral("9822012345"));

    // Shared by the whole run and declared first, so it is destroyed after the shell and the
    // sandbox, which are made later.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    std::unique_ptr<DocumentSandbox> m_sandbox;
    Product m_tea;
    // Raised by the handler set in initTestCase and put back to zero before each test, so a test
    // can expect an exact count.
    int m_vibrations = 0;
    // Not reset between tests, which keeps the customers' names distinct on the shared account.
    int m_customers = 0;
};

void TestPartyCreditPage::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // An hour outlasts the run, so the splash screen's delayed replacement does not come in the
    // middle of a test.
    SplashScreen::setReplacementDelay(1h);
    // Long enough for a test to see that no link has opened straight after a tap, short enough to
    // wait out.
    PartyCreditPage::setReminderDelay(50ms);
    HapticFeedback::setHandler([this] { ++m_vibrations; });
    m_service = std::make_unique<TestService>();
    // A failed check in initTestCase makes Qt Test skip the test functions, so none of them runs
    // without a service.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kEmail, kPassword, kShop);
    ScreenDriver::resetLocalState();
    // The order matters from here: the old session is dropped, the cookie store set up, the
    // account signed in, and the product then created under that session.
    m_service->resetClientSession();
    awaitTask(ApiV1Service::initCookiesManager());
    QVERIFY(awaitTask(AuthService().signInRequest(kEmail, kPassword)));
    m_tea = PartyFixtures::createProduct(QStringLiteral("Masala Tea"));
}

void TestPartyCreditPage::init()
{
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    // A fixed size keeps the checks that depend on layout steady, such as twelve entries
    // overflowing the list or the message keeping clear of the buttons.
    m_shell->app().resize(1366, 768);
    m_vibrations = 0;
    m_sandbox = std::make_unique<DocumentSandbox>();
}

void TestPartyCreditPage::cleanup()
{
    // The shell goes first, so the sandbox is still in place while the pages close.
    m_shell.reset();
    m_sandbox.reset();
}

// The counter is raised before use, so the first customer is "Ravi Kumar 1". An empty phone is
// passed on as it is, for the test of a party without a number.
Party TestPartyCreditPage::freshCustomer(const QString &phone)
{
    // Each test has a customer of its own, with an empty ledger.
    return PartyFixtures::createParty(QStringLiteral("customer"), QStringLiteral("Ravi Kumar %1").arg(++m_customers),
                                      phone);
}

// Opens the page and waits until it has something to show. It returns null when another page is on
// top, when neither the list nor the failure appears in time, or when the user does not arrive, so
// callers check the result before using it. Tab 0 is the customer's side and tab 1 the supplier's.
PartyCreditPage *TestPartyCreditPage::openLedger(const Party &party, int tabIndex)
{
    ScreenArguments args{.id = *party.id,
                         .name = party.name.value_or(QString()),
                         .phoneNumber = party.phoneNumber.value_or(QString()),
                         .tabIndex = tabIndex};
    m_shell->open(QStringLiteral("/party_credit"), std::move(args));
    auto *page = qobject_cast<PartyCreditPage *>(m_shell->topPage());
    // Either outcome ends the wait. A failed load is a valid result here, and
    // failedLoadSaysSoAndRetries depends on getting the page back in that state.
    if (page
        && !QTest::qWaitFor(
            [page] { return page->view()->isVisible() || named(page, QStringLiteral("ledgerFailure"))->isVisible(); },
            kTryMs))
        return nullptr;
    // The shop's user comes with "/me", just after the page opens.
    if (page && !QTest::qWaitFor([page] { return page->user().has_value(); }, kTryMs))
        return nullptr;
    return page;
}

// Reads the model rather than the painted rows. A settled entry counts as left and any other as
// right, so 50 on credit comes out as "₹ 50.00 right". An empty ledger gives an empty list.
QStringList TestPartyCreditPage::shownEntries(PartyCreditPage *page)
{
    // Top to bottom: each entry's amount, and where it stands.
    const LedgerEntryModel *model = page->model();
    QStringList entries;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        entries.append(index.data(LedgerEntryModel::AmountTextRole).toString().trimmed()
                       + (index.data(LedgerEntryModel::SettledRole).toBool() ? QStringLiteral(" left")
                                                                             : QStringLiteral(" right")));
    }
    return entries;
}

// Joins the two labels so that one comparison covers both, as in "Balance Due|₹ 50.00". When both
// are blank the result is the bare "|", which is how a failed load is recognised.
QString TestPartyCreditPage::balanceText(PartyCreditPage *page)
{
    return named<QLabel>(page, QStringLiteral("balanceLabel"))->text() + QLatin1Char('|')
        + named<QLabel>(page, QStringLiteral("balanceAmount"))->text();
}

// Looks the sheet up anew on each poll, because it may not exist yet when the button has just been
// clicked. The lambda assigns the pointer as it tests it, so on success it holds the sheet that
// was seen visible; after a timeout the result is null.
AmountSheet *TestPartyCreditPage::sheetOf(PartyCreditPage *page)
{
    AmountSheet *sheet = nullptr;
    if (!QTest::qWaitFor([&] { return (sheet = page->findChild<AmountSheet *>()) && sheet->isVisible(); }, kTryMs))
        return nullptr;
    return sheet;
}

// Presses on the centre of the entry's card, which is worked out from the row's rectangle and the
// side the entry stands on, as the row's own centre need not lie on the card. The row must be
// within the visible part of the list.
void TestPartyCreditPage::longPress(PressListView *view, int row)
{
    const QPoint at = LedgerEntryDelegate::cardRect(
                          view->visualRect(view->model()->index(row, 0)),
                          view->model()->index(row, 0).data(LedgerEntryModel::SettledRole).toBool())
                          .center();
    // Held until the view takes it as a long press, however long that takes here.
    QSignalSpy held(view, &PressListView::longPressed);
    // Press and release are sent apart, with the wait for the signal between them; a plain click
    // would let go before the view could take it as a long press.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE_WITH_TIMEOUT(held.count(), 1, kTryMs);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

PartyMenuDialog *TestPartyCreditPage::menuOf(PartyCreditPage *page)
{
    return ScreenDriver::shownDialog<PartyMenuDialog>(page);
}

// Looks for the dialog under the whole window, not just the page. An empty pin means closing the
// dialog instead of answering it. It returns right after the click without waiting for the
// service's answer, so the caller has to poll for the outcome.
void TestPartyCreditPage::enterPin(const QString &pin)
{
    QDialog *pinDialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((pinDialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog")))
                                 && pinDialog->isVisible(),
                             kTryMs);
    if (pin.isEmpty()) {
        // Closed with its close icon.
        pinDialog->reject();
        return;
    }
    QWidget *field = named(pinDialog, QStringLiteral("pinField"));
    field->setFocus();
    // The field may be a wrapper that hands focus to an inner editor. The keys go to whichever
    // widget holds the focus, and to the field itself when none inside it does.
    QTest::keyClicks(field->focusWidget() ? field->focusWidget() : field, pin);
    ScreenDriver::click(named<QAbstractButton>(pinDialog, QStringLiteral("verifyButton")));
}

// Follows one customer from a sale to an advance. Of the 150 paid for the sale, the 100 in cash
// stays off the ledger and the 50 on credit is owed. Receiving 200 then gives 50 - 200 = -150,
// shown as an advance of 150.00 without a sign.
void TestPartyCreditPage::creditSaleAndSettlementShowOnTheLedger()
{
    const Party ravi = freshCustomer();
    // 100 in cash and 50 on credit.
    PartyFixtures::storeDocument(false, m_tea, ravi, {{QStringLiteral("Cash"), 100}, {QStringLiteral("Credit"), 50}});
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    QCOMPARE(named<QLabel>(page, QStringLiteral("partyName"))->text(), *ravi.name);
    QCOMPARE(named<QLabel>(page, QStringLiteral("partyPhone"))->text(), QStringLiteral("9822012345"));
    QCOMPARE(shownEntries(page), QStringList({"₹ 50.00 right"}));
    QCOMPARE(balanceText(page), QStringLiteral("Balance Due|₹ 50.00"));
    QVERIFY(page->model()->index(0).data(LedgerEntryModel::HasLinesRole).toBool());

    // Received 200: the balance comes down, past zero, to an advance.
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("receivedButton")));
    AmountSheet *sheet = sheetOf(page);
    QVERIFY(sheet);
    ScreenDriver::type(sheet->amountField(), QStringLiteral("200"));
    ScreenDriver::click(sheet->confirmButton());
    QTRY_COMPARE_WITH_TIMEOUT(shownEntries(page), QStringList({"₹ 50.00 right", "₹ 200.00 left"}), kTryMs);
    QCOMPARE(balanceText(page), QStringLiteral("Balance Advance|150.00"));
    // The sheet may outlive the refreshed balance by a moment, so its removal is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<AmountSheet *>(), kTryMs);

    // Each entry is dated in local time.
    const Order &sale = page->model()->entryAt(0);
    QCOMPARE(page->model()->index(0).data(LedgerEntryModel::DateRole).toString(),
             currentdate(sale.createdAt->toLocalTime()));
    // The model keeps the time in UTC and the conversion belongs to the shown text. On a machine
    // whose own zone is UTC the comparison above could not tell the two apart, but this one still
    // holds the rule.
    QCOMPARE(sale.createdAt->timeSpec(), Qt::UTC);
}

// The amounts 1 to 12 double as the order of recording, so the first and last rows tell which way
// the list runs.
void TestPartyCreditPage::newestEntryStandsAtTheBottom()
{
    const Party ravi = freshCustomer();
    for (int amount = 1; amount <= 12; ++amount)
        PartyFixtures::recordEntry(ravi, QStringLiteral("Credit"), amount);
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    const QStringList entries = shownEntries(page);
    QCOMPARE(entries.size(), 12);
    QCOMPARE(entries.first(), QStringLiteral("₹ 1.00 right"));
    QCOMPARE(entries.last(), QStringLiteral("₹ 12.00 right"));
    // The list opens scrolled to the newest.
    QScrollBar *bar = page->view()->verticalScrollBar();
    // Without this the next check would prove nothing: a list that fits its viewport has value and
    // maximum both at 0 and would pass unscrolled.
    QVERIFY(bar->maximum() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), kTryMs);
}

// The balance column is pasted into the JSON unquoted, so "150.75" arrives as a number and "null"
// as a JSON null, which has to read like a balance of zero.
void TestPartyCreditPage::balanceLineShowsTheExactBalance_data()
{
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("shown");
    QTest::newRow("owed, with paise") << "150.75"
                                      << "Balance Due|₹ 150.75";
    QTest::newRow("an advance") << "-20.5"
                                << "Balance Advance|20.50";
    // Guards the sign of small amounts: cut to whole rupees, -0.5 would become 0 and read as a
    // balance due.
    QTest::newRow("an advance below a rupee") << "-0.5"
                                              << "Balance Advance|0.50";
    QTest::newRow("nothing") << "0"
                             << "Balance Due|₹ 0.00";
    QTest::newRow("absent") << "null"
                            << "Balance Due|₹ 0.00";
}

void TestPartyCreditPage::balanceLineShowsTheExactBalance()
{
    QFETCH(QString, balance);
    QFETCH(QString, shown);
    const Party ravi = freshCustomer();
    // Only the party's own GET is answered here, and before the page opens. The history still
    // comes from the service and is empty, so a balance of 150.75 can come from the party's field
    // alone and not from adding up entries.
    m_service->faults().respond(
        partyPath(ravi), 200,
        QStringLiteral(R"({"data":{"_id":"%1","name":"Ravi","createdAt":"2024-03-01T10:00:00Z",)"
                       R"("balance":%2}})")
            .arg(*ravi.id, balance)
            .toUtf8(),
        "GET");
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    QCOMPARE(balanceText(page), shown);
}

// A trailing newline in the typed column stands for pressing Enter instead of the confirm button.
// The amount column is JSON text, where a typed 500 becomes 500.0 because it is sent as a
// floating-point number.
void TestPartyCreditPage::receivedAndGivenRecordTheirEntries_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("amount"); // as the body carries it
    QTest::addColumn<QString>("balance");
    QTest::newRow("given 500") << "givenButton"
                               << "Credit"
                               << "500"
                               << "500.0"
                               << "Balance Due|₹ 500.00";
    QTest::newRow("received 99.5") << "receivedButton"
                                   << "Settle"
                                   << "99.5"
                                   << "99.5"
                                   << "Balance Advance|99.50";
    QTest::newRow("given, by Enter") << "givenButton"
                                     << "Credit"
                                     << "12.25\n"
                                     << "12.25"
                                     << "Balance Due|₹ 12.25";
}

void TestPartyCreditPage::receivedAndGivenRecordTheirEntries()
{
    QFETCH(QString, button);
    QFETCH(QString, mode);
    QFETCH(QString, typed);
    QFETCH(QString, amount);
    QFETCH(QString, balance);
    const Party ravi = freshCustomer();
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    // Opening the page has already read the ledger. Clearing here leaves the POST and the read
    // after it as the two requests counted below.
    m_service->faults().clearRecorded();
    ScreenDriver::click(named<QAbstractButton>(page, button));
    AmountSheet *sheet = sheetOf(page);
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Add Amount"));
    QCOMPARE(sheet->amountField()->lineEdit()->placeholderText(), QStringLiteral("₹"));
    // A few milliseconds of slack, so the lower bound for the entry's time does not fail on
    // rounding.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-5);
    // The newline is a marker and is not typed: chopped(1) takes it off, and the Return key
    // submits the sheet in place of the button.
    if (typed.endsWith(QLatin1Char('\n'))) {
        ScreenDriver::type(sheet->amountField(), typed.chopped(1));
        QTest::keyClick(sheet->amountField()->lineEdit(), Qt::Key_Return);
    } else {
        ScreenDriver::type(sheet->amountField(), typed);
        ScreenDriver::click(sheet->confirmButton());
    }
    QTRY_COMPARE_WITH_TIMEOUT(balanceText(page), balance, kTryMs);

    const auto sent = m_service->faults().requestsTo(historyPath(ravi));
    QCOMPARE(sent.size(), 2); // the entry, then the ledger read again
    QCOMPARE(sent[0].method, QByteArray("POST"));
    const Json body = TestJson::bodyOf(sent[0]);
    // The body is compared as text, so the order of its fields counts, and fields without a value
    // have to be sent as null rather than left out.
    const QString expectedStart =
        QStringLiteral(R"({"name":null,"phoneNumber":null,"_id":"%1","type":null,"createdAt":")").arg(*ravi.id);
    QVERIFY2(TestJson::dumped(body).startsWith(expectedStart), qPrintable(TestJson::dumped(body)));
    // section() counts from 0: name, phoneNumber, _id, type, createdAt and modeOfPayment are 0 to
    // 5, so 6 starts at amount and runs to the end. This holds while no earlier value contains a
    // comma.
    QCOMPARE(TestJson::dumped(body).section(QLatin1Char(','), 6),
             QStringLiteral(R"("amount":%1,"total":%1,"address":null,"balance":null,"__v":null})").arg(amount));
    QCOMPARE(TestJson::dumped(body["modeOfPayment"]), QStringLiteral("\"%1\"").arg(mode));
    // Compared as JSON text, since a comparison of numbers would take 500 and 500.0 as equal.
    QCOMPARE(TestJson::dumped(body["amount"]), amount);
    QCOMPARE(TestJson::dumped(body["total"]), amount);
    // The till's local time, without a zone.
    const QString createdAt = QString::fromStdString(body["createdAt"].get<std::string>());
    QVERIFY2(!createdAt.endsWith(QLatin1Char('Z')) && createdAt.contains(QLatin1Char('T')), qPrintable(createdAt));
    // Text without a zone is parsed as local time, so it can be compared directly with the local
    // times taken before and after.
    const QDateTime sentTime = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    QVERIFY(sentTime >= before && sentTime <= QDateTime::currentDateTime());
    // The new entry stands at the bottom, and the sheet is gone.
    QCOMPARE(shownEntries(page).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<AmountSheet *>(), kTryMs);
}

void TestPartyCreditPage::amountMustBeAboveZero_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing") << "";
    QTest::newRow("letters") << "abc";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-5";
    // Qt's number parsing accepts "nan", and NaN compares false with everything, so a plain test
    // for "zero or less" would let it through.
    QTest::newRow("not a number") << "nan";
    // Larger than a double can hold, so it must end as an error and not be sent as infinity.
    QTest::newRow("beyond any double") << "1e400";
    QTest::newRow("two points") << "1.2.3";
}

void TestPartyCreditPage::amountMustBeAboveZero()
{
    QFETCH(QString, typed);
    const Party ravi = freshCustomer();
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    m_service->faults().clearRecorded();
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("receivedButton")));
    AmountSheet *sheet = sheetOf(page);
    QVERIFY(sheet);
    ScreenDriver::type(sheet->amountField(), typed);
    ScreenDriver::click(sheet->confirmButton());
    QTRY_COMPARE_WITH_TIMEOUT(sheet->amountField()->errorText(), QStringLiteral("Enter an amount above zero"), kTryMs);
    // Nothing is expected to be sent, so there is no event to wait for. Settling first gives a
    // stray request the chance to be recorded before the count.
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo(historyPath(ravi)).size(), 0);
    QVERIFY(sheet->isVisible());
    // The refused text stays in the field, so the user can correct it instead of typing it again.
    QCOMPARE(sheet->amountField()->text(), typed);
}

void TestPartyCreditPage::confirmWhileSavingSendsOnce()
{
    const Party ravi = freshCustomer();
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    m_service->faults().clearRecorded();
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("givenButton")));
    AmountSheet *sheet = sheetOf(page);
    QVERIFY(sheet);
    ScreenDriver::type(sheet->amountField(), QStringLiteral("300"));
    bool busy = false;
    // The hook runs when the POST reaches the service, which is the moment the sheet is still
    // saving. From there it tries to confirm again both ways, by button and by Enter. It records
    // the busy state in a local, because a QVERIFY inside the lambda would return from the lambda
    // and not from the test.
    m_service->faults().whenRequested(historyPath(ravi), "POST", [&] {
        busy = sheet->isBusy() && sheet->confirmButton()->isLoading();
        ScreenDriver::click(sheet->confirmButton());
        QTest::keyClick(sheet->amountField()->lineEdit(), Qt::Key_Return);
    });
    ScreenDriver::click(sheet->confirmButton());
    QTRY_COMPARE_WITH_TIMEOUT(balanceText(page), QStringLiteral("Balance Due|₹ 300.00"), kTryMs);
    // busy starts as false, so this also fails if the hook did not run.
    QVERIFY(busy);
    m_service->settle();
    const auto sent = m_service->faults().requestsTo(historyPath(ravi));
    // The path also carries the GET that reads the ledger again, so the POSTs are counted on their
    // own.
    QCOMPARE(std::count_if(sent.begin(), sent.end(), [](const RecordedRequest &r) { return r.method == "POST"; }), 1);
    QCOMPARE(shownEntries(page), QStringList({"₹ 300.00 right"}));
}

void TestPartyCreditPage::refusedEntryKeepsTheSheet()
{
    const Party ravi = freshCustomer();
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    // Only the POST is refused. Reads of the ledger still reach the service, so the page has no
    // reason to switch to its failure body.
    m_service->faults().respond(historyPath(ravi), 500, R"({"message":"Database is busy"})", "POST");
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("givenButton")));
    AmountSheet *sheet = sheetOf(page);
    QVERIFY(sheet);
    ScreenDriver::type(sheet->amountField(), QStringLiteral("75"));
    ScreenDriver::click(sheet->confirmButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Database is busy")), kTryMs);
    // The message and the end of the busy state are awaited separately, so the test does not
    // depend on which comes first.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isBusy(), kTryMs);
    // Nothing lost: the sheet stays with the amount, the ledger as it was.
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->amountField()->text(), QStringLiteral("75"));
    QCOMPARE(balanceText(page), QStringLiteral("Balance Due|₹ 0.00"));
    QVERIFY(page->view()->isVisible());
}

// A sale's credit entry belongs to a document, so a long press on it brings a message in place of
// the menu. The vibration still comes, as it answers the press and not the outcome.
void TestPartyCreditPage::saleEntriesCannotBeEdited()
{
    const Party ravi = freshCustomer();
    PartyFixtures::storeDocument(false, m_tea, ravi, {{QStringLiteral("Credit"), 275}});
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    longPress(page->view(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Info, QStringLiteral("You cannot edit sale order")), kTryMs);
    QCOMPARE(m_vibrations, 1);
    m_service->settle();
    QVERIFY(!page->findChild<PartyMenuDialog *>());
}

void TestPartyCreditPage::entryMenuActsBehindThePin_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("pin"); // "none": no PIN lock; "": the PIN dialog closed by its icon
    QTest::addColumn<bool>("acts");
    QTest::newRow("delete, no PIN") << "deleteRow"
                                    << "none" << true;
    QTest::newRow("edit, no PIN") << "editRow"
                                  << "none" << true;
    QTest::newRow("delete, right PIN") << "deleteRow"
                                       << "482915" << true;
    QTest::newRow("edit, right PIN") << "editRow"
                                     << "482915" << true;
    QTest::newRow("delete, wrong PIN") << "deleteRow"
                                       << "111111" << false;
    QTest::newRow("delete, PIN dialog closed") << "deleteRow"
                                               << "" << false;
    QTest::newRow("edit, wrong PIN") << "editRow"
                                     << "111111" << false;
}

// Runs one table through three endings: refused, deleted and edited. The entry is a settlement of
// 200, because an entry that comes from a sale would not open the menu. The PIN is set before the
// page opens and lasts until the end of the test.
void TestPartyCreditPage::entryMenuActsBehindThePin()
{
    QFETCH(QString, row);
    QFETCH(QString, pin);
    QFETCH(bool, acts);
    const bool deleting = row == QLatin1String("deleteRow");
    const Party ravi = freshCustomer();
    PartyFixtures::recordEntry(ravi, QStringLiteral("Settle"), 200);
    if (pin != QLatin1String("none"))
        awaitTask(PinService().setPin(kPin));
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    QCOMPARE(balanceText(page), QStringLiteral("Balance Advance|200.00"));
    // Copied now, because the entry is gone from the model after a delete while the paths below
    // still need its id.
    const QString entryId = *page->model()->entryAt(0).objectId;
    m_service->faults().clearRecorded();

    longPress(page->view(), 0);
    // The menu may be deleted while the test runs. A QPointer turns null then, so "menu &&
    // menu->isVisible()" reads as false instead of touching a freed object.
    QPointer<PartyMenuDialog> menu = menuOf(page);
    QVERIFY(menu);
    QCOMPARE(m_vibrations, 1);
    ScreenDriver::click(menu->row(row));
    if (pin != QLatin1String("none"))
        enterPin(pin);

    const QString deletePath = QStringLiteral("/salesOrder/") + entryId;
    const QString amountPath = QStringLiteral("/upd/salesOrder/") + entryId;
    if (!acts) {
        // "Delete" refused closes its menu and says so, once; "Edit" refused leaves the menu.
        const int refusals = deleting || !pin.isEmpty() ? 1 : 0;
        // A wrong PIN gives one message for either row. Closing the dialog gives one for "Delete",
        // and the expression would give 0 for "Edit", which the table does not list.
        QTRY_COMPARE_WITH_TIMEOUT(m_shell->count(QStringLiteral("Incorrect pin")), refusals, kTryMs);
        QTRY_COMPARE_WITH_TIMEOUT(menu && menu->isVisible(), !deleting, kTryMs);
        // The checks are repeated after settling, to catch a second message, a late request or a
        // menu that closes afterwards.
        m_service->settle();
        QCOMPARE(m_service->faults().requestsTo(deletePath).size(), 0);
        QCOMPARE(menu && menu->isVisible(), !deleting);
        QCOMPARE(m_shell->count(QStringLiteral("Incorrect pin")), refusals);
        QVERIFY(!page->findChild<AmountSheet *>());
    } else if (deleting) {
        // At once, without a question; then the ledger is read again.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(deletePath).size(), 1, kTryMs);
        // The 200 received was the only entry, so deleting it brings the balance back to zero, and
        // zero reads as due.
        QTRY_COMPARE_WITH_TIMEOUT(balanceText(page), QStringLiteral("Balance Due|₹ 0.00"), kTryMs);
        QCOMPARE(shownEntries(page), QStringList());
    } else {
        AmountSheet *sheet = sheetOf(page);
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Enter Amount"));
        QCOMPARE(sheet->amountField()->text(), QStringLiteral("200"));
        // Typing then replaces the old amount; without the selection the new digits could join the
        // "200" already there.
        sheet->amountField()->lineEdit()->selectAll();
        ScreenDriver::type(sheet->amountField(), QStringLiteral("150"));
        ScreenDriver::click(sheet->confirmButton());
        QTRY_COMPARE_WITH_TIMEOUT(balanceText(page), QStringLiteral("Balance Advance|150.00"), kTryMs);
        const auto sent = m_service->faults().requestsTo(amountPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("PUT"));
        // The whole body is compared byte for byte: an edit sends the total and nothing else, and
        // 150 goes out as 150.0.
        QCOMPARE(sent[0].body, QByteArray(R"({"total":150.0})"));
        QCOMPARE(shownEntries(page), QStringList({"₹ 150.00 left"}));
    }
    // The account outlives the test, so the PIN is taken off again. Left in place, it would put
    // the PIN dialog in the way of later tests that expect no lock.
    if (pin != QLatin1String("none"))
        awaitTask(PinService().deletePin(kPin));
}

void TestPartyCreditPage::entryWithoutIdIsSaidOnScreen()
{
    const Party ravi = freshCustomer();
    PartyFixtures::recordEntry(ravi, QStringLiteral("Settle"), 200);
    // The ledger as the service sends it, the entry's id gone.
    Json body = awaitTask(ApiV1Service::getRequest(historyPath(ravi))).data;
    // Taken by reference, so the change lands in the body itself. The rest of the service's answer
    // stays as it was, and the id is present but null.
    for (Json &entry : body["data"])
        entry["_id"] = nullptr;
    // Put in place after the real answer was fetched and before the page opens, so the page is the
    // one that reads the changed ledger.
    m_service->faults().respond(historyPath(ravi), 200, QByteArray::fromStdString(body.dump()), "GET");
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    // An entry without an id is still listed; it is the long press that is turned down.
    QCOMPARE(page->model()->rowCount(), 1);
    m_service->faults().clearRecorded();

    longPress(page->view(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("A ledger entry id is required")),
                             kTryMs);
    m_service->settle();
    // Neither changed nor deleted, and nothing asked: no menu, no PIN.
    QVERIFY(!page->findChild<PartyMenuDialog *>() || !page->findChild<PartyMenuDialog *>()->isVisible());
    // The missing id has to be noticed before the PIN is considered, so the service is not even
    // asked whether a lock is set.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/pinstatus")).size(), 0);
    QCOMPARE(page->model()->rowCount(), 1);
}

void TestPartyCreditPage::reminderOpensItsLinkAfterTheDelay()
{
    const Party ravi = freshCustomer(QStringLiteral("9822012345"));
    PartyFixtures::recordEntry(ravi, QStringLiteral("Credit"), 120);
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    QToolButton *reminder = page->reminderButton();
    QVERIFY(reminder->isEnabled());
    // Two taps, two reminders, each a moment after its tap.
    ScreenDriver::click(reminder);
    ScreenDriver::click(reminder);
    // Read straight after the taps, inside the 50 ms set in initTestCase, so neither link may have
    // opened yet.
    QCOMPARE(m_sandbox->openedUrls().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 2, kTryMs);
    const QUrl link = m_sandbox->openedUrls().first();
    QCOMPARE(link, m_sandbox->openedUrls().last());
    QCOMPARE(link.scheme(), QStringLiteral("https"));
    QCOMPARE(link.host(), QStringLiteral("wa.me"));
    // The number is stored as ten digits and the link puts 91 in front: 9822012345 becomes
    // 919822012345.
    QCOMPARE(link.path(), QStringLiteral("/919822012345"));
    // Fully decoded, so the spaces, line breaks and asterisks are compared as the reader sees them
    // and not in their percent-encoded form.
    QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
             QStringLiteral("Dear customer, your credit balance with Lakshmi Stores is rupees 120.00. Please pay the "
                            "amount as soon as possible. Thank you for your business.\n\n*Powered by KorvanPOS*"));

    // A reminder still waiting when the ledger closes is not sent.
    ScreenDriver::click(reminder);
    // Leaves the page with the third reminder still pending. The count of opened links has to stay
    // at the two from before.
    m_shell->navigator().pop();
    m_service->settle();
    QCOMPARE(m_sandbox->openedUrls().size(), 2);
}

// Each row takes away one condition: the balance is an advance, there is no balance, or 120 is
// owed but there is no number to write to. An empty mode means that no entry is recorded.
void TestPartyCreditPage::reminderOnlyForABalanceDue_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("amount");
    QTest::newRow("an advance") << "9822012345"
                                << "Settle" << 120.0;
    QTest::newRow("nothing owed") << "9822012345"
                                  << "" << 0.0;
    QTest::newRow("no phone number") << ""
                                     << "Credit" << 120.0;
}

void TestPartyCreditPage::reminderOnlyForABalanceDue()
{
    QFETCH(QString, phone);
    QFETCH(QString, mode);
    QFETCH(double, amount);
    const Party ravi = freshCustomer(phone);
    if (!mode.isEmpty())
        PartyFixtures::recordEntry(ravi, mode, amount);
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    QVERIFY(!page->reminderButton()->isEnabled());
    // The click is tried even though the button is disabled, to show that it has no effect and not
    // just a greyed look.
    ScreenDriver::click(page->reminderButton());
    m_service->settle();
    QCOMPARE(m_sandbox->openedUrls().size(), 0);
}

// The same page with tab 1, where both reads and the new entry go to the purchase paths. A
// purchase of 246 on credit is owed, and an entry of 46 brings it down to 200.
void TestPartyCreditPage::supplierLedgerTakesThePurchaseSide()
{
    const Party sai = PartyFixtures::createParty(QStringLiteral("supplier"), QStringLiteral("Sai Wholesale Traders"));
    PartyFixtures::storeDocument(true, m_tea, sai, {{QStringLiteral("Credit"), 246}});
    // Cleared before the page opens, because here the first reads are what is counted: one of the
    // history, one of the party, and none on the sales side.
    m_service->faults().clearRecorded();
    PartyCreditPage *page = openLedger(sai, 1);
    QVERIFY(page);
    QCOMPARE(m_service->faults().requestsTo(historyPath(sai, true)).size(), 1);
    QCOMPARE(m_service->faults().requestsTo(partyPath(sai, true)).size(), 1);
    QCOMPARE(m_service->faults().requestsTo(historyPath(sai)).size(), 0);
    QCOMPARE(shownEntries(page), QStringList({"₹ 246.00 right"}));
    QCOMPARE(balanceText(page), QStringLiteral("Balance Due|₹ 246.00"));

    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("receivedButton")));
    AmountSheet *sheet = sheetOf(page);
    QVERIFY(sheet);
    ScreenDriver::type(sheet->amountField(), QStringLiteral("46"));
    ScreenDriver::click(sheet->confirmButton());
    QTRY_COMPARE_WITH_TIMEOUT(balanceText(page), QStringLiteral("Balance Due|₹ 200.00"), kTryMs);
    const auto sent = m_service->faults().requestsTo(historyPath(sai, true));
    // The reads share this path, so it is enough that one of the requests is the POST.
    QVERIFY(std::any_of(sent.begin(), sent.end(), [](const RecordedRequest &r) { return r.method == "POST"; }));
    // A purchase is a document: it is not changed from the ledger either.
    longPress(page->view(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Info, QStringLiteral("You cannot edit sale order")), kTryMs);
}

void TestPartyCreditPage::failedLoadSaysSoAndRetries()
{
    const Party ravi = freshCustomer();
    PartyFixtures::recordEntry(ravi, QStringLiteral("Credit"), 120);
    // Only the history read fails. The party, with its balance of 120, can still be read, yet the
    // page must hold the balance back until the ledger itself has loaded.
    m_service->faults().respond(historyPath(ravi), 500, R"({"message":"Database is busy"})", "GET");
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    QWidget *failure = named(page, QStringLiteral("ledgerFailure"));
    QVERIFY(failure->isVisible());
    QCOMPARE(named<QLabel>(failure, QStringLiteral("ledgerFailureText"))->text(),
             QStringLiteral("Error fetching parties"));
    // No balance is shown rather than a balance of nothing, and no reminder is offered.
    QCOMPARE(balanceText(page), QStringLiteral("|"));
    QVERIFY(!page->reminderButton()->isEnabled());

    // The fault is lifted before the retry, so the second read reaches the service and finds the
    // stored entry.
    m_service->faults().clearFaults();
    ScreenDriver::click(named<QAbstractButton>(failure, QStringLiteral("retryButton")));
    QTRY_VERIFY_WITH_TIMEOUT(page->view()->isVisible(), kTryMs);
    QCOMPARE(balanceText(page), QStringLiteral("Balance Due|₹ 120.00"));
    QVERIFY(page->reminderButton()->isEnabled());
}

void TestPartyCreditPage::snackBarLeavesTheButtonsFree()
{
    const Party ravi = freshCustomer();
    PartyCreditPage *page = openLedger(ravi);
    QVERIFY(page);
    m_shell->app().show();
    SnackBarHost *host = m_shell->app().snackBarHost();
    QVERIFY(host);
    // Where the message stood the moment it showed.
    QRect shownAt;
    // The place is copied inside the signal, because the bar may move or hide before the test gets
    // to look. Until then shownAt is a null rectangle, which is what the wait below checks.
    connect(host, &SnackBarHost::messageShown, this, [&shownAt, host] { shownAt = host->geometry(); });
    locator().globalServices().errorSnackBar(QStringLiteral("Could not reach the service"));
    QTRY_VERIFY_WITH_TIMEOUT(!shownAt.isNull(), kTryMs);
    QWidget *area = host->parentWidget();
    for (const char *name : {"receivedButton", "givenButton"}) {
        auto *button = named<QAbstractButton>(page, QString::fromLatin1(name));
        QVERIFY(button->isVisible());
        // The bar's geometry is relative to its parent, so the button's corner is mapped into that
        // same widget before the two rectangles are compared.
        const QRect buttonAt(button->mapTo(area, QPoint(0, 0)), button->size());
        QVERIFY2(!shownAt.intersects(buttonAt), name);
    }
}

QTEST_MAIN(TestPartyCreditPage)
#include "tst_partycreditpage.moc"
