// The sale-return cart in the real window against the real service: opened
// by a long press on "Sale", it takes the quantities picked, keeps a line's
// discount per unit on "+" and "-", uses the return's discount dialog, scans
// with the camera, and hands its own order to checkout as a sale return.

#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "cartdriver.h"
#include "cartfixture.h"
#include "core/platform/camerascanner.h"
#include "fakecamerascanner.h"
#include "fakeclock.h"
#include "screendriver.h"
#include "shellfixture.h"
#include "testservice.h"
#include "ui/app/myapp.h"
#include "ui/checkout/checkoutpage.h"
#include "ui/controls/customtextfield.h"
#include "ui/sale/createsalereturn.h"
#include "ui/sale/linediscountdialog.h"
#include "ui/sale/productcardpurchase.h"
#include "ui/sale/wedgescanner.h"

namespace {

const QString kRoute = QStringLiteral("/create_sale_return");

} // namespace

// Products are added with a stock chosen to suit the case, the cart is driven through its own
// buttons and fields, and the result is read from the page's order. What a direct click() or a key
// does to a line is compared at once, while steps that go through the service or another page are
// polled for up to kTryMs.
class TestCreateSaleReturn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void longPressOnSaleOpensAnEmptyReturn();
    void pickedQuantitiesAreReturned();
    void discountFollowsEachUnit();
    void returnDiscountDialog();
    void cameraScanRaisesALine();
    void unknownCodeIsSaidNamingIt();
    void desktopScansWithTheWedgeScanner();
    void returnIsNeverLimitedByStock();
    void continueHandsOverASaleReturn();

private:
    CreateSaleReturn *open();
    CreateSaleReturn *cart();

    // A new one for each test, so that exact counts, such as one snack bar or one barcode request,
    // start from nothing.
    std::unique_ptr<CartFixture> m_fixture;
};

void TestCreateSaleReturn::initTestCase()
{
    // In test mode Qt's standard locations point to separate directories, so what the client
    // stores there stays apart from a real user's data. It has to be set before the first fixture
    // is built.
    QStandardPaths::setTestModeEnabled(true);
}

void TestCreateSaleReturn::init()
{
    m_fixture = std::make_unique<CartFixture>();
    // A failed check in init makes Qt Test skip the test function, so the tests use the fixture
    // without asking again.
    QVERIFY(m_fixture->isReady());
}

void TestCreateSaleReturn::cleanup()
{
    // The scanner is held statically, outside the fixture, so one set by a test would still be
    // there for the next if it were not removed here.
    CameraScanner::setInstance(nullptr);
    m_fixture.reset();
}

// Gives null when the route did not put this cart on top. QVERIFY cannot be used in a function
// that returns a value, so each caller checks the pointer itself.
CreateSaleReturn *TestCreateSaleReturn::open()
{
    m_fixture->shell().open(kRoute);
    return cart();
}

// The cast gives null while another page is on top, which lets the long press test poll this call
// until the cart has opened.
CreateSaleReturn *TestCreateSaleReturn::cart()
{
    return qobject_cast<CreateSaleReturn *>(m_fixture->shell().topPage());
}

