/*
 * Drives a cart line card as a user would and checks the texts it shows and the signals it sends.
 * Each test fills the card through setLine() with a product, a quantity, an order type and a
 * discount text, then finds the labels and buttons by object name. Button clicks and Return in the
 * quantity field are expected to come out as signals for a cart to act on, here caught by spies
 * and a list. The tests touch real widgets, so they run under a full application object.
 */
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "ui/sale/productcardpurchase.h"

namespace {

// Sets the selling side only, so the purchase test must add its own prices. Base price and tax are
// per unit. The name carries markup to show how the card treats it.
Product productOf(const QString &rate, const QString &base, const QString &igst, double sellingPrice)
{
    Product product;
    product.id = QStringLiteral("p1");
    product.name = QStringLiteral("<b>Atta</b>");
    product.gstRate = rate;
    product.baseSellingPrice = base;
    product.saleIGST = igst;
    product.sellingPrice = sellingPrice;
    return product;
}

} // namespace

class TestProductCardPurchase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardShowsTheRows();
    void purchaseCardShowsPurchasePrices();
    void buttonsAndFieldReportToTheCart();
    void enterTakesTheQuantityAndLeavesTheField();
};

void TestProductCardPurchase::cardShowsTheRows()
{
    ProductCardPurchase card;
    // The rows multiply the unit figures by the quantity: 100 × 2 = 200, tax 18 × 2 = 36, together
    // 236.
    card.setLine(productOf(QStringLiteral("18"), QStringLiteral("100"), QStringLiteral("18"), 118), 2, OrderType::sale,
                 QStringLiteral("0.0"));
    // findChild() finds widgets by object name and returns null when there is none, so renaming a
    // label in the card makes this lambda crash instead of failing a comparison.
    auto text = [&](const char *name) { return card.findChild<QLabel *>(QLatin1String(name))->text(); };
    QCOMPARE(text("nameLabel"), QStringLiteral("<b>Atta</b>"));
    // A QLabel left on automatic format would take the name for rich text and swallow the tags.
    // Plain text shows them as typed.
    QCOMPARE(card.findChild<QLabel *>(QStringLiteral("nameLabel"))->textFormat(), Qt::PlainText);
    QCOMPARE(text("amountValue"), QStringLiteral("₹ 200.00"));
    QCOMPARE(text("taxLabel"), QStringLiteral("Tax GST @18%"));
    QCOMPARE(text("taxValue"), QStringLiteral("₹ 36.00"));
    QCOMPARE(text("discountLabel"), QStringLiteral("Discount @0%"));
    QCOMPARE(text("discountValue"), QStringLiteral("₹ 0.00"));
    QCOMPARE(text("itemTotalValue"), QStringLiteral("₹ 236.00"));
    QCOMPARE(card.quantityField()->text(), QStringLiteral("2.0"));
}

void TestProductCardPurchase::purchaseCardShowsPurchasePrices()
{
    // The selling figures are all 999, so any of them leaking into a purchase line would be
    // obvious. The purchase side gives 100 × 2 = 200, tax 28 × 2 = 56 and a total of 256.
    Product product = productOf(QStringLiteral("28"), QStringLiteral("999"), QStringLiteral("999"), 999);
    product.purchasePrice = 128;
    product.basePurchasePrice = QStringLiteral("100");
    product.purchaseIGST = QStringLiteral("28");
    ProductCardPurchase card;
    card.setLine(product, 2, OrderType::purchase, QString());
    auto text = [&](const char *name) { return card.findChild<QLabel *>(QLatin1String(name))->text(); };
    QCOMPARE(text("amountValue"), QStringLiteral("₹ 200.00"));
    QCOMPARE(text("taxLabel"), QStringLiteral("Tax GST @28%"));
    QCOMPARE(text("taxValue"), QStringLiteral("₹ 56.00"));
    // With no discount text given, only the rupee sign is left, and the total below is unaffected.
    QCOMPARE(text("discountValue"), QStringLiteral("₹ "));
    QCOMPARE(text("itemTotalValue"), QStringLiteral("₹ 256.00"));
}

void TestProductCardPurchase::buttonsAndFieldReportToTheCart()
{
    ProductCardPurchase card;
    QSignalSpy adds(&card, &ProductCardPurchase::increaseRequested);
    QSignalSpy deletes(&card, &ProductCardPurchase::decreaseRequested);
    QList<double> typed;
    QObject::connect(&card, &ProductCardPurchase::quantityChanged, [&](double quantity) { typed << quantity; });
    card.setLine(productOf(QStringLiteral("5"), QStringLiteral("100"), QStringLiteral("5"), 105), 0.5, OrderType::sale,
                 QStringLiteral("0.0"));
    card.findChild<QToolButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(adds.count(), 1);
    // The card moves its own field by one at once, 0.5 to 1.5, though nothing here answers the
    // signal.
    QCOMPARE(card.quantityField()->text(), QStringLiteral("1.5"));
    card.findChild<QToolButton *>(QStringLiteral("removeButton"))->click();
    QCOMPARE(deletes.count(), 1);
    QSignalSpy discounts(&card, &ProductCardPurchase::discountRequested);
    // A context menu request on the card asks for the discount. sendEvent() delivers it before
    // returning, so the count can be checked straight away.
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), card.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&card, &press);
    QCOMPARE(discounts.count(), 1);

    QLineEdit *field = card.quantityField();
    // Selects the old text so that the typed characters replace it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("nan"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(typed.isEmpty()); // read strictly: not a number
    QCOMPARE(field->text(), QStringLiteral("0.5"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2.25"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(typed, QList<double>{2.25});
}

void TestProductCardPurchase::enterTakesTheQuantityAndLeavesTheField()
{
    ProductCardPurchase card;
    QList<double> typed;
    QObject::connect(&card, &ProductCardPurchase::quantityChanged, [&](double quantity) { typed << quantity; });
    card.setLine(productOf(QStringLiteral("5"), QStringLiteral("100"), QStringLiteral("5"), 105), 1, OrderType::sale,
                 QStringLiteral("0.0"));
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QLineEdit *field = card.quantityField();
    field->setFocus();
    // focusWidget() on the card gives the child that last took focus inside it, so this holds even
    // if the window system does not make the window active.
    QVERIFY(card.focusWidget() == field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("3"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(typed, QList<double>{3});
    QVERIFY(card.focusWidget() != field);
    // Leaving the field afterwards takes nothing twice.
    card.setFocus();
    // QLineEdit signals the end of editing on Return and again when focus leaves, so the same
    // quantity could easily be reported twice.
    QCOMPARE(typed, QList<double>{3});
}

QTEST_MAIN(TestProductCardPurchase)
#include "tst_productcardpurchase.moc"
