/*
 * Drives the sale cart page in a signed-in window against a test service, from adding products to
 * holding the order for the kitchen. Before each test, init() starts the service, creates the
 * account and signs the shell in; cleanup() takes them down in reverse. openCart() gives the page
 * a clock that reads m_now, so the key helpers decide, by how far they move it, whether keys look
 * scanned or typed. Answers arrive later than the action that asks for them, so tests poll for the
 * result and, before counting messages or requests, let the service settle. Its faults() both
 * record requests and replace replies.
 */
#include <any>
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

#include "signedinshell.h"
#include "ui/app/billingpageargs.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "awaittask.h"
#include "core/products/productforminput.h"
#include "ui/products/searchproductlistscreen.h"
#include "ui/sale/createsale.h"
#include "screendriver.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "core/heldorders/billingservice.h"
#include "core/heldorders/holdsession.h"
#include "core/kot/kot.h"
#include "core/kot/kotservice.h"
#include "core/products/productservice.h"
#include "core/support/preferences.h"
#include "productinputs.h"
#include "testservice.h"
#include "ui/controls/customtextfield.h"
#include "ui/products/productcardhorizontal.h"
#include "ui/products/productlistmodel.h"
#include "ui/sale/linediscountdialog.h"
#include "ui/sale/productcardpurchase.h"

namespace {

const QString kEmail = QStringLiteral("till@shop.test");
const QString kPassword = QStringLiteral("counter-pass-1");
const QString kRoute = QStringLiteral("/create_sale");

using namespace std::chrono_literals;

} // namespace

// Tests read the page's order for what the cart holds and the cards for what the cashier sees. The
// two are checked apart because a card can be redrawn later than the order changes.
class TestCreateSale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensEmptyWithoutKotOrTable();
    void opensWithCopiesOfTheHeldLines();
    void pickedProductsBecomeLinesAndMerge();
    void scanAddsTheProduct();
    void scanOfAProductInTheCartIsRefused();
    void unknownCodeAddsNothing();
    void failedLookupIsSaid_data();
    void failedLookupIsSaid();
    void quantityEdits();
    void scanAfterATypedQuantityLeavesTheLine();
    void removingTheLastUnitRemovesTheLine();
    void lineDiscountFromTheCard();
    void lineDiscountRefusesANonNumber_data();
    void lineDiscountRefusesANonNumber();
    void continueWithoutLinesAndSkipOnSaysSo();
    void continueWithoutLinesOpensTheBoard();
    void pickerOpensAtOnceWithoutBarcodeButton();
    void emptiedHeldOrderIsHeldAgain();
    void holdFinishesAfterTheCartCloses();
    void refusedHoldSaysItOnce();
    void heldLineWithoutProductOpensAsEmpty();

private:
    QList<Order> heldOrders();
    QStringList ticketEntries(const QString &kotId);
    QString createProduct(const QString &name, const QString &barcode, const QString &quantity = QStringLiteral("5"));
    CreateSale *openCart(BillingPageArgs args = {});
    CreateSale *cart();
    // A scanner's keys come a few milliseconds apart, a hand's far apart; both
    // go to whatever has the focus, as the window system sends them.
    void scan(const QString &code);
    void scanIntoFocus(const QString &code);
    void typeByHand(QWidget *field, const QString &text);
    QWidget *keyTarget();
    ProductCardPurchase *card(int index);
    QString cardText(int index, const char *label);

    // Declared before the shell, which is built from a reference to it. Members are destroyed in
    // reverse order, so the service outlives the shell even without cleanup().
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    // The time the cart's scanner listener sees. It moves only when a helper or a test adds to it,
    // never by itself, so slow machines cannot turn a scan into typing. It is not set back between
    // tests.
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
};

void TestCreateSale::initTestCase()
{
    // Keeps preferences and other files in test locations, so it has to run before the first shell
    // is built.
    QStandardPaths::setTestModeEnabled(true);
}

void TestCreateSale::init()
{
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    // The account must exist before the shell is made, because the shell's constructor is given
    // these credentials to sign in with.
    m_service->createAccount(kEmail, kPassword);
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    m_shell->app().resize(1100, 900);
    // Put in place before a cart is opened, since the page reads its preferences on opening. Tests
    // that need another setting change it after this and before they open the page.
    Preferences::seedHomeDefaults();
}

void TestCreateSale::cleanup()
{
    // The HTTP client is shared by the whole process. failedLookupIsSaid() shortens these limits,
    // and a check that fails there returns before its own restoring line, so they are set back
    // here for the next test.
    HttpClient::instance().setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(50000));
    // The shell goes first because it was built on the service and may still be talking to it.
    m_shell.reset();
    m_service.reset();
}

// Goes straight to the service and not through the product form, and returns the id the service
// gave the product. The quantity is the stock, passed as text as a form would hold it.
QString TestCreateSale::createProduct(const QString &name, const QString &barcode, const QString &quantity)
{
    // The amounts in these tests rest on this input's price: 100 before tax and 118 with 18% tax.
    ProductFormInput input = gstProductInput(name, quantity);
    input.barCode = barcode;
    const ApiResponse reply = awaitTask(ProductService().createProduct(input));
    return QString::fromStdString(reply.data["inventory"]["_id"].get<std::string>());
}

