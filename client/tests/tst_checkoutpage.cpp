/*
 * Drives a checkout page in a signed-in window against a running test service, and checks what the
 * page shows, what it writes into the order and which requests reach the service. The service is
 * started once; each test row then gets its own window and a set of canned answers, which a test
 * may replace before it acts. The order is shared by pointer between a test and its page, so edits
 * show in the test's copy without a save. Expected results are waited for, while the absence of a
 * request is mostly checked after the service has settled.
 */
#include <any>
#include <chrono>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

#include "awaittask.h"
#include "core/checkout/checkoutcubit.h"
#include "core/checkout/checkoutstate.h"
#include "core/checkout/documentservices.h"
#include "core/models/order.h"
#include "core/models/ordertype.h"
#include "core/products/productforminput.h"
#include "core/products/productservice.h"
#include "core/support/appconfig.h"
#include "core/support/preferences.h"
#include "productinputs.h"
#include "recordingnavigatorcontext.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "sntpresponder.h"
#include "store/partystore.h"
#include "store/writetransaction.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/app/billingpageargs.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/createpartyarguments.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/routes.h"
#include "ui/checkout/checkoutpage.h"
#include "ui/checkout/partyfield.h"
#include "ui/checkout/partysuggestiontile.h"
#include "ui/checkout/paymentrowseditor.h"
#include "ui/checkout/sharedialog.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/controls/customtextfield2.h"
#include "ui/controls/snackbarhost.h"
#include "ui/sale/createsale.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// The account is created once, in initTestCase, and init signs in to it for every test row. The
// share tests also compare the page's user with this address, to tell a shop that was read from
// one that was not.
const QString kEmail = QStringLiteral("checkout@till.test");
const QString kPassword = QStringLiteral("checkout-pass-1");

// Two lines of 2 x 50.00 (42.37 + 7.63 GST); purchases price them at 40.00
// (33.90 + 6.10). Sub total 169.48, tax 30.52, discount 15.50, grand total 200.00.
const char *const kLines = R"([
 {"price":50,"quantity":2,"product":{"_id":"p1","itemName":"Tea","sellingPrice":50.0,"purchasePrice":40.0,
  "baseSellingPrice":"42.37","saleIGST":"7.63","basePurchasePrice":"33.90","purchaseIGST":"6.10","GSTRate":"18",
  "createdAt":"2024-03-01T10:00:00.000Z"},"discountAmt":"10"},
 {"price":50,"quantity":2,"product":{"_id":"p2","itemName":"Cake","sellingPrice":50.0,"purchasePrice":40.0,
  "baseSellingPrice":"42.37","saleIGST":"7.63","basePurchasePrice":"33.90","purchaseIGST":"6.10","GSTRate":"18",
  "createdAt":"2024-03-01T10:00:00.000Z"},"discountAmt":"5.5"}])";

// The canned answer to a party search, whatever text or type was asked for, so a supplier search
// gets these customers too. The order matters: suggestion 0 is pa1 and suggestion 1 is pa2, and
// chooseParty waits for exactly two rows.
const QByteArray kParties = R"({"allParty":[
 {"_id":"pa1","name":"Ram Traders","phoneNumber":"9876543210","type":"customer","createdAt":"2024-03-01T10:00:00.000Z"},
 {"_id":"pa2","name":"Ramesh","type":"customer","createdAt":"2024-03-01T10:00:00.000Z"}]})";

// Finer than OrderType, because one order type can lead to several layouts. storedEstimate and
// storedEstimateConverting open with the same arguments; they differ in the test, which turns the
// convert switch on for the second. reopenedSale is a sale that may not be saved.
enum class Kind { sale, purchase, saleReturn, newEstimate, storedEstimate, storedEstimateConverting, reopenedSale };

// What a test may set on top of the standard lines. An empty kotId means the order was not held.
// For the two names null and empty differ: null leaves the order's field unset, while an empty
// string is stored as an empty name.
struct OrderFields
{
    QString kotId;
    QString receiver;
    QString businessName;
};

// Builds a new order on every call, by way of Order::fromMap, so the lines are read as they would
// be from JSON. No two tests share an order unless they pass the same pointer on.
std::shared_ptr<Order> makeOrder(const OrderFields &fields = {})
{
    Json map = Json::object();
    // The key is left out rather than sent empty. With "K1" a stored sale is followed by DELETE
    // /billingOrder/K1; without the key no such request is expected.
    if (!fields.kotId.isEmpty())
        map["kotId"] = fields.kotId.toStdString();
    map["orderItems"] = TestJson::parse(QString::fromUtf8(kLines));
    auto order = std::make_shared<Order>(Order::fromMap(map));
    // The test is for null, not for empty: an empty receiver must still reach the order, since one
    // row of billToFollowsTheReceiverName_data is about a name that is present but blank.
    if (!fields.receiver.isNull())
        order->reciverName = fields.receiver;
    if (!fields.businessName.isNull())
        order->businessName = fields.businessName;
    return order;
}

// Maps the seven kinds onto the four order types: the three estimate kinds become one type, and a
// reopened sale is an ordinary sale whose difference lies in canSave.
OrderType typeOf(Kind kind)
{
    switch (kind) {
    case Kind::purchase:
        return OrderType::purchase;
    case Kind::saleReturn:
        return OrderType::saleReturn;
    case Kind::newEstimate:
    case Kind::storedEstimate:
    case Kind::storedEstimateConverting:
        return OrderType::estimate;
    // Takes sale and reopenedSale. A kind added to the enum without a case of its own also ends
    // here and is opened as a sale.
    default:
        return OrderType::sale;
    }
}

// The default order is made anew at each call, as default arguments are. A caller that wants to
// look at the order afterwards passes its own pointer; for the stored estimates this function then
// writes the number and id into that same order.
CheckoutPageArgs argsFor(Kind kind, std::shared_ptr<Order> order = makeOrder())
{
    if (kind == Kind::storedEstimate || kind == Kind::storedEstimateConverting) {
        // The number and the id are what make an estimate a stored one here. The id must stay
        // equal to the one in the /estimate/ path of answerDocuments, or the update and the
        // conversion would miss their canned answer.
        order->estimateNum = QStringLiteral("5");
        order->objectId = QStringLiteral("e1e1e1e1e1e1e1e1e1e1e1e1");
    }
    // The pointer is moved out here, so everything that changes the order has to come before this
    // line; afterwards it is null.
    CheckoutPageArgs args{.orderType = typeOf(kind), .order = std::move(order)};
    if (kind == Kind::reopenedSale)
        args.canSave = false;
    return args;
}

// The rows that show a remove icon.
QList<int> removableRows(const CheckoutPage *page)
{
    // Rows count from 0. A row may have no remove button at all, hence the null check before its
    // visibility is asked. With three rows the expected result is {2}: just the last row can go.
    QList<int> rows;
    for (int i = 0; i < page->paymentRows()->rowCount(); ++i) {
        if (QAbstractButton *remove = page->paymentRows()->removeButton(i); remove && remove->isVisibleTo(page))
            rows.append(i);
    }
    return rows;
}

// False for a widget that is hidden and also for one that does not exist, so a test that means
// "hidden" checks the name separately. isVisibleTo asks about the path up to the page, so the
// result does not depend on whether the window itself is on screen.
bool shownIn(const QWidget *page, const QString &name)
{
    const QWidget *widget = named(page, name);
    return widget && widget->isVisibleTo(page);
}

// Lists the matching requests in the order they were recorded, as "POST /salesOrder/new", so a
// test can compare the sequence as well as the set. A request is added once per matching entry, so
// the given paths should not lie inside one another.
QStringList recordedPaths(FaultLayer &faults, const QStringList &of)
{
    QStringList paths;
    for (const RecordedRequest &request : faults.requests()) {
        for (const QString &path : of) {
            // The slash keeps the match to whole path segments: "/estimate" takes "/estimate/new"
            // but not "/estimatesNum".
            if (request.path == path || request.path.startsWith(path + QLatin1Char('/')))
                paths.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        }
    }
    return paths;
}

} // namespace

// Lets the enums travel in test data columns and through QFETCH. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace that holds Kind.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(OrderType)

class TestCheckoutPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these three by name. initTestCase runs once before the tests; init and cleanup
    // run around every test function, and around every row when the function has a data table.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name without the ending,
    // which then runs once per row. Renaming one of a pair without the other cuts the test off
    // from its rows.
    void showsControlsByKind_data();
    void showsControlsByKind();
    void shareWaitsForThePreference();
    void convertSwitchShowsPartyAndSubmit();
    void showsTheTotals_data();
    void showsTheTotals();
    void billToFollowsTheReceiverName_data();
    void billToFollowsTheReceiverName();
    void receiverFieldsWriteTheOrderAtOnce_data();
    void receiverFieldsWriteTheOrderAtOnce();
    void paymentRowsComeAndGoFromTheEnd();
    void addChipStopsAtFourRows();
    void validatorsShowTheirMessages_data();
    void validatorsShowTheirMessages();
    void partySearchWaitsForTheLastKeystroke_data();
    void partySearchWaitsForTheLastKeystroke();
    void creditNeedsAChosenParty_data();
    void creditNeedsAChosenParty();
    void choosingThePartyAnswersTheCreditMessage_data();
    void choosingThePartyAnswersTheCreditMessage();
    void removingTheCreditRowMakesThePartyOptional();
    void addIconAsksForANewParty_data();
    void addIconAsksForANewParty();
    void partyFormReturnsToCheckout();
    void saveStoresTheSaleThenDeletesTheHeldBill_data();
    void saveStoresTheSaleThenDeletesTheHeldBill();
    void amountMismatchStopsSave();
    void counterWithoutItsNumberIsSaidOnce();
    void refusedStoreKeepsTheForm_data();
    void refusedStoreKeepsTheForm();
    void whileStoringSaveDoesNothing();
    void storedDocumentIsNotStoredAgain();
    void successSaysWhatWasStored_data();
    void successSaysWhatWasStored();
    void shareRequestedAfterStoreAndFromShare();
    void storedDocumentLeavesTheCartWhateverFollows_data();
    void storedDocumentLeavesTheCartWhateverFollows();
    void backAfterAStoreLeadsPastTheCart();
    void reopenedSaleShowsRepricedTotals();
    void everyTabStopShowsTheFocus_data();
    void everyTabStopShowsTheFocus();
    void checkoutRouteOpensThePage();
    void saleReturnIsNumberedByTheNetworkTime();
    void saleReturnBeforeAnyStampTakesTheLocalClock();
    void resizingTakesAFreshStamp();
    void oneStampQueryAtATime();
    void creditSaleIsStoredByTheService();
    void largeBillInOneRowSavesAgainAfterAFailure();

