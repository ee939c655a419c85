// Which side of its product a line is priced by, for each kind of document:
// the one rule the checkout totals, the cart lines and the A4 invoice share.
#include <optional>

#include <QTest>

#include "core/models/lineprice.h"

using Text = std::optional<QString>;
Q_DECLARE_METATYPE(OrderType)
Q_DECLARE_METATYPE(Text)

namespace {

// Every price differs, so a mix-up of sides or of fields shows.
Product twoSidedProduct()
{
    Product product;
    product.sellingPrice = 118;
    product.baseSellingPrice = QStringLiteral("100.00");
    product.saleIGST = QStringLiteral("18.00");
    product.purchasePrice = 56;
    product.basePurchasePrice = QStringLiteral("50.00");
    product.purchaseIGST = QStringLiteral("6.00");
    return product;
}

} // namespace

class TestLinePrice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachKindPricesItsSide_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<double>("unit");
        QTest::addColumn<Text>("base");
        QTest::addColumn<Text>("gstPerUnit");

        QTest::newRow("purchase") << OrderType::purchase << 56.0 << Text("50.00") << Text("6.00");
        QTest::newRow("sale") << OrderType::sale << 118.0 << Text("100.00") << Text("18.00");
        QTest::newRow("sale return") << OrderType::saleReturn << 118.0 << Text("100.00") << Text("18.00");
        QTest::newRow("estimate") << OrderType::estimate << 118.0 << Text("100.00") << Text("18.00");
        QTest::newRow("catalogue") << OrderType::none << 118.0 << Text("100.00") << Text("18.00");
    }

    void eachKindPricesItsSide()
    {
        QFETCH(OrderType, type);
        QFETCH(double, unit);
        QFETCH(Text, base);
        QFETCH(Text, gstPerUnit);
        const LinePrice price = linePrice(twoSidedProduct(), type);
        QCOMPARE(price.unit, unit);
        QCOMPARE(price.base, base);
        QCOMPARE(price.gstPerUnit, gstPerUnit);
    }
};

QTEST_APPLESS_MAIN(TestLinePrice)
#include "tst_lineprice.moc"
