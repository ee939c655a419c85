#include <QTest>

#include "core/models/modelreaderror.h"
#include "core/models/product.h"
#include "testjson.h"

using TestJson::dumped;
using TestJson::parse;

namespace {

// A product as the inventory endpoints send it.
const char *const kTea =
    R"({"_id":"65a1f0c2e4b0a1b2c3d4e5f6","name":"Masala Tea 250g","sellingPrice":120,)"
    R"("barCode":"8901234567890","quantity":48,"user":"64f0aa11bb22cc33dd44ee55","image":"https://img.example/tea.png",)"
    R"("hsn":"0902","mrp":130,"purchasePrice":"95.50","createdAt":"2024-01-15T10:00:00.000Z","__v":0,"GSTRate":5,)"
    R"("saleSGST":"2.86","saleCGST":"2.86","saleIGST":"5.71","baseSellingPrice":"114.29","purchaseSGST":"2.27",)"
    R"("purchaseCGST":"2.27","purchaseIGST":"4.55","basePurchasePrice":"90.95","sellerName":"Assam Traders",)"
    R"("available":true,"batchNumber":"B-12","expiryDate":"2025-06-30T18:30:00.000Z","quantityToBeSold":2})";

} // namespace

class TestProductModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // East of UTC: an expiry at 18:30 UTC is already the next day here.
        qputenv("TZ", "Asia/Kolkata");
    }

    // Each row reads a service object and shows the whole result through toMap.
    void readsServiceObject_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full product")
            << kTea
            << R"({"name":"Masala Tea 250g","sellingPrice":120.0,"barCode":"8901234567890","image":"https://img.example/tea.png",)"
               R"("quantity":48.0,"user":"64f0aa11bb22cc33dd44ee55","hsn":"0902","mrp":130.0,"_id":"65a1f0c2e4b0a1b2c3d4e5f6",)"
               R"("purchasePrice":95.5,"createdAt":"2024-01-15T10:00:00.000Z","__v":0,"GSTRate":"5","saleSGST":"2.86",)"
               R"("saleCGST":"2.86","saleIGST":"5.71","baseSellingPrice":"114.29","purchaseSGST":"2.27","purchaseCGST":"2.27",)"
               R"("purchaseIGST":"4.55","basePurchasePrice":"90.95","sellerName":"Assam Traders","available":true,)"
               R"("batchNumber":"B-12","expiryDate":"2025-06-30T00:00:00.000","quantityToBeSold":2.0})";
        QTest::newRow("only createdAt")
            << R"({"createdAt":"2024-01-15 10:00:00"})"
            << R"({"name":null,"sellingPrice":0.0,"barCode":null,"image":null,"quantity":0.0,"user":null,"hsn":null,)"
               R"("mrp":null,"_id":null,"purchasePrice":0.0,"createdAt":"2024-01-15T10:00:00.000","__v":null,"GSTRate":"null",)"
               R"("saleSGST":"null","saleCGST":"null","saleIGST":"null","baseSellingPrice":"null","purchaseSGST":"null",)"
               R"("purchaseCGST":"null","purchaseIGST":"null","basePurchasePrice":"null","sellerName":"null","available":null,)"
               R"("batchNumber":null,"expiryDate":null,"quantityToBeSold":null})";
        QTest::newRow("prices as text and fraction, nulls, numeric texts kept as sent")
            << R"({"createdAt":"2024-01-15T10:00:00Z","sellingPrice":"99.50","purchasePrice":99.5,"mrp":null,)"
               R"("GSTRate":18.0,"saleIGST":"","sellerName":7,"quantityToBeSold":1.25,"available":null,"expiryDate":null})"
            << R"({"name":null,"sellingPrice":99.5,"barCode":null,"image":null,"quantity":0.0,"user":null,"hsn":null,)"
               R"("mrp":null,"_id":null,"purchasePrice":99.5,"createdAt":"2024-01-15T10:00:00.000Z","__v":null,"GSTRate":"18.0",)"
               R"("saleSGST":"null","saleCGST":"null","saleIGST":"","baseSellingPrice":"null","purchaseSGST":"null",)"
               R"("purchaseCGST":"null","purchaseIGST":"null","basePurchasePrice":"null","sellerName":"7","available":null,)"
               R"("batchNumber":null,"expiryDate":null,"quantityToBeSold":1.25})";
    }
    void readsServiceObject()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(dumped(Product::fromMap(parse(json)).toMap()), expected);
    }

    void refusesMalformedObject_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::newRow("no createdAt") << R"({"name":"Tea"})" << "createdAt";
        QTest::newRow("createdAt null") << R"({"createdAt":null})" << "createdAt";
        QTest::newRow("createdAt not a date") << R"({"createdAt":"15/01/2024"})" << "createdAt";
        QTest::newRow("createdAt a number") << R"({"createdAt":1705312800000})" << "createdAt";
        QTest::newRow("selling price not numeric") << R"({"createdAt":"2024-01-15","sellingPrice":"abc"})" << "sellingPrice";
        QTest::newRow("purchase price a flag") << R"({"createdAt":"2024-01-15","purchasePrice":true})" << "purchasePrice";
        QTest::newRow("stock as text") << R"({"createdAt":"2024-01-15","quantity":"5"})" << "quantity";
        QTest::newRow("mrp as text") << R"({"createdAt":"2024-01-15","mrp":"130"})" << "mrp";
        QTest::newRow("picked quantity as text") << R"({"createdAt":"2024-01-15","quantityToBeSold":"2"})" << "quantityToBeSold";
        QTest::newRow("version a fraction") << R"({"createdAt":"2024-01-15","__v":1.5})" << "__v";
        QTest::newRow("name a number") << R"({"createdAt":"2024-01-15","name":5})" << "name";
        QTest::newRow("id an object") << R"({"createdAt":"2024-01-15","_id":{"$oid":"x"}})" << "_id";
        QTest::newRow("available as text") << R"({"createdAt":"2024-01-15","available":"yes"})" << "available";
        QTest::newRow("expiry without leading zeros") << R"({"createdAt":"2024-01-15","expiryDate":"2025-6-30"})" << "expiryDate";
        QTest::newRow("expiry too short") << R"({"createdAt":"2024-01-15","expiryDate":"2025"})" << "expiryDate";
        QTest::newRow("expiry no such day") << R"({"createdAt":"2024-01-15","expiryDate":"2025-02-30T00:00:00Z"})" << "expiryDate";
        QTest::newRow("not an object") << R"(["Tea"])" << "";
    }
    void refusesMalformedObject()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        try {
            Product::fromMap(parse(json));
            QFAIL("the read should have failed");
        } catch (const ModelReadError &error) {
            QCOMPARE(error.key(), key);
        }
    }

    void expiryIsLocalMidnightOfTheSentDate()
    {
        const Product product = Product::fromMap(parse(kTea));
        QVERIFY(product.expiryDate);
        QCOMPARE(product.expiryDate->timeSpec(), Qt::LocalTime);
        QCOMPARE(*product.expiryDate, QDateTime(QDate(2025, 6, 30), QTime(0, 0)));
    }

    void billingMapLeavesOutUnknowns_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full product")
            << kTea
            << R"({"name":"Masala Tea 250g","sellingPrice":120.0,"barCode":"8901234567890","image":"https://img.example/tea.png",)"
               R"("quantity":48.0,"user":"64f0aa11bb22cc33dd44ee55","hsn":"0902","mrp":130.0,"_id":"65a1f0c2e4b0a1b2c3d4e5f6",)"
               R"("purchasePrice":95.5,"createdAt":"2024-01-15 10:00:00.000Z","__v":0,"GSTRate":"5","saleSGST":"2.86",)"
               R"("saleCGST":"2.86","saleIGST":"5.71","baseSellingPrice":"114.29","purchaseSGST":"2.27","purchaseCGST":"2.27",)"
               R"("purchaseIGST":"4.55","basePurchasePrice":"90.95","sellerName":"Assam Traders","batchNumber":"B-12",)"
               R"("quantityToBeSold":2.0})";
        QTest::newRow("no mrp, null GST texts, local creation time")
            << R"({"createdAt":"2024-01-15 15:30:00.250","name":"Loose sugar","sellingPrice":45,"available":false})"
            << R"({"name":"Loose sugar","sellingPrice":45.0,"barCode":null,"image":null,"quantity":0.0,"user":null,)"
               R"("hsn":null,"_id":null,"purchasePrice":0.0,"createdAt":"2024-01-15 15:30:00.250","__v":null,)"
               R"("sellerName":"null","batchNumber":null,"quantityToBeSold":null})";
    }
    void billingMapLeavesOutUnknowns()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(dumped(Product::fromMap(parse(json)).toMapForBilling()), expected);
    }

    void billingMapReadsBackButAvailabilityAndExpiry()
    {
        const Product original = Product::fromMap(parse(kTea));
        const Product copy = Product::fromMap(original.toMapForBilling());
        Product expected = original;
        expected.available.reset();
        expected.expiryDate.reset();
        QCOMPARE(dumped(copy.toMap()), dumped(expected.toMap()));
        QCOMPARE(copy.createdAt->timeSpec(), Qt::UTC);
    }

    void unsetCreationTimeIsWrittenAsNull()
    {
        const Product product{.name = QStringLiteral("Tea"), .sellingPrice = 10};
        QCOMPARE(product.toMap().size(), size_t(26));
        QVERIFY(product.toMap()["createdAt"].is_null());
        QVERIFY(product.toMapForBilling()["createdAt"].is_null());
    }
};

QTEST_GUILESS_MAIN(TestProductModel)
#include "tst_productmodel.moc"