private:
    // Opens the checkout through the window's navigator and returns once the share preference has
    // been read, or null when no checkout came up or the read did not finish in time.
    CheckoutPage *open(CheckoutPageArgs args);
    // The sale cart with the test's lines, and its checkout over it.
    CheckoutPage *openOverTheCart();
    // Has to be called before the page opens, because the page asks for its first time stamp as it
    // opens.
    void useNetworkTime(const SntpResponder &responder);
    void chooseMode(CheckoutPage *page, int row, const QString &mode);
    void typeAmount(CheckoutPage *page, int row, const QString &text);
    void pressStore(CheckoutPage *page);
    // The row is the position in the suggestion list, not a payment row. byKey picks with Enter
    // instead of the mouse, as the two reach the field by different routes.
    void chooseParty(CheckoutPage *page, const QString &typed, int row, bool byKey = false);
    void answerDocuments();

    // Lives for the whole run, while m_shell is replaced for every row. It is declared before the
    // shell, which is built on it, so it is also destroyed after it.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    // The business that owns the test account. creditSaleIsStoredByTheService needs it to put a
    // party straight into the service's store under the right owner.
    QString m_businessId;
};

void TestCheckoutPage::initTestCase()
{
    // Switches standard paths to Qt's test locations, so what the tests keep there does not mix
    // with the user's own files. It comes first, before anything has had a chance to look up a
    // path.
    QStandardPaths::setTestModeEnabled(true);
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    // A failure in initTestCase stops the whole run: Qt Test then runs none of the tests. The
    // service's own error text is shown, since nothing after this could explain it.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_businessId = m_service->createAccount(kEmail, kPassword);
}

// The answers of a service where everything works: 41 sales, 7 purchases and 3 estimates so far,
// each store accepted. A test that wants a different answer registers it afterwards for the same
// path, and one that clears the faults calls this again to get the rest back.
void TestCheckoutPage::answerDocuments()
{
    FaultLayer &faults = m_service->faults();
    faults.respond(QStringLiteral("/salesNum"), 200, R"({"numSales":41})", "GET");
    faults.respond(QStringLiteral("/purchasesNum"), 200, R"({"numPurchases":7})", "GET");
    faults.respond(QStringLiteral("/estimatesNum"), 200, R"({"numEstimates":3})", "GET");
    faults.respond(QStringLiteral("/salesOrder/new"), 200, R"({"success":true})", "POST");
    faults.respond(QStringLiteral("/salesOrder/return"), 200, R"({"success":true})", "POST");
    faults.respond(QStringLiteral("/purchaseOrder/new"), 200, R"({"success":true})", "POST");
    faults.respond(QStringLiteral("/estimate/new"), 200, R"({"success":true})", "POST");
    // No method is given here, unlike the others, because the path serves two: a stored estimate
    // is updated with PUT and converted to a sale with POST.
    faults.respond(QStringLiteral("/estimate/e1e1e1e1e1e1e1e1e1e1e1e1"), 200, R"({"success":true})");
    faults.respond(QStringLiteral("/billingOrder/K1"), 200, R"({"success":true})", "DELETE");
    // Answers any search. The type and text that were sent are checked from the recorded request,
    // not from what comes back.
    faults.respond(QStringLiteral("/party/search"), 200, kParties, "GET");
}

void TestCheckoutPage::init()
{
    // The window keeps the network time offline: the stamp falls back to the local clock.
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    // When this fails in init, Qt Test skips the test body, so no test goes on to drive a window
    // that is not signed in.
    QVERIFY(m_shell->isSignedIn());
    answerDocuments();
    // A fixed starting size gives every test the same layout. The time stamp tests depend on it as
    // well: they resize to 1200 x 700 and similar, which must be a real change to produce a resize
    // event.
    m_shell->app().resize(1366, 768);
}

// Destroys the window together with its pages, so no page, snack bar or route is carried into the
// next row. The service stays up.
void TestCheckoutPage::cleanup()
{
    m_shell.reset();
}

// Tests that look at the share button straight after opening depend on the wait in here; without
// it the button could still be missing although the preference is on. Callers that dereference the
// result without a check assume the page came up.
CheckoutPage *TestCheckoutPage::open(CheckoutPageArgs args)
{
    m_shell->open(QStringLiteral("/checkout"), std::move(args));
    // The cast gives null both for no page and for a page of another type, so a route that led
    // elsewhere shows up as a null result.
    auto *page = qobject_cast<CheckoutPage *>(m_shell->topPage());
    // The share preference is read just after the page opens.
    if (page && !QTest::qWaitFor([page] { return page->preferencesRead(); }, kTryMs))
        return nullptr;
    return page;
}

// Picks by the visible text. The row must exist, and the mode must be one of the four the list
// offers, since findText gives -1 for anything else.
void TestCheckoutPage::chooseMode(CheckoutPage *page, int row, const QString &mode)
{
    CustomDropDownField *field = page->paymentRows()->modeField(row);
    // A QVERIFY in a helper marks the test as failed but returns from the helper alone; the
    // calling test goes on with its next line.
    QVERIFY(field);
    QComboBox *combo = field->comboBox();
    const int index = combo->findText(mode);
    QVERIFY(index >= 0);
    // What a pick from the open list does.
    combo->setCurrentIndex(index);
    // QComboBox sends activated for a user's pick, not for setCurrentIndex, so it has to be
    // emitted by hand. The index is set first, so that a listener already finds the new choice in
    // the box.
    Q_EMIT combo->activated(index);
}

// Replaces the amount with typed keystrokes. The field takes typing only while it is enabled,
// which needs at least two payment rows; with one row the amount follows the grand total.
void TestCheckoutPage::typeAmount(CheckoutPage *page, int row, const QString &text)
{
    CustomTextField2 *field = page->paymentRows()->amountField(row);
    QVERIFY(field);
    // Typing alone would add to what is there: an amount corrected from 99 to 100 would read
    // 99100.
    field->lineEdit()->clear();
    ScreenDriver::type(field, text);
}

// Presses whichever of the two storing buttons the page shows: submitButton while a stored
// estimate is being converted, saveButton otherwise. Both exist on the page all the time, and
// visibility decides.
void TestCheckoutPage::pressStore(CheckoutPage *page)
{
    auto *submit = named<QAbstractButton>(page, QStringLiteral("submitButton"));
    auto *button = submit->isVisibleTo(page) ? submit : named<QAbstractButton>(page, QStringLiteral("saveButton"));
    ScreenDriver::click(button);
}

// Goes the whole way a user does: type, wait for the search and its list, pick, wait for the list
// to close. It is tied to the two canned parties, so it does not fit a test that lets the service
// search for itself.
void TestCheckoutPage::chooseParty(CheckoutPage *page, const QString &typed, int row, bool byKey)
{
    PartyField *field = page->partyField();
    ScreenDriver::type(field, typed);
    QAbstractItemView *popup = field->completer()->popup();
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), kTryMs);
    // The count is waited for as well as the visibility, so that the index below is taken from the
    // finished list.
    QTRY_COMPARE_WITH_TIMEOUT(popup->model()->rowCount(), 2, kTryMs);
    const QModelIndex index = popup->model()->index(row, 0);
    if (byKey) {
        // Enter accepts the current item of the popup, so the item has to be made current before
        // the key is sent.
        popup->setCurrentIndex(index);
        QTest::keyClick(popup, Qt::Key_Return);
    } else {
        // visualRect is in the coordinates of the viewport, so the click must go to the viewport
        // and not to the popup around it.
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(index).center());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), kTryMs);
}

// Seven kinds with the share preference off and on, so fourteen rows. Each row lists every control
// of the checked set that must be visible; whatever is not listed must be hidden.
void TestCheckoutPage::showsControlsByKind_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("pref");
    QTest::addColumn<QStringList>("shown");
    for (const bool pref : {false, true}) {
        const QStringList share = pref ? QStringList{QStringLiteral("shareButton")} : QStringList{};
        // Gives each row a name such as "sale, preference on", so a failure tells which half of
        // the table it belongs to.
        auto row = [pref](const char *name) -> QTestData & {
            return QTest::addRow("%s, preference %s", name, pref ? "on" : "off");
        };
        // The + binds tighter than <<, so the share button is joined to the list before the list
        // goes into the column.
        row("sale") << Kind::sale << pref
                    << QStringList{QStringLiteral("partyField"), QStringLiteral("paymentRows"),
                                   QStringLiteral("saveButton")}
                + share;
        row("purchase") << Kind::purchase << pref
                        << QStringList{QStringLiteral("partyField"), QStringLiteral("paymentRows"),
                                       QStringLiteral("saveButton")}
                + share;
        row("sale return") << Kind::saleReturn << pref
                           << QStringList{QStringLiteral("partyField"), QStringLiteral("saveButton")} + share;
        row("new estimate") << Kind::newEstimate << pref << QStringList{QStringLiteral("saveButton")} + share;
        row("stored estimate") << Kind::storedEstimate << pref
                               << QStringList{QStringLiteral("convertToSaleSwitch"), QStringLiteral("saveButton")}
                + share;
        // No share is added here, even with the preference on: while an estimate is being
        // converted the page offers submit and nothing else at the bottom.
        row("stored estimate converting")
            << Kind::storedEstimateConverting << pref
            << QStringList{QStringLiteral("partyField"), QStringLiteral("paymentRows"),
                           QStringLiteral("convertToSaleSwitch"), QStringLiteral("submitButton")};
        // The reverse of the row above: a reopened sale shows the share button even with the
        // preference off, because sharing is all that is left to do with it.
        row("reopened sale") << Kind::reopenedSale << pref << QStringList{QStringLiteral("shareButton")};
    }
}

