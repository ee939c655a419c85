// The estimate cart in the real window against the real service: it works on
// the estimate it is given, re-prices a reopened one from its saved lines,
// takes products from the picker and the camera, keeps its line rules, and
// hands its own order to checkout, which stores it.

#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "cartdriver.h"
#include "cartfixture.h"
#include "core/checkout/documentservices.h"
#include "core/net/apiv1service.h"
#include "core/platform/camerascanner.h"
#include "fakecamerascanner.h"
#include "fakeclock.h"
#include "screendriver.h"
#include "shellfixture.h"
#include "testservice.h"
#include "ui/app/estimatebillingpageargs.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/checkout/checkoutpage.h"
#include "ui/sale/createestimate.h"
#include "ui/sale/productcardpurchase.h"
#include "ui/sale/wedgescanner.h"

namespace {

// Used to open the page and also to tell, by the last route name, that a loader above it has
// closed.
const QString kRoute = QStringLiteral("/create_estimate");

// The same "-1" for id and table number that the drawer entry passes for a new estimate. The order
// is shared, so a test that keeps the args sees what the page does to it.
EstimateBillingPageArgs newEstimate()
{
    auto estimate = std::make_shared<Order>();
    estimate->id = QStringLiteral("-1");
    estimate->tableNo = QStringLiteral("-1");
    return EstimateBillingPageArgs{.estimate = estimate, .isEdit = false};
}

} // namespace

class TestCreateEstimate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void drawerOpensANewEstimate();
    void emptyCartHasNothingToContinue();
    void reopenedEstimateIsEditedInPlaceAtItsSavedPrices();
    void pickedProductsMergeIntoLines();
    void cameraScans();
    void unknownCodeIsSaidNamingIt();
    void desktopScansWithTheWedgeScanner();
    void linesFollowTheirRules();
    void loweringIsNeverRefused();
    void continueStoresTheEstimate();

private:
    // Returns null when the page on top is not an estimate cart, so callers check the result
    // before using it.
    CreateEstimate *open(EstimateBillingPageArgs args);
    CreateEstimate *cart();

    // Made anew in init and dropped in cleanup, so no test sees the window or cart of the one
    // before.
    std::unique_ptr<CartFixture> m_fixture;
};

// Runs before the first fixture is made, so that paths asked of QStandardPaths lead to test
// locations and not to the user's own settings and data.
void TestCreateEstimate::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestCreateEstimate::init()
{
    m_fixture = std::make_unique<CartFixture>();
    // A failure in init makes QTest skip the test function, so the tests can use the fixture
    // without checking it again.
    QVERIFY(m_fixture->isReady());
}

// Runs after a failed test too. The scanner is set for the whole process, so one left behind would
// serve the next test, and the wedge scanner there uses a clock that lives only inside its test.
void TestCreateEstimate::cleanup()
{
    CameraScanner::setInstance(nullptr);
    m_fixture.reset();
}

CreateEstimate *TestCreateEstimate::open(EstimateBillingPageArgs args)
{
    m_fixture->shell().open(kRoute, std::move(args));
    return cart();
}

CreateEstimate *TestCreateEstimate::cart()
{
    // The cast gives null while another page or a loader is on top, which lets the tests wait on
    // cart() until the page has come up.
    return qobject_cast<CreateEstimate *>(m_fixture->shell().topPage());
}

void TestCreateEstimate::drawerOpensANewEstimate()
{
    m_fixture->shell().open(QStringLiteral("/home"));
    QAbstractButton *entry = nullptr;
    // The lookup is repeated until the button exists, and the assignment inside the condition
    // keeps the pointer for the click.
    QTRY_VERIFY_WITH_TIMEOUT(
        (entry = m_fixture->shell().topPage()->findChild<QAbstractButton *>(QStringLiteral("drawerEstimates"))),
        kTryMs);
    entry->click();
    QTRY_VERIFY_WITH_TIMEOUT(cart(), kTryMs);
    const std::shared_ptr<Order> order = cart()->order();
    // The page holds the very order it was given, not a copy. The reopened estimate and the
    // checkout rely on the same thing.
    QCOMPARE(order.get(), cart()->args().estimate.get());
    QCOMPARE(order->id, QStringLiteral("-1"));
    QCOMPARE(order->tableNo, QStringLiteral("-1"));
    QVERIFY(order->orderItems.isEmpty());
    QVERIFY(!cart()->args().isEdit);
    QCOMPARE(cart()->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Estimates"));
}

void TestCreateEstimate::emptyCartHasNothingToContinue()
{
    CreateEstimate *page = open(newEstimate());
    QVERIFY(page);
    QVERIFY(page->findChild<QLabel *>(QStringLiteral("emptyLabel"))->isVisible());
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell().shown(SnackBarKind::Error, QStringLiteral("No Products added")),
                             kTryMs);
    // The same page is still on top: the refusal did not lead to the checkout.
    QCOMPARE(cart(), page);
}