void TestCreateSaleReturn::longPressOnSaleOpensAnEmptyReturn()
{
    m_fixture->shell().open(QStringLiteral("/home"));
    QWidget *tile = nullptr;
    // The lookup is part of the polled condition, so it is repeated until the home page has built
    // and shown the tile.
    QTRY_VERIFY_WITH_TIMEOUT((tile = m_fixture->shell().topPage()->findChild<QWidget *>(QStringLiteral("saleTile")))
                                 && tile->isVisible(),
                             kTryMs);
    // Held until the tile takes it as a long press, however long that takes here.
    QTest::mousePress(tile, Qt::LeftButton, {}, tile->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(cart(), kTryMs);
    // Released only once the cart is up, as letting go earlier could end the press as a plain
    // click. The tile is used again here, so the home page has to live on beneath the cart.
    QTest::mouseRelease(tile, Qt::LeftButton, {}, tile->rect().center());
    QCOMPARE(cart()->order()->id, QStringLiteral("0"));
    QCOMPARE(cart()->order()->tableNo, QStringLiteral("-1"));
    QVERIFY(cart()->order()->orderItems.isEmpty());
    QCOMPARE(cart()->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Sales Return"));
    // With no lines in the order the button has to answer with an error instead of going on to
    // checkout.
    ScreenDriver::click(cart()->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell().shown(SnackBarKind::Error, QStringLiteral("No Products added")),
                             kTryMs);
}

void TestCreateSaleReturn::pickedQuantitiesAreReturned()
{
    m_fixture->createProduct(QStringLiteral("Soap"), QString(), 10);
    CreateSaleReturn *page = open();
    QVERIFY(page);
    const auto args = CartDriver::pick(m_fixture->shell(), page, QStringLiteral("addManuallyButton"),
                                       {{QStringLiteral("Soap"), 3}}, 1);
    QVERIFY(args);
    QCOMPARE(args->orderType, OrderType::saleReturn);
    QCOMPARE(page->order()->orderItems.size(), 1);
    QCOMPARE(page->order()->orderItems[0].quantity, 3.0);
    QCOMPARE(page->cards()[0]->findChild<QLabel *>(QStringLiteral("discountValue"))->text(), QStringLiteral("₹ 0.00"));

    // Picked again: the line grows by the quantity picked.
    QVERIFY(CartDriver::pick(m_fixture->shell(), page, QStringLiteral("addManuallyButton"),
                             {{QStringLiteral("Soap"), 2}}, 1));
    // Still one line: 3 + 2 = 5 on the Soap already there, and no second line for the same
    // product.
    QCOMPARE(page->order()->orderItems.size(), 1);
    QCOMPARE(page->order()->orderItems[0].quantity, 5.0);
}

void TestCreateSaleReturn::discountFollowsEachUnit()
{
    m_fixture->createProduct(QStringLiteral("Soap"), QString(), 10);
    CreateSaleReturn *page = open();
    QVERIFY(page);
    QVERIFY(CartDriver::pick(m_fixture->shell(), page, QStringLiteral("addManuallyButton"),
                             {{QStringLiteral("Soap"), 2}}, 1));
    // Written straight into the order, past the dialog, to give the buttons a known start: 10.00
    // over 2 units is 5.00 each. So "+" has to give 3 x 5.00 = 15.00, and "-" has to come back to
    // 2 x 5.00 = 10.00. The texts are compared exactly, both decimals included.
    page->order()->orderItems[0].discountAmt = QStringLiteral("10.00");

    // The same card serves all the changes below, so a new quantity has to update it in place;
    // rebuilding the cards would leave this pointer dangling.
    ProductCardPurchase *card = page->cards()[0];
    card->findChild<QAbstractButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(page->order()->orderItems[0].quantity, 3.0);
    QCOMPARE(page->order()->orderItems[0].discountAmt, std::optional<QString>(QStringLiteral("15.00")));
    card->findChild<QAbstractButton *>(QStringLiteral("removeButton"))->click();
    QCOMPARE(page->order()->orderItems[0].quantity, 2.0);
    QCOMPARE(page->order()->orderItems[0].discountAmt, std::optional<QString>(QStringLiteral("10.00")));

    // Typed: taken as typed, the discount left as it is.
    QLineEdit *field = card->quantityField();
    // Selected first so that the typed text replaces what the field holds, and Return then commits
    // it. At 5.00 a unit, 2.5 would make 12.50, so the unchanged 10.00 shows that typing does not
    // rescale the discount.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2.5"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(page->order()->orderItems[0].quantity, 2.5);
    QCOMPARE(page->order()->orderItems[0].discountAmt, std::optional<QString>(QStringLiteral("10.00")));
}

void TestCreateSaleReturn::returnDiscountDialog()
{
    m_fixture->createProduct(QStringLiteral("Soap"), QString(), 10);
    CreateSaleReturn *page = open();
    QVERIFY(page);
    QVERIFY(CartDriver::pick(m_fixture->shell(), page, QStringLiteral("addManuallyButton"),
                             {{QStringLiteral("Soap"), 2}}, 1));
    ProductCardPurchase *card = page->cards()[0];
    // Sent to the card as an event, which opens the dialog without a real right click. The same
    // point is given twice, within the card and on the screen.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), card->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(card, &press);

    LineDiscountDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = page->findChild<LineDiscountDialog *>()) && dialog->isVisible(), kTryMs);
    // In a return the title label is still part of the dialog but hidden, so the lookup has to
    // find it.
    QVERIFY(!dialog->findChild<QLabel *>(QStringLiteral("discountTitle"))->isVisible());
    QCOMPARE(dialog->totalField()->lineEdit()->placeholderText(), QStringLiteral("Enter total (118.0)"));
    ScreenDriver::type(dialog->taxableField(), QStringLiteral("90"));
    ScreenDriver::click(dialog->findChild<QAbstractButton *>(QStringLiteral("submitButton")));
    // Asked through findChild again and not through the old pointer, which would dangle if the
    // dialog was deleted on closing. Gone and hidden both count as closed.
    QTRY_VERIFY_WITH_TIMEOUT(
        !page->findChild<LineDiscountDialog *>() || !page->findChild<LineDiscountDialog *>()->isVisible(), kTryMs);
    // The price typed is for one unit while the discount is kept for the whole line: 20.00 over a
    // quantity of 2 takes 10.00 off each. The price stays as typed, "90", but the discount is
    // written with two decimals.
    QCOMPARE(page->order()->orderItems[0].discountAmt, std::optional<QString>(QStringLiteral("20.00")));
    QCOMPARE(page->order()->orderItems[0].product->baseSellingPrice, std::optional<QString>(QStringLiteral("90")));
}