// Compares in both directions, so a control that should not be there fails the row just like one
// that is missing.
void TestCheckoutPage::showsControlsByKind()
{
    QFETCH(Kind, kind);
    QFETCH(bool, pref);
    QFETCH(QStringList, shown);
    // Written before the page is opened, because the page reads the preference just after it
    // opens.
    Preferences::setBool(PreferenceKeys::shareButton, pref);
    CheckoutPage *page = open(argsFor(kind));
    QVERIFY(page);
    if (kind == Kind::storedEstimateConverting)
        ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("convertToSaleSwitch")));
    for (const QString &name :
         {QStringLiteral("partyField"), QStringLiteral("paymentRows"), QStringLiteral("convertToSaleSwitch"),
          QStringLiteral("saveButton"), QStringLiteral("submitButton"), QStringLiteral("shareButton")}) {
        // Checked on its own because shownIn answers false for an unknown name too; a renamed
        // control would otherwise pass as correctly hidden.
        QVERIFY2(named(page, name), qPrintable(name));
        QVERIFY2(shownIn(page, name) == shown.contains(name), qPrintable(name));
    }
    // Every checkout shows its totals and the receiver switch.
    QVERIFY(shownIn(page, QStringLiteral("grandTotalAmount")));
    QVERIFY(shownIn(page, QStringLiteral("billToSwitch")));
}

void TestCheckoutPage::shareWaitsForThePreference()
{
    Preferences::setBool(PreferenceKeys::shareButton, true);
    // Pushed by hand instead of through open(), which waits until the preference has been read.
    // The two checks after the push run without giving the event loop a turn, so they see the page
    // as it is before the answer.
    auto *page = new CheckoutPage(argsFor(Kind::sale));
    m_shell->navigator().push(page, QStringLiteral("/checkout"));
    QVERIFY(page->isVisible());
    QVERIFY(!shownIn(page, QStringLiteral("shareButton")));
    QTRY_VERIFY_WITH_TIMEOUT(shownIn(page, QStringLiteral("shareButton")), kTryMs);
}

// Switches there and back. The first click swaps save and share for submit; the second must
// restore them and hide the party field again, so the switch may not leave anything behind.
void TestCheckoutPage::convertSwitchShowsPartyAndSubmit()
{
    Preferences::setBool(PreferenceKeys::shareButton, true);
    CheckoutPage *page = open(argsFor(Kind::storedEstimate));
    auto *convert = named<QAbstractButton>(page, QStringLiteral("convertToSaleSwitch"));
    ScreenDriver::click(convert);
    QVERIFY(shownIn(page, QStringLiteral("submitButton")));
    QVERIFY(!shownIn(page, QStringLiteral("shareButton")));
    ScreenDriver::click(convert);
    QVERIFY(!shownIn(page, QStringLiteral("submitButton")));
    QVERIFY(!shownIn(page, QStringLiteral("partyField")));
    QVERIFY(shownIn(page, QStringLiteral("saveButton")));
    QVERIFY(shownIn(page, QStringLiteral("shareButton")));
}

// The same two lines priced from two sides. The discount row is the sum of the line discounts, 10
// + 5.5 = 15.50, and is for information: the grand total is sub total plus tax, 169.48 + 30.52 =
// 200.00, with nothing taken off.
void TestCheckoutPage::showsTheTotals_data()
{
    QTest::addColumn<OrderType>("type");
    QTest::addColumn<QStringList>("totals");
    QTest::newRow("sale") << OrderType::sale
                          << QStringList{QStringLiteral("₹ 169.48"), QStringLiteral("₹ 30.52"),
                                         QStringLiteral("₹ 15.50"), QStringLiteral("₹ 200.00")};
    // Four pieces at purchase prices: 4 x 33.90 = 135.60 and 4 x 6.10 = 24.40, together 160.00.
    // The line's own "price" of 50 plays no part in this.
    QTest::newRow("purchase") << OrderType::purchase
                              << QStringList{QStringLiteral("₹ 135.60"), QStringLiteral("₹ 24.40"),
                                             QStringLiteral("₹ 15.50"), QStringLiteral("₹ 160.00")};
}

void TestCheckoutPage::showsTheTotals()
{
    QFETCH(OrderType, type);
    QFETCH(QStringList, totals);
    CheckoutPage *page = open(CheckoutPageArgs{.orderType = type, .order = makeOrder()});
    QCOMPARE(named<QLabel>(page, QStringLiteral("subTotalAmount"))->text(), totals.at(0));
    QCOMPARE(named<QLabel>(page, QStringLiteral("taxAmount"))->text(), totals.at(1));
    QCOMPARE(named<QLabel>(page, QStringLiteral("discountAmount"))->text(), totals.at(2));
    auto *grand = named<QLabel>(page, QStringLiteral("grandTotalAmount"));
    QCOMPARE(grand->text(), totals.at(3));
    QVERIFY(grand->font().bold());
}

// The switch follows the receiver's name alone. A business name without a receiver leaves it off.
void TestCheckoutPage::billToFollowsTheReceiverName_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("businessName");
    QTest::addColumn<bool>("billTo");
    QTest::newRow("receiver named") << "Ravi Kumar"
                                    << "Kumar Stores" << true;
    // The empty literal becomes an empty but non-null string, so makeOrder does set the name. The
    // row after it passes a null string and leaves the name unset; both must leave the switch off.
    QTest::newRow("receiver empty, business named") << ""
                                                    << "Kumar Stores" << false;
    QTest::newRow("no receiver") << QString() << "Kumar Stores" << false;
}

void TestCheckoutPage::billToFollowsTheReceiverName()
{
    QFETCH(QString, receiver);
    QFETCH(QString, businessName);
    QFETCH(bool, billTo);
    CheckoutPage *page = open(argsFor(Kind::sale, makeOrder({.receiver = receiver, .businessName = businessName})));
    QCOMPARE(named<QAbstractButton>(page, QStringLiteral("billToSwitch"))->isChecked(), billTo);
    QCOMPARE(shownIn(page, QStringLiteral("receiverNameField")), billTo);
    auto text = [page](const char *name) {
        return named<CustomTextField2>(page, QString::fromLatin1(name))->lineEdit()->text();
    };
    QCOMPARE(text("receiverNameField"), billTo ? receiver : QString());
    // With the switch off the fields stay blank although the order holds "Kumar Stores", so the
    // page fills them only when it bills to a receiver.
    QCOMPARE(text("businessNameField"), billTo ? businessName : QString());
    QCOMPARE(text("dlNumberField"), QString());
}

void TestCheckoutPage::receiverFieldsWriteTheOrderAtOnce_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("expected"); // receiver, business name, address, GSTIN
    QTest::newRow("receiver name") << "receiverNameField" << QStringList{"Asha", "", "", ""};
    QTest::newRow("business name") << "businessNameField" << QStringList{"", "Asha", "", ""};
    QTest::newRow("business address") << "businessAddressField" << QStringList{"", "", "Asha", ""};
    QTest::newRow("GSTIN") << "gstinField" << QStringList{"", "", "", "Asha"};
    // Expects nothing in the order: the DL number is held by the page and read back through
    // dlNumber().
    QTest::newRow("DL number") << "dlNumberField" << QStringList{"", "", "", ""};
}

// Types into one field and checks all four order fields, so a field wired to the wrong member
// fails even if its own value arrives. No save is pressed anywhere in this test.
void TestCheckoutPage::receiverFieldsWriteTheOrderAtOnce()
{
    QFETCH(QString, field);
    QFETCH(QStringList, expected);
    auto order = makeOrder();
    CheckoutPage *page = open(argsFor(Kind::sale, order));
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("billToSwitch")));
    QVERIFY(shownIn(page, field));
    ScreenDriver::type(named(page, field), QStringLiteral("Asha"));
    // Read straight after the typing and without a wait, because the write belongs to the
    // keystroke. value_or makes an unset field and an empty one compare alike.
    QCOMPARE(order->reciverName.value_or(QString()), expected.at(0));
    QCOMPARE(order->businessName.value_or(QString()), expected.at(1));
    QCOMPARE(order->businessAddress.value_or(QString()), expected.at(2));
    QCOMPARE(order->gst.value_or(QString()), expected.at(3));
    QCOMPARE(page->dlNumber(), field == QLatin1String("dlNumberField") ? QStringLiteral("Asha") : QString());
    // Leaving with the back arrow keeps what was written.
    m_shell->navigator().pop();
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<CheckoutPage *>(m_shell->topPage()), kTryMs);
    // The page is gone by now, but the test still holds the order, so this reads what the page
    // left in it.
    QCOMPARE(order->reciverName.value_or(QString()), expected.at(0));
}

// Rows are added and removed at the end of the list. Walks from one row to three and back to one,
// and checks that the amounts of the rows that stay are untouched.
void TestCheckoutPage::paymentRowsComeAndGoFromTheEnd()
{
    CheckoutPage *page = open(argsFor(Kind::sale));
    PaymentRowsEditor *rows = page->paymentRows();
    QCOMPARE(rows->rowCount(), 1);
    // A single row always pays the whole grand total, so there is nothing to type. The field opens
    // up as soon as a second row makes a split possible.
    QVERIFY(!rows->amountField(0)->lineEdit()->isEnabled());
    QCOMPARE(removableRows(page), QList<int>());
    QCOMPARE(rows->modeField(0)->comboBox()->placeholderText(), QStringLiteral("Payment Mode"));
    // Nothing is chosen in advance; -1 is what makes the box show its placeholder, and what the
    // "no mode" validator reports on Save.
    QCOMPARE(rows->modeField(0)->comboBox()->currentIndex(), -1);
    QStringList modes;
    for (int i = 0; i < rows->modeField(0)->comboBox()->count(); ++i)
        modes.append(rows->modeField(0)->comboBox()->itemText(i));
    QCOMPARE(modes, (QStringList{"Cash", "Credit", "Bank Transfer", "UPI"}));
    QCOMPARE(rows->addChip()->text(), QStringLiteral("Payment Mode"));

    ScreenDriver::click(rows->addChip());
    ScreenDriver::click(rows->addChip());
    QCOMPARE(rows->rowCount(), 3);
    QVERIFY(rows->amountField(0)->lineEdit()->isEnabled());
    QVERIFY(rows->amountField(2)->lineEdit()->isEnabled());
    // Row 1 had its own remove button until row 2 was added. The icon moves to the last row, so a
    // gap in the middle cannot arise.
    QCOMPARE(removableRows(page), QList<int>{2});

    typeAmount(page, 0, QStringLiteral("120"));
    typeAmount(page, 1, QStringLiteral("80"));
    ScreenDriver::click(rows->removeButton(2));
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(removableRows(page), QList<int>{1});
    QCOMPARE(rows->amountField(0)->lineEdit()->text(), QStringLiteral("120"));
    QCOMPARE(rows->amountField(1)->lineEdit()->text(), QStringLiteral("80"));

    ScreenDriver::click(rows->removeButton(1));
    QCOMPARE(rows->rowCount(), 1);
    // One row left: its amount is cleared and left to the grand total again.
    QCOMPARE(rows->amountField(0)->lineEdit()->text(), QString());
    QVERIFY(!rows->amountField(0)->lineEdit()->isEnabled());
    QCOMPARE(removableRows(page), QList<int>());
    // Looks for the buttons as objects: with one row left there is none on the page, not even a
    // hidden one.
    QCOMPARE(page->findChildren<QAbstractButton *>(QStringLiteral("removePaymentButton")).size(), 0);
}