// Covers the one difference between opening with isEdit and without it: a reopened estimate takes
// its prices from the saved lines, a new one keeps those of the product.
void TestCreateEstimate::reopenedEstimateIsEditedInPlaceAtItsSavedPrices()
{
    Product tea = m_fixture->createProduct(QStringLiteral("Tea"), QString(), 10);
    // Since saved at 118, the catalogue price went up.
    tea.sellingPrice = 150;
    OrderItemInput saved;
    saved.product = tea;
    saved.quantity = 2;
    saved.price = 118;
    saved.discountAmt = QStringLiteral("0");
    auto estimate = std::make_shared<Order>();
    estimate->estimateNum = QStringLiteral("7");
    estimate->orderItems = {saved};

    // The line was saved at 118 and the product now says 150, so the two prices can't be confused
    // in the checks that follow.
    CreateEstimate *page = open(EstimateBillingPageArgs{.estimate = estimate, .isEdit = true});
    QVERIFY(page);
    QCOMPARE(page->order().get(), estimate.get());
    const Product &priced = *estimate->orderItems[0].product;
    QCOMPARE(priced.sellingPrice, 118.0);
    // 118 at 18% splits into 100 base and 18 tax, and the tax into halves of 9.
    QCOMPARE(priced.baseSellingPrice, std::optional<QString>(QStringLiteral("100.0")));
    QCOMPARE(priced.saleIGST, std::optional<QString>(QStringLiteral("18.00")));
    QCOMPARE(priced.saleCGST, std::optional<QString>(QStringLiteral("9.00")));
    QCOMPARE(page->cards().size(), size_t(1));
    // Two pieces at the saved price, 2 x 118 = 236. At the present price it would be 300.
    QCOMPARE(page->cards()[0]->findChild<QLabel *>(QStringLiteral("itemTotalValue"))->text(),
             QStringLiteral("₹ 236.00"));
    QCOMPARE(page->cards()[0]->findChild<QLabel *>(QStringLiteral("discountValue"))->text(), QStringLiteral("₹ 0.00"));

    // Edits land in the caller's estimate itself.
    page->cards()[0]->findChild<QAbstractButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(estimate->orderItems[0].quantity, 3.0);

    // A new estimate is not re-priced.
    auto fresh = newEstimate();
    // Re-pricing changed the line held by the first estimate, not this local one, so saved still
    // has the product at 150 and can be used again.
    fresh.estimate->orderItems = {saved};
    open(fresh);
    QCOMPARE(fresh.estimate->orderItems[0].product->sellingPrice, 150.0);
}

void TestCreateEstimate::pickedProductsMergeIntoLines()
{
    m_fixture->createProduct(QStringLiteral("Atta"), QString(), 10);
    m_fixture->createProduct(QStringLiteral("Dal"), QString(), 10);
    CreateEstimate *page = open(newEstimate());
    QVERIFY(page);

    // Dal is picked before Atta although it was created after it, so the order of the lines shows
    // the order of picking.
    const auto args = CartDriver::pick(m_fixture->shell(), page, QStringLiteral("addManuallyButton"),
                                       {{QStringLiteral("Dal"), 2}, {QStringLiteral("Atta"), 1}}, 2);
    QVERIFY(args);
    QCOMPARE(args->orderType, OrderType::estimate);
    QVERIFY(args->isSelecting);
    // The picker is handed the address of the page's own list. Its picks therefore land in the
    // cart directly, and the order has to outlive the picker.
    QCOMPARE(args->cartItems.get(), &page->order()->orderItems);
    QCOMPARE(page->order()->orderItems.size(), 2);
    QCOMPARE(page->order()->orderItems[0].product->name, QStringLiteral("Dal"));
    QCOMPARE(page->order()->orderItems[0].quantity, 2.0);
    QCOMPARE(page->order()->orderItems[1].quantity, 1.0);
    // The card's amount is before tax: 2 x 100.00, where the total with tax would be 236.00.
    QCOMPARE(page->cards()[0]->findChild<QLabel *>(QStringLiteral("amountValue"))->text(), QStringLiteral("₹ 200.00"));

    // A second visit to the picker adds to the line already there, 1 + 3 = 4, and makes no third
    // line.
    QVERIFY(CartDriver::pick(m_fixture->shell(), page, QStringLiteral("addManuallyButton"),
                             {{QStringLiteral("Atta"), 3}}, 2));
    QCOMPARE(page->order()->orderItems.size(), 2);
    QCOMPARE(page->order()->orderItems[1].quantity, 4.0);
}