void TestCreateSaleReturn::cameraScanRaisesALine()
{
    // A stock of 1 is less than the two scans below, so the second one also has to get past the
    // stock.
    m_fixture->createProduct(QStringLiteral("Soap"), QStringLiteral("8901030865237"), 1);
    CreateSaleReturn *page = open();
    QVERIFY(page);
    // Set after the cart has opened, so the page has to ask for the current scanner when the
    // button is clicked and not keep one from its creation.
    CameraScanner::setInstance(std::make_unique<FakeCameraScanner>(QStringLiteral("8901030865237")));
    auto *scan = page->findChild<QAbstractButton *>(QStringLiteral("scanBarcodeButton"));
    ScreenDriver::click(scan);
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems.size(), 1, kTryMs);
    // The line may be there before the cart is back on top, so the second click waits for both.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().topPage(), page, kTryMs);
    ScreenDriver::click(scan);
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems[0].quantity, 2.0, kTryMs);
}

void TestCreateSaleReturn::unknownCodeIsSaidNamingIt()
{
    CreateSaleReturn *page = open();
    QVERIFY(page);
    CameraScanner::setInstance(std::make_unique<FakeCameraScanner>(QStringLiteral("4444")));
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("scanBarcodeButton")));
    // Seeing the request first shows that the message comes from the service's lookup and not from
    // a check of the code on the page.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_fixture->service().faults().requestsTo(QStringLiteral("/inventory/barcode/4444")).size(), 1, kTryMs);
    // Said, naming the code, so that it is not taken for a missed scan.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_fixture->shell().shown(SnackBarKind::Error, QStringLiteral("No product has the barcode 4444")), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().topPage(), page, kTryMs);
    // Counted after the service has settled, so that a late second message would be seen: the
    // failure is told once and adds no line.
    m_fixture->service().settle();
    QCOMPARE(m_fixture->shell().snackBars().size(), 1);
    QVERIFY(page->order()->orderItems.isEmpty());
}