// One row to start with plus three clicks makes four, the limit. One more click is sent to show
// that it is ignored, and removing a row has to open the chip again.
void TestCheckoutPage::addChipStopsAtFourRows()
{
    CheckoutPage *page = open(argsFor(Kind::sale));
    PaymentRowsEditor *rows = page->paymentRows();
    for (int i = 0; i < 3; ++i)
        ScreenDriver::click(rows->addChip());
    QCOMPARE(rows->rowCount(), 4);
    // The chip tells through its canAdd property whether another row fits, so that is what is
    // checked next to the row count.
    QCOMPARE(rows->addChip()->property("canAdd").toBool(), false);
    ScreenDriver::click(rows->addChip());
    QCOMPARE(rows->rowCount(), 4);
    ScreenDriver::click(rows->removeButton(3));
    QCOMPARE(rows->rowCount(), 3);
    QCOMPARE(rows->addChip()->property("canAdd").toBool(), true);
}

// Each row names the payment row under test and the messages expected there; an empty text stands
// for no message. The first row and the second have different wording for an amount over the
// limit.
void TestCheckoutPage::validatorsShowTheirMessages_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("modeMessage");
    QTest::addColumn<QString>("amountMessage");
    QTest::newRow("no mode") << 0 << ""
                             << ""
                             << "Please select a mode of payment"
                             << "";
    // The amount is valid, so the missing mode is reported by itself. In the row before, the
    // amount is empty as well, and still the mode message is the one that appears.
    QTest::newRow("no mode, second row") << 1 << ""
                                         << "10"
                                         << "Please select a mode of payment"
                                         << "";
    QTest::newRow("first over the limit") << 0 << "Cash"
                                          << "100000"
                                          << ""
                                          << "Maximum value is 99999";
    QTest::newRow("first with a comma") << 0 << "Cash"
                                        << "1,000"
                                        << ""
                                        << "(,) character are not allowed";
    QTest::newRow("second over the limit") << 1 << "UPI"
                                           << "100000"
                                           << ""
                                           << "Amount not correct";
    QTest::newRow("second with a comma") << 1 << "UPI"
                                         << "1,000"
                                         << ""
                                         << "(,) character are not allowed";
    QTest::newRow("first no number") << 0 << "Cash"
                                     << "12a"
                                     << ""
                                     << "Enter a valid amount";
    // 99999 is still accepted, so the limit is inclusive. Nothing is stored in this row either:
    // 99999 + 100 is not the grand total of 200.00, so the sum check stops the save after the
    // fields have passed.
    QTest::newRow("first at the limit") << 0 << "Cash"
                                        << "99999"
                                        << ""
                                        << "";
    QTest::newRow("second no number") << 1 << "UPI"
                                      << "1.2.3"
                                      << ""
                                      << "Enter a valid amount";
}

void TestCheckoutPage::validatorsShowTheirMessages()
{
    QFETCH(int, row);
    QFETCH(QString, mode);
    QFETCH(QString, amount);
    QFETCH(QString, modeMessage);
    QFETCH(QString, amountMessage);
    CheckoutPage *page = open(argsFor(Kind::sale));
    PaymentRowsEditor *rows = page->paymentRows();
    // Two rows, so the first amount can be typed; the other row is valid.
    ScreenDriver::click(rows->addChip());
    // The row that is not under test: 1 for row 0, and 0 for row 1. It gets valid values so that
    // each message can be tied to one field.
    const int other = 1 - row;
    chooseMode(page, other, QStringLiteral("Cash"));
    typeAmount(page, other, QStringLiteral("100"));
    // An empty mode means the box is left as it opened, with nothing chosen.
    if (!mode.isEmpty())
        chooseMode(page, row, mode);
    typeAmount(page, row, amount);
    // Validated only on Save, never while typing.
    QCOMPARE(rows->modeField(row)->errorText(), QString());
    QCOMPARE(rows->amountField(row)->errorText(), QString());
    pressStore(page);
    QCOMPARE(rows->modeField(row)->errorText(), modeMessage);
    QCOMPARE(rows->amountField(row)->errorText(), amountMessage);
    QCOMPARE(rows->modeField(other)->errorText(), QString());
    QCOMPARE(rows->amountField(other)->errorText(), QString());
    // A request that was just sent may not have been recorded yet, so the service is left to
    // settle before its absence is checked.
    m_service->settle();
    // The sales counter is the first thing a save asks for, so its absence shows that the save
    // stopped before any traffic, not merely before the store.
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/salesNum")).isEmpty());
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).isEmpty());
}

// A text that is a number as a whole, also negative or with spaces around it, starts no search; a
// name that merely contains a digit does. Purchases look for suppliers, and the other types listed
// look for customers.
void TestCheckoutPage::partySearchWaitsForTheLastKeystroke_data()
{
    QTest::addColumn<OrderType>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("searchType"); // empty: no search
    QTest::newRow("sale") << OrderType::sale << "Ram"
                          << "customer";
    QTest::newRow("a name with a digit") << OrderType::sale << "Ram 1"
                                         << "customer";
    QTest::newRow("sale return") << OrderType::saleReturn << "Ram"
                                 << "customer";
    QTest::newRow("purchase") << OrderType::purchase << "Ram"
                              << "supplier";
    QTest::newRow("digits") << OrderType::sale << "12345"
                            << "";
    QTest::newRow("negative with spaces") << OrderType::sale << " -12 "
                                          << "";
}

// Follows one search from the keystrokes to the list: the wait restarts with each key, ends once,
// and just then may a request go out.
void TestCheckoutPage::partySearchWaitsForTheLastKeystroke()
{
    QFETCH(OrderType, type);
    QFETCH(QString, typed);
    QFETCH(QString, searchType);
    CheckoutPage *page = open(CheckoutPageArgs{.orderType = type, .order = makeOrder()});
    FaultLayer &faults = m_service->faults();
    // The wait after the last keystroke is watched, not timed: each keystroke
    // starts it again, and only its end may ask.
    auto *debounce = page->partyField()->findChild<QTimer *>(QStringLiteral("partySearchDebounce"));
    QVERIFY(debounce);
    QCOMPARE(debounce->interval(), int(PartyField::kDebounce.count()));
    QSignalSpy waited(debounce, &QTimer::timeout);
    // Starts at -1, so that the later comparison with 0 also fails when the slot below never ran.
    qsizetype searchesBeforeTheWaitEnded = -1;
    // The context object of the connection below. It is destroyed before the counter that the
    // lambda captured by reference, which ends the connection while that counter still exists.
    const QObject watching;
    connect(debounce, &QTimer::timeout, &watching,
            [&] { searchesBeforeTheWaitEnded = faults.requestsTo(QStringLiteral("/party/search")).size(); });
    ScreenDriver::type(page->partyField(), typed);
    QVERIFY(debounce->isActive());
    QVERIFY(faults.requestsTo(QStringLiteral("/party/search")).isEmpty());
    // Three keys for "Ram" give one timeout, not three, as each key starts the timer again before
    // it runs out.
    QTRY_COMPARE_WITH_TIMEOUT(waited.count(), 1, kTryMs);
    QCOMPARE(searchesBeforeTheWaitEnded, 0);
    // For a number the wait runs out like any other, so the decision not to search is taken at its
    // end. Without a search there is also no list to show.
    if (searchType.isEmpty()) {
        m_service->settle();
        QVERIFY(faults.requestsTo(QStringLiteral("/party/search")).isEmpty());
        QVERIFY(!page->partyField()->completer()->popup()->isVisible());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(faults.requestsTo(QStringLiteral("/party/search")).size(), 1, kTryMs);
    const QUrlQuery query(QString::fromUtf8(faults.requestsTo(QStringLiteral("/party/search")).first().query));
    // Decoded in full, because a text such as "Ram 1" travels with its space encoded.
    QCOMPARE(query.queryItemValue(QStringLiteral("searchQuery"), QUrl::FullyDecoded), typed);
    QCOMPARE(query.queryItemValue(QStringLiteral("type")), searchType);
    // The suggestions in the service's order, with the party's name.
    QAbstractItemView *popup = page->partyField()->completer()->popup();
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), kTryMs);
    QCOMPARE(popup->model()->rowCount(), 2);
    QCOMPARE(popup->model()->index(0, 0).data().toString(), QStringLiteral("Ram Traders"));
    QCOMPARE(popup->model()->index(1, 0).data().toString(), QStringLiteral("Ramesh"));
    QVERIFY(qobject_cast<PartySuggestionTile *>(popup->itemDelegate()));
    // One wait, one search: nothing is left to ask again.
    QVERIFY(!debounce->isActive());
    QCOMPARE(waited.count(), 1);
    m_service->settle();
    QCOMPARE(faults.requestsTo(QStringLiteral("/party/search")).size(), 1);
}

// "how" tells what is done with the party field before Save, and "stored" whether the credit sale
// may then go through. What counts is a party chosen from the list, by mouse or by key, that has
// not been edited since.
void TestCheckoutPage::creditNeedsAChosenParty_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stored");
    QTest::newRow("empty field") << "empty" << false;
    QTest::newRow("typed, never chosen") << "typed" << false;
    QTest::newRow("chosen with a click") << "click" << true;
    QTest::newRow("chosen with Enter") << "enter" << true;
    QTest::newRow("chosen, then edited") << "edited" << false;
}

