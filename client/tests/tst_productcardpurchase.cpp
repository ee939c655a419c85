#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "ui/sale/productcardpurchase.h"

namespace {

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
    void saleAmounts_data();
    void saleAmounts();
    void purchaseAmounts_data();
    void purchaseAmounts();
    void cardShowsTheRows();
    void buttonsAndFieldReportToTheCart();
    void enterTakesTheQuantityAndLeavesTheField();
};

void TestProductCardPurchase::saleAmounts_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("igst");
    QTest::addColumn<double>("sellingPrice");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("rateShown");
    QTest::addColumn<QString>("total");
    QTest::newRow("0%") << "sale" << "0" << "100" << "0" << 100.0 << 2.0 << "0.0" << "200.00" << "0.0" << "0"
                        << "200.00";
    QTest::newRow("5%") << "sale" << "5" << "100" << "5" << 105.0 << 3.0 << "0.0" << "300.00" << "15.0" << "5"
                        << "315.00";
    QTest::newRow("12%") << "sale" << "12" << "50" << "6" << 56.0 << 1.5 << "0.0" << "75.00" << "9.0" << "12"
                         << "84.00";
    QTest::newRow("18%") << "sale" << "18" << "100" << "18" << 118.0 << 2.0 << "0.0" << "200.00" << "36.0" << "18"
                         << "236.00";
    QTest::newRow("28%") << "sale" << "28" << "10" << "2.80" << 12.8 << 7.0 << "0.0" << "70.00" << "19.6" << "28"
                         << "89.60";
    QTest::newRow("no rate") << "sale" << "null" << "null" << "null" << 50.0 << 3.0 << "0.0" << "150.00" << "0.0"
                             << "0" << "150.00";
    QTest::newRow("discount raises Amount only") << "sale" << "18" << "100" << "18" << 118.0 << 2.0 << "12.5"
                                                 << "212.50" << "36.0" << "18" << "236.00";
    QTest::newRow("discounted line") << "sale" << "18" << "90" << "16.20" << 106.2 << 2.0 << "20.00" << "200.00"
                                     << "32.4" << "18" << "212.40";
    QTest::newRow("fraction rounded from the exact product") << "estimate" << "18" << "100" << "18" << 118.0
                                                             << 0.3333 << "0.0" << "33.33" << "6.0" << "18"
                                                             << "39.33";
}

void TestProductCardPurchase::saleAmounts()
{
    QFETCH(QString, type);
    QFETCH(QString, rate);
    QFETCH(QString, base);
    QFETCH(QString, igst);
    QFETCH(double, sellingPrice);
    QFETCH(double, quantity);
    QFETCH(QString, discount);
    const auto a = ProductCardPurchase::amounts(productOf(rate, base, igst, sellingPrice), quantity, type, discount);
    QTEST(a.amountText, "amount");
    QTEST(a.taxText, "tax");
    QTEST(a.rateText, "rateShown");
    QTEST(a.totalText, "total");
    QCOMPARE(a.discountText, discount);
}

void TestProductCardPurchase::purchaseAmounts_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<double>("purchasePrice");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("igst");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("total");
    QTest::newRow("5%") << "5" << 105.0 << "100" << "5" << 1.5 << "150.0" << "7.5" << "157.50";
    QTest::newRow("28%") << "28" << 128.0 << "100" << "28" << 2.0 << "200.0" << "56.0" << "256.00";
    QTest::newRow("price 0") << "18" << 0.0 << "100" << "18" << 2.0 << "0.0" << "0.0" << "0.00";
    QTest::newRow("no rate") << "null" << 40.0 << "null" << "null" << 2.0 << "80.0" << "0.0" << "80.00";
}

void TestProductCardPurchase::purchaseAmounts()
{
    QFETCH(QString, rate);
    QFETCH(double, purchasePrice);
    QFETCH(QString, base);
    QFETCH(QString, igst);
    QFETCH(double, quantity);
    Product product = productOf(rate, QStringLiteral("999"), QStringLiteral("999"), 999);
    product.purchasePrice = purchasePrice;
    product.basePurchasePrice = base;
    product.purchaseIGST = igst;
    const auto a = ProductCardPurchase::amounts(product, quantity, QStringLiteral("purchase"), QString());
    QTEST(a.amountText, "amount");
    QTEST(a.taxText, "tax");
    QTEST(a.totalText, "total");
    QCOMPARE(a.discountText, QString());
}

void TestProductCardPurchase::cardShowsTheRows()
{
    ProductCardPurchase card;
    card.setLine(productOf(QStringLiteral("18"), QStringLiteral("100"), QStringLiteral("18"), 118), 2,
                 QStringLiteral("sale"), QStringLiteral("0.0"));
    auto text = [&](const char *name) { return card.findChild<QLabel *>(QLatin1String(name))->text(); };
    QCOMPARE(text("nameLabel"), QStringLiteral("<b>Atta</b>"));
    QCOMPARE(card.findChild<QLabel *>(QStringLiteral("nameLabel"))->textFormat(), Qt::PlainText);
    QCOMPARE(text("amountValue"), QStringLiteral("₹ 200.00"));
    QCOMPARE(text("taxLabel"), QStringLiteral("Tax GST @18%"));
    QCOMPARE(text("taxValue"), QStringLiteral("₹ 36.0"));
    QCOMPARE(text("discountLabel"), QStringLiteral("Discount @0%"));
    QCOMPARE(text("discountValue"), QStringLiteral("₹ 0.0"));
    QCOMPARE(text("itemTotalValue"), QStringLiteral("₹ 236.00"));
    QCOMPARE(card.quantityField()->text(), QStringLiteral("2.0"));
}

void TestProductCardPurchase::buttonsAndFieldReportToTheCart()
{
    ProductCardPurchase card;
    QSignalSpy adds(&card, &ProductCardPurchase::increaseRequested);
    QSignalSpy deletes(&card, &ProductCardPurchase::decreaseRequested);
    QList<double> typed;
    QObject::connect(&card, &ProductCardPurchase::quantityChanged, [&](double quantity) { typed << quantity; });
    card.setLine(productOf(QStringLiteral("5"), QStringLiteral("100"), QStringLiteral("5"), 105), 0.5,
                 QStringLiteral("sale"), QStringLiteral("0.0"));
    card.findChild<QToolButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(adds.count(), 1);
    QCOMPARE(card.quantityField()->text(), QStringLiteral("1.5"));
    card.findChild<QToolButton *>(QStringLiteral("removeButton"))->click();
    QCOMPARE(deletes.count(), 1);
    QSignalSpy discounts(&card, &ProductCardPurchase::discountRequested);
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), card.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&card, &press);
    QCOMPARE(discounts.count(), 1);

    QLineEdit *field = card.quantityField();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("nan"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(typed.isEmpty()); // read strictly: not a number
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
    card.setLine(productOf(QStringLiteral("5"), QStringLiteral("100"), QStringLiteral("5"), 105), 1,
                 QStringLiteral("sale"), QStringLiteral("0.0"));
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QLineEdit *field = card.quantityField();
    field->setFocus();
    QVERIFY(card.focusWidget() == field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("3"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(typed, QList<double>{3});
    QVERIFY(card.focusWidget() != field);
    // Leaving the field afterwards takes nothing twice.
    card.setFocus();
    QCOMPARE(typed, QList<double>{3});
}

QTEST_MAIN(TestProductCardPurchase)
#include "tst_productcardpurchase.moc"