// Returns null if the cart is not on top or has not read its preferences in time, so callers check
// the result before using it.
CreateSale *TestCreateSale::openCart(BillingPageArgs args)
{
    // The route's page, with the test's clock for its scanner listener.
    m_shell->navigator().push(new CreateSale(std::move(args), ScanTiming{.clock = [this] { return m_now; }}), kRoute);
    CreateSale *page = cart();
    // The preferences arrive after the page is shown and decide what its buttons do. Acting before
    // they are read would test the page's starting values instead.
    if (page && !QTest::qWaitFor([page] { return page->preferencesRead(); }, kTryMs))
        return nullptr;
    return page;
}

// Null when another page is on top. Tests compare it with a kept pointer to prove that the same
// cart came back, or was never left.
CreateSale *TestCreateSale::cart()
{
    return qobject_cast<CreateSale *>(m_shell->topPage());
}

void TestCreateSale::scan(const QString &code)
{
    // As a keyboard-wedge scanner types into whatever has the focus on the page.
    QWidget *target = cart()->findChild<QWidget *>(QStringLiteral("linesScroll"));
    // The long pause parts this scan from keys sent before it, which could otherwise be read as
    // the start of the same code.
    m_now += 2s;
    for (const QChar c : code) {
        // Codes have to be plain Latin-1 text, as toLatin1() turns other characters into 0.
        QTest::keyClick(target, c.toLatin1());
        m_now += 5ms;
    }
    // Return ends the code, 5 ms after its last character. For an empty code it is the one key
    // sent.
    QTest::keyClick(target, Qt::Key_Return);
}

// focusWidget() names the child that last took the focus in this window, even if the window itself
// is not active. Without such a child the window gets the keys.
QWidget *TestCreateSale::keyTarget()
{
    QWidget *focus = m_shell->app().focusWidget();
    return focus ? focus : &m_shell->app();
}

void TestCreateSale::scanIntoFocus(const QString &code)
{
    m_now += 2s;
    for (const QChar c : code) {
        // The target is asked for again at each key, because handling one key may move the focus
        // and the next must follow it.
        QTest::keyClick(keyTarget(), c.toLatin1());
        m_now += 5ms;
    }
    QTest::keyClick(keyTarget(), Qt::Key_Return);
}

// The pause comes before each key, the first included, so the text is also apart from whatever was
// sent earlier. Return is left to the caller, who must add a pause of its own before pressing it.
void TestCreateSale::typeByHand(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        m_now += 250ms;
        QTest::keyClick(field, c.toLatin1());
    }
}

// Null past the last card. An index belongs to the cards as they are now: once a line is removed,
// the cards after it move down by one.
ProductCardPurchase *TestCreateSale::card(int index)
{
    const auto &cards = cart()->cards();
    return index < int(cards.size()) ? cards.at(index) : nullptr;
}

// Checks neither the card nor the label, so wait for the line to be in the cart before asking.
QString TestCreateSale::cardText(int index, const char *label)
{
    return card(index)->findChild<QLabel *>(QLatin1String(label))->text();
}

void TestCreateSale::opensEmptyWithoutKotOrTable()
{
    CreateSale *page = openCart();
    QVERIFY(page);
    QVERIFY(page->findChild<QLabel *>(QStringLiteral("emptyLabel"))->isVisible());
    QCOMPARE(page->order()->id, QStringLiteral("-1"));
    QCOMPARE(page->order()->kotId, QString());
    QCOMPARE(page->order()->tableNo, QString());
    QVERIFY(page->showBarcodeButton());
    QVERIFY(!page->skipPendingOrders());
    for (const char *name : {"addManuallyButton", "continueButton", "scanBarcodeButton"})
        QVERIFY(page->findChild<QAbstractButton *>(QLatin1String(name))->isEnabled());
}

void TestCreateSale::opensWithCopiesOfTheHeldLines()
{
    // This product is made up here and unknown to the service. The cart can still show it, because
    // lines given as arguments carry their whole product.
    Product product;
    product.id = QStringLiteral("abc");
    product.name = QStringLiteral("Chai");
    product.sellingPrice = 20;
    product.createdAt = QDateTime::currentDateTime();
    OrderItemInput line;
    line.product = product;
    line.quantity = 2;
    // The table number is the word null as text, not a missing value. The cart has to take it as
    // no table, which is the empty string checked below.
    BillingPageArgs args{.orderItems = {line}, .kotId = QStringLiteral("kot-7"), .tableNo = QStringLiteral("null")};
    CreateSale *page = openCart(args);
    QVERIFY(page);
    QCOMPARE(page->order()->kotId, QStringLiteral("kot-7"));
    QCOMPARE(page->order()->tableNo, QString());
    QCOMPARE(page->order()->orderItems.size(), 1);
    // The product has no tax set, so the total is just 2 x 20.
    QCOMPARE(cardText(0, "itemTotalValue"), QStringLiteral("₹ 40.00"));
    // Changing the cart's line must not reach the arguments or prevOrder(). If they shared it,
    // both would read 5 here and the lines as they were at opening would be lost.
    page->order()->orderItems[0].quantity = 5;
    QCOMPARE(page->args().orderItems[0].quantity, 2.0);
    QCOMPARE(page->prevOrder()->orderItems[0].quantity, 2.0);
}