void TestCheckoutPage::creditNeedsAChosenParty()
{
    QFETCH(QString, how);
    QFETCH(bool, stored);
    auto order = makeOrder();
    CheckoutPage *page = open(argsFor(Kind::sale, order));
    chooseMode(page, 0, QStringLiteral("Credit"));
    QVERIFY(page->isCredit());
    if (how == QLatin1String("typed")) {
        // Types the full name of a party that exists. Even an exact match is not a choice, so the
        // order stays without a party.
        ScreenDriver::type(page->partyField(), QStringLiteral("Ram Traders"));
    } else if (how != QLatin1String("empty")) {
        chooseParty(page, QStringLiteral("Ram"), 0, how == QLatin1String("enter"));
        QCOMPARE(page->partyField()->text(), QStringLiteral("Ram Traders"));
        QVERIFY(order->party);
        QCOMPARE(order->party->id, QStringLiteral("pa1"));
        if (how == QLatin1String("edited")) {
            // One more letter makes it "Ram Tradersx". The text no longer names the chosen party,
            // so the party has to leave the order at once and not at the next Save.
            ScreenDriver::type(page->partyField(), QStringLiteral("x"));
            QVERIFY(!order->party);
        }
    }
    pressStore(page);
    const QString message = stored ? QString() : QStringLiteral("Please select a party for credit order");
    QCOMPARE(page->partyField()->errorText(), message);
    if (!stored) {
        m_service->settle();
        QVERIFY(m_service->faults().requestsTo(QStringLiteral("/salesNum")).isEmpty());
        QVERIFY(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 1, kTryMs);
    const QString body = QString::fromUtf8(
        m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).first().body);
    // The id has to be in the stored sale, so the choice reached the request and not just the
    // screen.
    QVERIFY2(body.contains(QStringLiteral("pa1")), qPrintable(body));
}

void TestCheckoutPage::choosingThePartyAnswersTheCreditMessage_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("chosen with a click") << false;
    QTest::newRow("chosen with Enter") << true;
}

// Save comes first here and the choice second, the other way round from creditNeedsAChosenParty.
// The message has to go with the choice itself.
void TestCheckoutPage::choosingThePartyAnswersTheCreditMessage()
{
    QFETCH(bool, byKey);
    auto order = makeOrder();
    CheckoutPage *page = open(argsFor(Kind::sale, order));
    chooseMode(page, 0, QStringLiteral("Credit"));
    pressStore(page);
    const QString message = QStringLiteral("Please select a party for credit order");
    QCOMPARE(page->partyField()->errorText(), message);
    // The label is looked up while its message is showing, so the same widget can be checked for
    // being hidden after the choice.
    auto *shown = named<QLabel>(page->partyField(), QStringLiteral("errorText"));
    QVERIFY(shown->isVisible());

    chooseParty(page, QStringLiteral("Ram"), 0, byKey);
    // Gone with the choice, before any further Save.
    QCOMPARE(page->partyField()->errorText(), QString());
    QVERIFY(!shown->isVisible());
    // Choosing a party clears the message but must not store by itself; that takes the second
    // press.
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).isEmpty());
    pressStore(page);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 1, kTryMs);
    QCOMPARE(page->partyField()->errorText(), QString());
}

// Whether a party is required depends on the payment rows as they are now. The typed "Walk-in" is
// not a chosen party: it blocks the save while a credit row exists and is accepted once that row
// is gone.
void TestCheckoutPage::removingTheCreditRowMakesThePartyOptional()
{
    CheckoutPage *page = open(argsFor(Kind::sale));
    PaymentRowsEditor *rows = page->paymentRows();
    ScreenDriver::click(rows->addChip());
    chooseMode(page, 0, QStringLiteral("Cash"));
    chooseMode(page, 1, QStringLiteral("Credit"));
    QVERIFY(page->isCredit());
    ScreenDriver::type(page->partyField(), QStringLiteral("Walk-in"));
    pressStore(page);
    QCOMPARE(page->partyField()->errorText(), QStringLiteral("Please select a party for credit order"));
    // The credit mode was put in row 1 because the last row is the one that can be removed. The
    // cash row left behind then pays the whole grand total, so no amounts have to be typed.
    ScreenDriver::click(rows->removeButton(1));
    QVERIFY(!page->isCredit());
    pressStore(page);
    QCOMPARE(page->partyField()->errorText(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 1, kTryMs);
}

void TestCheckoutPage::addIconAsksForANewParty_data()
{
    QTest::addColumn<OrderType>("type");
    QTest::addColumn<QString>("partyType");
    QTest::newRow("sale") << OrderType::sale << "customer";
    QTest::newRow("sale return") << OrderType::saleReturn << "customer";
    QTest::newRow("purchase") << OrderType::purchase << "supplier";
}

// Uses a recording navigator in place of the signed-in window, so the arguments of the opened
// route can be looked at directly. partyFormReturnsToCheckout goes through the real form.
void TestCheckoutPage::addIconAsksForANewParty()
{
    QFETCH(OrderType, type);
    QFETCH(QString, partyType);
    RecordingNavigator recording;
    recording.route<CreatePartyArguments>(QStringLiteral("/create_party"));
    auto *page = new CheckoutPage(CheckoutPageArgs{.orderType = type, .order = makeOrder()});
    recording.start(page, QStringLiteral("/checkout"));
    QTRY_VERIFY_WITH_TIMEOUT(page->partyField()->isVisible(), kTryMs);
    page->partyField()->addAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(recording.opened.size(), 1, kTryMs);
    QCOMPARE(recording.opened.first().name, QStringLiteral("/create_party"));
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // argument type fails at the next line.
    const auto *arguments = std::any_cast<CreatePartyArguments>(&recording.opened.first().argument);
    QVERIFY(arguments);
    // All fields but the type are empty, which is what makes this a request for a new party and
    // not for editing one.
    QCOMPARE(arguments->id, QString());
    QCOMPARE(arguments->name, QString());
    QCOMPARE(arguments->phoneNumber, QString());
    QCOMPARE(arguments->address, QString());
    QCOMPARE(arguments->type, partyType);
}

void TestCheckoutPage::partyFormReturnsToCheckout()
{
    CheckoutPage *page = open(argsFor(Kind::sale));
    // The party form opens over the checkout, and the checkout is there again once it is saved.
    page->partyField()->addAction()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames().last(), QStringLiteral("/create_party"), kTryMs);
    QWidget *form = m_shell->topPage();
    QCOMPARE(form->objectName(), QStringLiteral("createPartyPage"));
    ScreenDriver::type(ScreenDriver::named(form, QStringLiteral("nameField")), QStringLiteral("Walk-in Wholesale"));
    ScreenDriver::click(ScreenDriver::named<QAbstractButton>(form, QStringLiteral("saveButton")));
    // Compares the page pointer itself: the form was opened over the checkout, so the very same
    // page must come back, with everything entered in it.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->topPage(), page, kTryMs);
    QCOMPARE(m_shell->routeNames().last(), QStringLiteral("/checkout"));
    QVERIFY(page->partyField()->isVisible());
    const auto sent = m_service->faults().requestsTo(QStringLiteral("/party/new"));
    QCOMPARE(sent.size(), 1);
    COMPARE_JSON(TestJson::bodyOf(sent.first())["type"], Json("customer"));
}

// The order of the requests is part of the expectation: the three counters, then the store, then
// the held bill. Deleting before the store had succeeded could lose the bill.
void TestCheckoutPage::saveStoresTheSaleThenDeletesTheHeldBill_data()
{
    QTest::addColumn<QString>("kotId");
    QTest::addColumn<QStringList>("expected");
    const QStringList stored = {QStringLiteral("GET /salesNum"), QStringLiteral("GET /purchasesNum"),
                                QStringLiteral("GET /estimatesNum"), QStringLiteral("POST /salesOrder/new")};
    QTest::newRow("held order") << "K1" << stored + QStringList{QStringLiteral("DELETE /billingOrder/K1")};
    QTest::newRow("never held") << "" << stored;
}

void TestCheckoutPage::saveStoresTheSaleThenDeletesTheHeldBill()
{
    QFETCH(QString, kotId);
    QFETCH(QStringList, expected);
    auto order = makeOrder({.kotId = kotId});
    CheckoutPage *page = open(argsFor(Kind::sale, order));
    chooseMode(page, 0, QStringLiteral("Cash"));
    pressStore(page);
    // The page may count as stored before the held bill's DELETE has been recorded, so the number
    // of requests is waited for separately. The settling after that lets a surplus request show up
    // before the lists are compared.
    QTRY_VERIFY_WITH_TIMEOUT(page->documentStored(), kTryMs);
    const QStringList watched = {QStringLiteral("/salesNum"), QStringLiteral("/purchasesNum"),
                                 QStringLiteral("/estimatesNum"), QStringLiteral("/salesOrder"),
                                 QStringLiteral("/billingOrder")};
    FaultLayer &faults = m_service->faults();
    QTRY_COMPARE_WITH_TIMEOUT(recordedPaths(faults, watched).size(), expected.size(), kTryMs);
    m_service->settle();
    QCOMPARE(recordedPaths(faults, watched), expected);
    const Json body = TestJson::bodyOf(faults.requestsTo(QStringLiteral("/salesOrder/new")).first());
    // The service reported 41 sales, so this one is number 42. The page's own counters, checked
    // below, still hold the reported values.
    QCOMPARE(QString::fromStdString(body.value("invoiceNum", std::string())), QStringLiteral("42"));
    // One row pays the grand total, which the row now shows.
    QCOMPARE(page->paymentRows()->amountField(0)->lineEdit()->text(), QStringLiteral("200.00"));
    QCOMPARE(page->counters().salesNum, std::optional<qint64>(41));
    QCOMPARE(page->counters().purchasesNum, std::optional<qint64>(7));
    QCOMPARE(page->counters().estimatesNum, std::optional<qint64>(3));
}

