// The texts of a picker card: stock as its Part says, every amount in rupees
// with two decimals, whatever digits the price texts were stored with.

#include <QTest>

#include "core/models/product.h"
#include "ui/products/productcardhorizontal.h"

using Rows = QList<QPair<QString, QString>>;

// The macro takes one argument, and the commas in the full template type would split it, hence the
// alias.
Q_DECLARE_METATYPE(Rows)

class TestProductCardHorizontal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsShowAmountsInTwoDecimals_data();
    void rowsShowAmountsInTwoDecimals();
};

// Prices arrive as texts and the net price as a double, and the expected rows cover both paths. A
// missing text is spelled "null". In the first row 17.99819999999999 rounds to 18.00 and
// 117.98819999999999 to 117.99.
void TestProductCardHorizontal::rowsShowAmountsInTwoDecimals_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("igst");
    QTest::addColumn<double>("sellingPrice");
    QTest::addColumn<Rows>("rows");

    // A price worked out from a GST-inclusive figure, stored with all its digits.
    QTest::newRow("18% with float noise")
        << "18"
        << "99.99"
        << "17.99819999999999" << 117.98819999999999
        << Rows{{"Available", "12.000"}, {"Price", "₹ 99.99"}, {"GST @18%", "₹ 18.00"}, {"Net Price", "₹ 117.99"}};
    // Short texts are padded as well: "85" becomes 85.00.
    QTest::newRow("whole texts") << "5"
                                 << "85"
                                 << "4.25" << 89.25
                                 << Rows{{"Available", "12.000"},
                                         {"Price", "₹ 85.00"},
                                         {"GST @5%", "₹ 4.25"},
                                         {"Net Price", "₹ 89.25"}};
    // Without a rate the Price and GST rows are left out altogether, and the net price still comes
    // from the selling price.
    QTest::newRow("no rate") << "null"
                             << "null"
                             << "null" << 150.0 << Rows{{"Available", "12.000"}, {"Net Price", "₹ 150.00"}};
    // Here the rate alone decides that the rows appear. A text that is no number is shown as it
    // stands after the rupee sign and is not turned into 0.00.
    QTest::newRow("a rate without its texts")
        << "12"
        << "null"
        << "null" << 56.0
        << Rows{{"Available", "12.000"}, {"Price", "₹ null"}, {"GST @12%", "₹ null"}, {"Net Price", "₹ 56.00"}};
}

void TestProductCardHorizontal::rowsShowAmountsInTwoDecimals()
{
    QFETCH(QString, rate);
    QFETCH(QString, base);
    QFETCH(QString, igst);
    QFETCH(double, sellingPrice);
    Product product;
    product.name = QStringLiteral("Atta");
    // Fixed for all rows, which is why each expects "12.000" as its stock, with three decimals
    // where amounts have two.
    product.quantity = 12;
    product.gstRate = rate;
    product.baseSellingPrice = base;
    product.saleIGST = igst;
    product.sellingPrice = sellingPrice;
    // QTEST compares with the "rows" column of the current data row, so that column needs no
    // QFETCH.
    QTEST(ProductCardHorizontal::textRows(product), "rows");
}

QTEST_MAIN(TestProductCardHorizontal)
#include "tst_productcardhorizontal.moc"