void TestCreateSale::pickedProductsBecomeLinesAndMerge()
{
    createProduct(QStringLiteral("Atta"), QStringLiteral("111"));
    createProduct(QStringLiteral("Dal"), QStringLiteral("222"));
    CreateSale *page = openCart();
    QVERIFY(page);

    // Opens the picker from the cart, clicks each named product once and comes back with Continue.
    // It returns nothing because the check macros inside leave it with a plain return.
    auto pick = [&](const QStringList &names) {
        ScreenDriver::click(cart()->findChild<QAbstractButton *>(QStringLiteral("addManuallyButton")));
        SearchProductListScreen *picker = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                picker = qobject_cast<SearchProductListScreen *>(m_shell->topPage());
                // Waiting for both products keeps the rows from changing between finding one and
                // clicking it.
                return picker && picker->model()->productCount() == 2;
            },
            kTryMs));
        QCOMPARE(picker->args().orderType, OrderType::sale);
        QVERIFY(picker->args().isSelecting);
        // The picker gets the address of the cart's own list, so it sees the lines already there.
        // That is what lets a second pick find its line.
        QCOMPARE(picker->args().cartItems.get(), &page->order()->orderItems);
        for (const QString &name : names) {
            int row = -1;
            for (int i = 0; i < picker->model()->productCount(); ++i) {
                // A row may have no product, so the pointer is tested before the name is read.
                if (const Product *product = picker->model()->product(i); product && product->name == name)
                    row = i;
            }
            // Row is still -1 if the name was not found, and no click is sent.
            QVERIFY(row >= 0);
            const QModelIndex index = picker->model()->index(row);
            // The list's entries are drawn and are not widgets, so there is no button to find. The
            // place to click is worked out from the row's rectangle with the card's own layout
            // function and sent to the viewport.
            const auto geometry = ProductCardHorizontal::geometry(picker->view()->visualRect(index));
            QTest::mouseClick(picker->view()->viewport(), Qt::LeftButton, {}, geometry.picture.center());
        }
        ScreenDriver::click(picker->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
        QTRY_COMPARE_WITH_TIMEOUT(cart(), page, kTryMs);
    };

    // Dal is picked first although it was created second, which shows that lines follow the order
    // of picking.
    pick({QStringLiteral("Dal"), QStringLiteral("Atta")});
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 2, kTryMs);
    QCOMPARE(page->order()->orderItems[0].product->name, QStringLiteral("Dal"));
    QCOMPARE(page->order()->orderItems[1].product->name, QStringLiteral("Atta"));
    QCOMPARE(cardText(0, "amountValue"), QStringLiteral("₹ 100.00"));
    QCOMPARE(cardText(0, "itemTotalValue"), QStringLiteral("₹ 118.00"));
    QVERIFY(!page->findChild<QLabel *>(QStringLiteral("emptyLabel"))->isVisible());

    // Picking Atta again adds to its line.
    pick({QStringLiteral("Atta")});
    // The second pick makes 1 + 1 = 2 on the existing line, and the line count below stays at 2.
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems[1].quantity, 2.0, kTryMs);
    QCOMPARE(page->order()->orderItems.size(), 2);
    QCOMPARE(card(1)->quantityField()->text(), QStringLiteral("2.0"));
    // 2 x 118 = 236.
    QCOMPARE(cardText(1, "itemTotalValue"), QStringLiteral("₹ 236.00"));
}