void TestCreateSaleReturn::desktopScansWithTheWedgeScanner()
{
    m_fixture->createProduct(QStringLiteral("Soap"), QStringLiteral("8901030865237"), 0);
    FakeClock clock;
    // The scanner takes its time from the fake clock, which the callback below moves on by 5 ms a
    // call, so a slow machine cannot stretch the gaps between keys. The clock has to outlive the
    // scans.
    CameraScanner::setInstance(std::make_unique<WedgeScanner>(ScanTiming{.clock = clock.clock()}));
    CreateSaleReturn *page = open();
    QVERIFY(page);
    auto *scan = page->findChild<QAbstractButton *>(QStringLiteral("scanBarcodeButton"));
    for (int scans = 1; scans <= 2; ++scans) {
        ScreenDriver::click(scan);
        QDialog *prompt = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (prompt = m_fixture->shell().app().findChild<QDialog *>(QStringLiteral("wedgeScanDialog")))
                && prompt->isVisible(),
            kTryMs);
        ScreenDriver::wedgeScan(QStringLiteral("8901030865237"),
                                [&clock] { clock.now += std::chrono::milliseconds(5); });
        // The request count has to match the scans made, 1 and then 2, so the second scan asks the
        // service again instead of reusing the first answer.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_fixture->service().faults().requestsTo(QStringLiteral("/inventory/barcode/8901030865237")).size(), scans,
            kTryMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell().topPage(), page, kTryMs);
    }
    QCOMPARE(page->order()->orderItems.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(page->order()->orderItems[0].quantity, 2.0, kTryMs);
}

// Goods come back whatever the stock says: "+" and a typed quantity, up or down, are never refused.
void TestCreateSaleReturn::returnIsNeverLimitedByStock()
{
    // With a stock of 0 any limit would already refuse the first pick of 2, and then the steps to
    // 3, 7 and 1.
    m_fixture->createProduct(QStringLiteral("Soap"), QString(), 0);
    CreateSaleReturn *page = open();
    QVERIFY(page);
    QVERIFY(CartDriver::pick(m_fixture->shell(), page, QStringLiteral("addManuallyButton"),
                             {{QStringLiteral("Soap"), 2}}, 1));
    QCOMPARE(page->order()->orderItems[0].quantity, 2.0);
    ProductCardPurchase *card = page->cards()[0];
    card->findChild<QAbstractButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(page->order()->orderItems[0].quantity, 3.0);
    QLineEdit *field = card->quantityField();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("7"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(page->order()->orderItems[0].quantity, 7.0);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(page->order()->orderItems[0].quantity, 1.0);
    // The quantities alone would not show a warning that still let the change through, so the
    // message itself has to be absent.
    QCOMPARE(m_fixture->shell().count(QStringLiteral("Quantity not available")), 0);
}

void TestCreateSaleReturn::continueHandsOverASaleReturn()
{
    m_fixture->createProduct(QStringLiteral("Soap"), QString(), 10);
    CreateSaleReturn *page = open();
    QVERIFY(page);
    QVERIFY(CartDriver::pick(m_fixture->shell(), page, QStringLiteral("addManuallyButton"),
                             {{QStringLiteral("Soap"), 1}}, 1));
    CheckoutPage *checkout = CartDriver::continueToCheckout(m_fixture->shell(), page);
    QVERIFY(checkout);
    QCOMPARE(checkout->orderType(), OrderType::saleReturn);
    // The pointers are compared, not the contents: checkout works on the cart's own order object,
    // so a change made on either page is seen by both.
    QCOMPARE(checkout->order().get(), page->order().get());
}

// The tests show widgets and so need the QApplication this macro creates; the guiless one gives
// only a QCoreApplication.
QTEST_MAIN(TestCreateSaleReturn)
#include "tst_createsalereturn.moc"