void TestCreateEstimate::cameraScans()
{
    // Stock of one, so the second scan below goes past it.
    const Product ghee = m_fixture->createProduct(QStringLiteral("Ghee"), QStringLiteral("8901262150217"), 1);
    CreateEstimate *page = open(newEstimate());
    QVERIFY(page);
    auto *scan = page->findChild<QAbstractButton *>(QStringLiteral("scanBarcodeButton"));

    // A cancelled scan looks nothing up.
    CameraScanner::setInstance(std::make_unique<FakeCameraScanner>(QString()));
    // Creating the product and opening the page also send requests. They are cleared so that the
    // list can be expected to stay empty.
    m_fixture->service().faults().clearRecorded();
    ScreenDriver::click(scan);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().topPage(), page, kTryMs);
    // Lets requests still under way finish first; a late lookup would otherwise slip past the
    // check for none.
    m_fixture->service().settle();
    QVERIFY(m_fixture->service().faults().requests().isEmpty());
    QCOMPARE(FakeCameraScanner::lastOptions.cancelButtonText, QStringLiteral("Cancel"));

    // A code adds its product, and again raises its line past the stock.
    CameraScanner::setInstance(std::make_unique<FakeCameraScanner>(QStringLiteral("8901262150217")));
    ScreenDriver::click(scan);
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    QCOMPARE(page->order()->orderItems[0].product->id, ghee.id);
    // The loader covers the page during the lookup, so the next click has to wait until the page
    // is on top again. The item alone may arrive before that.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().topPage(), page, kTryMs);
    ScreenDriver::click(scan);
    // Counts both scans of this code since the list was cleared, so 2 means the second click
    // really asked the service again.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_fixture->service().faults().requestsTo(QStringLiteral("/inventory/barcode/8901262150217")).size(), 2, kTryMs);
    // The quantity passes the stock of 1. A scan is not held to the limit that the add button
    // keeps.
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems[0].quantity, 2.0, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().topPage(), page, kTryMs);

    // An unknown code changes nothing and leaves no loader.
    CameraScanner::setInstance(std::make_unique<FakeCameraScanner>(QStringLiteral("0000")));
    ScreenDriver::click(scan);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_fixture->service().faults().requestsTo(QStringLiteral("/inventory/barcode/0000")).size(), 1, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().topPage(), page, kTryMs);
    // The line count is read only after the loader has gone, when the lookup has been dealt with.
    QCOMPARE(page->order()->orderItems.size(), 1);
}

void TestCreateEstimate::unknownCodeIsSaidNamingIt()
{
    CreateEstimate *page = open(newEstimate());
    QVERIFY(page);
    CameraScanner::setInstance(std::make_unique<FakeCameraScanner>(QStringLiteral("0000")));
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("scanBarcodeButton")));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_fixture->service().faults().requestsTo(QStringLiteral("/inventory/barcode/0000")).size(), 1, kTryMs);
    // Said, naming the code, so that it is not taken for a missed scan.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_fixture->shell().shown(SnackBarKind::Error, QStringLiteral("No product has the barcode 0000")), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().topPage(), page, kTryMs);
    m_fixture->service().settle();
    // Settled first and then counted, so a second message for the same failure would show up here.
    QCOMPARE(m_fixture->shell().snackBars().size(), 1);
    QVERIFY(page->order()->orderItems.isEmpty());
}