void TestCreateSale::scanAddsTheProduct()
{
    // Capitals, small letters and a dash, so that a code changed on its way to the service would
    // miss the product and the recorded path below.
    createProduct(QStringLiteral("Ghee"), QStringLiteral("Gh-01"));
    CreateSale *page = openCart();
    QVERIFY(page);
    scan(QStringLiteral("Gh-01"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    const OrderItemInput &line = page->order()->orderItems[0];
    QCOMPARE(line.product->name, QStringLiteral("Ghee"));
    QCOMPARE(line.quantity, 1.0);
    // A scanned line carries no price of its own; the card's amounts do not wait for one.
    QCOMPARE(line.price, 0.0);
    // Right after a scan the discount is unset and not zero, though the card shows 0.00 for it.
    QVERIFY(!line.discountAmt);
    QCOMPARE(cardText(0, "discountValue"), QStringLiteral("₹ 0.00"));
    const auto asked = m_service->faults().requestsTo(QStringLiteral("/inventory/barcode/Gh-01"));
    // One scan makes a single lookup, not one for each key.
    QCOMPARE(asked.size(), 1);
}

void TestCreateSale::scanOfAProductInTheCartIsRefused()
{
    createProduct(QStringLiteral("Ghee"), QStringLiteral("555"));
    CreateSale *page = openCart();
    QVERIFY(page);
    scan(QStringLiteral("555"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    // Unlike a second pick in the picker, a second scan does not add to the line: the cashier is
    // told and the quantity stays 1.
    scan(QStringLiteral("555"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Info, QStringLiteral("Product already present")), kTryMs);
    QCOMPARE(page->order()->orderItems.size(), 1);
    QCOMPARE(page->order()->orderItems[0].quantity, 1.0);
}

void TestCreateSale::unknownCodeAddsNothing()
{
    CreateSale *page = openCart();
    QVERIFY(page);
    // Drops what opening the page asked for, so the counts below belong to the scan.
    m_service->faults().clearRecorded();
    scan(QStringLiteral("999"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/inventory/barcode/999")).size(), 1,
                              kTryMs);
    // Said, naming the code: an unknown product is not taken for a missed scan.
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("No product has the barcode 999")),
                             kTryMs);
    m_service->settle();
    // Counted after the service has settled, when a second message about the same scan would have
    // had time to appear.
    QCOMPARE(m_shell->snackBars().size(), 1);
    QCOMPARE(page->order()->orderItems.size(), 0);
    QCOMPARE(int(page->cards().size()), 0);
    // Enter on its own asks nothing.
    m_service->faults().clearRecorded();
    // With no characters, scan() sends Return alone.
    scan(QString());
    // That nothing was asked can be judged only after giving a request the time to arrive.
    m_service->settle();
    QVERIFY(m_service->faults().requests().isEmpty());
}

void TestCreateSale::failedLookupIsSaid_data()
{
    QTest::addColumn<int>("status"); // 0: no answer in time
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("said");
    QTest::newRow("no answer in time") << 0 << QByteArray() << QByteArray()
                                       << QStringLiteral(
                                              "The barcode 777 could not be looked up. The service stopped answering");
    // The body is plain text with no message to show, so the status number is given instead.
    QTest::newRow("status without a message")
        << 502 << QByteArray("Bad Gateway") << QByteArray("text/plain")
        << QStringLiteral("The barcode 777 could not be looked up. The service answered with status 502");
    // The HTTP client shows the service's own words; the cart adds nothing.
    QTest::newRow("the service's own words")
        << 500 << QByteArray(R"({"message":"catalogue unavailable"})") << QByteArray("application/json")
        << QStringLiteral("catalogue unavailable");
    // The request itself succeeds here. The fault lies in the reply's content, so the message
    // speaks of reading and not of looking up.
    QTest::newRow("reply without a product")
        << 200 << QByteArray(R"({"inventory":null})") << QByteArray("application/json")
        << QStringLiteral("The product of the barcode 777 could not be read");
}

void TestCreateSale::failedLookupIsSaid()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, said);
    // The product does exist, so the failure can come only from the fault set below, and the
    // second scan at the end has something to find.
    createProduct(QStringLiteral("Ghee"), QStringLiteral("777"));
    CreateSale *page = openCart();
    QVERIFY(page);
    if (status == 0) {
        // With short limits the client gives up on the hung request while the test is still
        // waiting for the message.
        HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                           std::chrono::milliseconds(kStalledReplyMs));
        m_service->faults().hang(QStringLiteral("/inventory/barcode/777"));
    } else {
        m_service->faults().respond(QStringLiteral("/inventory/barcode/777"), status, body, {}, contentType);
    }
    scan(QStringLiteral("777"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, said), kTryMs);
    // Set back before the second scan, which should have the usual time for its answer.
    HttpClient::instance().setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(50000));
    m_service->settle();
    // One failure, one message: the client and the cart must not both report it.
    QCOMPARE(m_shell->snackBars().size(), 1);
    QCOMPARE(page->order()->orderItems.size(), 0);

    // The same scan once the service answers again adds the product.
    m_service->faults().clearFaults();
    scan(QStringLiteral("777"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
}

void TestCreateSale::quantityEdits()
{
    // The stock of 3 is the limit that the clicks below run into.
    createProduct(QStringLiteral("Rice"), QStringLiteral("777"), QStringLiteral("3"));
    CreateSale *page = openCart();
    QVERIFY(page);
    scan(QStringLiteral("777"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    auto *plus = card(0)->findChild<QAbstractButton *>(QStringLiteral("addButton"));
    QTest::mouseClick(plus, Qt::LeftButton);
    QCOMPARE(page->order()->orderItems[0].quantity, 2.0);
    // The product's own count of units to be sold moves together with the line's quantity.
    QCOMPARE(page->order()->orderItems[0].product->quantityToBeSold, 2.0);
    // The button is looked up afresh for each click, so the test does not depend on a card
    // surviving the change before it.
    QTest::mouseClick(card(0)->findChild<QAbstractButton *>(QStringLiteral("addButton")), Qt::LeftButton);
    QTest::mouseClick(card(0)->findChild<QAbstractButton *>(QStringLiteral("addButton")), Qt::LeftButton);
    // From 2, the first click gives 3 and the next is refused, because 4 is more than the stock.
    QCOMPARE(page->order()->orderItems[0].quantity, 3.0);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Info, QStringLiteral("Quantity not available")), kTryMs);
    QCOMPARE(card(0)->quantityField()->text(), QStringLiteral("3.0"));

    QLineEdit *field = card(0)->quantityField();
    field->setFocus();
    field->selectAll();
    typeByHand(field, QStringLiteral("2.5"));
    // Return is kept apart from the last digit too; right behind it, it could be taken for the end
    // of a scan.
    m_now += 250ms;
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(page->order()->orderItems[0].quantity, 2.5);
    // 2.5 x 118 = 295.
    QCOMPARE(cardText(0, "itemTotalValue"), QStringLiteral("₹ 295.00"));

    field->setFocus();
    field->selectAll();
    typeByHand(field, QStringLiteral("-1"));
    // The message comes while typing, before Return is pressed.
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Negative quantity not allowed")),
                             kTryMs);
    m_now += 250ms;
    QTest::keyClick(field, Qt::Key_Return);
    // Return on the negative number takes the line out of the cart. The purchase cart differs: it
    // refuses the number and keeps the line.
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 0, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QLabel *>(QStringLiteral("emptyLabel"))->isVisible(), kTryMs);
}

