/*
 * Reads products from service bodies and compares what toMap and toMapForBilling write back,
 * mostly as dumped text, so key order and the form of numbers count as well as values. Bodies go
 * through readProduct, which offers both of the model's readers, and the global table in
 * initTestCase_data repeats every test for each of its rows. Malformed bodies must end in a
 * ModelReadError that names the key at fault. The time zone is set before the first test, since
 * the date checks depend on it.
 */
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

// Passes both readers to the test helper, so a test states one expectation that has to hold for
// either of them. A ModelReadError from the reader passes through to the caller, which
// refusesMalformedObject depends on.
Product readProduct(const QString &json)
{
    return TestJson::readAs(json, &Product::fromMap, &Product::fromElement);
}

// A body nested `depth` deep under an unknown key of a product.
QString deepProduct(int depth)
{
    // Fills both places in one call: a depth of 2 gives [[]]. The name stands before the nested
    // value, and the tests read it to show that the deep part did not spoil the rest.
    return QStringLiteral(R"({"createdAt":"2024-01-15","name":"Tea","extra":%1%2})")
        .arg(QString(depth, QLatin1Char('[')), QString(depth, QLatin1Char(']')));
}

} // namespace

class TestProductModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test treats this as a global table: each test runs once for every row here, multiplied by
    // the rows of its own table.
    void initTestCase_data() { TestJson::addSources(); }

    // Runs before any date is read. Here 2025-06-30T18:30Z is midnight of July 1, so a reader that
    // converted the expiry to local time, and did not take the date as sent, would be off by a day
    // and fail.
    void initTestCase()
    {
        // East of UTC: an expiry at 18:30 UTC is already the next day here.
        qputenv("TZ", "Asia/Kolkata");
    }

    // Each row reads a service object and shows the whole result through toMap.
    void readsServiceObject_data()
    {
        // The expected text follows the order toMap writes, not the order of the body. In the full
        // product the price "95.50" becomes the number 95.5, the GST rate 5 becomes the text "5",
        // and the expiry keeps its date but loses its time and zone.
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
        // Only createdAt is required. Missing values fall into three groups: the two prices become
        // 0.0, the GST texts and sellerName become the word "null" in quotes, and the rest become
        // a JSON null. A time without a zone is taken as local and written without a Z.
        QTest::newRow("only createdAt")
            << R"({"createdAt":"2024-01-15 10:00:00"})"
            << R"({"name":null,"sellingPrice":0.0,"barCode":null,"image":null,"quantity":null,"user":null,"hsn":null,)"
               R"("mrp":null,"_id":null,"purchasePrice":0.0,"createdAt":"2024-01-15T10:00:00.000","__v":null,"GSTRate":"null",)"
               R"("saleSGST":"null","saleCGST":"null","saleIGST":"null","baseSellingPrice":"null","purchaseSGST":"null",)"
               R"("purchaseCGST":"null","purchaseIGST":"null","basePurchasePrice":"null","sellerName":"null","available":null,)"
               R"("batchNumber":null,"expiryDate":null,"quantityToBeSold":null})";
        // An empty GST text stays empty and is not replaced by "null". Numbers sent for text
        // fields keep their form, so 18.0 gives "18.0" and 7 gives "7".
        QTest::newRow("prices as text and fraction, nulls, numeric texts kept as sent")
            << R"({"createdAt":"2024-01-15T10:00:00Z","sellingPrice":"99.50","purchasePrice":99.5,"mrp":null,)"
               R"("GSTRate":18.0,"saleIGST":"","sellerName":7,"quantityToBeSold":1.25,"available":null,"expiryDate":null})"
            << R"({"name":null,"sellingPrice":99.5,"barCode":null,"image":null,"quantity":null,"user":null,"hsn":null,)"
               R"("mrp":null,"_id":null,"purchasePrice":99.5,"createdAt":"2024-01-15T10:00:00.000Z","__v":null,"GSTRate":"18.0",)"
               R"("saleSGST":"null","saleCGST":"null","saleIGST":"","baseSellingPrice":"null","purchaseSGST":"null",)"
               R"("purchaseCGST":"null","purchaseIGST":"null","basePurchasePrice":"null","sellerName":"7","available":null,)"
               R"("batchNumber":null,"expiryDate":null,"quantityToBeSold":1.25})";
    }
    void readsServiceObject()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // Comparing dumped text makes 120 and 120.0 differ, which a comparison of JSON values
        // would treat as equal.
        QCOMPARE(dumped(readProduct(json).toMap()), expected);
    }

    // The rules every reader keeps, whichever parser read the body: each row
    // gives the body and what its product shows of it.
    void readingRules_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // The given fields follow a valid createdAt. A row that brings its own createdAt therefore
        // repeats the key, and its value counts because the last one wins.
        const auto row = [](const char *name, const QString &fields, const char *field, const char *expected) {
            QTest::newRow(name) << QStringLiteral(R"({"createdAt":"2024-01-15T10:00:00Z",%1})").arg(fields) << field
                                << expected;
        };
        // The text form shows how the number was written: 5 stays whole and 5.0 keeps its
        // fraction. An exponent makes the number a double, so 1E+2 becomes "100.0".
        row("whole number text", R"("GSTRate":5)", "GSTRate", R"("5")");
        row("whole double text", R"("GSTRate":5.0)", "GSTRate", R"("5.0")");
        row("exponent text", R"("GSTRate":1E+2)", "GSTRate", R"("100.0")");
        // This is 2^64 - 1, which fits an unsigned 64-bit integer but no signed one and would lose
        // digits as a double. The next row covers the other end, -2^63.
        row("largest unsigned text", R"("GSTRate":18446744073709551615)", "GSTRate", R"("18446744073709551615")");
        row("smallest signed text", R"("GSTRate":-9223372036854775808)", "GSTRate", R"("-9223372036854775808")");
        // One more than the largest unsigned value no longer fits an integer. As a double it is
        // written with its shortest digits and zeros after them, hence 18446744073709552000.0.
        row("beyond 64 bits reads as a double", R"("GSTRate":18446744073709551616)", "GSTRate",
            R"("18446744073709552000.0")");
        // A whole zero has no sign to keep, so -0 is read as 0, while the double in the next row
        // keeps its minus.
        row("negative whole zero", R"("GSTRate":-0,"__v":-0)", "__v", "0");
        row("negative zero double", R"("GSTRate":-0.0)", "GSTRate", R"("-0.0")");
        row("the text null", R"("GSTRate":"null","name":"null")", "name", R"("null")");
        row("a flag as text", R"("GSTRate":true)", "GSTRate", R"("true")");
        // The text form writes keys and strings without quotes and keeps the sent order; sorted
        // keys would put a before b.
        row("an object as text, key order kept", R"("sellerName":{"b":1,"a":[2.0,"x",null]})", "sellerName",
            R"("{b: 1, a: [2.0, x, null]}")");
        // A repeated key takes its last value but, as the next row shows, keeps its first
        // position: b stays ahead of a and holds 3.
        row("repeated key: the last value", R"("name":"Old","hsn":"0902","name":"New")", "name", R"("New")");
        row("repeated key inside a text form", R"("sellerName":{"b":1,"a":2,"b":3})", "sellerName",
            R"("{b: 3, a: 2}")");
        row("whole price", R"("sellingPrice":120)", "sellingPrice", "120.0");
        // Prices may come as text, and spaces around the number are ignored.
        row("price text", R"("sellingPrice":" 99.50 ")", "sellingPrice", "99.5");
        row("version at the signed limit", R"("__v":9223372036854775807)", "__v", "9223372036854775807");
        // The zero character inside the name must not cut it short: the x after it has to survive.
        // On writing, the accented letter goes out as itself and the zero character is escaped
        // again.
        row("escaped texts", "\"name\":\"Chai \\\"Masala\\\" \\u00e9\\u0000x\"", "name",
            "\"Chai \\\"Masala\\\" \u00e9\\u0000x\"");
        // An offset is converted to UTC: 10:00 less 5 hours 30 minutes is 04:30, with the
        // milliseconds kept.
        row("UTC creation time", R"("createdAt":"2024-01-15T10:00:00.123+05:30")", "createdAt",
            R"("2024-01-15T04:30:00.123Z")");
        row("local creation time", R"("createdAt":"2024-01-15 10:00")", "createdAt", R"("2024-01-15T10:00:00.000")");
        // Built without the row helper, because the mark has to be the very first character of the
        // body.
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFF{\"createdAt\":\"2024-01-15\",\"name\":\"Tea\"}")
                                         << "name"
                                         << R"("Tea")";
        // simdjson refuses nesting beyond 1024 levels by default, so 3000 makes sure the body is
        // still read when that limit is passed.
        QTest::newRow("nested deeper than simdjson reads at first") << deepProduct(3000) << "name"
                                                                    << R"("Tea")";
    }
    void readingRules()
    {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QCOMPARE(dumped(readProduct(json).toMap()[field.toStdString()]), expected);
    }

    // The second column is the key the error must report, so a refusal for the wrong field fails
    // the test too.
    void refusesMalformedObject_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::newRow("no createdAt") << R"({"name":"Tea"})"
                                      << "createdAt";
        QTest::newRow("createdAt null") << R"({"createdAt":null})"
                                        << "createdAt";
        QTest::newRow("createdAt not a date") << R"({"createdAt":"15/01/2024"})"
                                              << "createdAt";
        QTest::newRow("createdAt a number") << R"({"createdAt":1705312800000})"
                                            << "createdAt";
        QTest::newRow("selling price not numeric") << R"({"createdAt":"2024-01-15","sellingPrice":"abc"})"
                                                   << "sellingPrice";
        QTest::newRow("purchase price a flag") << R"({"createdAt":"2024-01-15","purchasePrice":true})"
                                               << "purchasePrice";
        // Stock, MRP and picked quantity must be JSON numbers, unlike the two prices, which also
        // accept numeric text.
        QTest::newRow("stock as text") << R"({"createdAt":"2024-01-15","quantity":"5"})"
                                       << "quantity";
        QTest::newRow("mrp as text") << R"({"createdAt":"2024-01-15","mrp":"130"})"
                                     << "mrp";
        QTest::newRow("picked quantity as text") << R"({"createdAt":"2024-01-15","quantityToBeSold":"2"})"
                                                 << "quantityToBeSold";
        // The version has to be a whole number in its written form: 1.5 is refused, and so is 2.0
        // further down.
        QTest::newRow("version a fraction") << R"({"createdAt":"2024-01-15","__v":1.5})"
                                            << "__v";
        QTest::newRow("name a number") << R"({"createdAt":"2024-01-15","name":5})"
                                       << "name";
        // Plain text fields are not converted from other types, in contrast to sellerName, which
        // turns an object into text.
        QTest::newRow("id an object") << R"({"createdAt":"2024-01-15","_id":{"$oid":"x"}})"
                                      << "_id";
        QTest::newRow("available as text") << R"({"createdAt":"2024-01-15","available":"yes"})"
                                           << "available";
        QTest::newRow("expiry without leading zeros") << R"({"createdAt":"2024-01-15","expiryDate":"2025-6-30"})"
                                                      << "expiryDate";
        QTest::newRow("expiry too short") << R"({"createdAt":"2024-01-15","expiryDate":"2025"})"
                                          << "expiryDate";
        // The date has the right shape, but February has no day 30, so the calendar is checked as
        // well as the format.
        QTest::newRow("expiry no such day") << R"({"createdAt":"2024-01-15","expiryDate":"2025-02-30T00:00:00Z"})"
                                            << "expiryDate";
        // This is 2^63, one above the largest signed value. It still fits an unsigned integer, so
        // the reader has to check the range and not let the value wrap to a negative one.
        QTest::newRow("version beyond the signed range") << R"({"createdAt":"2024-01-15","__v":9223372036854775808})"
                                                         << "__v";
        QTest::newRow("version beyond 64 bits") << R"({"createdAt":"2024-01-15","__v":18446744073709551616})"
                                                << "__v";
        QTest::newRow("version a whole double") << R"({"createdAt":"2024-01-15","__v":2.0})"
                                                << "__v";
        // The first value is valid and the last is not; the read fails because the last one is
        // used.
        QTest::newRow("createdAt in a repeated key") << R"({"createdAt":"2024-01-15","createdAt":"soon"})"
                                                     << "createdAt";
        // No field can be blamed when the body itself has the wrong type, so the key is empty.
        QTest::newRow("not an object") << R"(["Tea"])"
                                       << "";
    }
    void refusesMalformedObject()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        // Only the model's own error counts as a refusal; any other exception is not caught here
        // and does not pass the test.
        try {
            readProduct(json);
            QFAIL("the read should have failed");
        } catch (const ModelReadError &error) {
            QCOMPARE(error.key(), key);
        }
    }

    void expiryIsLocalMidnightOfTheSentDate()
    {
        const Product product = readProduct(kTea);
        QVERIFY(product.expiryDate);
        // Checked apart from the value, because QDateTime compares moments: 2025-06-29T18:30Z
        // would equal the local midnight below.
        QCOMPARE(product.expiryDate->timeSpec(), Qt::LocalTime);
        QCOMPARE(*product.expiryDate, QDateTime(QDate(2025, 6, 30), QTime(0, 0)));
    }

    // The billing map writes createdAt with a space in place of the T and leaves out availability
    // and expiry even when they are known, as the full product shows.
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
        // An unknown MRP and the GST texts that read as "null" lose their keys. Other unknowns,
        // such as barCode, stay as JSON null, and sellerName keeps the word "null".
        QTest::newRow("no mrp, null GST texts, local creation time")
            << R"({"createdAt":"2024-01-15 15:30:00.250","name":"Loose sugar","sellingPrice":45,"available":false})"
            << R"({"name":"Loose sugar","sellingPrice":45.0,"barCode":null,"image":null,"quantity":null,"user":null,)"
               R"("hsn":null,"_id":null,"purchasePrice":0.0,"createdAt":"2024-01-15 15:30:00.250","__v":null,)"
               R"("sellerName":"null","batchNumber":null,"quantityToBeSold":null})";
    }
    void billingMapLeavesOutUnknowns()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(dumped(readProduct(json).toMapForBilling()), expected);
    }

    void billingMapReadsBackButAvailabilityAndExpiry()
    {
        const Product original = readProduct(kTea);
        // The billing map is already parsed JSON, so it goes straight to fromMap and not through
        // readProduct.
        const Product copy = Product::fromMap(original.toMapForBilling());
        Product expected = original;
        // Clears the two values the billing map does not carry; everything else must come back
        // unchanged.
        expected.available.reset();
        expected.expiryDate.reset();
        QCOMPARE(dumped(copy.toMap()), dumped(expected.toMap()));
        // The space-separated time must still be read with its Z as UTC, not as local time.
        QCOMPARE(copy.createdAt->timeSpec(), Qt::UTC);
    }

    void unsetCreationTimeIsWrittenAsNull()
    {
        // Built by hand, since a body without createdAt is refused and so no read can give this
        // state. toMap still writes all 26 keys, with null for those that have no value.
        const Product product{.name = QStringLiteral("Tea"), .sellingPrice = 10};
        QCOMPARE(product.toMap().size(), size_t(26));
        QVERIFY(product.toMap()["createdAt"].is_null());
        QVERIFY(product.toMapForBilling()["createdAt"].is_null());
    }
};

QTEST_GUILESS_MAIN(TestProductModel)
#include "tst_productmodel.moc"