// 100 + 99 = 199 against a grand total of 200.00. Each amount is valid by itself, so the fields
// show nothing and the mismatch is told in a snack bar.
void TestCheckoutPage::amountMismatchStopsSave()
{
    auto order = makeOrder({.kotId = QStringLiteral("K1")});
    CheckoutPage *page = open(argsFor(Kind::sale, order));
    ScreenDriver::click(page->paymentRows()->addChip());
    chooseMode(page, 0, QStringLiteral("Cash"));
    chooseMode(page, 1, QStringLiteral("UPI"));
    typeAmount(page, 0, QStringLiteral("100"));
    typeAmount(page, 1, QStringLiteral("99"));
    pressStore(page);
    const QString mismatch = QStringLiteral("Payment amount mismatch. Check grand total.");
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, mismatch), kTryMs);
    m_service->settle();
    // Said once, not once by the submit and again by the page: every message queued has been shown.
    SnackBarHost *snackBars = m_shell->app().snackBarHost();
    QTRY_VERIFY_WITH_TIMEOUT(!snackBars->isShowing() && snackBars->queueLength() == 0, kTryMs);
    QCOMPARE(m_shell->snackBars().count({SnackBarKind::Error, mismatch}), 1);
    // Not even the counters are asked for, so the sum is checked before any request, and the held
    // bill K1 stays.
    QCOMPARE(
        recordedPaths(m_service->faults(),
                      {QStringLiteral("/salesNum"), QStringLiteral("/salesOrder"), QStringLiteral("/billingOrder")}),
        QStringList());
    QVERIFY(named(page, QStringLiteral("checkoutForm"))->isVisible());
    QVERIFY(named<QAbstractButton>(page, QStringLiteral("saveButton"))->isEnabled());
    // Once they add up, the same Save stores.
    typeAmount(page, 1, QStringLiteral("100"));
    // The amounts are now 100 + 100 = 200. The same button works again without reopening the page,
    // so the refused attempt has left no lock behind.
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->documentStored(), kTryMs);
}

// The container's own message, for a failure the service did not report,
// reaches the window's snack bar once.
void TestCheckoutPage::counterWithoutItsNumberIsSaidOnce()
{
    // The request itself succeeds with status 200, and just the number is missing. The failure is
    // therefore found by the checkout and not reported as an error answer.
    m_service->faults().respond(QStringLiteral("/salesNum"), 200, R"({})", "GET");
    CheckoutPage *page = open(argsFor(Kind::sale));
    chooseMode(page, 0, QStringLiteral("Cash"));
    pressStore(page);
    const QString message = QStringLiteral("The service sent no invoice number. Try again.");
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, message), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("checkoutForm"))->isVisible(), kTryMs);
    SnackBarHost *snackBars = m_shell->app().snackBarHost();
    // Counting must wait until the queue is empty: a second copy of the message would be shown
    // after the first and would be missed by an earlier count.
    QTRY_VERIFY_WITH_TIMEOUT(!snackBars->isShowing() && snackBars->queueLength() == 0, kTryMs);
    QCOMPARE(m_shell->snackBars().count({SnackBarKind::Error, message}), 1);
    QVERIFY(!page->documentStored());
    // Without an invoice number there must be no store, so the save ends at the counter.
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).isEmpty());
}

// Each of the four steps of a save is refused in turn. The counters come before the store, so
// refusing one means 0 store requests; refusing the sale itself means that 1 was sent.
void TestCheckoutPage::refusedStoreKeepsTheForm_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("stores"); // store requests sent by the refused Save
    QTest::newRow("sales counter") << "/salesNum" << QByteArray("GET") << 0;
    QTest::newRow("purchases counter") << "/purchasesNum" << QByteArray("GET") << 0;
    QTest::newRow("estimates counter") << "/estimatesNum" << QByteArray("GET") << 0;
    QTest::newRow("the sale") << "/salesOrder/new" << QByteArray("POST") << 1;
}

// Fills in a split payment and a credit party first, so there is something to lose. After the
// refusal the form must hold every entry, and the same Save must then succeed.
void TestCheckoutPage::refusedStoreKeepsTheForm()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    QFETCH(int, stores);
    FaultLayer &faults = m_service->faults();
    // Replaces one of the canned answers given in init; the other steps go on working, so the save
    // gets as far as the chosen path.
    faults.respond(path, 500, R"({"message":"Store is closed"})", method);
    auto order = makeOrder({.kotId = QStringLiteral("K1")});
    CheckoutPage *page = open(argsFor(Kind::sale, order));
    ScreenDriver::click(page->paymentRows()->addChip());
    chooseMode(page, 0, QStringLiteral("Cash"));
    chooseMode(page, 1, QStringLiteral("Credit"));
    typeAmount(page, 0, QStringLiteral("150"));
    typeAmount(page, 1, QStringLiteral("50"));
    // Suggestion 1 is Ramesh, pa2. The second payment row is credit, so without a chosen party the
    // save would stop in the form and never reach the refused request.
    chooseParty(page, QStringLiteral("Ram"), 1);
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<CheckoutError>(page->cubit()->state()), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(named(page, QStringLiteral("checkoutForm"))->isVisible(), kTryMs);
    QVERIFY(m_shell->shown(SnackBarKind::Error, QStringLiteral("Store is closed")));
    QVERIFY(!page->documentStored());
    QCOMPARE(faults.requestsTo(QStringLiteral("/salesOrder/new")).size(), stores);
    PaymentRowsEditor *rows = page->paymentRows();
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->modeField(0)->currentChoice(), std::optional<QString>(QStringLiteral("Cash")));
    QCOMPARE(rows->modeField(1)->currentChoice(), std::optional<QString>(QStringLiteral("Credit")));
    QCOMPARE(rows->amountField(0)->lineEdit()->text(), QStringLiteral("150"));
    QCOMPARE(rows->amountField(1)->lineEdit()->text(), QStringLiteral("50"));
    QCOMPARE(page->partyField()->text(), QStringLiteral("Ramesh"));
    QCOMPARE(order->party->id, QStringLiteral("pa2"));
    m_service->settle();
    // The held bill may go only once the sale is stored; here it is the one copy the service has.
    QVERIFY(faults.requestsTo(QStringLiteral("/billingOrder/K1")).isEmpty());

    // The same Save goes again once the service takes it.
    auto *save = named<QAbstractButton>(page, QStringLiteral("saveButton"));
    QVERIFY(save->isEnabled());
    faults.clearFaults();
    // clearFaults drops the canned answers along with the refusal, so they are all given again.
    // The recorded requests stay, which is why the next count is stores + 1.
    answerDocuments();
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->documentStored(), kTryMs);
    QCOMPARE(faults.requestsTo(QStringLiteral("/salesOrder/new")).size(), stores + 1);
    QTRY_COMPARE_WITH_TIMEOUT(faults.requestsTo(QStringLiteral("/billingOrder/K1")).size(), 1, kTryMs);
}

// Keeps the store request unanswered, so the page stays in its storing state for as long as the
// test needs to press the buttons.
void TestCheckoutPage::whileStoringSaveDoesNothing()
{
    Preferences::setBool(PreferenceKeys::shareButton, true);
    m_service->faults().hang(QStringLiteral("/salesOrder/new"), "POST");
    CheckoutPage *page = open(argsFor(Kind::sale));
    QSignalSpy spy(page, &CheckoutPage::shareRequested);
    chooseMode(page, 0, QStringLiteral("Cash"));
    pressStore(page);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 1, kTryMs);
    // The spinner takes the place of the form while a store is under way, but the bottom bar lies
    // outside this swap.
    QVERIFY(shownIn(page, QStringLiteral("checkoutSpinner")));
    QVERIFY(!shownIn(page, QStringLiteral("checkoutForm")));
    // The bottom bar stays: Save does nothing, Share still shares.
    QVERIFY(shownIn(page, QStringLiteral("saveButton")));
    pressStore(page);
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("shareButton")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kTryMs);
    // The second argument of shareRequested tells whether the share follows a store. The sale is
    // still on its way, so a press on Share gives false.
    QCOMPARE(spy.at(0).at(1).toBool(), false);
    m_service->settle();
    // One counter request as well as one store: the second press did not even begin another save.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/salesNum")).size(), 1);
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 1);
}

void TestCheckoutPage::storedDocumentIsNotStoredAgain()
{
    CheckoutPage *page = open(argsFor(Kind::sale));
    chooseMode(page, 0, QStringLiteral("Cash"));
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<CheckoutSuccess>(page->cubit()->state()), kTryMs);
    auto *save = named<QAbstractButton>(page, QStringLiteral("saveButton"));
    QVERIFY(!save->isEnabled());
    // Tries both ways in: a mouse click on the screen, and click(), which a disabled
    // QAbstractButton ignores as well.
    ScreenDriver::click(save);
    save->click();
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 1);
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/salesNum")).size(), 1);
}

// Pairs each kind with its message and the request it must send. A stored estimate uses one path
// for two outcomes, and PUT or POST tells an update from a conversion.
void TestCheckoutPage::successSaysWhatWasStored_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("request");
    QTest::newRow("sale") << Kind::sale << "Order was created successfully"
                          << "POST /salesOrder/new";
    QTest::newRow("purchase") << Kind::purchase << "Order was created successfully"
                              << "POST /purchaseOrder/new";
    QTest::newRow("sale return") << Kind::saleReturn << "Order was created successfully"
                                 << "POST /salesOrder/return";
    QTest::newRow("new estimate") << Kind::newEstimate << "Estimate Created Successfully"
                                  << "POST /estimate/new";
    QTest::newRow("estimate update") << Kind::storedEstimate << "Estimate Updated successfully"
                                     << "PUT /estimate/e1e1e1e1e1e1e1e1e1e1e1e1";
    QTest::newRow("estimate converted") << Kind::storedEstimateConverting << "Estimate Converted to Sale"
                                        << "POST /estimate/e1e1e1e1e1e1e1e1e1e1e1e1";
}