void TestCreateSale::scanAfterATypedQuantityLeavesTheLine()
{
    createProduct(QStringLiteral("Samosa"), QStringLiteral("51"), QStringLiteral("5000"));
    createProduct(QStringLiteral("Chutney"), QStringLiteral("8901234"));
    CreateSale *page = openCart();
    QVERIFY(page);
    // The scans below go to the focused widget, so the window is made active to let fields really
    // take the focus.
    m_shell->app().activateWindow();
    scan(QStringLiteral("51"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);

    // The cashier types a quantity and presses Enter, then scans the next product.
    QLineEdit *field = card(0)->quantityField();
    field->setFocus();
    field->selectAll();
    typeByHand(field, QStringLiteral("2"));
    m_now += 250ms;
    QTest::keyClick(field, Qt::Key_Return);
    // The quantity is settled before the scan starts, so a later change could come only from the
    // scanned digits.
    QCOMPARE(page->order()->orderItems[0].quantity, 2.0);
    scanIntoFocus(QStringLiteral("8901234"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 2, kTryMs);
    QCOMPARE(page->order()->orderItems[1].product->name, QStringLiteral("Chutney"));
    // Had the digits gone into the field as well, the quantity would no longer be 2.
    QCOMPARE(page->order()->orderItems[0].quantity, 2.0);

    // Even with the cashier back in the field, a scan leaves it alone.
    field = card(0)->quantityField();
    field->setFocus();
    // Makes sure of the premise: the next keys do arrive in the quantity field.
    QCOMPARE(keyTarget(), field);
    scanIntoFocus(QStringLiteral("8901234"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Info, QStringLiteral("Product already present")), kTryMs);
    // The message appears first; settling gives a late change to the lines time to show before
    // they are compared.
    m_service->settle();
    QCOMPARE(page->order()->orderItems.size(), 2);
    QCOMPARE(page->order()->orderItems[0].quantity, 2.0);
    // The field's text is checked as well as the order, since digits left in it would become the
    // quantity at the next Return.
    QCOMPARE(card(0)->quantityField()->text(), QStringLiteral("2.0"));
    QCOMPARE(page->order()->orderItems[1].quantity, 1.0);
}

void TestCreateSale::removingTheLastUnitRemovesTheLine()
{
    createProduct(QStringLiteral("Salt"), QStringLiteral("31"));
    createProduct(QStringLiteral("Sugar"), QStringLiteral("32"));
    CreateSale *page = openCart();
    QVERIFY(page);
    scan(QStringLiteral("31"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    // Sent after the first line has arrived. Two lookups under way together could answer in either
    // order, and the test needs Salt at index 0.
    scan(QStringLiteral("32"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 2, kTryMs);
    // The line holds 1, so one click brings it to zero.
    QTest::mouseClick(card(0)->findChild<QAbstractButton *>(QStringLiteral("removeButton")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    QCOMPARE(page->order()->orderItems[0].product->name, QStringLiteral("Sugar"));
    QTRY_COMPARE_WITH_TIMEOUT(int(page->cards().size()), 1, kTryMs);
    // Index 0 now means Sugar. The name proves that Salt's card went, and not just one of the two.
    QCOMPARE(card(0)->findChild<QLabel *>(QStringLiteral("nameLabel"))->text(), QStringLiteral("Sugar"));
}

void TestCreateSale::lineDiscountFromTheCard()
{
    createProduct(QStringLiteral("Paneer"), QStringLiteral("41"));
    CreateSale *page = openCart();
    QVERIFY(page);
    scan(QStringLiteral("41"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    // Brings the line to 2 units, so that a discount for each unit can be told from one for the
    // line.
    QTest::mouseClick(card(0)->findChild<QAbstractButton *>(QStringLiteral("addButton")), Qt::LeftButton);

    // The card answers to a context menu request, which is built by hand here with the same point
    // in card and screen coordinates.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), card(0)->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(card(0), &press);
    LineDiscountDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = page->findChild<LineDiscountDialog *>()) && dialog->isVisible(), kTryMs);
    // Both hints are prices of one unit, though the line has 2.
    QCOMPARE(dialog->taxableField()->lineEdit()->placeholderText(), QStringLiteral("Enter Taxable Value   (100)"));
    QCOMPARE(dialog->totalField()->lineEdit()->placeholderText(), QStringLiteral("Enter total value   (118.0)"));

    // Scanned keys typed in the dialog are no lookups.
    m_service->faults().clearRecorded();
    // These keys do not move the test's clock, so to the scanner listener they come as fast as a
    // scan, and Return follows. The dialog must still keep them to itself.
    ScreenDriver::type(dialog->taxableField(), QStringLiteral("150"));
    QTest::keyClick(dialog->taxableField()->lineEdit(), Qt::Key_Return);
    ScreenDriver::click(dialog->findChild<QAbstractButton *>(QStringLiteral("submitButton")));
    // 150 is above the unit's taxable 100, which would make the discount 100 - 150 = -50.
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Discount can't be negative")), kTryMs);
    QVERIFY(dialog->isVisible());
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/inventory/barcode/150")).isEmpty());

    // A typed text that is not a number is refused, and the line keeps its discount.
    dialog->taxableField()->lineEdit()->clear();
    ScreenDriver::type(dialog->taxableField(), QStringLiteral("ninety"));
    ScreenDriver::click(dialog->findChild<QAbstractButton *>(QStringLiteral("submitButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Enter a valid number")), kTryMs);
    QVERIFY(dialog->isVisible());
    // By now the discount is the text 0.00 and no longer unset as it is straight after a scan.
    QCOMPARE(page->order()->orderItems[0].discountAmt, QStringLiteral("0.00"));

    dialog->taxableField()->lineEdit()->clear();
    // A new taxable value for one unit: 100 - 90 = 10 off, and for 2 units 20.00.
    ScreenDriver::type(dialog->taxableField(), QStringLiteral("90"));
    ScreenDriver::click(dialog->findChild<QAbstractButton *>(QStringLiteral("submitButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<LineDiscountDialog *>(), kTryMs);
    QCOMPARE(page->order()->orderItems[0].discountAmt, QStringLiteral("20.00"));
    QTRY_COMPARE_WITH_TIMEOUT(cardText(0, "discountValue"), QStringLiteral("₹ 20.00"), kTryMs);
    // The amount stays as before the discount, 2 x 100. Tax is taken after it: 18% of 180 is
    // 32.40, and 180 + 32.40 = 212.40.
    QCOMPARE(cardText(0, "amountValue"), QStringLiteral("₹ 200.00"));
    QCOMPARE(cardText(0, "taxValue"), QStringLiteral("₹ 32.40"));
    QCOMPARE(cardText(0, "itemTotalValue"), QStringLiteral("₹ 212.40"));
}

void TestCreateSale::lineDiscountRefusesANonNumber_data()
{
    QTest::addColumn<bool>("percent");
    QTest::addColumn<QString>("field"); // the dialog's taxable or total field
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("baseAfterTen"); // the base once 10 is typed instead
    // 10x begins with a valid number, so it catches a reader that stops at the first bad character
    // and would apply 10. The word has no digits at all.
    QTest::newRow("percent, number then letter") << true << "taxableField"
                                                 << "10x"
                                                 << "90.0";
    QTest::newRow("percent, a word") << true << "taxableField"
                                     << "ten"
                                     << "90.0";
    QTest::newRow("percent, total field") << true << "totalField"
                                          << "10x"
                                          << "90.0";
    // As an amount, 10 is the new taxable value itself, so the base becomes 10. As a percentage it
    // takes 10% off 100 and leaves 90.0.
    QTest::newRow("amount, number then letter") << false << "taxableField"
                                                << "10x"
                                                << "10";
    QTest::newRow("amount, a word") << false << "taxableField"
                                    << "ten"
                                    << "10";
}

void TestCreateSale::lineDiscountRefusesANonNumber()
{
    QFETCH(bool, percent);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, baseAfterTen);
    // Chooses percentage or amount, and has to be set before the cart is opened and reads its
    // preferences.
    Preferences::setBool(PreferenceKeys::discountType, percent);
    createProduct(QStringLiteral("Paneer"), QStringLiteral("41"));
    CreateSale *page = openCart();
    QVERIFY(page);
    scan(QStringLiteral("41"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);

    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), card(0)->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(card(0), &press);
    LineDiscountDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = page->findChild<LineDiscountDialog *>()) && dialog->isVisible(), kTryMs);
    // The row names the field by its object name; a wrong name gives null and is caught below.
    auto *typed = dialog->findChild<CustomTextField *>(field);
    QVERIFY(typed);
    ScreenDriver::type(typed, text);
    ScreenDriver::click(dialog->findChild<QAbstractButton *>(QStringLiteral("submitButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Enter a valid number")), kTryMs);
    // Nothing applied: the dialog stays, the line keeps its prices.
    QVERIFY(dialog->isVisible());
    const OrderItemInput &line = page->order()->orderItems[0];
    // An unset discount and 0.00 both mean that none was applied.
    QCOMPARE(line.discountAmt.value_or(QStringLiteral("0.00")), QStringLiteral("0.00"));
    // The base price is text and the price with tax a number, so they are compared in different
    // forms.
    QCOMPARE(line.product->baseSellingPrice, QStringLiteral("100"));
    QCOMPARE(line.product->sellingPrice, 118.0);

    typed->lineEdit()->clear();
    ScreenDriver::type(typed, QStringLiteral("10"));
    // Rows that use the taxable field go on to submit 10 and compare the base. This also shows
    // that a refusal leaves the dialog usable.
    if (field == QLatin1String("taxableField")) {
        ScreenDriver::click(dialog->findChild<QAbstractButton *>(QStringLiteral("submitButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<LineDiscountDialog *>(), kTryMs);
        QCOMPARE(page->order()->orderItems[0].product->baseSellingPrice, baseAfterTen);
    }
}

void TestCreateSale::continueWithoutLinesAndSkipOnSaysSo()
{
    // With this setting on, Continue does not stop at the board of held orders, and an empty cart
    // has nothing to take further. The next test has it off.
    Preferences::setBool(PreferenceKeys::pendingOrders, true);
    CreateSale *page = openCart();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->skipPendingOrders(), kTryMs);
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("No products added !")), kTryMs);
    // The message alone is not enough: the cashier must still be on the same cart.
    QCOMPARE(cart(), page);
}

void TestCreateSale::continueWithoutLinesOpensTheBoard()
{
    CreateSale *page = openCart();
    QVERIFY(page);
    // Only the board's opening matters here, not its lists.
    m_service->faults().hang(QStringLiteral("/billingOrder/all"));
    m_service->faults().hang(QStringLiteral("/qrOrder/all"));
    // Setting up has made requests of its own, so the record is emptied right before the click.
    m_service->faults().clearRecorded();
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames().last(), QStringLiteral("/billing-list"), kTryMs);
    QVERIFY(m_shell->routeNames().contains(kRoute)); // the cart stays below
    m_service->settle();
    for (const auto &request : m_service->faults().requests())
        QVERIFY2(request.method == "GET", qPrintable(request.path)); // nothing held or sent
}

void TestCreateSale::pickerOpensAtOnceWithoutBarcodeButton()
{
    Preferences::setBool(PreferenceKeys::barcodeButton, false);
    // Opened through its route, without the test's clock, as nothing is scanned here. The picker
    // comes up by itself, so there is no click to send.
    m_shell->open(kRoute, BillingPageArgs{});
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SearchProductListScreen *>(m_shell->topPage()), kTryMs);
    auto *picker = qobject_cast<SearchProductListScreen *>(m_shell->topPage());
    QVERIFY(picker->args().isSelecting);
    QCOMPARE(picker->args().orderType, OrderType::sale);
    QVERIFY(picker->args().cartItems->isEmpty());
}

// Reads the orders back from the service and not from a page, so it shows what was really stored.
QList<Order> TestCreateSale::heldOrders()
{
    QList<Order> orders;
    for (const Json &map : awaitTask(BillingService().getAllBillingOrder()))
        orders.append(Order::fromMap(map));
    return orders;
}

// Gives the stored ticket's entries in their order as name:quantity. Quantities keep their sign,
// so Tea:-1 means one Tea taken back.
QStringList TestCreateSale::ticketEntries(const QString &kotId)
{
    QStringList entries;
    for (const Item &item : Kot::fromMap(awaitTask(KOTService::getKot(kotId)).at("kot")).item)
        entries.append(item.name + QLatin1Char(':') + QString::number(item.quantity));
    return entries;
}

void TestCreateSale::emptiedHeldOrderIsHeldAgain()
{
    createProduct(QStringLiteral("Tea"), QStringLiteral("41"));
    createProduct(QStringLiteral("Cake"), QStringLiteral("42"));
    CreateSale *page = openCart();
    QVERIFY(page);
    scan(QStringLiteral("41"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    scan(QStringLiteral("42"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 2, kTryMs);
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames().last(), QStringLiteral("/billing-list"), kTryMs);
    QList<Order> held = heldOrders();
    QCOMPARE(held.size(), 1);
    // The ticket's id ties the held order to the kitchen's ticket, and the rest of the test
    // follows the order by it.
    const QString kotId = held.first().kotId.value_or(QString());

    // Reopened from the board, every line taken off, then Continue.
    m_shell->open(
        kRoute,
        BillingPageArgs{.orderItems = held.first().orderItems, .kotId = kotId, .tableNo = held.first().tableNo});
    // A new page built from the held order, not the cart that was used above.
    page = cart();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->preferencesRead(), kTryMs);
    QCOMPARE(page->order()->orderItems.size(), 2);
    while (!page->order()->orderItems.isEmpty()) {
        // The count is taken before each click and waited for after it, so the next click lands on
        // the first of the remaining lines.
        const qsizetype before = page->order()->orderItems.size();
        QTest::mouseClick(card(0)->findChild<QAbstractButton *>(QStringLiteral("removeButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), before - 1, kTryMs);
    }
    // Leaves out the first hold, so the single request expected below is the second one's.
    m_service->faults().clearRecorded();
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames().last(), QStringLiteral("/billing-list"), kTryMs);

    // The request goes to the address of the existing ticket id, so the held order is updated and
    // no second one is made.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingorder/") + kotId).size(), 1,
                              kTryMs);
    // The ticket is added to and not rewritten: the first two entries stay, and two negative ones
    // cancel them. 1 - 1 = 0 for both products.
    QCOMPARE(ticketEntries(kotId),
             QStringList({QStringLiteral("Tea:1"), QStringLiteral("Cake:1"), QStringLiteral("Tea:-1"),
                          QStringLiteral("Cake:-1")}));
    held = heldOrders();
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.first().kotId, kotId);
    // An order without lines stays on the board under its ticket id; emptying it does not delete
    // it.
    QVERIFY(held.first().orderItems.isEmpty());
}

void TestCreateSale::holdFinishesAfterTheCartCloses()
{
    createProduct(QStringLiteral("Tea"), QStringLiteral("41"));
    // The page is deleted during this test. QPointer turns null when that happens, which a plain
    // pointer would not.
    QPointer<CreateSale> page = openCart(BillingPageArgs{.tableNo = QStringLiteral("6")});
    QVERIFY(page);
    scan(QStringLiteral("41"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);

    // Back is pressed while the kitchen ticket is on its way; the cart is gone before its answer.
    bool cartGone = false;
    // Runs inside the service's handling of the ticket request, so Back is pressed after the hold
    // has begun and before its answer. The lambda captures locals by reference, so they must still
    // exist when it runs.
    m_service->faults().whenRequested(QStringLiteral("/kot/new"), "POST", [&] {
        ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("backButton")));
        // A page closed with deleteLater() would otherwise live until the event loop comes round.
        // Sending the deferred deletes now makes sure it is gone before the answer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cartGone = page.isNull();
    });
    m_service->faults().clearRecorded();
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(cartGone, kTryMs);

    // The order the kitchen has is listed on the board all the same.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingorder/new")).size(), 1, kTryMs);
    QList<Order> held;
    // The assignment is part of the polled expression, so held keeps the list from the try that
    // found the order.
    QTRY_COMPARE_WITH_TIMEOUT((held = heldOrders()).size(), 1, kTryMs);
    const QString kotId = held.first().kotId.value_or(QString());
    QCOMPARE(held.first().tableNo, QStringLiteral("6"));
    QCOMPARE(held.first().orderItems.size(), 1);
    QCOMPARE(ticketEntries(kotId), QStringList{QStringLiteral("Tea:1")});
    // Back left the cart for the page below; the board was not opened.
    QVERIFY(!m_shell->routeNames().contains(QStringLiteral("/billing-list")));
}

void TestCreateSale::refusedHoldSaysItOnce()
{
    createProduct(QStringLiteral("Tea"), QStringLiteral("41"));
    CreateSale *page = openCart();
    QVERIFY(page);
    scan(QStringLiteral("41"));
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    const QString refusal = QStringLiteral("The kitchen cannot take this ticket");
    // The pieces join to a JSON object whose message is the refusal. It applies to POST alone and
    // stops the hold at its first request.
    m_service->faults().respond(QStringLiteral("/kot/new"), 400,
                                QByteArray(R"({"message":")") + refusal.toUtf8() + "\"}", "POST");

    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, refusal), kTryMs);
    // Waits for the hold itself to end, since a second message could still come from its last
    // steps.
    QTRY_VERIFY_WITH_TIMEOUT(!page->holdSession()->isRunning(), kTryMs);
    m_service->settle();
    QCOMPARE(m_shell->count(refusal), 1);
    // The cart stays with its lines.
    QCOMPARE(m_shell->routeNames().last(), kRoute);
    QCOMPARE(page->order()->orderItems.size(), 1);
}

void TestCreateSale::heldLineWithoutProductOpensAsEmpty()
{
    // Held by another till: one line's product is gone.
    const QString id = createProduct(QStringLiteral("Lassi"), QStringLiteral("51"));
    // Read back from the service so that the line below carries the complete product as the
    // service stores it.
    const Product lassi = Product::fromMap(awaitTask(ProductService().getProduct(id)).data.at("inventory"));
    const QString kotId = QStringLiteral("2024-03-05 14:07:09.123");
    Json body = Json::object();
    body["kotId"] = toStdString(kotId);
    body["tableNo"] = "7";
    // Written by hand because the cart does not produce such a line: the first has a quantity and
    // a null product, the second is an ordinary one to compare with.
    body["orderItems"] = Json::array({Json{{"price", 0}, {"quantity", 3}, {"product", nullptr}},
                                      Json{{"price", 118}, {"quantity", 2}, {"product", lassi.toMapForBilling()}}});
    awaitTask(ApiV1Service::postRequest(QStringLiteral("/billingorder/new"), body));
    const QList<Order> held = heldOrders();
    QCOMPARE(held.size(), 1);
    // Makes sure that reading the order keeps the line and leaves its product unset, which is the
    // case the cart has to cope with.
    QVERIFY(!held.first().orderItems.first().product);

    m_shell->open(
        kRoute,
        BillingPageArgs{.orderItems = held.first().orderItems, .kotId = kotId, .tableNo = held.first().tableNo});
    CreateSale *page = cart();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->preferencesRead(), kTryMs);
    QCOMPARE(page->order()->orderItems.size(), 2);
    QVERIFY(!page->order()->orderItems[0].product);
    QCOMPARE(page->order()->orderItems[0].quantity, 3.0);
    // The kept earlier state has the empty line too, so both lists still match line by line.
    QCOMPARE(page->prevOrder()->orderItems.size(), 2);
    // The line without a product gets a card as well. Leaving it out would shift the cards against
    // the lines, and card 1 would no longer be Lassi.
    QCOMPARE(int(page->cards().size()), 2);
    // No product means no price, so 3 units still come to nothing.
    QCOMPARE(cardText(0, "itemTotalValue"), QStringLiteral("₹ 0.00"));
    QCOMPARE(cardText(1, "itemTotalValue"), QStringLiteral("₹ 236.00"));
}

QTEST_MAIN(TestCreateSale)
#include "tst_createsale.moc"
