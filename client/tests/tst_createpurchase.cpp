// The purchase cart in the real window against the real service: what it
// starts with, purchase prices on its cards, quantities without stock limits
// or discounts, the product form it opens, and the purchase that checkout
// stores from its order, stock and all.

#include <memory>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "cartdriver.h"
#include "cartfixture.h"
#include "core/net/apiv1service.h"
#include "screendriver.h"
#include "shellfixture.h"
#include "testservice.h"
#include "ui/app/billingpageargs.h"
#include "ui/app/createproductargs.h"
#include "ui/app/navigator.h"
#include "ui/checkout/checkoutpage.h"
#include "ui/checkout/paymentrowseditor.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/products/createproduct.h"
#include "ui/sale/createpurchase.h"
#include "ui/sale/productcardpurchase.h"

namespace {

const QString kRoute = QStringLiteral("/create_purchase");

} // namespace

// The helpers work on whatever page is on top when they are called, and the fixture behind them is
// replaced for each test, so no cart or product pointer may be kept from one test to the next.
class TestCreatePurchase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void homeTileOpensAnEmptyPurchase();
    void argumentLinesAreTheOrdersOwn();
    void cardsShowPurchasePrices();
    void quantitiesHaveNoStockLimit();
    void createProductOpensTheFormAndComesBack();
    void continueStoresThePurchase();

private:
    CreatePurchase *cart();
    QString cardText(int index, const char *label);

    std::unique_ptr<CartFixture> m_fixture;
};

void TestCreatePurchase::initTestCase()
{
    // From here on QStandardPaths answers with test locations, so this has to run before the first
    // fixture is built or the user's own files would be used.
    QStandardPaths::setTestModeEnabled(true);
}

void TestCreatePurchase::init()
{
    m_fixture = std::make_unique<CartFixture>();
    // A failed check in init() makes Qt Test skip the test function, which is why the tests use
    // the fixture without checking it again.
    QVERIFY(m_fixture->isReady());
}

void TestCreatePurchase::cleanup()
{
    m_fixture.reset();
}

// Null while another page is on top, so the tests can wait on it as a condition. A test that opens
// a page over the cart keeps the pointer from before.
CreatePurchase *TestCreatePurchase::cart()
{
    return qobject_cast<CreatePurchase *>(m_fixture->shell().topPage());
}

// The label is found by its object name inside the card. Neither card nor label is checked, so the
// line must already be in the cart.
QString TestCreatePurchase::cardText(int index, const char *label)
{
    return cart()->cards()[size_t(index)]->findChild<QLabel *>(QLatin1String(label))->text();
}