void TestCheckoutPage::successSaysWhatWasStored()
{
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(QString, request);
    CheckoutPage *page = open(argsFor(kind));
    if (kind == Kind::storedEstimateConverting)
        ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("convertToSaleSwitch")));
    // Sale returns and estimates that are not being converted show no payment rows, so there is no
    // mode to choose for them.
    if (shownIn(page, QStringLiteral("paymentRows")))
        chooseMode(page, 0, QStringLiteral("Cash"));
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, text), kTryMs);
    QCOMPARE(m_shell->count(text), 1);
    // Checks that the request is among those recorded rather than the full list; the order of a
    // sale's requests has its own test. The counters do not match these paths.
    QVERIFY(
        recordedPaths(m_service->faults(),
                      {QStringLiteral("/salesOrder"), QStringLiteral("/purchaseOrder"), QStringLiteral("/estimate")})
            .contains(request));
}

// The signal has two sources: the Share button, with false as its second argument, and a finished
// store, with true. Both must carry the shop's user.
void TestCheckoutPage::shareRequestedAfterStoreAndFromShare()
{
    Preferences::setBool(PreferenceKeys::shareButton, true);
    CheckoutPage *page = open(argsFor(Kind::sale));
    QSignalSpy spy(page, &CheckoutPage::shareRequested);
    QTRY_VERIFY_WITH_TIMEOUT(shownIn(page, QStringLiteral("shareButton")), kTryMs);
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("shareButton")));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kTryMs);
    QCOMPARE(spy.at(0).at(0).value<User>().email, std::optional<QString>(kEmail));
    QCOMPARE(spy.at(0).at(1).toBool(), false);

    chooseMode(page, 0, QStringLiteral("UPI"));
    pressStore(page);
    // No second press on Share here: the store alone raises the signal again.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, kTryMs);
    QCOMPARE(spy.at(1).at(0).value<User>().email, std::optional<QString>(kEmail));
    QCOMPARE(spy.at(1).at(1).toBool(), true);
    // The shop's user read at open is the page's too.
    QCOMPARE(page->user().email, std::optional<QString>(kEmail));
}

// Leaves three routes on the stack: the base, the cart and the checkout. The checkout gets the
// cart's own order, as in the app, so the tests using this can check that a stored order does not
// stay behind in a cart. Null when either page did not come up.
CheckoutPage *TestCheckoutPage::openOverTheCart()
{
    m_shell->open(QStringLiteral("/create_sale"), BillingPageArgs{.orderItems = makeOrder()->orderItems});
    auto *cart = qobject_cast<CreateSale *>(m_shell->topPage());
    if (!cart)
        return nullptr;
    return open(CheckoutPageArgs{.orderType = OrderType::sale, .order = cart->order()});
}

// The shop's user may have been read before the failure or not at all. The first case can go on
// with what it has; the second has to offer a retry in the dialog.
void TestCheckoutPage::storedDocumentLeavesTheCartWhateverFollows_data()
{
    QTest::addColumn<bool>("userAtOpen"); // "/me" answered when the checkout opened
    QTest::newRow("shop read at open") << true;
    QTest::newRow("shop never read") << false;
}

// "/me" fails after the store: the share dialog opens all the same, and
// closing it leaves the cart that still holds the stored order.
void TestCheckoutPage::storedDocumentLeavesTheCartWhateverFollows()
{
    QFETCH(bool, userAtOpen);
    FaultLayer &faults = m_service->faults();
    // Registered before the page opens, so the very first read fails. In the other case the
    // failure is added later, once that read has been answered.
    if (!userAtOpen)
        faults.respond(QStringLiteral("/me"), 500, R"({"message":"Try later"})", "GET");
    CheckoutPage *page = openOverTheCart();
    QVERIFY(page);
    QCOMPARE(m_shell->routeNames().size(), 3);
    if (userAtOpen) {
        // Without this wait the failing answer below could still catch the first read and turn
        // this row into the other one.
        QTRY_VERIFY_WITH_TIMEOUT(page->user().email, kTryMs);
        faults.respond(QStringLiteral("/me"), 500, R"({"message":"Try later"})", "GET");
    }
    chooseMode(page, 0, QStringLiteral("Cash"));
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Order was created successfully")),
                             kTryMs);

    ShareDialog *dialog = nullptr;
    // The dialog is looked up anew at each try, because it is created some time after the success
    // message. The pointer found last is the one used below.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = page->findChild<ShareDialog *>()) && dialog->isVisible(), kTryMs);
    QVERIFY(dialog->afterSale());
    QWidget *retry = named(dialog, QStringLiteral("shopDetailsRetry"));
    // The retry is offered just when no shop was read; with one from the opening, the failed
    // second read is not mentioned.
    QCOMPARE(retry && retry->isVisibleTo(dialog), !userAtOpen);
    QCOMPARE(dialog->shopUser().email, userAtOpen ? std::optional<QString>(kEmail) : std::nullopt);
    if (!userAtOpen) {
        // Asked again once "/me" answers: the dialog and what the page prints have the shop.
        faults.clearFaults();
        // Needed because clearing the faults, done to let "/me" answer again, also removed the
        // canned documents.
        answerDocuments();
        ScreenDriver::click(named<QAbstractButton>(retry, QStringLiteral("shopDetailsRetryButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!retry->isVisibleTo(dialog), kTryMs);
        QCOMPARE(dialog->shopUser().email, std::optional<QString>(kEmail));
        QCOMPARE(page->user().email, std::optional<QString>(kEmail));
    }

    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("closeButton")));
    // Closing the dialog leaves the checkout and the cart in one go, from three routes down to the
    // base. Stopping at the cart would offer the stored order for sale again.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 1);
}

// Back from a checkout that stored its document, before the share dialog is up.
void TestCheckoutPage::backAfterAStoreLeadsPastTheCart()
{
    CheckoutPage *page = openOverTheCart();
    QVERIFY(page);
    // The first read has to be answered before the next line makes "/me" hang, or the page would
    // have no user at all.
    QTRY_VERIFY_WITH_TIMEOUT(page->user().email, kTryMs);
    // After a store the page asks for the user again before it opens the share dialog. With no
    // answer to that the dialog stays away, which leaves time to press the back arrow.
    m_service->faults().hang(QStringLiteral("/me"), "GET");
    chooseMode(page, 0, QStringLiteral("Cash"));
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Order was created successfully")),
                             kTryMs);
    QVERIFY(!page->findChild<ShareDialog *>());

    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("backButton")));
    // The back arrow skips the cart, as closing the dialog does, although it would normally lead
    // back one page.
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute}, kTryMs);
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 1);
}

// A reopened sale must show what was charged, not today's price. The line says 118 while its
// product says 90, with no base price or tax given, so both are worked out from the 118 at 18 per
// cent: 118 / 1.18 = 100.00, and 18.00 tax.
void TestCheckoutPage::reopenedSaleShowsRepricedTotals()
{
    Json map = TestJson::parse(QStringLiteral(
        R"({"invoiceNum":"17","orderItems":[{"price":118,"quantity":1,"product":{"_id":"p1","itemName":"Tea",
        "sellingPrice":90.0,"GSTRate":"18","baseSellingPrice":"null","saleIGST":"null",
        "createdAt":"2024-03-01T10:00:00.000Z"}}]})"));
    auto order = std::make_shared<Order>(Order::fromMap(map));
    CheckoutPage *page = open(CheckoutPageArgs{.orderType = OrderType::sale, .order = order, .canSave = false});
    QCOMPARE(named<QLabel>(page, QStringLiteral("subTotalAmount"))->text(), QStringLiteral("₹ 100.00"));
    QCOMPARE(named<QLabel>(page, QStringLiteral("taxAmount"))->text(), QStringLiteral("₹ 18.00"));
    QCOMPARE(named<QLabel>(page, QStringLiteral("grandTotalAmount"))->text(), QStringLiteral("₹ 118.00"));
    // The line's price has replaced the product's 90 in the shared order too, so whatever uses
    // this order later finds the price that was charged.
    QCOMPARE(order->orderItems.first().product->sellingPrice, std::optional<double>(118.0));
    QVERIFY(shownIn(page, QStringLiteral("shareButton")));
    QVERIFY(!shownIn(page, QStringLiteral("saveButton")));
    QVERIFY(!shownIn(page, QStringLiteral("submitButton")));
    QVERIFY(!shownIn(page, QStringLiteral("partyField")));
}

// Builds the page from the route table with no window or navigator. The unique_ptr owns the
// result, which has no parent to delete it.
void TestCheckoutPage::checkoutRouteOpensThePage()
{
    auto order = makeOrder();
    std::unique_ptr<QWidget> page(appRouteTable().build(
        QStringLiteral("/checkout"), std::any(CheckoutPageArgs{.orderType = OrderType::purchase, .order = order})));
    auto *checkout = qobject_cast<CheckoutPage *>(page.get());
    QVERIFY(checkout);
    // The same order object, not an equal one: the receiver fields and the party are written
    // through this pointer and must reach the caller.
    QCOMPARE(checkout->order().get(), order.get());
    QCOMPARE(checkout->orderType(), OrderType::purchase);
}

// Takes a copy of the current settings, changes the time host and puts the whole set back, so the
// other settings keep their values.
void TestCheckoutPage::useNetworkTime(const SntpResponder &responder)
{
    AppConfig config = AppConfig::current();
    config.networkTimeHost = responder.server();
    AppConfig::setCurrent(config);
}

void TestCheckoutPage::saleReturnIsNumberedByTheNetworkTime()
{
    SntpResponder responder;
    QVERIFY(responder.isListening());
    // Three days ahead, so the server's clock is told from the local one.
    responder.setOffset(std::chrono::hours(72));
    useNetworkTime(responder);
    CheckoutPage *page = open(argsFor(Kind::saleReturn));
    // The answer comes some time after the page has opened, so the stamp is empty at first.
    // Pressing Save before it is there would test the local clock instead.
    QTRY_VERIFY_WITH_TIMEOUT(!page->ntpStamp().isEmpty(), kTryMs);
    const QString stamp = page->ntpStamp();
    QCOMPARE(stamp.size(), 14);
    // The stamp starts with day, month and year: 72 hours ahead are 3 days, so a stamp taken from
    // the local clock would have a different date here.
    QCOMPARE(stamp.left(8), QDateTime::currentDateTime().addDays(3).toString(QStringLiteral("ddMMyyyy")));
    pressStore(page);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/salesOrder/return")).size(), 1, kTryMs);
    const Json body = TestJson::bodyOf(m_service->faults().requestsTo(QStringLiteral("/salesOrder/return")).first());
    // Compared with the page's present stamp, not with the copy taken above, since a later answer
    // may have replaced it in between. The "(none)" makes a missing number fail with a readable
    // text.
    QCOMPARE(QString::fromStdString(body.value("invoiceNum", std::string("(none)"))), page->ntpStamp());
}