// On the desktop "Scan barcode" waits, over the loader, for one code of the keyboard-wedge scanner.
void TestCreateEstimate::desktopScansWithTheWedgeScanner()
{
    const Product ghee = m_fixture->createProduct(QStringLiteral("Ghee"), QStringLiteral("8901262150217"), 1);
    // The scanner takes its time from this clock, so the gap between keys is set by the test and
    // does not depend on how fast the machine runs.
    FakeClock clock;
    CameraScanner::setInstance(std::make_unique<WedgeScanner>(ScanTiming{.clock = clock.clock()}));
    CreateEstimate *page = open(newEstimate());
    QVERIFY(page);
    auto *scan = page->findChild<QAbstractButton *>(QStringLiteral("scanBarcodeButton"));
    QWidget &window = m_fixture->shell().app();

    // Cancel: nothing looked up, the loader gone.
    ScreenDriver::click(scan);
    QDialog *prompt = nullptr;
    // The dialog may not exist yet, or not be visible yet, so both are retried and prompt is
    // fetched again on each try.
    QTRY_VERIFY_WITH_TIMEOUT(
        (prompt = window.findChild<QDialog *>(QStringLiteral("wedgeScanDialog"))) && prompt->isVisible(), kTryMs);
    // The prompt lies over the loader, so the loader's route is the last one while the page waits.
    QCOMPARE(m_fixture->shell().routeNames().last(), Navigator::kBottomSheetLoaderRoute);
    m_fixture->service().faults().clearRecorded();
    ScreenDriver::click(prompt->findChild<QAbstractButton *>(QStringLiteral("cancelButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().routeNames().last(), kRoute, kTryMs);
    QVERIFY(!window.findChild<QDialog *>(QStringLiteral("wedgeScanDialog")));
    QVERIFY(m_fixture->service().faults().requests().isEmpty());
    QVERIFY(page->order()->orderItems.isEmpty());

    // A scan: its product comes in, as a camera's code would.
    ScreenDriver::click(scan);
    QTRY_VERIFY_WITH_TIMEOUT(
        (prompt = window.findChild<QDialog *>(QStringLiteral("wedgeScanDialog"))) && prompt->isVisible(), kTryMs);
    // Moves the clock by 5 ms at a time, quick enough for the keys to be taken as a scanner's and
    // not as typing.
    ScreenDriver::wedgeScan(QStringLiteral("8901262150217"), [&clock] { clock.now += std::chrono::milliseconds(5); });
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    QCOMPARE(page->order()->orderItems[0].product->id, ghee.id);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().routeNames().last(), kRoute, kTryMs);
    // Exactly one since the list was cleared at the cancelled prompt: the code was looked up once,
    // not once for each key or for Enter.
    QCOMPARE(m_fixture->service().faults().requestsTo(QStringLiteral("/inventory/barcode/8901262150217")).size(), 1);

    // Escape cancels too.
    ScreenDriver::click(scan);
    QTRY_VERIFY_WITH_TIMEOUT(
        (prompt = window.findChild<QDialog *>(QStringLiteral("wedgeScanDialog"))) && prompt->isVisible(), kTryMs);
    // The key goes to whatever has the focus, so this also needs the prompt to have taken it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().routeNames().last(), kRoute, kTryMs);
    // Still the one piece from the scan before: cancelling added nothing.
    QCOMPARE(page->order()->orderItems[0].quantity, 1.0);
}

// Walks one line through its limits in order: up to the stock, refused past it, down again, then
// typed quantities, and last the 0 that empties the cart.
void TestCreateEstimate::linesFollowTheirRules()
{
    const Product rice = m_fixture->createProduct(QStringLiteral("Rice"), QString(), 3);
    OrderItemInput line;
    line.product = rice;
    line.quantity = 2;
    line.discountAmt = QStringLiteral("10.00");
    auto args = newEstimate();
    args.estimate->orderItems = {line};
    CreateEstimate *page = open(args);
    QVERIFY(page);
    ProductCardPurchase *card = page->cards()[0];

    card->findChild<QAbstractButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(args.estimate->orderItems[0].quantity, 3.0);
    // The discount follows the quantity: 10.00 on two pieces is 5.00 each, so three carry 15.00.
    // Taking one off below brings it back to 10.00.
    QCOMPARE(args.estimate->orderItems[0].discountAmt, std::optional<QString>(QStringLiteral("15.00")));
    // At the stock of 3.
    card->findChild<QAbstractButton *>(QStringLiteral("addButton"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell().shown(SnackBarKind::Info, QStringLiteral("Quantity not available")),
                             kTryMs);
    QCOMPARE(args.estimate->orderItems[0].quantity, 3.0);
    card->findChild<QAbstractButton *>(QStringLiteral("removeButton"))->click();
    QCOMPARE(args.estimate->orderItems[0].quantity, 2.0);
    QCOMPARE(args.estimate->orderItems[0].discountAmt, std::optional<QString>(QStringLiteral("10.00")));

    // A bad typed number is refused with a message; 0 removes the line.
    QLineEdit *field = card->quantityField();
    // Selects the old quantity so that the typed keys replace it and are not added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2,5"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell().shown(SnackBarKind::Error, QStringLiteral("Enter a valid quantity")),
                             kTryMs);
    // The refused text leaves the stored quantity as it was, at 2.
    QCOMPARE(args.estimate->orderItems[0].quantity, 2.0);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0"));
    QTest::keyClick(field, Qt::Key_Return);
    // Comes last because the card belongs to the line just removed; neither the card nor its field
    // is used after this.
    QVERIFY(args.estimate->orderItems.isEmpty());
}

// A line raised past the stock (by scans) can always be lowered again.
void TestCreateEstimate::loweringIsNeverRefused()
{
    // No stock at all, so each quantity below is still above it, and only the direction of the
    // change decides whether it is allowed.
    const Product salt = m_fixture->createProduct(QStringLiteral("Salt"), QString(), 0);
    OrderItemInput line;
    line.product = salt;
    line.quantity = 3;
    auto args = newEstimate();
    args.estimate->orderItems = {line};
    CreateEstimate *page = open(args);
    QVERIFY(page);
    ProductCardPurchase *card = page->cards()[0];
    QLineEdit *field = card->quantityField();

    field->selectAll();
    // From 3 to 2, still more than the stock of 0, and accepted.
    QTest::keyClicks(field, QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(args.estimate->orderItems[0].quantity, 2.0);
    card->findChild<QAbstractButton *>(QStringLiteral("removeButton"))->click();
    QCOMPARE(args.estimate->orderItems[0].quantity, 1.0);
    field->selectAll();
    // Quantities may be fractions, and a typed one is held to the same rule.
    QTest::keyClicks(field, QStringLiteral("0.5"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(args.estimate->orderItems[0].quantity, 0.5);
    // Counted before the raise below, which does bring up this message.
    QCOMPARE(m_fixture->shell().count(QStringLiteral("Quantity not available")), 0);

    // A raise past the stock is still refused.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("4"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell().shown(SnackBarKind::Info, QStringLiteral("Quantity not available")),
                             kTryMs);
    // The refused raise leaves the line at 0.5 and does not cut it to the stock, which would be 0.
    QCOMPARE(args.estimate->orderItems[0].quantity, 0.5);
}

// Follows an estimate from the picker through checkout to the service and reads it back, so the
// check rests on what was stored and not on the page's own state.
void TestCreateEstimate::continueStoresTheEstimate()
{
    m_fixture->createProduct(QStringLiteral("Paneer"), QString(), 10);
    CreateEstimate *page = open(newEstimate());
    QVERIFY(page);
    QVERIFY(CartDriver::pick(m_fixture->shell(), page, QStringLiteral("addManuallyButton"),
                             {{QStringLiteral("Paneer"), 2}}, 1));

    CheckoutPage *checkout = CartDriver::continueToCheckout(m_fixture->shell(), page);
    QVERIFY(checkout);
    QCOMPARE(checkout->orderType(), OrderType::estimate);
    // Checkout works on the cart's own order, not on a copy of it.
    QCOMPARE(checkout->order().get(), page->order().get());
    ScreenDriver::click(checkout->findChild<QAbstractButton *>(QStringLiteral("saveButton")));

    // Waits for the request to be sent; the estimate may not be readable yet at that point, which
    // is why the next step retries.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->service().faults().requestsTo(QStringLiteral("/estimate/new")).isEmpty(),
                             kTryMs);
    Json stored;
    // Reading an estimate that is not there yet throws. The lambda turns that into false, so the
    // macro tries again until the estimate can be read or the time is up.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            try {
                stored = awaitTask(EstimateService::getEstimate(QStringLiteral("1")))["estimate"];
                return true;
            } catch (const std::exception &) {
                return false;
            }
        }(),
        kTryMs);
    // One line with both pieces, as picked: the two were not split into separate lines.
    QCOMPARE(stored["orderItems"].size(), std::size_t(1));
    QCOMPARE(stored["orderItems"][0]["quantity"].get<double>(), 2.0);
}

// The page and its dialogs are widgets, which need a full QApplication, so the main without a GUI
// would not do here.
QTEST_MAIN(TestCreateEstimate)
#include "tst_createestimate.moc"
