/*
 * Checks that JSON is read into products and orders alike whatever the order of its keys, and
 * alike in a list and alone. The lowest layer, a Record over a KeyList, is tested on five small
 * keys; above it, SearchProductServices::readProducts and BillingService::readOrders are run on
 * lists whose entries are also read singly. Models are turned into text by the summary helpers, so
 * one string comparison covers many fields. Further cases check that texts outlive their document,
 * that threads can read at the same time, and that a failed read names the entry and field at
 * fault.
 */
#include <thread>
#include <vector>

#include <QStringList>
#include <QTest>

#include "core/heldorders/billingservice.h"
#include "core/models/modelreaderror.h"
#include "core/models/order.h"
#include "core/models/product.h"
#include "core/models/readfields.h"
#include "core/products/searchproductservices.h"
#include "testjson.h"

using TestJson::dumped;

namespace {

using namespace ReadFields;

// A reader's keys: two short ones, two long ones alike in their first seven
// bytes and in their length, and one of exactly seven bytes.
enum TestKey : std::size_t { AKey, BeKey, LongFirstKey, LongSecondKey, SevenKey, TestKeyCount };

// The texts stand in the order of TestKey, because a record is indexed by those values:
// record[SevenKey] must be the place of "seven77", the fifth text.
constexpr KeyList<TestKeyCount> kTestKeys(std::array<Key, TestKeyCount>{
    "a",
    "be",
    "basePriceFirst",
    "basePriceOther",
    "seven77",
});

// The same keys with a second order some writer keeps, of only three of them.
constexpr KeyList<TestKeyCount> kTestKeysInTwoOrders(std::array<Key, TestKeyCount>{"a", "be", "basePriceFirst",
                                                                                   "basePriceOther", "seven77"},
                                                     std::array<std::size_t, 3>{SevenKey, AKey, LongSecondKey});

// What a record holds at each of its places: "absent", or the value's text form.
QString recordSummary(const QString &json, const KeyList<TestKeyCount> &keys = kTestKeys)
{
    // A named local, so the document lives until every place of the record has been turned into
    // text.
    const JsonDocument body = TestJson::document(json);
    const Record record(body.root(), keys);
    QStringList places;
    // Places are visited in the order of the key list, not of the JSON, so an object written
    // backwards gives the same summary as one written forwards.
    for (std::size_t slot = 0; slot < TestKeyCount; ++slot) {
        const Field field = record[slot];
        // The key's length is passed along with its data, so no terminating zero is relied on. A
        // null pointer in field.value means the key was not found; a JSON null has a value and
        // prints as "null".
        places << QString::fromLatin1(field.key->text.data(), qsizetype(field.key->text.size())) + QLatin1Char('=')
                + (field.value ? textForm(field) : QStringLiteral("absent"));
    }
    return places.join(QLatin1Char(' '));
}

// A product in the order the inventory endpoints write its keys.
const char *const kServiceOrder =
    R"({"_id":"65a1f0c2e4b0a1b2c3d4e5f6","name":"Masala Tea 250g","sellingPrice":"120.00","purchasePrice":95.5,)"
    R"("barCode":"8901234567890","quantity":48,"hsn":"0902","mrp":130,"GSTRate":"5","saleSGST":"2.86",)"
    R"("saleCGST":"2.86","saleIGST":"5.71","baseSellingPrice":"114.29","purchaseSGST":"2.27","purchaseCGST":"2.27",)"
    R"("purchaseIGST":"4.55","basePurchasePrice":"90.95","GSTincluded":true,"sellerName":"Assam Traders",)"
    R"("available":true,"batchNumber":"B-12","expiryDate":"2025-06-30T18:30:00.000Z","subProducts":[],)"
    R"("image":null,"user":"64f0aa11bb22cc33dd44ee55","createdAt":"2024-01-15T10:00:00.000Z",)"
    R"("updatedAt":"2024-01-16T10:00:00.000Z","__v":3})";

// The same product in the order a held order's line writes it.
const char *const kLineOrder =
    R"({"name":"Masala Tea 250g","sellingPrice":120.0,"barCode":"8901234567890","image":null,"quantity":48.0,)"
    R"("user":"64f0aa11bb22cc33dd44ee55","hsn":"0902","mrp":130.0,"_id":"65a1f0c2e4b0a1b2c3d4e5f6",)"
    R"("purchasePrice":95.5,"createdAt":"2024-01-15 15:30:00","__v":3,"GSTRate":"5","saleSGST":"2.86",)"
    R"("saleCGST":"2.86","saleIGST":"5.71","baseSellingPrice":"114.29","purchaseSGST":"2.27",)"
    R"("purchaseCGST":"2.27","purchaseIGST":"4.55","basePurchasePrice":"90.95","sellerName":"Assam Traders",)"
    R"("batchNumber":"B-12","quantityToBeSold":2})";

QString productSummary(const Product &product)
{
    // Going through toMap makes the comparison cover what the product writes back out, not its
    // members one by one.
    return dumped(product.toMap());
}

QString lineSummary(const OrderItemInput &line)
{
    // The two numbers fill %1 and %2 first. The six texts then go in with a single call, which
    // replaces %3 to %8 in one pass, so a percent sign and digit inside a product's text is not
    // taken for a marker.
    return QStringLiteral("[%1 x %2 %3 %4 %5 %6 %7 %8]")
        .arg(line.price)
        .arg(line.quantity)
        .arg(line.product ? productSummary(*line.product) : QStringLiteral("none"), line.saleCGST, line.saleSGST,
             line.baseSellingPrice, line.saleIGST, line.discountAmt.value_or(QStringLiteral("none")));
}

// Every field of an order, its lines and their products.
QString orderSummary(const Order &order)
{
    // A creation time that is set and not in local time stays in the map and is compared.
    Json map = order.toMap();
    // "Now" for an order with no creation time differs from one reading to the next.
    if (!order.createdAt || order.createdAt->timeSpec() == Qt::LocalTime)
        map.erase("createdAt");
    // The lines are written from the model's own members, so fields such as discountAmt are
    // compared whatever toMap makes of them.
    QStringList lines;
    for (const auto &line : order.orderItems)
        lines << lineSummary(line);
    return dumped(map) + QLatin1Char(' ') + lines.join(QLatin1Char(','));
}

// A list of `copies` of the product, each with its own "_id" and "name" after
// the keys given; the ids and names are what set entries apart.
QString productList(const QString &product, int copies)
{
    QStringList entries;
    for (int i = 0; i < copies; ++i) {
        // The new keys go in just before the closing brace, so they come after any "_id" or "name"
        // the product has, and the last value of a repeated key counts. With i = 3,
        // {"createdAt":"2024-01-15"} becomes {"createdAt":"2024-01-15","_id":"p3","name":"Item
        // 3"}. The inserted text starts with a comma, so the product must already have at least
        // one key.
        QString entry = product;
        entry.insert(entry.lastIndexOf(QLatin1Char('}')), QStringLiteral(R"(,"_id":"p%1","name":"Item %1")").arg(i));
        entries << entry;
    }
    return QStringLiteral(R"({"inventories":[%1],"hasMore":false})").arg(entries.join(QLatin1Char(',')));
}

} // namespace

class TestReadFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row: an object, and what a record of the test keys holds of it.
    void recordPlacesEachKey_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in the list's order")
            << R"({"a":1,"be":"x","basePriceFirst":2.5,"basePriceOther":"o","seven77":true})"
            << "a=1 be=x basePriceFirst=2.5 basePriceOther=o seven77=true";
        QTest::newRow("in the reverse order")
            << R"({"seven77":true,"basePriceOther":"o","basePriceFirst":2.5,"be":"x","a":1})"
            << "a=1 be=x basePriceFirst=2.5 basePriceOther=o seven77=true";
        // The near misses are one byte longer or shorter than a key, or differ only in the case of
        // the last letter, as "basePriceFirsT" does. Only "a" and "basePriceFirst" match in full,
        // so comparing first bytes or lengths alone would fail here.
        QTest::newRow("unknown keys among them, some alike in their first bytes")
            << R"({"ab":0,"a":1,"basePriceFirsts":9,"basePriceFirsT":9,"basePriceFirst":2,"seven7":9,"seven777":9})"
            << "a=1 be=absent basePriceFirst=2 basePriceOther=absent seven77=absent";
        // The place of "a" is written three times, 1, 2 and then 3, with other keys in between, so
        // a repeat must be found even when it does not follow directly.
        QTest::newRow("a repeated key takes its last value")
            << R"({"a":1,"be":"x","a":2,"basePriceOther":"o","a":3})"
            << "a=3 be=x basePriceFirst=absent basePriceOther=o seven77=absent";
        QTest::newRow("null is present, not absent")
            << R"({"a":null,"seven77":null})"
            << "a=null be=absent basePriceFirst=absent basePriceOther=absent seven77=null";
        QTest::newRow("an empty object") << "{}"
                                         << "a=absent be=absent basePriceFirst=absent basePriceOther=absent "
                                            "seven77=absent";
        // The inner "a" and "seven77" must not fill the outer record's places; they show up only
        // inside the text form of the value that holds them.
        QTest::newRow("nested objects keep their own keys")
            << R"({"be":{"a":1,"seven77":2},"seven77":[{"a":3}]})"
            << "a=absent be={a: 1, seven77: 2} basePriceFirst=absent basePriceOther=absent seven77=[{a: 3}]";
        // The first three keys follow kTestKeysInTwoOrders' second order exactly; "be" and
        // "basePriceFirst" are not in that order and must still be found.
        QTest::newRow("in the second order, then the rest")
            << R"({"seven77":true,"a":1,"basePriceOther":"o","be":"x","basePriceFirst":2.5})"
            << "a=1 be=x basePriceFirst=2.5 basePriceOther=o seven77=true";
        // "a" and "be" follow the first order, then "seven77", "a" and "basePriceOther" the
        // second. Both repeats must still overwrite: "a" goes from 1 to 2 and "seven77" from true
        // to false.
        QTest::newRow("the two orders mixed, a key repeated")
            << R"({"a":1,"be":"x","seven77":true,"a":2,"basePriceOther":"o","seven77":false})"
            << "a=2 be=x basePriceFirst=absent basePriceOther=o seven77=false";
        // The raw string hands the escapes to the JSON parser as they are. They spell "a" and
        // "be", so keys have to be matched by their decoded text.
        QTest::newRow("escaped key") << R"({"\u0061":1,"b\u0065":2})"
                                     << "a=1 be=2 basePriceFirst=absent basePriceOther=absent seven77=absent";
    }
    void recordPlacesEachKey()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(recordSummary(json), expected);
        // A second order changes how keys are matched, never what is found.
        QCOMPARE(recordSummary(json, kTestKeysInTwoOrders), expected);
    }

    void recordRefusesNonObject_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("list") << "[1]";
        QTest::newRow("text") << R"("a")";
        QTest::newRow("null") << "null";
        QTest::newRow("number") << "1";
    }
    void recordRefusesNonObject()
    {
        QFETCH(QString, json);
        // QFAIL is reached only if nothing was thrown. Another type of exception is not caught
        // here and fails the test by itself.
        try {
            recordSummary(json);
            QFAIL("the read should have failed");
        } catch (const ModelReadError &error) {
            // The value refused is the root itself, so there is no path to name and the key stays
            // empty.
            QCOMPARE(error.key(), QString());
            QCOMPARE(error.problem(), QStringLiteral("not an object"));
        }
    }

    // Each row: a product; a list of it reads as each of its entries alone.
    void productListReadsAsEachEntryAlone_data()
    {
        QTest::addColumn<QString>("product");
        QTest::newRow("the service's key order") << kServiceOrder;
        QTest::newRow("a line's key order") << kLineOrder;
        QTest::newRow("only createdAt") << R"({"createdAt":"2024-01-15"})";
        // "hsn" ends as null after "1", and the "hsn" inside the unknown "x" must not count.
        // "GSTRate" changes from a text to a number, and "sellerName" holds an object where other
        // rows have a text.
        QTest::newRow("keys repeated, null and unknown")
            << R"({"createdAt":"2024-01-15","hsn":"1","x":{"hsn":2},"hsn":null,"GSTRate":"5","GSTRate":18.0,)"
               R"("sellerName":{"b":1,"a":[2.0,"x",null]},"available":null})";
        // The user text decodes to three characters with a zero in the middle, so it must not be
        // cut at the zero. The two tax texts are equal, which lets two fields of one product have
        // the same content.
        QTest::newRow("texts not in ASCII, empty, the text null")
            << R"({"createdAt":"2024-01-15","sellerName":"Sharma Trädërs ₹ 🙂","hsn":"","batchNumber":"null",)"
               R"("barCode":"é","user":"\u00e9\u0000x","saleSGST":"2.50","saleCGST":"2.50"})";
        QTest::newRow("texts of 7, 8, 32, 33 and 300 bytes")
            << QStringLiteral(R"({"createdAt":"2024-01-15","hsn":"1234567","barCode":"12345678","user":"%1",)"
                              R"("image":"%2","sellerName":"%3"})")
                   .arg(QString(32, QLatin1Char('u')), QString(33, QLatin1Char('i')), QString(300, QLatin1Char('s')));
        // Covers spaces around a number, an exponent, negative zero and the largest unsigned
        // 64-bit integer, which does not fit a signed one.
        QTest::newRow("numbers as texts and numbers")
            << R"({"createdAt":"2024-01-15T10:00:00.5+05:30","sellingPrice":" 99.50 ","purchasePrice":"1e2",)"
               R"("GSTRate":5,"saleSGST":2.5,"saleCGST":-0.0,"saleIGST":18446744073709551615,"__v":-3,"mrp":1.25,)"
               R"("quantity":-2,"expiryDate":"2025-03-31"})";
    }
    void productListReadsAsEachEntryAlone()
    {
        QFETCH(QString, product);
        // With 40 copies, most entries are read after others with the same texts and key order, so
        // anything kept from one entry to the next would show in the comparison.
        constexpr int kCopies = 40;
        const QString list = productList(product, kCopies);
        const JsonDocument body = TestJson::document(list);
        const QList<Product> products = SearchProductServices::readProducts(&body, "inventories", false);
        QCOMPARE(products.size(), kCopies);
        // The list is parsed a second time into Json, and each entry becomes a document of its
        // own. A Json object holds a key once, so for the repeated-keys row the single read sees
        // only the last values while the list read meets them all.
        const Json entries = TestJson::parse(list)["inventories"];
        for (int i = 0; i < kCopies; ++i) {
            const JsonDocument alone = JsonDocument::fromJson(entries[std::size_t(i)]);
            QCOMPARE(productSummary(products[i]), productSummary(Product::fromElement(alone.root())));
        }
    }

    // The texts of a list stay whole after its document has gone, and a text
    // changed in one model leaves every other as it was read.
    void productTextsOutliveTheirList()
    {
        // Declared outside the block so that the products are still there once the document they
        // were read from is destroyed.
        QList<Product> products;
        {
            const JsonDocument body = TestJson::document(productList(kServiceOrder, 300));
            products = SearchProductServices::readProducts(&body, "inventories", false);
        }
        QCOMPARE(products.size(), 300);
        // Each change is of another kind, growing, replacing, clearing and appending one
        // character, and each is made to another product. Most of these texts have equals in the
        // other 299 products, so a change that leaked through shared storage would show in the
        // checks below.
        products[0].sellerName->append(QStringLiteral(" and Sons"));
        products[1].name->replace(0, 4, QStringLiteral("Unit"));
        products[2].hsn->clear();
        products[3].saleSGST->append(QLatin1Char('5'));
        QCOMPARE(*products[0].sellerName, QStringLiteral("Assam Traders and Sons"));
        // The name read was "Item 1", from the key productList added, not the "Masala Tea 250g"
        // earlier in the same object.
        QCOMPARE(*products[1].name, QStringLiteral("Unit 1"));
        QCOMPARE(*products[2].hsn, QString());
        QCOMPARE(*products[3].saleSGST, QStringLiteral("2.865"));
        // Starts at 4 because products 0 to 3 were changed above.
        for (int i = 4; i < products.size(); ++i) {
            QCOMPARE(*products[i].name, QStringLiteral("Item %1").arg(i));
            QCOMPARE(*products[i].id, QStringLiteral("p%1").arg(i));
            QCOMPARE(*products[i].sellerName, QStringLiteral("Assam Traders"));
            QCOMPARE(*products[i].hsn, QStringLiteral("0902"));
            QCOMPARE(*products[i].saleSGST, QStringLiteral("2.86"));
        }
        // The last holder of a text may grow it where it lies.
        QString last = *products.last().name;
        // The copy has to be taken before this, as clear() destroys the product it comes from.
        products.clear();
        last.append(QString(50, QLatin1Char('x')));
        QCOMPARE(last, QStringLiteral("Item 299") + QString(50, QLatin1Char('x')));
    }

    // Lists read on several threads at once, their short texts new to the
    // run, each read as it would be alone.
    void listsReadOnSeveralThreadsAtOnce()
    {
        constexpr int kThreads = 4;
        constexpr int kProducts = 200;
        // Mixes texts that repeat with texts that do not: "hsn" has 50 values, each four times in
        // a list and the same in all threads, "GSTRate" is different in each entry, and "saleSGST"
        // is one text per thread. Entry 173 of thread 2 has "h23", "173" and "t2".
        const auto listOf = [](int thread) {
            QStringList entries;
            for (int i = 0; i < kProducts; ++i) {
                entries << QStringLiteral(R"({"createdAt":"2024-01-15","hsn":"h%1","GSTRate":"%2","saleSGST":"t%3"})")
                               .arg(i % 50)
                               .arg(i)
                               .arg(thread);
            }
            return QStringLiteral(R"({"inventories":[%1]})").arg(entries.join(QLatin1Char(',')));
        };
        // Sized before the threads start, so each of them assigns only its own element and the
        // outer list never grows while they run.
        QList<QList<Product>> read(kThreads);
        {
            std::vector<std::thread> threads;
            for (int thread = 0; thread < kThreads; ++thread) {
                // The thread's number is captured by value because the loop goes on changing it.
                // The rest is captured by reference, which holds because the threads are joined
                // before those locals go away.
                threads.emplace_back([&, thread] {
                    const JsonDocument body = TestJson::document(listOf(thread));
                    read[thread] = SearchProductServices::readProducts(&body, "inventories", false);
                });
            }
            // Results are compared only after every join. A failing QCOMPARE returns from the
            // slot, and destroying a std::thread that is still joinable would end the program.
            for (auto &thread : threads)
                thread.join();
        }
        for (int thread = 0; thread < kThreads; ++thread) {
            QCOMPARE(read[thread].size(), kProducts);
            for (int i = 0; i < kProducts; ++i) {
                QCOMPARE(*read[thread][i].hsn, QStringLiteral("h%1").arg(i % 50));
                QCOMPARE(*read[thread][i].gstRate, QString::number(i));
                QCOMPARE(*read[thread][i].saleSGST, QStringLiteral("t%1").arg(thread));
            }
        }
    }

    // Each row: a list with one bad entry, the error's key and problem, which
    // are those of the entry read alone under the entry's place.
    void productListErrorNamesTheEntry_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("problem");
        // The index is 2 in every row, since the bad entry stands third in the list and places
        // count from zero.
        QTest::newRow("no createdAt") << R"({"name":"Tea"})"
                                      << "inventories[2].createdAt"
                                      << "missing";
        // A valid first value does not help: the last one, "soon", is the one read.
        QTest::newRow("createdAt repeated, the last not a date") << R"({"createdAt":"2024-01-15","createdAt":"soon"})"
                                                                 << "inventories[2].createdAt"
                                                                 << "not a date-time";
        QTest::newRow("a name that is a number") << R"({"createdAt":"2024-01-15","name":5})"
                                                 << "inventories[2].name"
                                                 << "not a text";
        QTest::newRow("a price that reads as no number") << R"({"createdAt":"2024-01-15","sellingPrice":"12a"})"
                                                         << "inventories[2].sellingPrice"
                                                         << "not a decimal number";
        // The number is 2 to the power 63, one more than the largest signed 64-bit integer.
        QTest::newRow("a version out of range") << R"({"createdAt":"2024-01-15","__v":9223372036854775808})"
                                                << "inventories[2].__v"
                                                << "integer out of range";
        QTest::newRow("availability as text") << R"({"createdAt":"2024-01-15","available":"yes"})"
                                              << "inventories[2].available"
                                              << "not true or false";
        // The text has the form of a date but February has no 30th. The problem is "not a date",
        // where createdAt gives "not a date-time".
        QTest::newRow("an expiry of no such day") << R"({"createdAt":"2024-01-15","expiryDate":"2025-02-30"})"
                                                  << "inventories[2].expiryDate"
                                                  << "not a date";
        QTest::newRow("the first of two bad fields in reading order")
            << R"({"name":5,"createdAt":"2024-01-15","sellingPrice":"x"})"
            << "inventories[2].name"
            << "not a text";
        // The entry itself is at fault, so the key ends at the index with no field after it.
        QTest::newRow("no object") << R"("Tea")"
                                   << "inventories[2]"
                                   << "not an object";
    }
    void productListErrorNamesTheEntry()
    {
        QFETCH(QString, bad);
        QFETCH(QString, key);
        QFETCH(QString, problem);
        const QString good = QString::fromLatin1(kServiceOrder);
        // The good product fills all three %1 markers and the bad entry the one %2. Good entries
        // on both sides show that the index is that of the failing entry, not of the first or last
        // one.
        const JsonDocument body = TestJson::document(QStringLiteral(R"({"inventories":[%1,%1,%2,%1]})").arg(good, bad));
        try {
            SearchProductServices::readProducts(&body, "inventories", false);
            QFAIL("the read should have failed");
        } catch (const ModelReadError &error) {
            QCOMPARE(error.key(), key);
            QCOMPARE(error.problem(), problem);
        }
    }

    // Each row: held orders; a list of them reads as each alone.
    void orderListReadsAsEachEntryAlone_data()
    {
        QTest::addColumn<QString>("order");
        // Both lines hold the product in the line's key order. The first gives its price as a
        // number and the second as a text, and "originalbaseSellingPrice" also comes in both
        // forms.
        QTest::newRow("a held order as the till writes it and the service adds to it")
            << QStringLiteral(R"({"userName":"Asha","subUserName":null,"orderReady":true,"id":"-1",)"
                              R"("kotId":"2026-12-16 10:00:01.001","orderItems":[{"price":120,"quantity":2,)"
                              R"("product":%1,"saleCGST":"2.86","saleSGST":"2.86","baseSellingPrice":"114.29",)"
                              R"("saleIGST":"5.71","discountAmt":"5","originalbaseSellingPrice":"120.00"},)"
                              R"({"price":"99.5","quantity":1,"product":%1,"saleCGST":"0","saleSGST":"0",)"
                              R"("baseSellingPrice":"0","saleIGST":"0","discountAmt":"0",)"
                              R"("originalbaseSellingPrice":99.5}],"modeOfPayment":null,"party":null,)"
                              R"("reciverName":null,"businessName":null,"businessAddress":null,"gst":null,)"
                              R"("tableNo":"7","_id":"65b0c0ffee0000000001","createdAt":"2026-12-16T04:40:00.000Z",)"
                              R"("__v":0})")
                   .arg(QString::fromLatin1(kLineOrder));
        // Repeats occur at two levels: "tableNo" goes from the text "3" to the number 5, and the
        // line's "price" from "1" to 2. The creation time is the text "null", not a JSON null.
        QTest::newRow("keys out of order, repeated and unknown")
            << R"({"tableNo":"3","orderItems":[{"discountAmt":null,"product":null,"price":"1","x":1,"price":2}],)"
               R"("kotId":"k","tableNo":5,"modeOfPayment":[{"mode":"Cash","amount":2.0}],"createdAt":"null",)"
               R"("total":450,"reciverName":"Anil","businessName":"Ænil & Co","estimateNum":7})";
        QTest::newRow("only lines") << R"({"orderItems":[]})";
    }
    void orderListReadsAsEachEntryAlone()
    {
        QFETCH(QString, order);
        constexpr int kCopies = 20;
        QStringList entries;
        for (int i = 0; i < kCopies; ++i)
            entries << order;
        const QString list = QStringLiteral(R"({"allBillingOrder":[%1]})").arg(entries.join(QLatin1Char(',')));
        const JsonDocument body = TestJson::document(list);
        const QList<Order> orders = BillingService::readOrders(&body, "allBillingOrder");
        QCOMPARE(orders.size(), kCopies);
        // Parsed from the row's own text, not through Json as in the product test, so repeated
        // keys reach the single read too. The copies are identical, so one expected summary serves
        // for all 20.
        const JsonDocument alone = TestJson::document(order);
        const QString expected = orderSummary(Order::fromElement(alone.root()));
        for (const Order &read : orders)
            QCOMPARE(orderSummary(read), expected);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestReadFields)
#include "tst_readfields.moc"