void TestCreatePurchase::homeTileOpensAnEmptyPurchase()
{
    m_fixture->shell().open(QStringLiteral("/home"));
    QWidget *tile = nullptr;
    // The assignment is part of the polled condition: the tile is looked up again at each try and
    // kept from the one that succeeded.
    QTRY_VERIFY_WITH_TIMEOUT((tile = m_fixture->shell().topPage()->findChild<QWidget *>(QStringLiteral("purchaseTile")))
                                 && tile->isVisible(),
                             kTryMs);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(cart(), kTryMs);
    // The tile passes no arguments at all, which differs from passing arguments with an empty list
    // of lines.
    QVERIFY(!cart()->args());
    QCOMPARE(cart()->order()->id, QStringLiteral("-1"));
    QCOMPARE(cart()->order()->tableNo, QStringLiteral("-1"));
    QVERIFY(cart()->order()->orderItems.isEmpty());
    QCOMPARE(cart()->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Purchase"));
    QVERIFY(cart()->findChild<QLabel *>(QStringLiteral("emptyLabel"))->isVisible());
    ScreenDriver::click(cart()->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell().shown(SnackBarKind::Error, QStringLiteral("No Products added")),
                             kTryMs);
}

void TestCreatePurchase::argumentLinesAreTheOrdersOwn()
{
    // The last argument is the stock, here none, and the line below still asks for 3.
    const Product oil = m_fixture->createProduct(QStringLiteral("Oil"), QString(), 0);
    OrderItemInput line;
    line.product = oil;
    line.quantity = 3;
    m_fixture->shell().open(kRoute, BillingPageArgs{.orderItems = {line}});
    QVERIFY(cart());
    // The lines as given, not written and read back: the product keeps what the reader would drop.
    QCOMPARE(cart()->order()->orderItems.size(), 1);
    QCOMPARE(cart()->order()->orderItems[0].quantity, 3.0);
    QCOMPARE(cart()->order()->orderItems[0].product->id, oil.id);
    QCOMPARE(cart()->order()->orderItems[0].product->createdAt, oil.createdAt);
    QCOMPARE(cart()->order()->id, QStringLiteral("-1"));
}

void TestCreatePurchase::cardsShowPurchasePrices()
{
    m_fixture->createProduct(QStringLiteral("Sugar"), QString(), 5);
    m_fixture->shell().open(kRoute);
    QVERIFY(cart());
    const auto args = CartDriver::pick(m_fixture->shell(), cart(), QStringLiteral("addProductButton"),
                                       {{QStringLiteral("Sugar"), 2}}, 1);
    QVERIFY(args);
    QCOMPARE(args->orderType, OrderType::purchase);
    // The picker is given the address of the cart's own list, not a copy, so both pages work on
    // the same lines.
    QCOMPARE(args->cartItems.get(), &cart()->order()->orderItems);
    QCOMPARE(cart()->order()->orderItems[0].quantity, 2.0);
    // 2 at 90 with 18% inside: taxable 152.54, no discount.
    QCOMPARE(cardText(0, "amountValue"), QStringLiteral("₹ 152.54"));
    // A line without a discount shows the currency sign and nothing after it, matching the unset
    // discountAmt checked below.
    QCOMPARE(cardText(0, "discountValue"), QStringLiteral("₹ "));
    // 2 x 90 = 180 is the price with tax, and 180 / 1.18 gives the 152.54 above.
    QCOMPARE(cardText(0, "itemTotalValue"), QStringLiteral("₹ 180.00"));
    QVERIFY(!cart()->order()->orderItems[0].discountAmt);
}

void TestCreatePurchase::quantitiesHaveNoStockLimit()
{
    // With no stock at all, the very first step up from 1 would already be refused if the cart
    // looked at stock.
    const Product ghee = m_fixture->createProduct(QStringLiteral("Ghee"), QString(), 0);
    OrderItemInput line;
    line.product = ghee;
    line.quantity = 1;
    m_fixture->shell().open(kRoute, BillingPageArgs{.orderItems = {line}});
    QVERIFY(cart());
    ProductCardPurchase *card = cart()->cards()[0];
    card->findChild<QAbstractButton *>(QStringLiteral("addButton"))->click();
    card->findChild<QAbstractButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(cart()->order()->orderItems[0].quantity, 3.0);

    QLineEdit *field = card->quantityField();
    // Selecting the old text makes the typed keys replace it instead of joining it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("-3"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_fixture->shell().shown(SnackBarKind::Info, QStringLiteral("Quantity cannot be negative")), kTryMs);
    // The refused -3 leaves the 3 reached by the two clicks from 1.
    QCOMPARE(cart()->order()->orderItems[0].quantity, 3.0);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2.75"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(cart()->order()->orderItems[0].quantity, 2.75);

    card->findChild<QAbstractButton *>(QStringLiteral("removeButton"))->click();
    // The button takes off a whole unit and keeps the fraction: 2.75, 1.75, 0.75.
    QCOMPARE(cart()->order()->orderItems[0].quantity, 1.75);
    card->findChild<QAbstractButton *>(QStringLiteral("removeButton"))->click();
    QCOMPARE(cart()->order()->orderItems[0].quantity, 0.75);
    // Taking 1 from 0.75 would go below zero, so the line leaves the cart instead.
    cart()->cards()[0]->findChild<QAbstractButton *>(QStringLiteral("removeButton"))->click();
    QVERIFY(cart()->order()->orderItems.isEmpty());
}

void TestCreatePurchase::createProductOpensTheFormAndComesBack()
{
    const Product tea = m_fixture->createProduct(QStringLiteral("Tea"), QString(), 5);
    OrderItemInput line;
    line.product = tea;
    line.quantity = 4;
    m_fixture->shell().open(kRoute, BillingPageArgs{.orderItems = {line}});
    CreatePurchase *page = cart();
    QVERIFY(page);
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("createProductButton")));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<CreateProduct *>(m_fixture->shell().topPage()), kTryMs);
    // The argument is held in a local because the cast below returns a pointer into it, or null if
    // it holds another type.
    const std::any argument = m_fixture->shell().topArgument();
    const auto *args = std::any_cast<CreateProductArgs>(&argument);
    QVERIFY(args);
    // Neither an id to edit nor a copy to start from: the form is for a new product.
    QVERIFY(!args->id && !args->isCopy);
    m_fixture->shell().navigator().pop();
    // The same page object must come back, not a new cart, as the lines live in its order.
    QTRY_COMPARE_WITH_TIMEOUT(cart(), page, kTryMs);
    QCOMPARE(page->order()->orderItems.size(), 1);
    QCOMPARE(page->order()->orderItems[0].quantity, 4.0);
}

void TestCreatePurchase::continueStoresThePurchase()
{
    const Product rice = m_fixture->createProduct(QStringLiteral("Rice"), QString(), 5);
    m_fixture->shell().open(kRoute);
    QVERIFY(CartDriver::pick(m_fixture->shell(), cart(), QStringLiteral("addProductButton"),
                             {{QStringLiteral("Rice"), 3}}, 1));
    CreatePurchase *page = cart();
    CheckoutPage *checkout = CartDriver::continueToCheckout(m_fixture->shell(), page);
    QVERIFY(checkout);
    QCOMPARE(checkout->orderType(), OrderType::purchase);
    // Checkout holds the very order object of the cart, so a change made on either page is seen by
    // both.
    QCOMPARE(checkout->order().get(), page->order().get());
    QComboBox *mode = checkout->paymentRows()->modeField(0)->comboBox();
    mode->setCurrentIndex(mode->findText(QStringLiteral("Cash")));
    // QComboBox sends activated() for a user's choice and not for setCurrentIndex(), so the signal
    // is sent by hand.
    Q_EMIT mode->activated(mode->currentIndex());
    ScreenDriver::click(checkout->findChild<QAbstractButton *>(QStringLiteral("saveButton")));

    // Stored as a purchase: the stock goes up by the quantity bought.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->storedProduct(*rice.id).quantity, std::optional<double>(8), kTryMs);
    const Json purchases = awaitTask(ApiV1Service::getRequest(QStringLiteral("/purchasesNum"))).data;
    QCOMPARE(purchases["numPurchases"].get<qint64>(), 1);
}

QTEST_MAIN(TestCreatePurchase)
#include "tst_createpurchase.moc"