void TestCheckoutPage::saleReturnBeforeAnyStampTakesTheLocalClock()
{
    SntpResponder responder;
    // The server takes the query and does not answer, so the page is left without a stamp for the
    // whole test.
    responder.setReply(SntpResponder::Reply::Silent);
    useNetworkTime(responder);
    CheckoutPage *page = open(argsFor(Kind::saleReturn));
    QCOMPARE(page->ntpStamp(), QString());
    pressStore(page);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/salesOrder/return")).size(), 1, kTryMs);
    const Json body = TestJson::bodyOf(m_service->faults().requestsTo(QStringLiteral("/salesOrder/return")).first());
    // Never unnumbered: the till's own clock stands in.
    const QString number = QString::fromStdString(body.value("invoiceNum", std::string("(none)")));
    QCOMPARE(number.size(), 14);
    // The number has the same form as a network stamp, 14 characters with the date in front, but
    // today's date, as it comes from the local clock.
    QCOMPARE(number.left(8), QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyy")));
}

void TestCheckoutPage::resizingTakesAFreshStamp()
{
    SntpResponder responder;
    useNetworkTime(responder);
    CheckoutPage *page = open(argsFor(Kind::saleReturn));
    // One query as the page opens, one more once it is first shown.
    QTRY_COMPARE_WITH_TIMEOUT(responder.requests().size(), 2, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->ntpStamp().isEmpty(), kTryMs);
    m_service->settle();
    // Taken after both opening queries have been recorded and the service has settled, so the one
    // extra query counted next can be put down to the resize.
    const auto before = responder.requests().size();
    // Differs from the 1366 x 768 set in init. By now the earlier queries have been answered, so
    // none is pending that would hold this one back.
    m_shell->app().resize(1200, 700);
    QTRY_COMPARE_WITH_TIMEOUT(responder.requests().size(), before + 1, kTryMs);
}

// The query sent at opening gets no answer and so stays open. Showing the page and three resizes
// would each ask for a stamp, but while one query is pending no other may be sent: the total stays
// at 1.
void TestCheckoutPage::oneStampQueryAtATime()
{
    SntpResponder responder;
    responder.setReply(SntpResponder::Reply::Silent);
    useNetworkTime(responder);
    open(argsFor(Kind::saleReturn));
    for (const int width : {1200, 1300, 1100})
        m_shell->app().resize(width, 700);
    m_service->settle();
    QCOMPARE(responder.requests().size(), 1);
}

void TestCheckoutPage::creditSaleIsStoredByTheService()
{
    // Nothing stands in: the service searches, counts and stores.
    m_service->faults().clearFaults();
    {
        // The block ends the store access and its transaction before the service is asked to do
        // anything with the same data.
        svc::PartyStore parties(m_service->service().store());
        svc::WriteTransaction transaction(parties.database());
        parties.insert(svc::PartyStore::newParty(
            m_businessId, QStringLiteral("customer"), QStringLiteral("Ravi Traders"), QStringLiteral("9822012345"),
            QStringLiteral("Pune"), parties.nextCreatedMs(m_businessId, QDateTime::currentMSecsSinceEpoch())));
        // The party has to be committed to be found by the search that the page starts later on.
        transaction.commit();
    }
    const ProductFormInput input = gstProductInput(QStringLiteral("Tea"), QStringLiteral("5"));
    const ApiResponse created = awaitTask(ProductService().createProduct(input));
    OrderItemInput line;
    line.quantity = 2;
    // The product is taken from the service's own answer, so the order line refers to an item that
    // exists there when the sale is stored.
    line.product = Product::fromMap(created.data["inventory"]);
    auto order = std::make_shared<Order>();
    order->orderItems = {line};

    // The count before the sale is read and not assumed, and the new sale's number follows from
    // it. The -1 stands for an answer without a count and fails at the next line.
    const qint64 before = awaitTask(SalesService::getNumberOfSales()).value("numSales", qint64(-1));
    QVERIFY(before >= 0);
    CheckoutPage *page = open(argsFor(Kind::sale, order));
    // Two pieces come to 236.00, so 118.00 each with tax.
    QCOMPARE(named<QLabel>(page, QStringLiteral("grandTotalAmount"))->text(), QStringLiteral("₹ 236.00"));
    chooseMode(page, 0, QStringLiteral("Credit"));
    PartyField *field = page->partyField();
    // Typed in lower case, while the party is stored as "Ravi Traders", so the search must not
    // depend on case.
    ScreenDriver::type(field, QStringLiteral("ravi"));
    QAbstractItemView *popup = field->completer()->popup();
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), kTryMs);
    // A single party matches. That is why the steps of chooseParty are written out here: the
    // helper waits for the two canned ones.
    QCOMPARE(popup->model()->rowCount(), 1);
    QCOMPARE(popup->model()->index(0, 0).data().toString(), QStringLiteral("Ravi Traders"));
    popup->setCurrentIndex(popup->model()->index(0, 0));
    QTest::keyClick(popup, Qt::Key_Return);
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->documentStored(), kTryMs);
    QVERIFY(m_shell->shown(SnackBarKind::Success, QStringLiteral("Order was created successfully")));

    const Json counter = awaitTask(SalesService::getNumberOfSales());
    QCOMPARE(counter.value("numSales", qint64(-1)), before + 1);
    // Fetched by its invoice number, one above the earlier count, which shows that the service
    // filed the sale under the number it was sent.
    const Json stored = awaitTask(SalesService::getSingleSaleOrder(QString::number(before + 1)));
    const QString sale = TestJson::dumped(stored);
    QVERIFY2(sale.contains(QStringLiteral("Ravi Traders")), qPrintable(sale));
    QVERIFY2(sale.contains(QStringLiteral("Credit")), qPrintable(sale));
}

// A typed amount in the first row may be 99999 at most, but one the checkout writes itself may be
// higher. The danger lies in the second Save, when the written amount is already in the field and
// could be taken for a typed one.
void TestCheckoutPage::largeBillInOneRowSavesAgainAfterAFailure()
{
    // Two lines of 60,000: a grand total of 1,20,000 paid in one row, which
    // the checkout writes into the (disabled) first amount itself.
    Json map = Json::object();
    // The products have no tax rate, so the grand total is simply 60,000 + 60,000, well over the
    // limit for typing.
    map["orderItems"] = TestJson::parse(QStringLiteral(R"([
 {"price":60000,"quantity":1,"product":{"_id":"p1","itemName":"Fridge","sellingPrice":60000.0,"purchasePrice":50000.0,
  "GSTRate":"null","createdAt":"2024-03-01T10:00:00.000Z"}},
 {"price":60000,"quantity":1,"product":{"_id":"p2","itemName":"Washer","sellingPrice":60000.0,"purchasePrice":50000.0,
  "GSTRate":"null","createdAt":"2024-03-01T10:00:00.000Z"}}])"));
    auto order = std::make_shared<Order>(Order::fromMap(map));
    FaultLayer &faults = m_service->faults();
    // Applies to one request. The first store is refused and the next one meets the canned answer
    // from init again, so nothing has to be changed between the two presses.
    faults.respondTimes(QStringLiteral("/salesOrder/new"), 1, 500, R"({"message":"Store is closed"})", "POST");
    CheckoutPage *page = open(argsFor(Kind::sale, order));
    chooseMode(page, 0, QStringLiteral("Cash"));
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(std::holds_alternative<CheckoutError>(page->cubit()->state()), kTryMs);
    CustomTextField2 *amount = page->paymentRows()->amountField(0);
    // The amount stays in the field after the failure, and the field stays disabled, so the user
    // has no way to correct it; the retry has to accept it as it is.
    QCOMPARE(amount->lineEdit()->text(), QStringLiteral("120000.00"));
    QVERIFY(!amount->isEnabled());

    // The retry is sent and stored; nothing is said under the written amount.
    pressStore(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->documentStored(), kTryMs);
    QCOMPARE(amount->errorText(), QString());
    const QList<RecordedRequest> stores = faults.requestsTo(QStringLiteral("/salesOrder/new"));
    QCOMPARE(stores.size(), 2);
    const Json body = TestJson::parse(QString::fromUtf8(stores.last().body));
    // The body of the second request. The amount is sent as a number and in full, not cut to the
    // typing limit.
    COMPARE_JSON(body["modeOfPayment"], TestJson::parse(QStringLiteral(R"([{"mode":"Cash","amount":120000.0}])")));
}

// The four layouts differ in what the Tab key can reach. Billing to a receiver adds the receiver
// fields, a stored estimate its switch, and a reopened sale leaves the share button without the
// form's inputs.
void TestCheckoutPage::everyTabStopShowsTheFocus_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("billTo");
    QTest::newRow("sale") << Kind::sale << false;
    QTest::newRow("sale billed to a receiver") << Kind::sale << true;
    QTest::newRow("stored estimate") << Kind::storedEstimate << false;
    QTest::newRow("reopened sale") << Kind::reopenedSale << false;
}

void TestCheckoutPage::everyTabStopShowsTheFocus()
{
    QFETCH(Kind, kind);
    QFETCH(bool, billTo);
    // A null receiver leaves the order's name unset and the switch off; "Ravi" turns it on as the
    // page opens, so its fields are there without a click.
    CheckoutPage *page = open(argsFor(kind, makeOrder({.receiver = billTo ? QStringLiteral("Ravi") : QString()})));
    QVERIFY(page);
    // Keyboard focus needs a window that is shown, so this comes before the walk through the tab
    // stops.
    m_shell->app().show();
    const QStringList unseen = ScreenDriver::focusNotShown(page);
    // The unseen stops are joined into the failure message, so one run reports every one of them.
    QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(QStringLiteral("; "))));
}

// QTEST_MAIN supplies main() with the application object that widgets need. The .moc file is
// included below it because the Q_OBJECT class is declared in a source file, and that generated
// code needs the full class above it.
QTEST_MAIN(TestCheckoutPage)
#include "tst_checkoutpage.moc"
