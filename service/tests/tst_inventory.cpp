/*
 * Checks the product routes end to end: creating, editing, deleting, lookups, listings, keyword
 * search, expiry, the availability switch and the image upload. Most tests build a Shops fixture
 * with two businesses and a cashier, send bodies made by formBody() or switchBody() over HTTP, and
 * compare the reply with what storedRecord() or row() reads back by SQL. The paging and search
 * tests write rows directly with seedProducts() and work out the wanted order themselves, in
 * expectedOrder() or listedOrder(), so the service is not measured against its own answer. Two
 * tests first build a database of an older schema and let the service migrate it on opening.
 */
#include <cmath>
#include <functional>

#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "api/productcursor.h"
#include "seed/demoseed.h"
#include "servicefixture.h"
#include "servicethread.h"
#include "testdatabase.h"
#include "store/credentials.h"
#include "store/migrations.h"
#include "store/productsearch.h"
#include "store/newestfirstpages.h"
#include "store/productstore.h"
#include "store/sqlquery.h"
#include "store/writetransaction.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

// The reply to a failed lookup, by id and by barcode alike. It is the same for a product of
// another shop as for one that does not exist.
const QString kUnknownId = QStringLiteral("Resource not found. Invalid: _id");
// A well-formed id of 24 lower-case hex digits that the tests give to no product, so a 404 for it
// is about the product and not about the id's shape.
const QByteArray kMissingId = "0123456789abcdef01234567";

// The keys of a whole product in the order the service writes them. keysOf() keeps the order of
// the object, so comparing with this list finds missing keys, extra keys and a changed order.
const QStringList kProductKeys{"_id",
                               "name",
                               "sellingPrice",
                               "purchasePrice",
                               "barCode",
                               "quantity",
                               "hsn",
                               "mrp",
                               "GSTRate",
                               "saleSGST",
                               "saleCGST",
                               "saleIGST",
                               "baseSellingPrice",
                               "purchaseSGST",
                               "purchaseCGST",
                               "purchaseIGST",
                               "basePurchasePrice",
                               "GSTincluded",
                               "sellerName",
                               "available",
                               "batchNumber",
                               "expiryDate",
                               "subProducts",
                               "image",
                               "user",
                               "createdAt",
                               "updatedAt",
                               "__v"};

// A product body as the product form sends it, GST details included.
Json formBody(const std::string &name, const std::string &barcode = {})
{
    // Numbers go out as text and the service has to read them. The GST parts fit the prices: 100
    // with 5 % included has a base of 95.24, and the remaining 4.76 splits into 2.38 and 2.38.
    // createNormalisesValues() replaces the parts together with a price or rate, so that the body
    // stays consistent.
    return Json{
        {"name", name},
        {"purchasePrice", "56.50"},
        {"sellingPrice", "100"},
        {"barCode", barcode.empty() ? Json() : Json(barcode)},
        {"quantity", "12"},
        {"hsn", "0902"},
        {"id", nullptr},
        {"GSTRate", "5"},
        {"saleSGST", "2.38"},
        {"saleCGST", "2.38"},
        {"saleIGST", "4.76"},
        {"purchaseSGST", "1.35"},
        {"purchaseCGST", "1.35"},
        {"purchaseIGST", "2.69"},
        {"condition", true},
        {"baseSellingPrice", "95.24"},
        {"basePurchasePrice", "53.81"},
        {"sellerName", nullptr},
        {"available", true},
        {"GSTincluded", true},
        {"batchNumber", "TT-2406"},
        {"mrp", "110"},
        {"subProducts", Json::array()},
    };
}

// What the in-stock switch resends: the product as the client read it, without
// its GST details and with no sub-products list.
Json switchBody(const Json &product, bool available)
{
    // Name, barcode and id come from `product`, the rest repeats the values of formBody(). The
    // body therefore only describes products that were made from that form. The seller is the text
    // "null", which has to be read as no seller.
    return Json{
        {"name", product["name"]},
        {"purchasePrice", "56.50"},
        {"sellingPrice", "100"},
        {"barCode", product["barCode"]},
        {"quantity", "12"},
        {"hsn", "0902"},
        {"id", product["_id"]},
        {"expiryDate", "2031-03-15T00:00:00.000"},
        {"sellerName", "null"},
        {"available", available},
        {"mrp", "110"},
        {"subProducts", nullptr},
    };
}

// Returns the keys in the order the object holds them, without sorting, so that tests can compare
// the order as well.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys.append(QString::fromStdString(item.key()));
    return keys;
}

// Anything that is not a list gives a marker text instead of an empty list. Otherwise an error
// reply would pass where no products are expected.
QStringList namesOf(const Json &list)
{
    QStringList names;
    if (!list.is_array())
        return {QStringLiteral("<not a list>")};
    for (const Json &product : list)
        names.append(jsonString(product["name"]));
    return names;
}

// Counts from the local date of the machine; a negative number gives a day in the past. The result
// looks like "2031-03-15", and callers add the time part.
QString isoDate(int daysFromToday)
{
    return QDate::currentDate().addDays(daysFromToday).toString(Qt::ISODate);
}

// Accepts "12", "12.", ".5" and "1e3", also with blanks around them or a sign in front. Empty
// text, "nan", "1,200" and "0x10" do not match. The expression is static, so it is compiled once.
bool isDecimalText(const Json &value)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    return value.is_string() && pattern.match(jsonString(value)).hasMatch();
}

// The rules the client's product reader applies; a reply breaking one fails its whole list.
void verifyReadable(const Json &product)
{
    // A failing QVERIFY returns from this helper only. The test is marked as failed, but the
    // calling slot goes on with its next line.
    QVERIFY(product.is_object());
    // These keys may be absent. Reading an absent key with [] on a const Json is undefined, so
    // contains() is asked first. The keys read below without that question have to be present in
    // each product.
    for (const char *key : {"name", "barCode", "user", "image", "_id", "hsn", "batchNumber"})
        QVERIFY2(!product.contains(key) || product[key].is_null() || product[key].is_string(), key);
    // Prices may be a number or a text that reads as one, because the service stores them in the
    // form they were sent.
    for (const char *key : {"sellingPrice", "purchasePrice"})
        QVERIFY2(product[key].is_null() || product[key].is_number() || isDecimalText(product[key]), key);
    // A product that keeps no stock has no stock figure at all.
    QVERIFY(!product.contains("quantity") || product["quantity"].is_null() || product["quantity"].is_number());
    QVERIFY(product["mrp"].is_null() || product["mrp"].is_number());
    QVERIFY(product["__v"].is_number_integer());
    QVERIFY(product["available"].is_null() || product["available"].is_boolean());
    QVERIFY(QDateTime::fromString(jsonString(product["createdAt"]), Qt::ISODateWithMs).isValid());
    // Takes the first ten characters, "2031-03-15" of "2031-03-15T00:00:00.000Z", so only the date
    // has to be valid.
    if (!product["expiryDate"].is_null())
        QVERIFY(QDate::fromString(jsonString(product["expiryDate"]).left(10), Qt::ISODate).isValid());
    for (const char *key : {"GSTRate", "saleSGST", "saleCGST", "saleIGST", "baseSellingPrice", "purchaseSGST",
                            "purchaseCGST", "purchaseIGST", "basePurchasePrice", "sellerName"})
        QVERIFY2(product[key].is_null() || product[key].is_string() || product[key].is_number(), key);
    QVERIFY(product["subProducts"].is_array());
}

// Two shops; the first with a cashier.
struct Shops : TwoBusinessFixture
{
    explicit Shops(svc::ServiceOptions options = ServiceFixture::testOptions())
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness, std::move(options))
    {}

    // The stored product, or null (with a warning) when the service refused it.
    Json create(const Json &body, const Credentials &who)
    {
        const HttpResult reply = fixture.api("POST", "/inventory/new", body, who);
        // The warning puts the service's reason into the test log; a caller that only checks for
        // null would not show it.
        if (reply.status != 201) {
            qWarning("Create refused: %d %s", reply.status, reply.body.constData());
            return {};
        }
        return reply.json["inventory"];
    }
    Json create(const Json &body) { return create(body, owner); }
    // Returns the id as bytes, ready to be appended to a request path.
    QByteArray idOf(const Json &product) const { return jsonString(product["_id"]).toUtf8(); }

    // Counts the rows of both shops together, so tests that use it have to reckon with products of
    // the other shop too.
    int productRows() { return int(fixture.select(QStringLiteral("SELECT id FROM products")).size()); }
    // Reads the columns kept beside the record. A product that does not exist gives an empty map,
    // which the delete test relies on.
    QVariantMap row(const QByteArray &id)
    {
        const auto rows = fixture.select(
            QStringLiteral("SELECT business_id, name_lower, barcode, expiry_date, record FROM products WHERE id = ?"),
            {QString::fromLatin1(id)});
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }
    // Parses the record column straight from the database, so it shows what was written whatever
    // the reply said. A product that does not exist gives null instead of a parse error.
    Json storedRecord(const QByteArray &id)
    {
        const std::string record = row(id).value(QStringLiteral("record")).toString().toStdString();
        return record.empty() ? Json() : Json::parse(record);
    }

    // Posts a multipart form and waits in a local event loop until the reply has finished or
    // kHungMs has passed. The form is handed over: it is destroyed together with the reply, so the
    // caller must not delete it.
    HttpResult upload(QHttpMultiPart *form, const Credentials &who)
    {
        auto network = cookielessNetwork();
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/inventory/image").arg(fixture.port())));
        // Joins the cookies by hand into one header, as in "a=1; b=2".
        QByteArray cookie;
        for (const auto &[name, value] : who.cookies())
            cookie += (cookie.isEmpty() ? "" : "; ") + name + '=' + value;
        request.setRawHeader("Cookie", cookie);
        QNetworkReply *reply = network->post(request, form);
        // The form has to live as long as the request is being sent. As a child of the reply it
        // does, and it goes with the reply at the end.
        form->setParent(reply);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a shot that is still pending when this
        // function returns does not reach a destroyed loop.
        QTimer::singleShot(kHungMs, &loop, &QEventLoop::quit);
        loop.exec();
        HttpResult result;
        // After a timeout the attribute is not set and converts to 0, so a hung upload shows as
        // status 0.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        // With exceptions turned off, a body that is not JSON gives a discarded value instead of
        // throwing through the test.
        result.json = Json::parse(result.body.toStdString(), nullptr, false);
        delete reply;
        return result;
    }
};

// Null and empty mean different things here. A null argument leaves its part out of the form,
// while an empty one such as QByteArray("") sends the part without content. The caller owns the
// returned form until upload() takes it over.
QHttpMultiPart *multipart(const QByteArray &inventoryId, const QByteArray &image = {},
                          const QByteArray &fileName = "shelf.png")
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    if (!inventoryId.isNull()) {
        QHttpPart idPart;
        idPart.setHeader(QNetworkRequest::ContentDispositionHeader,
                         QByteArrayLiteral("form-data; name=\"inventoryId\""));
        idPart.setBody(inventoryId);
        form->append(idPart);
    }
    if (!image.isNull()) {
        QHttpPart filePart;
        filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QByteArray("form-data; name=\"image\"; filename=\"" + fileName + "\""));
        filePart.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("image/png"));
        filePart.setBody(image);
        form->append(filePart);
    }
    return form;
}

// The eight signature bytes of a PNG and 200 bytes of filler: enough for a check of the leading
// bytes, though no decoder could draw it. The explicit length states how many bytes belong to the
// signature.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'p');

} // namespace

// Each slot builds its own fixture, and one with a _data twin builds a new one for each row. Slots
// therefore do not depend on each other's products and can run alone or in any order.
class TestInventory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createStoresWhatTheFormSends();
    void createNormalisesValues_data();
    void createNormalisesValues();
    void badBodiesStoreNothing_data();
    void badBodiesStoreNothing();
    void createRefusesTakenBarcode_data();
    void createRefusesTakenBarcode();
    void concurrentCreatesKeepOneBarcode();
    void duplicateBarcodesOfOlderDatabaseAreKept();
    void serviceKeysNotTakenFromTheBody_data();
    void serviceKeysNotTakenFromTheBody();
    void updateReplacesSentKeysOnly();
    void updateClearsGstAndKeepsStockBelowZero();
    void updateWithoutAQuantityKeepsTheStock_data();
    void updateWithoutAQuantityKeepsTheStock();
    void updateRefusals_data();
    void updateRefusals();
    void lookupById_data();
    void lookupById();
    void lookupByBarcode_data();
    void lookupByBarcode();
    void listingPagesNewestFirst();
    void pagingQueryChecked_data();
    void pagingQueryChecked();
    void keywordSearch_data();
    void keywordSearch();
    void deepPagesFollowEveryChange_data();
    void deepPagesFollowEveryChange();
    void keywordPagesAcrossTheParts_data();
    void keywordPagesAcrossTheParts();
    void keywordPagesFollowAChangeBetweenThem();
    void shortKeywordsFindProductsStoredBefore();
    void keywordSearchFollowsEditsAndDeletes_data();
    void keywordSearchFollowsEditsAndDeletes();
    void keywordSearchFollowsManySingleChanges();
    void pagesByPlaceListEveryProductOnce_data();
    void pagesByPlaceListEveryProductOnce();
    void throughBoundsAPage();
    void placeQueryChecked_data();
    void placeQueryChecked();
    void expiringWithinDays_data();
    void expiringWithinDays();
    void listingsBytesMatchTheStoredRecords_data();
    void listingsBytesMatchTheStoredRecords();
    void availabilitySwitch_data();
    void availabilitySwitch();
    void deleteRemovesOnlyOwnProduct();
    void imageStep_data();
    void imageStep();
    void malformedMultipartRefused_data();
    void malformedMultipartRefused();
    void everyRouteNeedsSession_data();
    void everyRouteNeedsSession();
    void demoShopHasProducts();
};

// Follows one full form through the service: the reply field by field, then the columns stored
// beside the record, then the same product read and another one created by the cashier.
void TestInventory::createStoresWhatTheFormSends()
{
    Shops shops;
    QVERIFY(shops.isReady());
    Json body = formBody("Tata Tea Premium 500g", "8901058002507");
    body["expiryDate"] = "2031-03-15T00:00:00.000";

    const HttpResult reply = shops.fixture.api("POST", "/inventory/new", body, shops.owner);
    QCOMPARE(reply.status, 201);
    const Json product = reply.json["inventory"];
    verifyReadable(product);
    // Checks names and order at once, and that nothing else from the body got in.
    QCOMPARE(keysOf(product), kProductKeys);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(jsonString(product["_id"])).hasMatch());
    QCOMPARE(jsonString(product["name"]), QStringLiteral("Tata Tea Premium 500g"));
    // Prices and GST parts stay the text that was sent, "56.50" with its trailing zero, while
    // quantity and mrp are turned into numbers.
    COMPARE_JSON(product["sellingPrice"], Json("100"));
    COMPARE_JSON(product["purchasePrice"], Json("56.50"));
    COMPARE_JSON(product["quantity"], Json(12));
    COMPARE_JSON(product["mrp"], Json(110));
    COMPARE_JSON(product["GSTRate"], Json("5"));
    COMPARE_JSON(product["saleIGST"], Json("4.76"));
    COMPARE_JSON(product["basePurchasePrice"], Json("53.81"));
    COMPARE_JSON(product["GSTincluded"], Json(true));
    COMPARE_JSON(product["available"], Json(true));
    // The form sends the time without a zone. It is stored with "Z" and with the date unchanged,
    // not shifted from local time.
    QCOMPARE(jsonString(product["expiryDate"]), QStringLiteral("2031-03-15T00:00:00.000Z"));
    QCOMPARE(jsonString(product["user"]), shops.ownerId);
    COMPARE_JSON(product["__v"], Json(0));
    // "condition" and "id" belong to the form. The service checks their type but does not store
    // them.
    QVERIFY(!product.contains("condition") && !product.contains("id"));

    const QByteArray id = shops.idOf(product);
    const QVariantMap row = shops.row(id);
    // These columns have to follow the record: the name in lower case, the barcode as typed and
    // the expiry as a bare date without its time.
    QCOMPARE(row.value("business_id").toString(), shops.ownerId);
    QCOMPARE(row.value("name_lower").toString(), QStringLiteral("tata tea premium 500g"));
    QCOMPARE(row.value("barcode").toString(), QStringLiteral("8901058002507"));
    QCOMPARE(row.value("expiry_date").toString(), QStringLiteral("2031-03-15"));

    // A sub-user works on the business's inventory.
    const HttpResult read = shops.fixture.apiGet("/inventory/" + id, shops.cashier);
    QCOMPARE(read.status, 200);
    COMPARE_JSON(read.json["inventory"], product);
    // A product made by the cashier belongs to the business, so "user" is the owner's id and not
    // the cashier's.
    const Json byCashier = shops.create(formBody("Tata Salt 1kg"), shops.cashier);
    QCOMPARE(jsonString(byCashier["user"]), shops.ownerId);
}

void TestInventory::createNormalisesValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("sent"); // JSON; empty: key left out
    QTest::addColumn<QByteArray>("expected"); // JSON of the stored value
    QTest::addColumn<QByteArray>("gst"); // JSON map of the GST keys the form works out with it; empty: as usual

    // A new product without a usable quantity starts at 0. An edit treats the same input
    // differently and keeps the old stock, see updateWithoutAQuantityKeepsTheStock().
    QTest::newRow("quantity empty text") << "quantity" << QByteArray(R"("")") << QByteArray("0") << QByteArray();
    QTest::newRow("quantity null") << "quantity" << QByteArray("null") << QByteArray("0") << QByteArray();
    QTest::newRow("quantity fraction text")
        << "quantity" << QByteArray(R"(" 2.5 ")") << QByteArray("2.5") << QByteArray();
    QTest::newRow("quantity number") << "quantity" << QByteArray("7") << QByteArray("7") << QByteArray();
    QTest::newRow("quantity left out") << "quantity" << QByteArray() << QByteArray("0") << QByteArray();
    // Unlike the quantity, an mrp without a value becomes null and not 0, so an unknown price
    // cannot be taken for a free product.
    QTest::newRow("mrp empty text") << "mrp" << QByteArray(R"("")") << QByteArray("null") << QByteArray();
    QTest::newRow("mrp a space") << "mrp" << QByteArray(R"(" ")") << QByteArray("null") << QByteArray();
    QTest::newRow("mrp null text") << "mrp" << QByteArray(R"("null")") << QByteArray("null") << QByteArray();
    QTest::newRow("mrp numeric text") << "mrp" << QByteArray(R"("60")") << QByteArray("60") << QByteArray();
    QTest::newRow("mrp fraction") << "mrp" << QByteArray("60.5") << QByteArray("60.5") << QByteArray();
    // A number stays a number and, in the next row, a text stays that very text. The GST parts are
    // worked out for the price: 99.5 / 1.05 is 94.76, the tax is 4.74 and each half 2.37.
    QTest::newRow("selling price number")
        << "sellingPrice" << QByteArray("99.5") << QByteArray("99.5")
        << QByteArray(R"({"baseSellingPrice": "94.76", "saleSGST": "2.37", "saleCGST": "2.37", "saleIGST": "4.74"})");
    QTest::newRow("selling price text kept")
        << "sellingPrice" << QByteArray(R"("99.50")") << QByteArray(R"("99.50")")
        << QByteArray(R"({"baseSellingPrice": "94.76", "saleSGST": "2.37", "saleCGST": "2.37", "saleIGST": "4.74"})");
    // The price is what floating-point arithmetic leaves of 99.99 × 1.18 = 117.9882. It has to be
    // stored with all its digits and not rounded. At 18 % the purchase side becomes 47.88 plus
    // 8.62.
    QTest::newRow("selling price from excluded mode")
        << "sellingPrice" << QByteArray(R"("117.98819999999999")") << QByteArray(R"("117.98819999999999")")
        << QByteArray(
               R"({"GSTRate": "18", "GSTincluded": false, "baseSellingPrice": "99.99", "saleSGST": "9.00", "saleCGST": "9.00", "saleIGST": "18.00", "basePurchasePrice": "47.88", "purchaseSGST": "4.31", "purchaseCGST": "4.31", "purchaseIGST": "8.62"})");
    QTest::newRow("purchase price left out") << "purchasePrice" << QByteArray() << QByteArray("null") << QByteArray();
    QTest::newRow("hsn null text") << "hsn" << QByteArray(R"("null")") << QByteArray("null") << QByteArray();
    QTest::newRow("hsn padded") << "hsn" << QByteArray(R"(" 0902 ")") << QByteArray(R"("0902")") << QByteArray();
    QTest::newRow("barcode left out") << "barCode" << QByteArray() << QByteArray("null") << QByteArray();
    QTest::newRow("seller null text") << "sellerName" << QByteArray(R"("null")") << QByteArray("null") << QByteArray();
    // Null means that nothing was said, and a product is available unless it was switched off.
    QTest::newRow("available null") << "available" << QByteArray("null") << QByteArray("true") << QByteArray();
    QTest::newRow("available false") << "available" << QByteArray("false") << QByteArray("false") << QByteArray();
    // In a zone such as UTC+5:30 this instant is already midnight of 1 July. The date has to be
    // taken from the text, so 30 June is kept and the time set to zero.
    QTest::newRow("expiry in UTC keeps its date") << "expiryDate" << QByteArray(R"("2030-06-30T18:30:00.000Z")")
                                                  << QByteArray(R"("2030-06-30T00:00:00.000Z")") << QByteArray();
    QTest::newRow("expiry date only") << "expiryDate" << QByteArray(R"("2030-01-02")")
                                      << QByteArray(R"("2030-01-02T00:00:00.000Z")") << QByteArray();
    QTest::newRow("expiry left out") << "expiryDate" << QByteArray() << QByteArray("null") << QByteArray();
    // The sign of "-0.00" survives because the text is stored, not a number read from it and
    // written again.
    QTest::newRow("zero-rate tax part")
        << "saleSGST" << QByteArray(R"("-0.00")") << QByteArray(R"("-0.00")")
        << QByteArray(
               R"({"GSTRate": "0", "baseSellingPrice": "100.00", "saleCGST": "-0.00", "saleIGST": "-0.00", "basePurchasePrice": "56.50", "purchaseSGST": "0.00", "purchaseCGST": "0.00", "purchaseIGST": "0.00"})");
    // The text "null" counts as null for the rate. The other GST keys are sent as real nulls, as
    // for a product without GST details.
    QTest::newRow("rate null text")
        << "GSTRate" << QByteArray(R"("null")") << QByteArray("null")
        << QByteArray(
               R"({"saleSGST": null, "saleCGST": null, "saleIGST": null, "baseSellingPrice": null, "purchaseSGST": null, "purchaseCGST": null, "purchaseIGST": null, "basePurchasePrice": null})");
    // Only saleIGST is left out of the body; the other GST keys keep the values of formBody().
    QTest::newRow("GST details left out") << "saleIGST" << QByteArray() << QByteArray("null") << QByteArray();
    QTest::newRow("sub-products null") << "subProducts" << QByteArray("null") << QByteArray("[]") << QByteArray();
    QTest::newRow("batch left out") << "batchNumber" << QByteArray() << QByteArray("null") << QByteArray();
}

void TestInventory::createNormalisesValues()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, gst);
    Shops shops;
    QVERIFY(shops.isReady());

    Json body = formBody("Madhur Sugar 1kg");
    const Json worked = gst.isEmpty() ? Json::object() : Json::parse(gst.toStdString());
    // The GST values that go with the row are set first and the row's own key after them, so that
    // key has the last word.
    for (const auto &item : worked.items())
        body[item.key()] = item.value();
    const std::string name = key.toStdString();
    if (sent.isEmpty())
        body.erase(name);
    else
        body[name] = Json::parse(sent.toStdString());
    const Json product = shops.create(body);
    verifyReadable(product);
    // Comparing the dumps tells apart what a loose comparison might not: 99.5 from "99.50", or 0
    // from null.
    QCOMPARE(QByteArray::fromStdString(product[name].dump()), expected);
    // The reply has to be the stored record itself, not a version of it made for the client.
    COMPARE_JSON(shops.storedRecord(shops.idOf(product)), product);
}

void TestInventory::badBodiesStoreNothing_data()
{
    QTest::addColumn<QByteArray>("raw"); // sent as is when set
    QTest::addColumn<QString>("key"); // otherwise the form body with this key...
    QTest::addColumn<QByteArray>("value"); // ...set to this JSON (empty: removed)
    QTest::addColumn<QString>("messagePart");

    // Leaves the raw column empty, which makes the test take a valid form body and change this one
    // key. Whatever is refused is then refused because of that key.
    const auto row = [](const char *tag, const char *key, const char *value, const char *message) {
        QTest::newRow(tag) << QByteArray() << QString::fromLatin1(key) << QByteArray(value)
                           << QString::fromUtf8(message);
    };
    QTest::newRow("not JSON") << QByteArray("name=Tea") << QString() << QByteArray() << "JSON";
    QTest::newRow("a list") << QByteArray("[]") << QString() << QByteArray() << "object";
    // A body with nothing but a blank is answered with the message for a non-object, not with the
    // one for broken JSON.
    QTest::newRow("empty") << QByteArray(" ") << QString() << QByteArray() << "object";
    row("name left out", "name", "", "\"name\" is required");
    row("name null", "name", "null", "\"name\" is required");
    row("name blank", "name", R"("   ")", "\"name\" is required");
    row("name a number", "name", "5", "\"name\" must be a text");
    row("name with a control character", "name", R"("Tea\u0007")", "\"name\"");
    row("selling price left out", "sellingPrice", "", "\"sellingPrice\" is required");
    row("selling price empty", "sellingPrice", R"("")", "\"sellingPrice\" is required");
    row("selling price words", "sellingPrice", R"("hundred")", "\"sellingPrice\" must be a number");
    // "nan", "inf" and, further down, "0x10" are texts that C number parsing accepts, so a check
    // that only asks whether the text converts would let them through.
    row("selling price nan", "sellingPrice", R"("nan")", "\"sellingPrice\"");
    row("selling price inf", "sellingPrice", R"("inf")", "\"sellingPrice\"");
    row("selling price with comma", "sellingPrice", R"("1,200")", "\"sellingPrice\"");
    row("selling price hex", "sellingPrice", R"("0x10")", "\"sellingPrice\"");
    row("selling price negative", "sellingPrice", "-1", "\"sellingPrice\" must not be negative");
    row("selling price a flag", "sellingPrice", "true", "\"sellingPrice\"");
    // Finite and well formed, but past the upper limit, so the message speaks of the limit and not
    // of the type.
    row("selling price huge", "sellingPrice", "1e300", "\"sellingPrice\" must be at most");
    row("purchase price words", "purchasePrice", R"("free")", "\"purchasePrice\"");
    row("quantity words", "quantity", R"("ten")", "\"quantity\"");
    // Stock may fall below zero through sales, so there is a lower limit instead of a ban on
    // negative numbers; "-4" is accepted in updateClearsGstAndKeepsStockBelowZero().
    row("quantity far below zero", "quantity", R"("-2e9")", "\"quantity\" must be at least");
    row("quantity a list", "quantity", "[1]", "\"quantity\"");
    row("mrp words", "mrp", R"("MRP")", "\"mrp\"");
    row("rate above 100", "GSTRate", R"("150")", "\"GSTRate\"");
    row("rate words", "GSTRate", R"("five")", "\"GSTRate\"");
    row("tax part words", "saleCGST", R"("x")", "\"saleCGST\"");
    row("available a text", "available", R"("yes")", "\"available\"");
    row("included a number", "GSTincluded", "1", "\"GSTincluded\"");
    row("condition a text", "condition", R"("true")", "\"condition\"");
    // The date has to be in its full form. A reader that guesses would take "2030-6-30", and would
    // ignore the words after the date two rows below.
    row("expiry without leading zeros", "expiryDate", R"("2030-6-30")", "\"expiryDate\"");
    // The shape is right but February has no 30th day; it must not roll over into March.
    row("expiry no such day", "expiryDate", R"("2030-02-30T00:00:00.000")", "\"expiryDate\"");
    row("expiry trailing words", "expiryDate", R"("2030-02-03 soon")", "\"expiryDate\"");
    row("expiry a number", "expiryDate", "20300630", "\"expiryDate\"");
    // A barcode has to be text. As a number it would lose any leading zeros.
    row("barcode a number", "barCode", "8901058002507", "\"barCode\"");
    row("batch a number", "batchNumber", "5", "\"batchNumber\"");
    row("hsn too long", "hsn", R"("12345678901234567890123456789012345678901234567890123456789012345")", "\"hsn\"");
    row("id a number", "id", "5", "\"id\"");
    row("sub-products a text", "subProducts", R"("none")", "\"subProducts\"");
    // Messages count the items from 1, so the first sub-product is "item 1".
    row("sub-product not an object", "subProducts", R"([1])", "\"subProducts\" item 1");
    row("sub-product bad id", "subProducts", R"([{"name":"Tea","inventoryId":"tea","quantity":1}])", "\"inventoryId\"");
    row("sub-product zero quantity", "subProducts",
        R"([{"name":"Tea","inventoryId":"0123456789abcdef01234567","quantity":0}])", "\"quantity\"");
    row("sub-product quantity as text", "subProducts",
        R"([{"name":"Tea","inventoryId":"0123456789abcdef01234567","quantity":"2"}])", "\"quantity\"");
    // The id is well formed but no product has it. The message names the id, so that the caller
    // can tell which part is unknown.
    row("sub-product unknown", "subProducts",
        R"([{"name":"Tea","inventoryId":"0123456789abcdef01234567","quantity":2}])", "0123456789abcdef01234567");
    // One character more than the 200 allowed. serviceKeysNotTakenFromTheBody() stores a name of
    // exactly 200.
    const QByteArray longName = QByteArray(201, 'x');
    QTest::newRow("sub-product name too long")
        << QByteArray() << "subProducts"
        << QByteArray(R"([{"name":")" + longName + R"(","inventoryId":"0123456789abcdef01234567","quantity":1}])")
        << "\"subProducts\" item 1: \"name\" must be at most 200 characters";
    row("sub-product name with a control character", "subProducts",
        R"([{"name":"Tea\u0008","inventoryId":"0123456789abcdef01234567","quantity":1}])",
        "\"subProducts\" item 1: \"name\" must not contain control characters");
    // 1e23 does not fit into a 64-bit integer. The limit has to be checked on the number as sent,
    // before any conversion.
    row("sub-product quantity huge", "subProducts",
        R"([{"name":"Tea","inventoryId":"0123456789abcdef01234567","quantity":1e23}])",
        "\"subProducts\" item 1: \"quantity\" must be at most 1000000");
    row("sub-product quantity above a million", "subProducts",
        R"([{"name":"Tea","inventoryId":"0123456789abcdef01234567","quantity":2000000}])",
        "\"subProducts\" item 1: \"quantity\" must be at most 1000000");
    row("sub-product nested name", "subProducts",
        R"([{"name":[[["Tea"]]],"inventoryId":"0123456789abcdef01234567","quantity":1}])",
        "\"subProducts\" item 1: \"name\" must be a text");
}

void TestInventory::badBodiesStoreNothing()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, messagePart);
    Shops shops;
    QVERIFY(shops.isReady());

    QByteArray sent = raw;
    // Rows without a key send their raw bytes as they are. The other rows start from a valid form
    // body and remove one key or replace its value.
    if (!key.isEmpty()) {
        Json body = formBody("Tata Tea Premium 500g");
        if (value.isEmpty())
            body.erase(key.toStdString());
        else
            body[key.toStdString()] = Json::parse(value.toStdString());
        sent = QByteArray::fromStdString(body.dump());
    }
    // Uses request() with bytes and not api() with a Json value, since some rows are not JSON at
    // all.
    const HttpResult reply = shops.fixture.request("POST", "/api/v1/inventory/new", sent, shops.owner.cookies());
    QCOMPARE(reply.status, 400);
    QVERIFY2(reply.message().contains(messagePart), qPrintable(reply.message()));
    // A refusal must come before anything is written. The database starts without products, so a
    // single row would show.
    QCOMPARE(shops.productRows(), 0);
}

void TestInventory::serviceKeysNotTakenFromTheBody_data()
{
    QTest::addColumn<bool>("update");

    QTest::newRow("create") << false;
    QTest::newRow("update") << true;
}

// Runs the same body through create and update. Both have to ignore the keys that belong to the
// service and drop the ones they do not know.
void TestInventory::serviceKeysNotTakenFromTheBody()
{
    QFETCH(bool, update);
    Shops shops;
    QVERIFY(shops.isReady());
    const Json dosa = shops.create(formBody("Masala Dosa"));
    QVERIFY(dosa.is_object());
    Json existing;
    if (update) {
        existing = shops.create(formBody("Breakfast Combo"));
        QVERIFY(existing.is_object());
    }
    Json body = formBody("Breakfast Combo");
    // The sub-product sits exactly on both limits, a name of 200 characters and a quantity of
    // 1000000, and is accepted. Its "price" is not part of a stored sub-product and has to
    // disappear.
    body["subProducts"] = Json::array({Json{{"name", std::string(200, 'd')},
                                            {"inventoryId", dosa["_id"]},
                                            {"quantity", 1000000},
                                            {"price", Json{{"nested", Json::array({1})}}}}});
    body["_id"] = "65f0aa00000000000000ffff";
    body["user"] = shops.otherId.toStdString();
    body["createdAt"] = "2020-01-01T00:00:00.000Z";
    body["updatedAt"] = "2020-01-01T00:00:00.000Z";
    body["__v"] = 41;
    // An unknown key with nested content. The comparison with kProductKeys below fails if it is
    // stored.
    body["notes"] = Json{{"shelf", Json::array({Json::array({"B2"})})}};
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    const HttpResult reply = update
        ? shops.fixture.api("PUT", "/update/inventory/" + shops.idOf(existing), body, shops.owner)
        : shops.fixture.api("POST", "/inventory/new", body, shops.owner);
    QVERIFY2(reply.status == (update ? 200 : 201), qPrintable(reply.message()));
    // An update keeps the id of the existing product, a create gets a new one from the reply.
    // Neither may be the "_id" that was sent.
    const QByteArray id = update ? shops.idOf(existing) : shops.idOf(reply.json["inventory"]);
    const Json stored = shops.storedRecord(id);
    QCOMPARE(keysOf(stored), kProductKeys);
    QVERIFY(stored["_id"] != body["_id"]);
    QCOMPARE(jsonString(stored["user"]), shops.ownerId);
    QCOMPARE(shops.row(id).value("business_id").toString(), shops.ownerId);
    // The version starts at 0 and goes up by one per update, whatever the body says; the 41 sent
    // here has no effect.
    COMPARE_JSON(stored["__v"], Json(update ? 1 : 0));
    if (update)
        COMPARE_JSON(stored["createdAt"], existing["createdAt"]);
    // The body claims 2020, so a time from the start of the test onwards shows that the service
    // used its own clock. One millisecond of slack is allowed.
    QVERIFY(QDateTime::fromString(jsonString(stored["updatedAt"]), Qt::ISODateWithMs).toMSecsSinceEpoch()
            >= before - 1);
    // Of the four keys sent with the item, name, inventoryId and quantity are kept.
    COMPARE_JSON(
        stored["subProducts"],
        Json::array({Json{{"name", std::string(200, 'd')}, {"inventoryId", dosa["_id"]}, {"quantity", 1000000.0}}}));
}

// Two edits in a row show the difference between a key that is left out, one that is null and one
// that holds a value. The first is the short body of the in-stock switch, the second the full
// form.
void TestInventory::updateReplacesSentKeysOnly()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const Json dosa = shops.create(formBody("Masala Dosa"));
    Json comboBody = formBody("Breakfast Combo", "8900000000017");
    comboBody["subProducts"] = Json::array(
        {Json{{"name", "Masala Dosa"}, {"inventoryId", dosa["_id"]}, {"quantity", 1}}});
    const Json combo = shops.create(comboBody);
    const QByteArray id = shops.idOf(combo);

    // The in-stock switch: no GST keys, "subProducts" null, the "null" texts of the reader.
    const HttpResult switched = shops.fixture.api("PUT", "/update/inventory/" + id, switchBody(combo, false),
                                                  shops.owner);
    QCOMPARE(switched.status, 200);
    const Json product = switched.json["inventory"];
    verifyReadable(product);
    QCOMPARE(keysOf(product), kProductKeys);
    COMPARE_JSON(product["available"], Json(false));
    // The switch does not send the GST keys and the batch number, so they keep the values they got
    // on create.
    COMPARE_JSON(product["GSTRate"], Json("5"));
    COMPARE_JSON(product["saleIGST"], Json("4.76"));
    COMPARE_JSON(product["GSTincluded"], Json(true));
    COMPARE_JSON(product["batchNumber"], Json("TT-2406"));
    // For sub-products null means "not sent" and leaves the list alone. An empty list, as in the
    // second edit below, clears it.
    COMPARE_JSON(product["subProducts"],
                 Json::array({Json{{"name", "Masala Dosa"}, {"inventoryId", dosa["_id"]}, {"quantity", 1.0}}}));
    COMPARE_JSON(product["sellerName"], Json());
    // The product was created without an expiry date, so this value can only come from the switch
    // body.
    QCOMPARE(jsonString(product["expiryDate"]), QStringLiteral("2031-03-15T00:00:00.000Z"));
    COMPARE_JSON(product["_id"], combo["_id"]);
    COMPARE_JSON(product["createdAt"], combo["createdAt"]);
    COMPARE_JSON(product["user"], combo["user"]);
    // One edit, so version 1; the second edit below makes it 2.
    COMPARE_JSON(product["__v"], Json(1));
    COMPARE_JSON(shops.storedRecord(id), product);
    QCOMPARE(shops.row(id).value("expiry_date").toString(), QStringLiteral("2031-03-15"));

    // The form sends its sub-products as a list; an empty one clears them.
    Json edited = formBody("Breakfast Combo Deluxe", "8900000000017");
    edited["id"] = combo["_id"];
    edited["quantity"] = "3";
    const HttpResult saved = shops.fixture.api("PUT", "/update/inventory/" + id, edited, shops.owner);
    QCOMPARE(saved.status, 200);
    COMPARE_JSON(saved.json["inventory"]["subProducts"], Json::array());
    COMPARE_JSON(saved.json["inventory"]["quantity"], Json(3));
    COMPARE_JSON(saved.json["inventory"]["__v"], Json(2));
    // The column used for searching has to be rewritten together with the record.
    QCOMPARE(shops.row(id).value("name_lower").toString(), QStringLiteral("breakfast combo deluxe"));

    // An edit keeps the product's place in the newest-first list.
    const HttpResult page = shops.fixture.apiGet("/inventory/me?page=1&limit=20", shops.owner);
    QCOMPARE(namesOf(page.json["inventories"]), (QStringList{"Breakfast Combo Deluxe", "Masala Dosa"}));
}

// A GST key sent as null is cleared, unlike one that is left out, which
// updateReplacesSentKeysOnly() shows to be kept.
void TestInventory::updateClearsGstAndKeepsStockBelowZero()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const Json tea = shops.create(formBody("Tata Tea Premium 500g", "8901058002507"));
    const QByteArray id = shops.idOf(tea);
    COMPARE_JSON(tea["GSTRate"], Json("5"));

    // The form with its GST details turned off sends them as null; sales took the stock below zero.
    Json edited = formBody("Tata Tea Premium 500g", "8901058002507");
    edited["id"] = tea["_id"];
    edited["quantity"] = "-4";
    for (const char *key : {"GSTRate", "saleSGST", "saleCGST", "saleIGST", "purchaseSGST", "purchaseCGST",
                            "purchaseIGST", "baseSellingPrice", "basePurchasePrice"})
        edited[key] = nullptr;
    const HttpResult saved = shops.fixture.api("PUT", "/update/inventory/" + id, edited, shops.owner);
    QCOMPARE(saved.status, 200);
    const Json product = saved.json["inventory"];
    verifyReadable(product);
    // The text "-4" is stored as a number, and a negative stock is kept and not raised to zero.
    COMPARE_JSON(product["quantity"], Json(-4));
    for (const char *key : {"GSTRate", "saleSGST", "saleCGST", "saleIGST", "purchaseSGST", "purchaseCGST",
                            "purchaseIGST", "baseSellingPrice", "basePurchasePrice"})
        COMPARE_JSON(product[key], Json());
    // The record in the database has to match the reply, so the cleared keys are stored as null
    // too.
    COMPARE_JSON(shops.storedRecord(id), product);
}

void TestInventory::updateWithoutAQuantityKeepsTheStock_data()
{
    QTest::addColumn<QByteArray>("sent"); // JSON of "quantity"; empty: left out
    QTest::addColumn<QByteArray>("stored");
    // formBody() stores 12, so "12" in the second column means that the edit left the stock alone.
    QTest::newRow("empty text") << QByteArray(R"("")") << QByteArray("12");
    QTest::newRow("blank text") << QByteArray(R"("  ")") << QByteArray("12");
    QTest::newRow("null text") << QByteArray(R"("null")") << QByteArray("12");
    QTest::newRow("null") << QByteArray("null") << QByteArray("12");
    QTest::newRow("left out") << QByteArray() << QByteArray("12");
    // A zero that is written out is a real value and does empty the stock. Only the absence of a
    // value keeps it.
    QTest::newRow("zero") << QByteArray(R"("0")") << QByteArray("0");
    QTest::newRow("a number") << QByteArray("7") << QByteArray("7");
}

void TestInventory::updateWithoutAQuantityKeepsTheStock()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, stored);
    Shops shops;
    QVERIFY(shops.isReady());
    const Json tea = shops.create(formBody("Tata Tea Premium 500g"));
    COMPARE_JSON(tea["quantity"], Json(12));
    const QByteArray id = shops.idOf(tea);

    // An edit with the stock field emptied never zeroes the stock.
    Json edited = formBody("Tata Tea Gold 500g");
    edited["id"] = tea["_id"];
    if (sent.isEmpty())
        edited.erase("quantity");
    else
        edited["quantity"] = Json::parse(sent.toStdString());
    const HttpResult saved = shops.fixture.api("PUT", "/update/inventory/" + id, edited, shops.owner);
    QVERIFY2(saved.status == 200, qPrintable(saved.message()));
    // The dump tells the number 12 from the text "12".
    QCOMPARE(QByteArray::fromStdString(saved.json["inventory"]["quantity"].dump()), stored);
    // The name changes in the same request, so an unchanged stock cannot come from an edit that
    // was ignored as a whole.
    COMPARE_JSON(saved.json["inventory"]["name"], Json("Tata Tea Gold 500g"));
    COMPARE_JSON(shops.storedRecord(id), saved.json["inventory"]);
}

void TestInventory::createRefusesTakenBarcode_data()
{
    QTest::addColumn<QByteArray>("firstCode"); // JSON of "barCode"
    QTest::addColumn<QByteArray>("secondCode");
    QTest::addColumn<bool>("byOtherShop");
    QTest::addColumn<int>("status");

    QTest::newRow("same code, same shop")
        << QByteArray("\"8901058000017\"") << QByteArray("\"8901058000017\"") << false << 409;
    // Blanks around a code are removed before it is compared, so a padded copy still collides.
    QTest::newRow("same code with spaces")
        << QByteArray("\"8901058000017\"") << QByteArray("\" 8901058000017 \"") << false << 409;
    // A barcode is unique within one business only. Two shops may sell the same article.
    QTest::newRow("same code, other shop")
        << QByteArray("\"8901058000017\"") << QByteArray("\"8901058000017\"") << true << 201;
    QTest::newRow("another code") << QByteArray("\"8901058000017\"") << QByteArray("\"8901058000024\"") << false << 201;
    // No code, an empty one and a blank one all count as having no barcode, and products without
    // one never collide with each other.
    QTest::newRow("no code twice") << QByteArray("null") << QByteArray("null") << false << 201;
    QTest::newRow("empty code twice") << QByteArray("\"\"") << QByteArray("\"\"") << false << 201;
    QTest::newRow("blank code twice") << QByteArray("\"  \"") << QByteArray("\" \"") << false << 201;
}

void TestInventory::createRefusesTakenBarcode()
{
    QFETCH(QByteArray, firstCode);
    QFETCH(QByteArray, secondCode);
    QFETCH(bool, byOtherShop);
    QFETCH(int, status);
    Shops shops;
    QVERIFY(shops.isReady());
    Json first = formBody("Tata Salt 1kg");
    first["barCode"] = Json::parse(firstCode.toStdString());
    QVERIFY(!shops.create(first).is_null());

    Json second = formBody("Tata Salt Lite 1kg");
    second["barCode"] = Json::parse(secondCode.toStdString());
    const HttpResult reply = shops.fixture.api("POST", "/inventory/new", second,
                                               byOtherShop ? shops.other : shops.owner);
    QCOMPARE(reply.status, status);
    if (status == 409) {
        // The message shows the code without the blanks it may have been sent with.
        QCOMPARE(reply.message(), QStringLiteral("Another product already has the barcode 8901058000017"));
        QCOMPARE(shops.productRows(), 1);
    } else {
        // Both products are counted, also when they belong to different shops.
        QCOMPARE(shops.productRows(), 2);
    }
}

// Tills on several shop servers, each with its own connection to one database
// file, save the same new barcode at the very same time.
void TestInventory::concurrentCreatesKeepOneBarcode()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const svc::ServiceOptions options = ServiceFixture::sharedOptions(directory);
    Shops shops(options);
    QVERIFY(shops.isReady());

    // Four further servers and the fixture's own make five ports. With five requests each, 25
    // creates compete for one barcode.
    constexpr int kServers = 4;
    constexpr int kPerServer = 5;
    std::vector<std::unique_ptr<ServiceThread>> servers;
    QList<quint16> ports{shops.fixture.port()};
    for (int i = 0; i < kServers; ++i) {
        // All threads are started first and waited for afterwards, so that they come up side by
        // side.
        servers.push_back(std::make_unique<ServiceThread>(options));
        servers.back()->start();
    }
    for (const auto &server : servers) {
        // Port 0 means that the server did not come up; the test must not go on with fewer
        // competitors.
        ports.append(server->waitForPort());
        QVERIFY(ports.last() != 0);
    }

    // The managers are kept in a list until the replies have been read, because a QNetworkReply
    // belongs to the manager that made it.
    std::vector<std::unique_ptr<QNetworkAccessManager>> tills;
    QList<QNetworkReply *> replies;
    for (const quint16 port : ports) {
        tills.push_back(cookielessNetwork());
        for (int i = 0; i < kPerServer; ++i) {
            // The number in the name makes each body different, so the barcode is the only thing
            // the requests have in common.
            const Json body = formBody("Tata Salt 1kg #" + std::to_string(replies.size()), "8901058000017");
            // The request is only started here. Replies are awaited after all 25 are on their way;
            // waiting for each in turn would leave nothing to compete.
            replies.append(startRequest(*tills.back(), port, "POST", "/api/v1/inventory/new",
                                        QByteArray::fromStdString(body.dump()), shops.owner.cookies()));
        }
    }
    const QList<HttpResult> results = awaitReplies(replies, kHungMs);
    servers.clear();

    int created = 0;
    for (const HttpResult &result : results) {
        if (result.status == 201) {
            ++created;
            continue;
        }
        // Losing has to show as a clean 409. A server error, for example from a locked database
        // file, fails the test.
        QVERIFY2(result.status == 409, result.body.constData());
        QCOMPARE(result.message(), QStringLiteral("Another product already has the barcode 8901058000017"));
    }
    // Exactly one request may win, and the table has to agree with the replies.
    QCOMPARE(created, 1);
    QCOMPARE(shops.productRows(), 1);
}

// A database from before the unique barcode key may hold one barcode on several
// products; opening it keeps every product and lets a scan find what it found before.
void TestInventory::duplicateBarcodesOfOlderDatabaseAreKept()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString file = directory.filePath(QStringLiteral("older.sqlite"));
    const QString ownerId = svc::credentials::newId();
    const QString otherId = svc::credentials::newId();
    // Keeps the ids in the order of insertion. The checks after the migration refer to the
    // products by that index.
    QStringList ids;
    {
        // The inner scope ends the query and the database handle before removeDatabase() is called
        // below. Qt warns about a connection that is still in use and leaves its queries unusable.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Builds the older schema by hand: each migration's statements are run and its version is
        // recorded, so that the service later goes on from there.
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")));
        for (const svc::Migration &migration : svc::migrations()) {
            // Stops after version 4, where several products may still share a barcode. The break
            // relies on the list being in ascending order of version.
            if (migration.version > 4)
                break;
            for (const QString &statement : migration.statements)
                QVERIFY2(query.exec(statement), qPrintable(statement));
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)")));
            query.addBindValue(migration.version);
            QVERIFY(query.exec());
        }
        // No service has been opened in this test yet, so the credentials code is set up here
        // before it hashes a password.
        svc::credentials::initialise();
        const QString hash = *svc::credentials::hashPassword(kOwnerPassword, true);
        for (const auto &[id, email] : {std::pair{ownerId, kOwnerEmail}, std::pair{otherId, kOtherEmail}}) {
            QVERIFY(
                query.prepare(QStringLiteral("INSERT INTO users (id, email, password_hash, role, profile, created_at,"
                                             " updated_at) VALUES (?, ?, ?, 'business', ?, '', '')")));
            query.addBindValue(id);
            query.addBindValue(email);
            query.addBindValue(hash);
            query.addBindValue(QString::fromStdString(Json{{"_id", id.toStdString()}}.dump()));
            QVERIFY(query.exec());
        }
        // Three of the shop's products share one code; the other shop has it too.
        const QList<std::tuple<QString, QString, QVariant, qint64>> products{
            {ownerId, QStringLiteral("Tata Salt 1kg"), QStringLiteral("8901058000017"), 1000},
            {ownerId, QStringLiteral("Tata Salt 1kg (new pack)"), QStringLiteral("8901058000017"), 3000},
            {ownerId, QStringLiteral("Tata Salt 1kg (old pack)"), QStringLiteral("8901058000017"), 2000},
            {ownerId, QStringLiteral("Loose Rice"), QVariant(QMetaType(QMetaType::QString)), 4000},
            {ownerId, QStringLiteral("Loose Sugar"), QVariant(QMetaType(QMetaType::QString)), 5000},
            {otherId, QStringLiteral("Salt"), QStringLiteral("8901058000017"), 1500},
        };
        // The created times decide the outcome. Of the shop's three products with the same code,
        // the one stored at 3000 is the newest, although it is second in the list.
        for (const auto &[businessId, name, code, createdMs] : products) {
            const QString id = svc::credentials::newId();
            ids.append(id);
            // A product without a code gets null in the record, like its column.
            const Json record{{"_id", id.toStdString()},
                              {"name", name.toStdString()},
                              {"barCode", code.isNull() ? Json() : Json(code.toString().toStdString())},
                              {"user", businessId.toStdString()}};
            QVERIFY(
                query.prepare(QStringLiteral("INSERT INTO products (id, business_id, name_lower, barcode, search_text,"
                                             " created_ms, record) VALUES (?, ?, ?, ?, ?, ?, ?)")));
            query.addBindValue(id);
            query.addBindValue(businessId);
            query.addBindValue(name.toLower());
            query.addBindValue(code);
            query.addBindValue(name.toLower());
            query.addBindValue(createdMs);
            query.addBindValue(QString::fromStdString(record.dump()));
            QVERIFY(query.exec());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));

    svc::ServiceOptions options = ServiceFixture::testOptions();
    // Pointing the service at this file makes it run the remaining migrations when the fixture
    // opens it.
    options.database = file;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());

    QStringList codes;
    for (const QString &id : ids) {
        const auto rows = fixture.select(QStringLiteral("SELECT barcode, record FROM products WHERE id = ?"), {id});
        QCOMPARE(rows.size(), 1);
        codes.append(rows.first().value(QStringLiteral("barcode")).toString());
        // The record still carries the code the shop typed.
        QCOMPARE(rows.first().value(QStringLiteral("record")).toString().contains(QLatin1String("8901058000017")),
                 ids.indexOf(id) != 3 && ids.indexOf(id) != 4);
    }
    // Same order as the products were inserted. Index 1 is the newest of the three and keeps the
    // code, 0 and 2 lose it in the column only, 3 and 4 never had one, and 5 belongs to the other
    // shop and is left alone.
    QCOMPARE(codes, (QStringList{"", "8901058000017", "", "", "", "8901058000017"}));

    const Credentials owner = fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!owner.token.isEmpty());
    const HttpResult scanned = fixture.apiGet("/inventory/barcode/8901058000017", owner);
    QCOMPARE(scanned.status, 200);
    // A scan finds the newest of the three, the one that kept the code in its column.
    QCOMPARE(jsonString(scanned.json["inventory"]["name"]), QStringLiteral("Tata Salt 1kg (new pack)"));

    // After the migration the unique key is in force for new products as well.
    const HttpResult again = fixture.api("POST", "/inventory/new", formBody("Salt again", "8901058000017"), owner);
    QCOMPARE(again.status, 409);
    QCOMPARE(again.message(), QStringLiteral("Another product already has the barcode 8901058000017"));
    // Goods without a barcode can still be added next to the two that have none.
    QVERIFY(fixture.api("POST", "/inventory/new", formBody("More loose goods"), owner).status == 201);
}

void TestInventory::updateRefusals_data()
{
    QTest::addColumn<QString>("target"); // "own", "other shop", "unknown", "malformed"
    QTest::addColumn<QString>("change"); // what the body does wrong
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("unknown id") << "unknown"
                                << "" << 404 << "Product not found";
    QTest::newRow("malformed id") << "malformed"
                                  << "" << 404 << "Product not found";
    // Another shop's product answers exactly like an unknown id, so the reply does not reveal that
    // it exists.
    QTest::newRow("another shop's product") << "other shop"
                                            << "" << 404 << "Product not found";
    // The address and the body name different products. The service refuses instead of choosing
    // one of them.
    QTest::newRow("body id of another product") << "own"
                                                << "id mismatch" << 400 << "\"id\"";
    QTest::newRow("bad price") << "own"
                               << "bad price" << 400 << "\"sellingPrice\"";
    QTest::newRow("barcode of another product") << "own"
                                                << "barcode taken" << 409 << "8901058000017";
    QTest::newRow("component of another shop") << "own"
                                               << "foreign component" << 400 << "Sub-product";
    // A product that contained itself could never be taken apart into its components.
    QTest::newRow("itself as component") << "own"
                                         << "self component" << 400 << "own sub-product";
}

void TestInventory::updateRefusals()
{
    QFETCH(QString, target);
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, messagePart);
    Shops shops;
    QVERIFY(shops.isReady());
    // Two products of the shop itself and one of the other shop supply the ids and barcodes that
    // the rows get wrong.
    const Json own = shops.create(formBody("Amul Butter 500g", "8901262005000"));
    const Json sibling = shops.create(formBody("Tata Salt 1kg", "8901058000017"));
    const Json foreign = shops.create(formBody("Dettol 250ml", "8901396000250"), shops.other);
    QVERIFY(!own.is_null() && !sibling.is_null() && !foreign.is_null());

    QByteArray id = shops.idOf(own);
    if (target == "unknown")
        id = kMissingId;
    else if (target == "malformed")
        id = "not-an-id";
    else if (target == "other shop")
        id = shops.idOf(foreign);

    // The body is valid and carries the barcode the product already has, which must not count as
    // taken. The change below then adds the one thing to refuse.
    Json body = formBody("Renamed", "8901262005000");
    if (change == "id mismatch")
        body["id"] = sibling["_id"];
    else if (change == "bad price")
        body["sellingPrice"] = "12,50";
    else if (change == "barcode taken")
        body["barCode"] = "8901058000017";
    else if (change == "foreign component")
        body["subProducts"] = Json::array({Json{{"name", "Dettol"}, {"inventoryId", foreign["_id"]}, {"quantity", 1}}});
    else if (change == "self component")
        body["subProducts"] = Json::array({Json{{"name", "Butter"}, {"inventoryId", own["_id"]}, {"quantity", 1}}});

    const HttpResult reply = shops.fixture.api("PUT", "/update/inventory/" + id, body, shops.owner);
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.message().contains(messagePart), qPrintable(reply.message()));
    // Neither the product addressed nor the other shop's may have changed, whichever of them the
    // request was aimed at.
    COMPARE_JSON(shops.storedRecord(shops.idOf(own)), own);
    COMPARE_JSON(shops.storedRecord(shops.idOf(foreign)), foreign);
}

void TestInventory::lookupById_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");

    QTest::newRow("own product") << "own" << 200;
    QTest::newRow("another shop's product") << "other shop" << 404;
    QTest::newRow("unknown id") << "unknown" << 404;
    QTest::newRow("malformed id") << "malformed" << 404;
    // Ids are compared exactly; capitals are not folded to the stored lower-case form.
    QTest::newRow("id in capitals") << "capitals" << 404;
}

void TestInventory::lookupById()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    Shops shops;
    QVERIFY(shops.isReady());
    const Json own = shops.create(formBody("Parle-G 800g"));
    const Json foreign = shops.create(formBody("Crocin 500mg"), shops.other);

    QByteArray id = shops.idOf(own);
    // The malformed id holds quotes and blanks, so it goes through segment() to fit into a URL. It
    // has to be treated as a value to look for and never as part of the SQL text.
    if (target == "other shop")
        id = shops.idOf(foreign);
    else if (target == "unknown")
        id = kMissingId;
    else if (target == "malformed")
        id = segment(QStringLiteral("x' OR '1'='1"));
    else if (target == "capitals")
        id = id.toUpper();

    const HttpResult reply = shops.fixture.apiGet("/inventory/" + id, shops.owner);
    QCOMPARE(reply.status, status);
    // All failures give the same message, so a caller cannot tell an unknown id from a product of
    // another shop.
    if (status == 200)
        COMPARE_JSON(reply.json["inventory"], own);
    else
        QCOMPARE(reply.message(), kUnknownId);
}

void TestInventory::lookupByBarcode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expectedName"); // empty: not found

    QTest::newRow("own code") << "8901719100017"
                              << "Parle-G 800g";
    // Two products had this code one after the other. The one that has it now is found, not the
    // one that gave it up.
    QTest::newRow("code of the newer product") << "8906017290026"
                                               << "Tata Sampann Toor Dal 1kg";
    QTest::newRow("another shop's code") << "8901396000250"
                                         << "";
    QTest::newRow("unknown code") << "0000000000000"
                                  << "";
    // A scan has to match the whole code. Finding parts of a code is left to the keyword search.
    QTest::newRow("part of a code") << "89017191"
                                    << "";
    // The slash has to stay inside the segment; otherwise the path would have one segment more and
    // match no barcode route.
    QTest::newRow("with a slash") << "8901/719"
                                  << "";
    // "/inventory/barcode/active" also has the shape of the availability route
    // "/inventory/<id>/active". It has to be read as a barcode lookup and give the lookup's
    // message.
    QTest::newRow("a word that is also a route") << "active"
                                                 << "";
}

void TestInventory::lookupByBarcode()
{
    QFETCH(QString, code);
    QFETCH(QString, expectedName);
    Shops shops;
    QVERIFY(shops.isReady());
    shops.create(formBody("Parle-G 800g", "8901719100017"));
    // A product whose barcode was edited away frees the code for another product.
    const Json old = shops.create(formBody("Toor Dal loose", "8906017290026"));
    Json edit = formBody("Toor Dal loose");
    edit["barCode"] = nullptr;
    // The edit sends "barCode" as null, which clears it. Leaving the key out would have kept the
    // code and made the next create fail with 409.
    QCOMPARE(shops.fixture.api("PUT", "/update/inventory/" + shops.idOf(old), edit, shops.owner).status, 200);
    shops.create(formBody("Tata Sampann Toor Dal 1kg", "8906017290026"));
    shops.create(formBody("Dettol 250ml", "8901396000250"), shops.other);

    const HttpResult reply = shops.fixture.apiGet("/inventory/barcode/" + segment(code), shops.owner);
    if (expectedName.isEmpty()) {
        QCOMPARE(reply.status, 404);
        // The message is the lookup's own, which shows that this route was reached and not the
        // frame's 404.
        QCOMPARE(reply.message(), kUnknownId);
        return;
    }
    QCOMPARE(reply.status, 200);
    QCOMPARE(jsonString(reply.json["inventory"]["name"]), expectedName);
    verifyReadable(reply.json["inventory"]);
}

// Creates 45 products and reads them in pages as the cashier, collecting the names to compare the
// whole list at the end.
void TestInventory::listingPagesNewestFirst()
{
    Shops shops;
    QVERIFY(shops.isReady());
    QStringList created;
    for (int i = 1; i <= 45; ++i) {
        // Two digits, as in "Item 07", so that the names are easy to compare in a failure text.
        const QString name = QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(!shops.create(formBody(name.toStdString())).is_null());
        // Putting each new name in front builds the expected order, newest first.
        created.prepend(name);
    }
    // The other shop's newest product would come first if the list were not limited to one
    // business.
    shops.create(formBody("Crocin 500mg"), shops.other);

    QStringList seen;
    // 45 products in pages of 20 give 20, 20 and 5. The fourth page lies past the end and is an
    // empty list with status 200, not an error.
    const QList<std::pair<int, bool>> pages{{20, true}, {20, true}, {5, false}, {0, false}};
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QByteArray page = QByteArray::number(p + 1);
        const HttpResult reply = shops.fixture.apiGet("/inventory/me?page=" + page + "&limit=20", shops.cashier);
        QCOMPARE(reply.status, 200);
        const Json list = reply.json["inventories"];
        QCOMPARE(int(list.size()), pages.at(p).first);
        COMPARE_JSON(reply.json["hasMore"], Json(pages.at(p).second));
        COMPARE_JSON(reply.json["page"], Json(p + 1));
        for (const Json &product : list)
            verifyReadable(product);
        seen += namesOf(list);
    }
    QCOMPARE(seen, created);

    // Without paging values: the first twenty.
    const HttpResult plain = shops.fixture.apiGet("/inventory/me", shops.owner);
    QCOMPARE(namesOf(plain.json["inventories"]), created.mid(0, 20));
    const HttpResult small = shops.fixture.apiGet("/inventory/me?page=3&limit=7", shops.owner);
    // Page 3 of 7 skips two pages, 14 products, and shows the 15th to 21st.
    QCOMPARE(namesOf(small.json["inventories"]), created.mid(14, 7));
}

void TestInventory::pagingQueryChecked_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("status");

    QTest::newRow("page 1") << QByteArray("page=1&limit=20") << 200;
    QTest::newRow("the largest limit") << QByteArray("page=1&limit=100") << 200;
    // A page far past the end is still a valid question and gets an empty list.
    QTest::newRow("far page") << QByteArray("page=999999&limit=20") << 200;
    // Pages are counted from 1. Values out of range are refused and not moved to the nearest valid
    // one.
    QTest::newRow("page 0") << QByteArray("page=0&limit=20") << 400;
    QTest::newRow("negative page") << QByteArray("page=-1&limit=20") << 400;
    QTest::newRow("page words") << QByteArray("page=two&limit=20") << 400;
    QTest::newRow("page empty") << QByteArray("page=&limit=20") << 400;
    QTest::newRow("limit 0") << QByteArray("page=1&limit=0") << 400;
    QTest::newRow("limit too large") << QByteArray("page=1&limit=101") << 400;
    // The limit has to be a whole number; "1.5" is not cut down to 1.
    QTest::newRow("limit fraction") << QByteArray("page=1&limit=1.5") << 400;
    QTest::newRow("keyword too long") << QByteArray("keyword=" + QByteArray(101, 'a')) << 400;
}

void TestInventory::pagingQueryChecked()
{
    QFETCH(QByteArray, query);
    QFETCH(int, status);
    Shops shops;
    QVERIFY(shops.isReady());
    const HttpResult reply = shops.fixture.apiGet("/inventory/me?" + query, shops.owner);
    QCOMPARE(reply.status, status);
    if (status == 200)
        QVERIFY(reply.json["inventories"].is_array());
    else
        QVERIFY(!reply.message().isEmpty());
}

// Names that equal the keyword come first, then names that start with it, then the rest, each
// group by the bytes of the lower-case text. So "tea_leaves" comes before "teaxleaves", as "_"
// sorts before "x", and "çay" comes after the names in plain ASCII.
void TestInventory::keywordSearch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QByteArray>("paging");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("exact first, then prefix, then by name")
        << "rice" << QByteArray() << QStringList{"Rice", "Rice Bran Oil 1L", "Basmati Rice 5kg", "Brown rice 1kg"};
    QTest::newRow("any case") << "RiCe" << QByteArray()
                              << QStringList{"Rice", "Rice Bran Oil 1L", "Basmati Rice 5kg", "Brown rice 1kg"};
    // The search has four matches, so the second page of three holds just the last one.
    QTest::newRow("paged within the search")
        << "rice" << QByteArray("&page=2&limit=3") << QStringList{"Brown rice 1kg"};
    QTest::newRow("with a space") << "basmati rice" << QByteArray() << QStringList{"Basmati Rice 5kg"};
    // "%" and "_" are wildcards of SQL's LIKE, and a backslash is a common escape for them. In a
    // keyword all three stand for themselves.
    QTest::newRow("percent sign literally") << "100%" << QByteArray() << QStringList{"100% Pure Ghee"};
    QTest::newRow("percent alone") << "%" << QByteArray() << QStringList{"100% Pure Ghee"};
    QTest::newRow("underscore literally") << "_" << QByteArray() << QStringList{"Tea_Leaves 250g"};
    QTest::newRow("backslash literally") << "\\" << QByteArray() << QStringList{"Dal\\Chawal \"Combo\""};
    // Three characters or more are found through the trigram index, with the same meaning.
    QTest::newRow("three letters, every place")
        << "tea" << QByteArray() << QStringList{"Tea_Leaves 250g", "TeaXLeaves", "Five o'clock Tea", "Çay Turkish Tea"};
    QTest::newRow("longer, paged") << "rice" << QByteArray("&page=1&limit=2")
                                   << QStringList{"Rice", "Rice Bran Oil 1L"};
    QTest::newRow("percent inside") << "0% pu" << QByteArray() << QStringList{"100% Pure Ghee"};
    // As a wildcard the "%" would let this match "100% Pure Ghee", which has a "1" and later an
    // "e".
    QTest::newRow("percent not a wildcard") << "1%e" << QByteArray() << QStringList{};
    QTest::newRow("underscore inside") << "a_le" << QByteArray() << QStringList{"Tea_Leaves 250g"};
    // As a wildcard the "_" would also match the "x" of "TeaXLeaves".
    QTest::newRow("underscore not a wildcard") << "tea_" << QByteArray() << QStringList{"Tea_Leaves 250g"};
    QTest::newRow("backslash inside") << "l\\ch" << QByteArray() << QStringList{"Dal\\Chawal \"Combo\""};
    QTest::newRow("double quotes") << "\"combo\"" << QByteArray() << QStringList{"Dal\\Chawal \"Combo\""};
    QTest::newRow("ampersand inside") << "a&b m" << QByteArray() << QStringList{"A&B Masala"};
    QTest::newRow("hash inside") << "t #1" << QByteArray() << QStringList{"Salt #1"};
    QTest::newRow("question mark inside") << "t? b" << QByteArray() << QStringList{"What? Biscuits"};
    // The plus has to be encoded on its way out. A bare "+" in a query may be read as a blank, and
    // the search would then find the product named with a blank instead.
    QTest::newRow("plus is no space") << "a+b" << QByteArray() << QStringList{"Chakli a+b&c=d #2"};
    // The blank in front counts. Cut down to "b&", the keyword would also find "Chakli a+b&c=d
    // #2".
    QTest::newRow("spaces around") << " b&" << QByteArray() << QStringList{"Chakli a b&c=d #2"};
    QTest::newRow("barcode with letters, any case")
        << "c-1234-X" << QByteArray() << QStringList{"Dal\\Chawal \"Combo\""};
    QTest::newRow("barcode middle") << "0000000" << QByteArray() << QStringList{"Rice Bran Oil 1L"};
    // The name ends in "1l" and its barcode starts with "8901". Name and code are searched as one
    // text with a line break between them, so no keyword can match across the border.
    QTest::newRow("name and barcode stay apart") << "1l8901" << QByteArray() << QStringList{};
    // The two names that start with "ch" come first. Between them the blank sorts before the plus.
    QTest::newRow("two letters") << "ch" << QByteArray()
                                 << QStringList{"Chakli a b&c=d #2", "Chakli a+b&c=d #2", "Dal\\Chawal \"Combo\""};
    QTest::newRow("ampersand") << "a&b" << QByteArray() << QStringList{"A&B Masala"};
    QTest::newRow("hash sign") << "#1" << QByteArray() << QStringList{"Salt #1"};
    QTest::newRow("question mark") << "what?" << QByteArray() << QStringList{"What? Biscuits"};
    QTest::newRow("plus and the rest") << "a+b&c=d #" << QByteArray() << QStringList{"Chakli a+b&c=d #2"};
    QTest::newRow("quote") << "o'clock" << QByteArray() << QStringList{"Five o'clock Tea"};
    // Lower-casing has to cover letters outside ASCII, which SQLite's built-in lower() leaves
    // alone.
    QTest::newRow("Unicode case") << "ÇAY" << QByteArray() << QStringList{"Çay Turkish Tea"};
    QTest::newRow("Devanagari") << "चाय" << QByteArray() << QStringList{"मसाला चाय"};
    QTest::newRow("part of a barcode") << "0001" << QByteArray() << QStringList{"Rice Bran Oil 1L"};
    QTest::newRow("whole barcode") << "8901000000017" << QByteArray() << QStringList{"Rice Bran Oil 1L"};
    // An empty keyword is the same as none: all 16 products, newest first, in the reverse order of
    // their creation below.
    QTest::newRow("empty keyword: the newest products") << "" << QByteArray()
                                                        << QStringList{"Dal\\Chawal \"Combo\"",
                                                                       "मसाला चाय",
                                                                       "Çay Turkish Tea",
                                                                       "Five o'clock Tea",
                                                                       "Chakli a b&c=d #2",
                                                                       "Chakli a+b&c=d #2",
                                                                       "What? Biscuits",
                                                                       "Salt #1",
                                                                       "A&B Masala",
                                                                       "TeaXLeaves",
                                                                       "Tea_Leaves 250g",
                                                                       "100% Pure Ghee",
                                                                       "Rice",
                                                                       "Brown rice 1kg",
                                                                       "Rice Bran Oil 1L",
                                                                       "Basmati Rice 5kg"};
    QTest::newRow("another shop's word") << "crocin" << QByteArray() << QStringList{};
    QTest::newRow("no match") << "zzz" << QByteArray() << QStringList{};
}

void TestInventory::keywordSearch()
{
    QFETCH(QString, keyword);
    QFETCH(QByteArray, paging);
    QFETCH(QStringList, expected);
    Shops shops;
    QVERIFY(shops.isReady());
    // The order matters for the row with the empty keyword, which expects it reversed. A null code
    // means a product without a barcode.
    const QList<std::pair<const char *, const char *>> products{
        {"Basmati Rice 5kg", nullptr},  {"Rice Bran Oil 1L", "8901000000017"},
        {"Brown rice 1kg", nullptr},    {"Rice", nullptr},
        {"100% Pure Ghee", nullptr},    {"Tea_Leaves 250g", nullptr},
        {"TeaXLeaves", nullptr},        {"A&B Masala", nullptr},
        {"Salt #1", nullptr},           {"What? Biscuits", nullptr},
        {"Chakli a+b&c=d #2", nullptr}, {"Chakli a b&c=d #2", nullptr},
        {"Five o'clock Tea", nullptr},  {"Çay Turkish Tea", nullptr},
        {"मसाला चाय", nullptr},         {"Dal\\Chawal \"Combo\"", "ABC-1234-x"}};
    for (const auto &[name, code] : products)
        QVERIFY(!shops.create(formBody(name, code ? code : "")).is_null());
    // A product of the other shop, for the row that searches for its name and has to find nothing.
    shops.create(formBody("Crocin 500mg"), shops.other);

    const HttpResult reply = shops.fixture.apiGet("/inventory/me?keyword=" + segment(keyword) + paging, shops.owner);
    QCOMPARE(reply.status, 200);
    QCOMPARE(namesOf(reply.json["inventories"]), expected);
}

// A catalogue whose keyword matches fall into all three parts of the order,
// stored the way the product routes store them: `count` products, one a millisecond.
struct SeededProduct
{
    QString name;
    QString barcode;
    qint64 createdMs = 0;
};

// Writes the products through ProductStore in one batch, without HTTP, and returns name, barcode
// and time of each for expectedOrder(). Different prefixes keep the barcodes of several calls for
// one shop apart, because the running number starts at 0 in each call.
QList<SeededProduct> seedProducts(svc::Store &store, const QString &businessId, int count, qint64 startMs = 0,
                                  qint64 stepMs = 1, const QString &barcodePrefix = QStringLiteral("8907"))
{
    // The names cover each part of the order for the keyword "tea": the word itself in three
    // spellings, names that start with it, names that hold it further in, and two without it.
    // "Steam Cake" holds it inside a word.
    const QStringList names{"Tea",
                            "tea",
                            "Tea Masala",
                            "Tea-Time Rusk",
                            "teak wood polish",
                            "Green Tea",
                            "Masala Chai (tea)",
                            "Ginger teabags",
                            "Steam Cake",
                            "Sugar",
                            "Ghee",
                            "TEA"};
    QList<SeededProduct> seeded;
    QList<svc::ProductRow> rows;
    // Without a start time the batch ends just before now: 600 products at one millisecond start
    // 600 ms ago, and the last one is 1 ms old. Products created through the routes afterwards are
    // therefore newer.
    const qint64 start = startMs ? startMs : QDateTime::currentMSecsSinceEpoch() - count * stepMs;
    // There are twelve names, so i % 3 == 0 always falls on the 1st, 4th, 7th or 10th. Only "Tea",
    // "Tea-Time Rusk", "Masala Chai (tea)" and "Sugar" stay without a number; the other names get
    // i % 40 appended, so i = 14 gives "Tea Masala 14".
    for (int i = 0; i < count; ++i) {
        SeededProduct product;
        // A few names repeat exactly, so the newest-first order within one name shows.
        product.name = names.at(i % names.size()) + (i % 3 == 0 ? QString() : QStringLiteral(" %1").arg(i % 40));
        // Each fifth product has no barcode. The others get the prefix and nine digits: i = 7
        // gives "8907000000007", thirteen characters like a printed code.
        product.barcode = i % 5 == 0 ? QString() : barcodePrefix + QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0'));
        product.createdMs = start + i * stepMs;
        // The form body only supplies the name and the barcode as JSON, with an empty code turned
        // into null.
        Json body = formBody(product.name.toStdString(), product.barcode.toStdString());
        svc::ProductRow row;
        row.id = svc::credentials::newId();
        row.businessId = businessId;
        row.createdMs = product.createdMs;
        // The record is short: the listings pass it on as it is, and the tests that use seeded
        // products read only names and ids.
        row.record = Json{{"_id", row.id.toStdString()},
                          {"name", body["name"]},
                          {"barCode", body["barCode"]},
                          {"user", businessId.toStdString()}};
        row.nameLower = product.name.toLower();
        row.barcode = product.barcode;
        rows.append(row);
        seeded.append(product);
    }
    // All rows go in within one write transaction and one insert() call. How many rows arrive
    // together is what deepPagesFollowEveryChange() varies.
    svc::WriteTransaction transaction(store.database());
    svc::ProductStore(store).insert(rows);
    transaction.commit();
    return seeded;
}

// The order docs/service.md gives, worked out here from the names: exact names, then
// names that start with the keyword, then the rest, each by name (by code
// point, barcode after), the newest first among equals.
QStringList expectedOrder(const QList<SeededProduct> &products, const QString &keyword)
{
    // The sort keys in the order they are compared, and the name in its original case for the
    // result.
    struct Ranked
    {
        int part;
        QByteArray searchText;
        qint64 createdMs;
        QString name;
    };
    QList<Ranked> ranked;
    for (const SeededProduct &product : products) {
        // The same text the service searches: name, line break, barcode, all in lower case. The
        // keyword is compared as it is, so callers have to pass it in lower case.
        const QString text = product.name.toLower() + QLatin1Char('\n') + product.barcode.toLower();
        if (!text.contains(keyword))
            continue;
        // A name equals the keyword when the line break follows at once. For "tea", "tea\n8907…"
        // is part 0, "tea masala 2\n…" is part 1 and "green tea 5\n…" is part 2.
        const int part = text.startsWith(keyword + QLatin1Char('\n')) ? 0 : text.startsWith(keyword) ? 1 : 2;
        // UTF-8 bytes sort by code point. Comparing the QStrings would go by UTF-16 units, which
        // differs for characters beyond the first 65536.
        ranked.append({part, text.toUtf8(), product.createdMs, product.name});
    }
    // Products with the same text and the same time are left without an order, so the callers have
    // to give such products different times.
    std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.part != b.part)
            return a.part < b.part;
        if (a.searchText != b.searchText)
            return a.searchText < b.searchText;
        return a.createdMs > b.createdMs;
    });
    QStringList names;
    for (const Ranked &entry : ranked)
        names.append(entry.name);
    return names;
}

void TestInventory::deepPagesFollowEveryChange_data()
{
    QTest::addColumn<int>("batch"); // products stored at once
    QTest::addColumn<QString>("change");
    QTest::newRow("stored at once") << 5000 << "none";
    QTest::newRow("stored a few at a time") << 300 << "none";
    QTest::newRow("products deleted here and there") << 5000 << "deletes";
    QTest::newRow("new products") << 300 << "creates";
    QTest::newRow("an import among older products") << 300 << "import";
    QTest::newRow("spans made again from the products") << 300 << "backfill";
}

// A page far down the newest-first list is found from the spans of the list,
// not by counting: whatever was added or deleted where, every page is the
// stretch of the list the page number names.
void TestInventory::deepPagesFollowEveryChange()
{
    QFETCH(int, batch);
    QFETCH(QString, change);
    Shops shops;
    QVERIFY(shops.isReady());
    // The tests measure in span sizes and not in fixed numbers, so the positions below stay at the
    // borders of spans if the size is changed.
    const qint64 spans = svc::NewestFirstPages::kSpanSize;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 1000000;
    // Three full spans' worth of products and 100 more, so that the last pages lie several spans
    // down.
    const int total = int(3 * spans + 100);
    for (int stored = 0; stored < total; stored += batch) {
        // Each batch goes on in time where the last one stopped, 10 ms per product, which leaves
        // gaps for the import case. The batch number in the prefix keeps the barcodes apart: batch
        // 3 has codes that start with "8903".
        seedProducts(shops.fixture.store(), shops.ownerId, std::min(batch, total - stored), start + stored * 10, 10,
                     QStringLiteral("89%1").arg(stored / batch, 2, 10, QLatin1Char('0')));
    }
    // Products of the other shop, which must not move the page borders of this one.
    seedProducts(shops.fixture.store(), shops.otherId, 30);
    // Reads the wanted order straight from the table. The id settles equal times, which the import
    // case produces: its times start + 5, + 20, + 35 and so on meet stored ones at the multiples
    // of 10.
    const auto newestFirst = [&shops] {
        QStringList ids;
        for (const QVariantMap &row : shops.fixture.select(
                 QStringLiteral("SELECT id FROM products WHERE business_id = ? ORDER BY created_ms DESC, id DESC"),
                 {shops.ownerId}))
            ids.append(row.value(QStringLiteral("id")).toString());
        return ids;
    };

    if (change == "deletes") {
        // The list is read once before the first delete, so the positions are those of the
        // untouched list. They take in the top, both sides of the first span border, the start of
        // the third span's worth and the very last product.
        const QStringList ids = newestFirst();
        for (const qsizetype at :
             {qsizetype(0), qsizetype(5), spans - 1, spans, spans + 1, 2 * spans, 3 * spans + 99}) {
            QCOMPARE(shops.fixture.api("DELETE", "/del/inventory/" + ids.at(at).toUtf8(), Json(), shops.owner).status,
                     200);
        }
    } else if (change == "creates") {
        // Created through the route with the present time, so they are added at the top of the
        // list.
        for (int i = 0; i < 7; ++i)
            QVERIFY(!shops.create(formBody("New arrival " + std::to_string(i))).is_null());
    } else if (change == "import") {
        // One between every other pair of stored ones, in the older half: the spans there grow.
        seedProducts(shops.fixture.store(), shops.ownerId, int(spans / 2), start + 5, 15, QStringLiteral("8999"));
    } else if (change == "backfill") {
        // Deletes the spans and lets the backfill make them again within one transaction, so no
        // reader sees the list without them.
        svc::Store &store = shops.fixture.store();
        svc::WriteTransaction transaction(store.database());
        svc::execFixedStatement(store.database(), QStringLiteral("DELETE FROM product_spans"));
        svc::backfillNewestFirstPages(store.database());
        transaction.commit();
    }

    // Read after the change, since this is the list the pages have to show now.
    const QStringList expected = newestFirst();
    for (const int limit : {20, 100}) {
        QStringList listed;
        // Goes on while the page's start is not past the end. If the count is a multiple of the
        // limit, the last page asked for is therefore an empty one.
        for (qsizetype page = 1; (page - 1) * limit <= expected.size(); ++page) {
            const HttpResult reply = shops.fixture.apiGet(
                "/inventory/me?page=" + QByteArray::number(page) + "&limit=" + QByteArray::number(limit), shops.owner);
            QCOMPARE(reply.status, 200);
            QStringList ids;
            for (const Json &product : reply.json["inventories"])
                ids.append(jsonString(product["_id"]));
            // Compared page by page, so that a failure shows at which page the list goes wrong.
            QCOMPARE(ids, expected.mid((page - 1) * limit, limit));
            COMPARE_JSON(reply.json["hasMore"], Json(page * limit < expected.size()));
            listed += ids;
        }
        // Joined together the pages have to give the whole list, without a gap or a product listed
        // twice at a border.
        QCOMPARE(listed, expected);
    }
}

void TestInventory::keywordPagesAcrossTheParts_data()
{
    QTest::addColumn<int>("products");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("limit");

    // 600 products, most of them holding the keyword: the rest is a walk over many name spans.
    QTest::newRow("many, pages of 7") << 600 << "tea" << 7;
    // Ten of the twelve seeded names hold "tea", "Steam Cake" among them. 1200 products therefore
    // give 1000 matches: page 50 is exactly full with no more to come, and page 51 is empty.
    QTest::newRow("many, pages of 20 up to page 50 and past it") << 1200 << "tea" << 20;
    QTest::newRow("two letters, pages of 9") << 600 << "te" << 9;
    QTest::newRow("one letter, pages of 20") << 600 << "t" << 20;
    // Few products hold "teak": the rest comes from the few name spans that hold it.
    QTest::newRow("few, pages of 2") << 600 << "teak" << 2;
    // One name in twelve is "Tea Masala", so 120 products give ten matches, read one per page.
    QTest::newRow("few, pages of 1") << 120 << "tea masala" << 1;
    // Digits only: the rest comes from the trigram index's candidates.
    QTest::newRow("a barcode part") << 600 << "07000000" << 3;
    // Few products hold "wo" or "k".
    QTest::newRow("two letters few, pages of 3") << 600 << "wo" << 3;
    QTest::newRow("one letter few, pages of 4") << 600 << "k" << 4;
}

// Every page of a keyword, at any size, is the next part of one order, across
// the places where exact names give way to names that start with the keyword
// and those to the rest.
void TestInventory::keywordPagesAcrossTheParts()
{
    QFETCH(int, products);
    QFETCH(QString, keyword);
    QFETCH(int, limit);
    Shops shops;
    QVERIFY(shops.isReady());
    // The order is worked out from the list that seedProducts() returns, without asking the
    // service.
    const QStringList expected = expectedOrder(seedProducts(shops.fixture.store(), shops.ownerId, products), keyword);
    seedProducts(shops.fixture.store(), shops.otherId, 50);
    // A keyword that matches nothing would make the row pass without testing any page.
    QVERIFY(!expected.isEmpty());

    QStringList listed;
    // The division rounds down, so adding 2 always reaches past the end: 1000 matches at 20 a page
    // give 52 pages, of which two are empty.
    const int pages = int(expected.size()) / limit + 2;
    for (int page = 1; page <= pages; ++page) {
        const HttpResult reply = shops.fixture.apiGet("/inventory/me?keyword=" + segment(keyword)
                                                          + "&page=" + QByteArray::number(page)
                                                          + "&limit=" + QByteArray::number(limit),
                                                      shops.owner);
        QCOMPARE(reply.status, 200);
        const QStringList names = namesOf(reply.json["inventories"]);
        // mid() past the end gives an empty list, which is just what those last pages have to be.
        QCOMPARE(names, expected.mid(qsizetype(page - 1) * limit, limit));
        COMPARE_JSON(reply.json["hasMore"], Json(qsizetype(page) * limit < expected.size()));
        listed += names;
    }
    QCOMPARE(listed, expected);
}

// The next page starts where the last one ended; a product stored between two
// pages moves the rest of the list, and the next page is again the stretch of
// the list its number names.
void TestInventory::keywordPagesFollowAChangeBetweenThem()
{
    Shops shops;
    QVERIFY(shops.isReady());
    QList<SeededProduct> products = seedProducts(shops.fixture.store(), shops.ownerId, 600);
    const QString keyword = QStringLiteral("tea masala");
    // Asks for one page of three. A refusal gives a marker text, so that it cannot pass for an
    // empty page.
    const auto page = [&](int number) {
        const HttpResult reply = shops.fixture.apiGet("/inventory/me?keyword=" + segment(keyword)
                                                          + "&page=" + QByteArray::number(number) + "&limit=3",
                                                      shops.owner);
        return reply.status == 200 ? namesOf(reply.json["inventories"]) : QStringList{QStringLiteral("refused")};
    };
    // Pages 1 and 2 are read before the change and 3 and 4 after it, in the order a client
    // scrolls. The reads before the change have to happen for the test to mean anything.
    QCOMPARE(page(1), expectedOrder(products, keyword).mid(0, 3));
    QCOMPARE(page(2), expectedOrder(products, keyword).mid(3, 3));
    // Sorts before every seeded "Tea Masala …": the rest of the list moves one down.
    QVERIFY(!shops.create(formBody("Tea Masala 1")).is_null());
    // The same product is added to the expected list. No seeded name is equal to it, so its time
    // does not affect the order.
    products.append({QStringLiteral("Tea Masala 1"), QString(), QDateTime::currentMSecsSinceEpoch() + 1000});
    const QStringList expected = expectedOrder(products, keyword);
    // Makes sure that the new product really moves page 4. Without this, an answer from the list
    // as it was before would pass too.
    QVERIFY(expected.mid(9, 3) != expectedOrder(products.mid(0, 600), keyword).mid(9, 3));
    // The whole list has moved down by one, so the first product here was the last one on page 2
    // before.
    QCOMPARE(page(3), expected.mid(6, 3));
    QCOMPARE(page(4), expected.mid(9, 3));
}

// Products an older version stored are put into the index of characters and
// pairs when the database is migrated: a short keyword finds them.
void TestInventory::shortKeywordsFindProductsStoredBefore()
{
    QTemporaryDir folder;
    const QString database = testdatabase::empty(folder.path());
    const QString ownerId = svc::credentials::newId();
    {
        // The inner scope closes the query and the handle before removeDatabase() below. The
        // service opens the file only after that.
        QSqlDatabase db = testdatabase::openOlder(database, 25, QStringLiteral("older"));
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        svc::credentials::initialise();
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO users (id, email, password_hash, role, profile, created_at,"
                                             " updated_at) VALUES (?, ?, ?, 'business', '{}', '', '')")));
        query.addBindValue(ownerId);
        query.addBindValue(kOwnerEmail);
        query.addBindValue(*svc::credentials::hashPassword(kOwnerPassword, true));
        QVERIFY(query.exec());
        const QStringList names{"Kaju Katli 250g", "Soan Papdi 500g", "Milk Peda 250g"};
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString id = svc::credentials::newId();
            // The products go in with plain SQL, so nothing maintains the search tables for them.
            // Only the migration can put them there.
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO products (id, business_id, name_lower, search_text,"
                                                 " created_ms, record) VALUES (?, ?, ?, ?, ?, ?)")));
            query.addBindValue(id);
            query.addBindValue(ownerId);
            query.addBindValue(names.at(i).toLower());
            // The text searched is name, line break and barcode; with no barcode it ends in the
            // line break.
            query.addBindValue(QString(names.at(i).toLower() + QLatin1Char('\n')));
            query.addBindValue(1000 + i);
            query.addBindValue(
                QString::fromStdString(Json{{"_id", id.toStdString()}, {"name", names.at(i).toStdString()}}.dump()));
            QVERIFY(query.exec());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));

    // The fixture opens the older file, which brings its schema up to date before the first
    // request.
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = database;
    ServiceFixture fixture(options);
    QVERIFY(fixture.isReady());
    const Credentials owner = fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!owner.token.isEmpty());
    // Returns the names for a keyword. The keywords used here are plain letters and digits, so
    // they go into the query as they are.
    const auto search = [&](const char *keyword) {
        return namesOf(fixture.apiGet("/inventory/me?keyword=" + QByteArray(keyword), owner).json["inventories"]);
    };
    // "tl" sits inside "Katli" and not at the start of a word, so pairs have to be indexed at each
    // position.
    QCOMPARE(search("tl"), QStringList{"Kaju Katli 250g"});
    QCOMPARE(search("j"), QStringList{"Kaju Katli 250g"});
    QCOMPARE(search("pd"), QStringList{"Soan Papdi 500g"});
    // "250g" and "500g" both hold "50". No name starts with it, so the three come in order of
    // name.
    QCOMPARE(search("50"), (QStringList{"Kaju Katli 250g", "Milk Peda 250g", "Soan Papdi 500g"}));
    // A pair that no name holds gives an empty list and not all products.
    QCOMPARE(search("qz"), QStringList{});
}

void TestInventory::keywordSearchFollowsEditsAndDeletes_data()
{
    QTest::addColumn<QString>("keyword");
    // The rows take different ways through the search: three characters or more use the trigram
    // index, one or two the index of characters and pairs. Each keyword occurs in "Kaju Katli
    // 250g" and in neither of the other two names.
    QTest::newRow("through the trigram index") << "katli";
    QTest::newRow("below it") << "ka";
    QTest::newRow("a pair inside a name") << "tl";
    QTest::newRow("a letter inside a name") << "j";
}

// The search index changes with the product in the same write: an edited name is
// found by its new words only, a deleted product not at all.
void TestInventory::keywordSearchFollowsEditsAndDeletes()
{
    QFETCH(QString, keyword);
    Shops shops;
    QVERIFY(shops.isReady());
    // A refused request gives a marker text, so it cannot pass where no products are expected.
    const auto search = [&shops](const QString &word) {
        const HttpResult reply = shops.fixture.apiGet("/inventory/me?keyword=" + segment(word), shops.owner);
        return reply.status == 200 ? namesOf(reply.json["inventories"]) : QStringList{QStringLiteral("refused")};
    };
    const Json sweet = shops.create(formBody("Kaju Katli 250g"));
    QVERIFY(!sweet.is_null());
    QVERIFY(!shops.create(formBody("Soan Papdi 500g")).is_null());
    QCOMPARE(search(keyword), QStringList{"Kaju Katli 250g"});

    QCOMPARE(shops.fixture.api("PUT", "/update/inventory/" + shops.idOf(sweet), formBody("Milk Peda 250g"), shops.owner)
                 .status,
             200);
    // The old words have to be gone from the index, not just joined by the new ones.
    QCOMPARE(search(keyword), QStringList{});
    // The new name is found by a long keyword and, in the next line, by a pair, so both indexes
    // were rewritten.
    QCOMPARE(search(QStringLiteral("peda")), QStringList{"Milk Peda 250g"});
    QCOMPARE(search(QStringLiteral("ed")), QStringList{"Milk Peda 250g"});

    QCOMPARE(shops.fixture.api("DELETE", "/del/inventory/" + shops.idOf(sweet), Json(), shops.owner).status, 200);
    // The deleted product is gone, while the one left alone is still found below.
    QCOMPARE(search(QStringLiteral("peda")), QStringList{});
    QCOMPARE(search(QStringLiteral("papdi")), QStringList{"Soan Papdi 500g"});
}

// Products stored, renamed and deleted one at a time, hundreds of them in one
// stretch of the name order (enough to cut that stretch again and again): every
// keyword still lists every product that holds it, once, in order, and the
// name spans behind the search still cover every product exactly once.
void TestInventory::keywordSearchFollowsManySingleChanges()
{
    Shops shops;
    QVERIFY(shops.isReady());
    // Works on the store directly, because hundreds of single writes are needed and their HTTP
    // side is tested elsewhere.
    svc::Store &store = shops.fixture.store();
    struct Kept
    {
        // Each entry keeps the row as it was last written and the name in its original case.
        // Together they are the model against which the search is checked.
        svc::ProductRow row;
        QString name;
    };
    QList<Kept> kept;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 100000;
    // Builds the row for an insert and for a rename alike. On a rename the caller passes the old
    // id and time, so the product stays the same one.
    const auto rowOf = [&](const QString &name, const QString &barcode, qint64 createdMs, const QString &id) {
        svc::ProductRow row;
        row.id = id;
        row.businessId = shops.ownerId;
        row.createdMs = createdMs;
        row.nameLower = name.toLower();
        row.barcode = barcode;
        row.record = Json{{"_id", id.toStdString()},
                          {"name", name.toStdString()},
                          {"barCode", barcode.toStdString()},
                          {"user", shops.ownerId.toStdString()}};
        return row;
    };
    // Runs one change in a transaction of its own. The spans are thus cut and emptied step by
    // step, unlike with the single batch of seedProducts().
    const auto write = [&](const std::function<void(svc::ProductStore &)> &change) {
        svc::WriteTransaction transaction(store.database());
        svc::ProductStore products(store);
        change(products);
        transaction.commit();
    };
    // Each seventh product, 60 in all, is a "Green Tea". The other 360 are "Tea Masala" with a
    // number from 0 to 149, so names repeat and crowd into one stretch.
    for (int i = 0; i < 420; ++i) {
        // Most names fall into one stretch of the order, "tea masala …".
        const QString name = i % 7 == 0 ? QStringLiteral("Green Tea %1").arg(i)
                                        : QStringLiteral("Tea Masala %1").arg(i % 150);
        // Each fourth product has no barcode. The others carry i in eleven digits after "89", so
        // no two codes are equal.
        const QString barcode = i % 4 == 0 ? QString() : QStringLiteral("89%1").arg(i, 11, 10, QLatin1Char('0'));
        Kept product{rowOf(name, barcode, start + i, svc::credentials::newId()), name};
        write([&](svc::ProductStore &products) { products.insert(product.row); });
        kept.append(product);
    }
    // Renamed out of the stretch, to its end and before every name; then deleted,
    // emptying stretches of it.
    for (int i = 0; i < 420; i += 3) {
        // A third of the products, 140, are renamed: the 70 with an even number to the end of the
        // order, the 70 with an odd one to its start. Id, barcode and time stay as they were.
        Kept &product = kept[i];
        product.name = i % 2 == 0 ? QStringLiteral("Zafran Tea %1").arg(i) : QStringLiteral("Aam Papad %1").arg(i);
        product.row = rowOf(product.name, product.row.barcode, product.row.createdMs, product.row.id);
        write([&](svc::ProductStore &products) { products.update(product.row); });
    }
    // Runs backwards, so that removing an entry does not move the ones still to be visited.
    for (int i = 419; i >= 0; --i) {
        // The renamed products stay, and so do those with i % 5 == 1 and those from 151 to 299.
        // The stretch thus keeps a dense middle and thins out around it.
        if (i % 3 == 0 || i % 5 == 1 || (i > 150 && i < 300))
            continue;
        const QString id = kept.at(i).row.id;
        // QVERIFY inside the lambda leaves only the lambda. If remove() found nothing, the failure
        // is recorded but the transaction still goes on to its commit.
        write([&](svc::ProductStore &products) { QVERIFY(products.remove(shops.ownerId, id)); });
        kept.removeAt(i);
    }
    QList<SeededProduct> products;
    for (const Kept &product : std::as_const(kept))
        products.append({product.name, product.row.barcode, product.row.createdMs});
    // The other shop's names fall into the same stretch of the order and must not turn up in the
    // results.
    seedProducts(store, shops.otherId, 40);

    // A word in most names, one some names start with, one inside names, two
    // words, two letters, one letter (in a few names, in all), digits of names,
    // digits of barcodes, letters and digits, and letters in no name.
    const QStringList keywords{"tea", "zafran", "masala", "ea m", "fr", "z", "a", "17", "0000012", "n 1", "qx"};
    // The expected list is worked out from the model for each keyword, and the pages are joined
    // before comparing.
    for (const QString &keyword : keywords) {
        const QStringList expected = expectedOrder(products, keyword);
        QStringList listed;
        // Adding 1 means that at least one page is asked for, also for the keyword that no product
        // holds.
        for (int page = 1; page <= int(expected.size()) / 25 + 1; ++page) {
            const HttpResult reply = shops.fixture.apiGet("/inventory/me?keyword=" + segment(keyword)
                                                              + "&page=" + QByteArray::number(page) + "&limit=25",
                                                          shops.owner);
            QCOMPARE(reply.status, 200);
            listed += namesOf(reply.json["inventories"]);
        }
        // Compares with == so that the failure text can name the keyword; one slot goes through
        // all of them.
        QVERIFY2(listed == expected, qPrintable(keyword));
    }

    // Every product in one span's range, the ranges in order and apart.
    QSqlQuery spans(store.database());
    // The spans are read from their table, because gaps or overlaps in them need not show in the
    // searches above.
    QVERIFY(spans.prepare(QStringLiteral("SELECT start_text, last_text FROM product_name_spans WHERE business_id = ?"
                                         " ORDER BY start_text")));
    spans.addBindValue(shops.ownerId);
    QVERIFY(spans.exec());
    // Turned into UTF-8 so that the comparisons below go by bytes, like those of the product
    // texts.
    QList<std::pair<QByteArray, QByteArray>> ranges;
    while (spans.next())
        ranges.append({spans.value(0).toString().toUtf8(), spans.value(1).toString().toUtf8()});
    QVERIFY(!ranges.isEmpty());
    // The first span starts at the empty text, so a name that sorts before all others still has a
    // span to go into.
    QCOMPARE(ranges.first().first, QByteArray());
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        // Both ends belong to the span. Each span has to end before the next one starts, so no
        // text can fall into two of them.
        QVERIFY(ranges.at(i).first <= ranges.at(i).second);
        if (i > 0)
            QVERIFY(ranges.at(i - 1).second < ranges.at(i).first);
    }
    for (const SeededProduct &product : std::as_const(products)) {
        // Put together like the stored search text: name, line break, barcode, in lower case.
        const QByteArray text = (product.name.toLower() + QLatin1Char('\n') + product.barcode.toLower()).toUtf8();
        const qsizetype holding = std::count_if(ranges.cbegin(), ranges.cend(), [&text](const auto &range) {
            return range.first <= text && text <= range.second;
        });
        // 0 would mean that a search over the spans misses the product, 2 that it could list it
        // twice.
        QVERIFY2(holding == 1, text.constData());
    }
}

// One run of the list read by places: the products after `after` up to
// `through` (either may be empty), page after page until the service has no
// more there. Each page's "next" is where the following one is asked after.
struct PlacedRun
{
    QStringList ids;
    // The place where the last page read ended. It stays empty if no reply carried one.
    QByteArray next;
    int pages = 0;
    // Set when a request was not answered with 200; ids then holds only what had been read before.
    bool refused = false;
};

// Without `through` this reads a single page, and the caller goes on from `next`. With it, pages
// are read until the service reports no more in the stretch, so products added between the two
// places do not get lost when they exceed the limit.
PlacedRun readByPlace(Shops &shops, const QString &keyword, const QByteArray &after, const QByteArray &through,
                      int limit)
{
    PlacedRun run;
    QByteArray from = after;
    for (;;) {
        QByteArray query = "/inventory/me?limit=" + QByteArray::number(limit);
        if (!keyword.isEmpty())
            query += "&keyword=" + segment(keyword);
        if (!from.isEmpty())
            query += "&after=" + from;
        if (!through.isEmpty())
            query += "&through=" + through;
        const HttpResult reply = shops.fixture.apiGet(query, shops.owner);
        if (reply.status != 200) {
            qWarning("Refused: %d %s", reply.status, reply.body.constData());
            run.refused = true;
            return run;
        }
        ++run.pages;
        for (const Json &product : reply.json["inventories"])
            run.ids.append(jsonString(product["_id"]));
        // "next" is taken only if the reply has it, so an earlier place is not overwritten with
        // nothing.
        if (reply.json.contains("next"))
            run.next = jsonString(reply.json["next"]).toUtf8();
        // Without a bound a page is asked at a time; with one, the whole stretch.
        if (through.isEmpty() || !reply.json["hasMore"].get<bool>())
            return run;
        // The start moves on to where this page ended, while the bound stays the same for the
        // whole run.
        from = run.next;
    }
}

// The business's products in the order a listing gives them, worked out here
// from the stored columns: newest first, or for a keyword the names that start
// with it, then the other texts that hold it, each by UTF-8 bytes, then newest first.
QStringList listedOrder(Shops &shops, const QString &keyword)
{
    // The sort keys in the order they are compared. The id comes last and makes the order
    // complete, so equal times do not leave a choice.
    struct Ranked
    {
        int part;
        QByteArray text;
        qint64 createdMs;
        QString id;
    };
    QList<Ranked> ranked;
    for (const QVariantMap &row :
         shops.fixture.select(QStringLiteral("SELECT search_text, created_ms, id FROM products WHERE business_id = ?"),
                              {shops.ownerId})) {
        // Uses the stored search text, so after the edits the expected order follows what the
        // table holds now.
        const QString text = row.value(QStringLiteral("search_text")).toString();
        if (!keyword.isEmpty() && !text.contains(keyword))
            continue;
        // Without a keyword, part and text are the same for all products and only time and id
        // decide. With one, two parts suffice: a name equal to the keyword sorts first among those
        // that start with it, because the line break after it is lower than any printable
        // character.
        ranked.append(
            {keyword.isEmpty() || text.startsWith(keyword) ? 0 : 1, keyword.isEmpty() ? QByteArray() : text.toUtf8(),
             row.value(QStringLiteral("created_ms")).toLongLong(), row.value(QStringLiteral("id")).toString()});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.part != b.part)
            return a.part < b.part;
        if (a.text != b.text)
            return a.text < b.text;
        if (a.createdMs != b.createdMs)
            return a.createdMs > b.createdMs;
        return a.id > b.id;
    });
    QStringList ids;
    for (const Ranked &entry : ranked)
        ids.append(entry.id);
    return ids;
}

void TestInventory::pagesByPlaceListEveryProductOnce_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("limit");
    // Rows without a keyword use places in the newest-first list, the others places in a keyword's
    // list. The small limits put more page borders into the same number of products.
    QTest::newRow("newest first") << QString() << 20;
    QTest::newRow("newest first, pages of 7") << QString() << 7;
    QTest::newRow("a word in most names") << "tea" << 20;
    QTest::newRow("a word inside names, over the name spans") << "masala" << 7;
    QTest::newRow("one letter") << "t" << 20;
    QTest::newRow("digits of barcodes") << "0000001" << 3;
}

// A till reads three pages, keeps where each ends and drops them; then products
// are stored, deleted (the one a page ended at among them) and renamed. Read
// again between the same places, and on after the last, the pages list every
// product that exists once, in the list's order now.
void TestInventory::pagesByPlaceListEveryProductOnce()
{
    QFETCH(QString, keyword);
    QFETCH(int, limit);
    Shops shops;
    QVERIFY(shops.isReady());
    // 300 products, enough for more than four pages of matches in each row; the step that renames
    // a product needs that.
    seedProducts(shops.fixture.store(), shops.ownerId, 300);
    seedProducts(shops.fixture.store(), shops.otherId, 30);

    QList<PlacedRun> pages;
    QByteArray after;
    // Reads three pages one after the other and keeps each with the place it ended at. These
    // places are used again after the changes.
    for (int page = 0; page < 3; ++page) {
        pages.append(readByPlace(shops, keyword, after, {}, limit));
        QVERIFY(!pages.last().refused);
        // Each of the three has to be full, because the changes below pick products by their
        // position in a page.
        QCOMPARE(pages.last().ids.size(), limit);
        after = pages.last().next;
    }
    QCOMPARE(pages.at(0).ids + pages.at(1).ids + pages.at(2).ids, listedOrder(shops, keyword).mid(0, 3 * limit));

    const auto remove = [&shops](const QString &id) {
        return shops.fixture.api("DELETE", "/del/inventory/" + id.toUtf8(), Json(), shops.owner).status;
    };
    // The product the first page ends at, the first of the second page and one of the third.
    QCOMPARE(remove(pages.at(0).ids.last()), 200);
    // The first product of the second page follows directly on the place where the first page
    // ended, so both sides of that border are now gone.
    QCOMPARE(remove(pages.at(1).ids.first()), 200);
    QCOMPARE(remove(pages.at(2).ids.at(limit / 2)), 200);
    // New products: the newest of all, and ones named like products of the second page.
    const QString keywordName = keyword.isEmpty() ? QStringLiteral("Tea") : keyword;
    QVERIFY(!shops.create(formBody(QString(QStringLiteral("Fresh ") + keywordName).toStdString())).is_null());
    // Takes the name from the stored record, in its original case, so the new products get names
    // that sort next to existing ones.
    const auto nameOf = [&shops](const QString &id) {
        return shops.storedRecord(id.toUtf8())["name"].get<std::string>();
    };
    // Repeats the name of a product in the middle of the second page. In the newest-first rows the
    // name does not matter and the new product goes to the top.
    QVERIFY(!shops.create(formBody(nameOf(pages.at(1).ids.at(limit / 2)))).is_null());
    QVERIFY(!shops.create(formBody(nameOf(pages.at(1).ids.last()) + " b")).is_null());
    // One past the third page renamed to sort into the second, one of the second out of it.
    const QString later = listedOrder(shops, keyword).value(4 * limit);
    // value() gives an empty text past the end, so a row with too few matches fails here and not
    // in the request below.
    QVERIFY(!later.isEmpty());
    // The body of formBody() has no barcode and so clears the product's code. In the row that
    // searches for digits the renamed product therefore leaves the list; listedOrder() takes that
    // into account, as it reads the table.
    QCOMPARE(
        shops.fixture
            .api("PUT", "/update/inventory/" + later.toUtf8(), formBody(nameOf(pages.at(1).ids.at(1))), shops.owner)
            .status,
        200);
    QCOMPARE(shops.fixture
                 .api("PUT", "/update/inventory/" + pages.at(1).ids.at(2).toUtf8(),
                      formBody("Zz " + keywordName.toStdString()), shops.owner)
                 .status,
             200);

    QStringList listed;
    // Starts out empty, so the first stretch begins at the top of the list and takes in the newest
    // products too.
    QByteArray start;
    for (const PlacedRun &page : std::as_const(pages)) {
        // The place where the first page ended names a product that has since been deleted. It has
        // to work as a position in the order, not as a product to look up.
        const PlacedRun again = readByPlace(shops, keyword, start, page.next, limit);
        QVERIFY(!again.refused);
        listed += again.ids;
        // Each stretch starts where the one before was bounded, so together they cover the list
        // without a gap or an overlap.
        start = page.next;
    }
    // After the last known place there is no bound, so single pages are read until one comes back
    // empty.
    for (PlacedRun rest = readByPlace(shops, keyword, start, {}, limit); !rest.ids.isEmpty();
         rest = readByPlace(shops, keyword, start, {}, limit)) {
        QVERIFY(!rest.refused);
        listed += rest.ids;
        start = rest.next;
    }
    const QStringList expected = listedOrder(shops, keyword);
    // The sizes are compared first, so that a lost or doubled product is told apart from a wrong
    // order.
    QCOMPARE(listed.size(), expected.size());
    QCOMPARE(listed, expected);
}

// "through" ends a page at a place: what lies between two places comes in
// pages of the limit, "hasMore" saying whether the stretch goes on.
void TestInventory::throughBoundsAPage()
{
    Shops shops;
    QVERIFY(shops.isReady());
    // Ten products, listed from "Item 10" down to "Item 1".
    for (int i = 1; i <= 10; ++i)
        QVERIFY(!shops.create(formBody("Item " + std::to_string(i))).is_null());
    const auto get = [&shops](const QByteArray &query) {
        return shops.fixture.apiGet("/inventory/me?" + query, shops.owner);
    };
    const QStringList all = namesOf(get("limit=10").json["inventories"]);
    // The places after the third and the eighth product. "next" is there whether or not the
    // request gave a page number.
    const QByteArray third = jsonString(get("limit=3").json["next"]).toUtf8();
    const QByteArray eighth = jsonString(get("page=1&limit=8").json["next"]).toUtf8();
    QVERIFY(!third.isEmpty() && !eighth.isEmpty());

    // Between the two places lie five products, the 4th to the 8th. A limit of 2 returns the first
    // two and says that more follow.
    const HttpResult first = get("limit=2&after=" + third + "&through=" + eighth);
    QCOMPARE(namesOf(first.json["inventories"]), all.mid(3, 2));
    COMPARE_JSON(first.json["hasMore"], Json(true));
    const QByteArray fifth = jsonString(first.json["next"]).toUtf8();
    const HttpResult rest = get("limit=20&after=" + fifth + "&through=" + eighth);
    QCOMPARE(namesOf(rest.json["inventories"]), all.mid(5, 3));
    // Two products still come after the eighth, but "hasMore" is only about the stretch asked for.
    // The page ends at the bound itself.
    COMPARE_JSON(rest.json["hasMore"], Json(false));
    COMPARE_JSON(rest.json["next"], Json(eighth.toStdString()));

    // A bound without a start reads from the top of the list: the first three products, although
    // the limit would allow 20.
    const HttpResult top = get("page=1&limit=20&through=" + third);
    QCOMPARE(namesOf(top.json["inventories"]), all.mid(0, 3));
    COMPARE_JSON(top.json["hasMore"], Json(false));
    // Past the end, or a stretch that ends before it starts: nothing, ending where it started.
    const HttpResult none = get("limit=20&after=" + eighth + "&through=" + third);
    // The stretch runs backwards, so it is empty. "next" repeats the start, so a client that goes
    // on from it does not jump.
    COMPARE_JSON(none.json["inventories"], Json::array());
    COMPARE_JSON(none.json["next"], Json(eighth.toStdString()));
    // The page holds all ten products and still reports where it ended, so a client can later ask
    // for what was added after it.
    const QByteArray last = jsonString(get("limit=10").json["next"]).toUtf8();
    const HttpResult end = get("limit=20&after=" + last);
    COMPARE_JSON(end.json["inventories"], Json::array());
    COMPARE_JSON(end.json["hasMore"], Json(false));
    COMPARE_JSON(end.json["next"], Json(last.toStdString()));
    // A page by its number alone, as before.
    QCOMPARE(namesOf(get("page=2&limit=3").json["inventories"]), all.mid(3, 3));
}

void TestInventory::placeQueryChecked_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("refused"); // the key named; empty: answered

    const QString id = QStringLiteral("0123456789abcdef01234567");
    // Makes a place with the service's own writer. The rows written by hand show its forms: "n",
    // time, ".", id for the newest-first list, and "k", part, ".", time, ".", id, ".", text in
    // base64 for a keyword's list.
    const auto searched = [&id](int part, const QString &text) {
        return svc::productcursor::text(svc::ListPlace{part, text, 1700000000000, id}, true);
    };
    const QByteArray newest = svc::productcursor::text(svc::ListPlace{0, {}, 1700000000000, id}, false);
    QTest::newRow("a place of the list") << "after=" + newest << QString();
    // A time before 1970 is negative. It is a legal position in the list, even if no product is
    // that old.
    QTest::newRow("a place before every time") << QByteArray("after=n-5.") + id.toLatin1() << QString();
    // The keyword is sent as "Tea" and the place holds "tea masala": the keyword is lower-cased
    // before the two are compared.
    QTest::newRow("a place of the keyword's list") << "keyword=Tea&after=" + searched(0, "tea masala\n") << QString();
    QTest::newRow("a place where the keyword is inside")
        << "keyword=tea&through=" + searched(1, "green tea\n8901") << QString();
    QTest::newRow("empty") << QByteArray("after=") << "after";
    QTest::newRow("words") << QByteArray("after=page2") << "after";
    // 23 digits where an id has 24.
    QTest::newRow("an id too short") << QByteArray("after=n1.0123456789abcdef0123456") << "after";
    QTest::newRow("an id in capitals") << QByteArray("after=n1.0123456789ABCDEF01234567") << "after";
    // Twenty digits, more than a signed 64-bit number can hold, so the time has to be refused and
    // not wrapped around.
    QTest::newRow("a time too long") << QByteArray("after=n12345678901234567890.") + id.toLatin1() << "after";
    // A place only fits the list it was taken from. A keyword's place is refused in the plain list
    // and, in the next row, the other way round.
    QTest::newRow("a keyword's place without the keyword") << "after=" + searched(0, "tea\n") << "after";
    QTest::newRow("the newest-first list's place in a search") << "keyword=tea&after=" + newest << "after";
    // Part 0 holds texts that start with the keyword and part 1 those that hold it further in. A
    // place whose text contradicts its part is refused, here and in the next two rows.
    QTest::newRow("not starting with the keyword in the first part")
        << "keyword=tea&after=" + searched(0, "green tea\n") << "after";
    QTest::newRow("starting with it in the rest") << "keyword=tea&after=" + searched(1, "tea\n") << "after";
    QTest::newRow("not holding it at all") << "keyword=tea&after=" + searched(1, "sugar\n") << "after";
    QTest::newRow("a control character") << "keyword=tea&after=" + searched(0, QStringLiteral("tea\x01\n")) << "after";
    // The explicit length of 5 keeps the NUL and the line break after it.
    QTest::newRow("a NUL") << "keyword=tea&after=" + searched(0, QString::fromLatin1("tea\0\n", 5)) << "after";
    // A search text has exactly one line break, between name and barcode, so none and two are both
    // refused.
    QTest::newRow("no line break") << "keyword=tea&after=" + searched(0, "tea") << "after";
    QTest::newRow("two line breaks") << "keyword=tea&after=" + searched(0, "tea\n\n") << "after";
    // Written out by hand, because the text of a ListPlace is a QString and would not give the
    // stray byte 0xFF.
    QTest::newRow("not UTF-8") << QByteArray("keyword=tea&after=k0.1.") + id.toLatin1() + '.'
            + QByteArray("tea\xff\n").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                               << "after";
    QTest::newRow("not base64") << QByteArray("keyword=tea&after=k0.1.") + id.toLatin1() + ".dGVh!"
                                << "after";
    // The start is valid here, so the message has to name "through" and not "after".
    QTest::newRow("a bad through") << "after=" + newest + "&through=n1"
                                   << "through";
}

void TestInventory::placeQueryChecked()
{
    QFETCH(QByteArray, query);
    QFETCH(QString, refused);
    Shops shops;
    QVERIFY(shops.isReady());
    // One product is stored, so an accepted place is applied to a list that is not empty.
    QVERIFY(!shops.create(formBody("Tea Masala")).is_null());
    const HttpResult reply = shops.fixture.apiGet("/inventory/me?" + query, shops.owner);
    if (refused.isEmpty()) {
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.json["inventories"].is_array());
        return;
    }
    QCOMPARE(reply.status, 400);
    // The key is looked for with its quotes, so that "after" as an ordinary word in the message
    // does not count.
    QVERIFY2(reply.message().contains('"' + refused + '"'), qPrintable(reply.message()));
}

void TestInventory::expiringWithinDays_data()
{
    QTest::addColumn<QString>("asker"); // "owner", "cashier"
    QTest::addColumn<QString>("userId"); // "business", "cashier", "other"
    QTest::addColumn<QByteArray>("days");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected");

    // The order is by expiry date, the soonest first, and not the order in which the products are
    // created.
    const QStringList all{"Milk", "Paneer", "Butter", "Juice"};
    QTest::newRow("7 days") << "owner"
                            << "business" << QByteArray("7") << 200 << QStringList{"Milk", "Paneer"};
    QTest::newRow("15 days") << "owner"
                             << "business" << QByteArray("15") << 200 << QStringList{"Milk", "Paneer", "Butter"};
    QTest::newRow("30 days") << "owner"
                             << "business" << QByteArray("30") << 200 << all;
    // The count includes today, so 0 days still finds what expires today.
    QTest::newRow("0 days: today only") << "owner"
                                        << "business" << QByteArray("0") << 200 << QStringList{"Milk"};
    QTest::newRow("cashier with the business id") << "cashier"
                                                  << "business" << QByteArray("30") << 200 << all;
    // A cashier may give their own id or that of the business and gets the business's products in
    // both cases. The owner asking with the cashier's id is refused in the row after this.
    QTest::newRow("cashier with own id") << "cashier"
                                         << "cashier" << QByteArray("30") << 200 << all;
    QTest::newRow("owner with the cashier's id") << "owner"
                                                 << "cashier" << QByteArray("30") << 404 << QStringList{};
    // Another shop's id gives 404, as if there were no such user.
    QTest::newRow("another shop's id") << "owner"
                                       << "other" << QByteArray("30") << 404 << QStringList{};
    QTest::newRow("negative days") << "owner"
                                   << "business" << QByteArray("-1") << 400 << QStringList{};
    QTest::newRow("days words") << "owner"
                                << "business" << QByteArray("week") << 400 << QStringList{};
    QTest::newRow("too many days") << "owner"
                                   << "business" << QByteArray("36501") << 400 << QStringList{};
}

void TestInventory::expiringWithinDays()
{
    QFETCH(QString, asker);
    QFETCH(QString, userId);
    QFETCH(QByteArray, days);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    Shops shops;
    QVERIFY(shops.isReady());
    // Days from today, in an order that matches neither the dates nor the names. The bread expired
    // yesterday and the rice is far off, so neither is in any of the lists.
    const QList<std::pair<const char *, int>> products{{"Juice", 28}, {"Butter", 12},        {"Paneer", 5},
                                                       {"Milk", 0},   {"Expired Bread", -1}, {"Rice", 400}};
    for (const auto &[name, offset] : products) {
        Json body = formBody(name);
        body["expiryDate"] = QString(isoDate(offset) + QStringLiteral("T00:00:00.000")).toStdString();
        QVERIFY(!shops.create(body).is_null());
    }
    // No expiry date at all, so it must not be taken for a product that expires at once.
    shops.create(formBody("Salt"));
    // Expires within each of the longer periods but belongs to the other shop.
    Json foreign = formBody("Cough Syrup");
    foreign["expiryDate"] = QString(isoDate(3) + QStringLiteral("T00:00:00.000")).toStdString();
    shops.create(foreign, shops.other);

    // The id in the path and the one who asks are chosen separately, so the rows can combine them
    // freely.
    const QString id = userId == "business" ? shops.ownerId : userId == "cashier" ? shops.cashierId : shops.otherId;
    const Credentials &who = asker == "cashier" ? shops.cashier : shops.owner;
    const HttpResult reply = shops.fixture.apiGet("/inventory/" + id.toUtf8() + "/expiring/" + days, who);
    QCOMPARE(reply.status, status);
    if (status != 200) {
        QVERIFY(!reply.message().isEmpty());
        return;
    }
    QCOMPARE(namesOf(reply.json["expiringItems"]), expected);
    for (const Json &product : reply.json["expiringItems"])
        verifyReadable(product);
}

// The page, the keyword search and the expiry list pass the stored texts on as
// they are: the reply must be the very bytes of the records read back and
// written out compactly, whatever the names hold.
void TestInventory::listingsBytesMatchTheStoredRecords_data()
{
    QTest::addColumn<QString>("path"); // <business> stands for the business id
    QTest::addColumn<QByteArray>("listKey");
    QTest::addColumn<bool>("paged");

    QTest::newRow("first page") << "/inventory/me?page=1&limit=2" << QByteArray("inventories") << true;
    QTest::newRow("last page") << "/inventory/me?page=2&limit=2" << QByteArray("inventories") << true;
    QTest::newRow("all") << "/inventory/me?page=1&limit=20" << QByteArray("inventories") << true;
    QTest::newRow("keyword") << "/inventory/me?keyword=masala&page=1&limit=20" << QByteArray("inventories") << true;
    QTest::newRow("expiring") << "/inventory/<business>/expiring/30" << QByteArray("expiringItems") << false;
}

void TestInventory::listingsBytesMatchTheStoredRecords()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, listKey);
    QFETCH(bool, paged);
    Shops shops;
    QVERIFY(shops.isReady());
    // Quotes, backslashes, Devanagari, a fraction sign, an emoji beyond 16 bits and a name with
    // digits in exponent form: texts that rewriting might escape or alter.
    const QList<std::string> names{"Chai Masala \"Gold\" \\ 1/2", "चाय मसाला", "Garam masala ½ mix 🌶", "Salt 1e3"};
    for (qsizetype i = 0; i < names.size(); ++i) {
        Json body = formBody(names.at(i), "89012345" + std::to_string(i));
        // The dates run from tomorrow to four days ahead, so all four products are in the 30-day
        // list.
        body["expiryDate"] = QString(isoDate(int(i) + 1) + QStringLiteral("T00:00:00.000")).toStdString();
        QVERIFY(!shops.create(body).is_null());
    }
    path.replace(QStringLiteral("<business>"), shops.ownerId);
    const HttpResult reply = shops.fixture.apiGet(path.toUtf8(), shops.owner);
    QCOMPARE(reply.status, 200);
    const Json &listed = reply.json[listKey.toStdString()];
    QVERIFY(listed.is_array());
    // Without this, two empty lists would be equal and the row would prove nothing.
    QVERIFY(!listed.empty());
    // Collects the records from the database in the order of the reply. The order itself is tested
    // elsewhere; here it is the bytes that count.
    Json records = Json::array();
    for (const Json &product : listed)
        records.push_back(shops.storedRecord(shops.idOf(product)));
    Json expected{{listKey.toStdString(), records}};
    if (paged) {
        // The paging values are copied from the reply, so only the form and order of the keys are
        // checked, not the numbers.
        expected["page"] = reply.json["page"];
        expected["limit"] = reply.json["limit"];
        expected["hasMore"] = reply.json["hasMore"];
        QStringList keys{"inventories", "page", "limit", "hasMore"};
        // Where the page ends, for the next one to be asked after it.
        if (reply.json.contains("next")) {
            QVERIFY(reply.json["next"].is_string());
            expected["next"] = reply.json["next"];
            keys.append(QStringLiteral("next"));
        }
        // The keys of the reply have to come in this order, because the byte comparison below
        // depends on it.
        QCOMPARE(keysOf(reply.json), keys);
    }
    const std::string text = expected.dump(-1, ' ', false, Json::error_handler_t::replace);
    QCOMPARE(reply.body, QByteArray(text.data(), qsizetype(text.size())));
}

void TestInventory::availabilitySwitch_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("available");

    // The last column is the state of the shop's own product afterwards. In the refused rows it
    // stays true, because the test switches the product on first.
    QTest::newRow("disable") << QByteArray("disable") << "own" << 200 << false;
    QTest::newRow("active again") << QByteArray("active") << "own" << 200 << true;
    QTest::newRow("another shop's product") << QByteArray("disable") << "other shop" << 404 << true;
    QTest::newRow("unknown product") << QByteArray("disable") << "unknown" << 404 << true;
    // The last segment is part of the route, so an unknown word finds no route and gives 404.
    QTest::newRow("unknown state word") << QByteArray("sleep") << "own" << 404 << true;
}

void TestInventory::availabilitySwitch()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(bool, available);
    Shops shops;
    QVERIFY(shops.isReady());
    Json body = formBody("Thums Up 750ml");
    // Created as not available, which is the starting point for the "active" row.
    body["available"] = false;
    const Json own = shops.create(body);
    const Json foreign = shops.create(formBody("Crocin 500mg"), shops.other);
    // Start from the opposite of what "active"/"disable" sets, so the change shows.
    if (state != "active")
        QCOMPARE(shops.fixture.apiGet("/inventory/" + shops.idOf(own) + "/active", shops.owner).status, 200);

    const QByteArray id = target == "own" ? shops.idOf(own) : target == "other shop" ? shops.idOf(foreign) : kMissingId;
    // Sent by the cashier, who may switch products of the business. The switch is a GET, although
    // it changes the product.
    const HttpResult reply = shops.fixture.apiGet("/inventory/" + id + "/" + state, shops.cashier);
    QCOMPARE(reply.status, status);
    COMPARE_JSON(shops.storedRecord(shops.idOf(own))["available"], Json(available));
    // The other shop's product was created as available and has to stay so, also when the request
    // names it.
    COMPARE_JSON(shops.storedRecord(shops.idOf(foreign))["available"], Json(true));
    if (status == 200)
        COMPARE_JSON(reply.json["inventory"]["available"], Json(available));
}

void TestInventory::deleteRemovesOnlyOwnProduct()
{
    Shops shops;
    QVERIFY(shops.isReady());
    const Json own = shops.create(formBody("Surf Excel 1kg"));
    const Json keep = shops.create(formBody("Vim Bar"));
    const Json foreign = shops.create(formBody("Crocin 500mg"), shops.other);

    // The other shop's product comes first: the delete has to answer 404 and leave the record as
    // it was.
    const HttpResult theirs = shops.fixture.api("DELETE", "/del/inventory/" + shops.idOf(foreign), Json(), shops.owner);
    QCOMPARE(theirs.status, 404);
    COMPARE_JSON(shops.storedRecord(shops.idOf(foreign)), foreign);

    // Stores a picture before the delete, so that the check on product_images below has something
    // that could have been left behind.
    QCOMPARE(shops.upload(multipart(shops.idOf(own), kPng), shops.owner).status, 200);
    const HttpResult deleted = shops.fixture.api("DELETE", "/del/inventory/" + shops.idOf(own), Json(), shops.owner);
    QCOMPARE(deleted.status, 200);
    QVERIFY(!deleted.message().isEmpty());
    QVERIFY(shops.row(shops.idOf(own)).isEmpty());
    QVERIFY(shops.fixture.select(QStringLiteral("SELECT product_id FROM product_images")).isEmpty());
    QCOMPARE(shops.fixture.apiGet("/inventory/" + shops.idOf(own), shops.owner).status, 404);
    // The second product of the shop has to come through the delete unchanged.
    COMPARE_JSON(shops.storedRecord(shops.idOf(keep)), keep);

    // Deleting again finds nothing and says so, instead of reporting a success twice.
    const HttpResult again = shops.fixture.api("DELETE", "/del/inventory/" + shops.idOf(own), Json(), shops.owner);
    QCOMPARE(again.status, 404);
    QCOMPARE(again.message(), QStringLiteral("Product not found"));
    // "me" is a word of the listing route and not an id. As a product to delete it is simply
    // unknown.
    COMPARE_JSON(shops.fixture.api("DELETE", "/del/inventory/me", Json(), shops.owner).status, 404);
}

void TestInventory::imageStep_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("image"); // null: no file part
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("stored");

    // A null picture leaves the file part out. The service accepts the form and stores nothing.
    QTest::newRow("only the id, as the client sends it") << "own" << QByteArray() << 200 << false;
    QTest::newRow("with a PNG picture") << "own" << kPng << 200 << true;
    QTest::newRow("with a JPEG picture") << "own" << (QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(100, 'j')) << 200
                                         << true;
    // QByteArray("") is empty but not null, so the file part is sent without content. That counts
    // as no picture and not as a bad one.
    QTest::newRow("empty file field") << "own" << QByteArray("") << 200 << false;
    // The form labels each file as image/png, also this one. The service has to go by the content
    // and not by the label.
    QTest::newRow("not a picture") << "own" << QByteArray("#!/bin/sh\nrm -rf /\n") << 400 << false;
    // Starts like a valid PNG, so it is the size of a little over 2 MiB that gets it refused, with
    // 413 and not 400.
    QTest::newRow("picture too large") << "own" << (kPng + QByteArray(2 * 1024 * 1024, 'x')) << 413 << false;
    QTest::newRow("another shop's product") << "other shop" << kPng << 404 << false;
    QTest::newRow("unknown product") << "unknown" << QByteArray() << 404 << false;
    QTest::newRow("no id field") << "none" << QByteArray() << 400 << false;
}

void TestInventory::imageStep()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, image);
    QFETCH(int, status);
    QFETCH(bool, stored);
    Shops shops;
    QVERIFY(shops.isReady());
    const Json own = shops.create(formBody("Amul Ghee 1L"));
    const Json foreign = shops.create(formBody("Crocin 500mg"), shops.other);

    // Stays null for the target "none", which makes multipart() leave the id part out.
    QByteArray id;
    if (target == "own")
        id = shops.idOf(own);
    else if (target == "other shop")
        id = shops.idOf(foreign);
    else if (target == "unknown")
        id = kMissingId;
    const HttpResult reply = shops.upload(multipart(id, image), shops.owner);
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.message().isEmpty());
    const auto images = shops.fixture.select(QStringLiteral("SELECT product_id, data FROM product_images"));
    // The table is empty at the start, so its row count shows whether this request stored a
    // picture.
    QCOMPARE(images.size(), stored ? 1 : 0);
    if (stored) {
        QCOMPARE(images.first().value("product_id").toString().toUtf8(), id);
        // The column holds the picture as base64 text; decoded, it has to be the bytes that were
        // sent.
        QCOMPARE(QByteArray::fromBase64(images.first().value("data").toString().toLatin1()), image);
    }
    // The picture lives in its own table, so the product's record must not change, not even its
    // version.
    COMPARE_JSON(shops.storedRecord(shops.idOf(own)), own);
}

void TestInventory::malformedMultipartRefused_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // "@ID" is replaced in the test, since the product and its id do not exist yet when the table
    // is filled.
    const QByteArray part = "--b1\r\nContent-Disposition: form-data; name=\"inventoryId\"\r\n\r\n@ID\r\n";
    QTest::newRow("well formed, quoted boundary")
        << QByteArray("multipart/form-data; boundary=\"b1\"") << part + "--b1--\r\n"
        << 200;
    // Text before the first delimiter is ignored, and the closing delimiter needs no line break
    // after it.
    QTest::newRow("with a preamble") << QByteArray("multipart/form-data; boundary=b1")
                                     << "ignored\r\n" + part + "--b1--" << 200;
    QTest::newRow("JSON instead") << QByteArray("application/json") << QByteArray(R"({"inventoryId":"@ID"})") << 400;
    QTest::newRow("no boundary") << QByteArray("multipart/form-data") << part + "--b1--\r\n" << 400;
    // The header announces "zz", but the body is divided by "b1", so no part can be found.
    QTest::newRow("other boundary") << QByteArray("multipart/form-data; boundary=zz") << part + "--b1--\r\n" << 400;
    // Without the closing delimiter the body may have been cut off, so it is refused although the
    // one part looks whole.
    QTest::newRow("no closing delimiter") << QByteArray("multipart/form-data; boundary=b1") << part << 400;
    QTest::newRow("headers never end") << QByteArray("multipart/form-data; boundary=b1")
                                       << QByteArray("--b1\r\nContent-Disposition: form-data; name=\"inventoryId\"")
                                       << 400;
    QTest::newRow("part without a name") << QByteArray("multipart/form-data; boundary=b1")
                                         << QByteArray("--b1\r\nContent-Disposition: form-data\r\n\r\nx\r\n--b1--")
                                         << 400;
    // The part has the right name and a valid id, but its disposition is not form-data.
    QTest::newRow("part not form-data")
        << QByteArray("multipart/form-data; boundary=b1")
        << QByteArray("--b1\r\nContent-Disposition: attachment; name=\"inventoryId\"\r\n\r\n@ID\r\n--b1--") << 400;
    QTest::newRow("empty body") << QByteArray("multipart/form-data; boundary=b1") << QByteArray() << 400;
    // Forty small parts, each well formed and with a different name.
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += "--b1\r\nContent-Disposition: form-data; name=\"f" + QByteArray::number(i) + "\"\r\n\r\nx\r\n";
    QTest::newRow("too many parts") << QByteArray("multipart/form-data; boundary=b1") << many + "--b1--" << 400;
}

void TestInventory::malformedMultipartRefused()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    Shops shops;
    QVERIFY(shops.isReady());
    const Json own = shops.create(formBody("Amul Ghee 1L"));
    // Has to happen before the request is put together, because the id is longer than "@ID" and
    // Content-Length is taken from the final body.
    body.replace("@ID", shops.idOf(own));

    // Written by hand, since QHttpMultiPart only produces well-formed bodies with its own
    // boundary.
    QByteArray request = "POST /api/v1/inventory/image HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType
        + "\r\nCookie: token=" + shops.owner.token + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    const HttpResult reply = parseRawReply(shops.fixture.rawExchange(request));
    QCOMPARE(reply.status, status);
    QVERIFY2(!reply.message().isEmpty(), reply.body.constData());
}

void TestInventory::everyRouteNeedsSession_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("list") << QByteArray("GET") << QByteArray("/inventory/me?page=1&limit=20");
    QTest::newRow("search") << QByteArray("GET") << QByteArray("/inventory/me?keyword=tea");
    QTest::newRow("barcode") << QByteArray("GET") << QByteArray("/inventory/barcode/8901058000017");
    QTest::newRow("by id") << QByteArray("GET") << QByteArray("/inventory/@ID");
    QTest::newRow("expiring") << QByteArray("GET") << QByteArray("/inventory/@USER/expiring/7");
    QTest::newRow("create") << QByteArray("POST") << QByteArray("/inventory/new");
    QTest::newRow("update") << QByteArray("PUT") << QByteArray("/update/inventory/@ID");
    QTest::newRow("image") << QByteArray("POST") << QByteArray("/inventory/image");
    QTest::newRow("delete") << QByteArray("DELETE") << QByteArray("/del/inventory/@ID");
    QTest::newRow("active") << QByteArray("GET") << QByteArray("/inventory/@ID/active");
    QTest::newRow("disable") << QByteArray("GET") << QByteArray("/inventory/@ID/disable");
}

void TestInventory::everyRouteNeedsSession()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    Shops shops;
    QVERIFY(shops.isReady());
    const Json own = shops.create(formBody("Tata Salt 1kg", "8901058000017"));
    // Paths without a placeholder pass through unchanged.
    path.replace("@ID", shops.idOf(own)).replace("@USER", shops.ownerId.toUtf8());
    // The body of the writing routes is a valid one, so the session is what is left to refuse.
    const QByteArray body = method == "GET" || method == "DELETE"
        ? QByteArray()
        : QByteArray::fromStdString(formBody("Changed").dump());

    // Tries each route without a cookie and with a token that no login has given out.
    for (const Cookies &cookies : {Cookies{}, Cookies{{"token", "forged"}}}) {
        const HttpResult reply = shops.fixture.request(method, "/api/v1" + path, body, cookies);
        QCOMPARE(reply.status, 401);
        QVERIFY(!reply.message().isEmpty());
    }
    // The count and the record show that no route did its work before it asked for the session.
    QCOMPARE(shops.productRows(), 1);
    COMPARE_JSON(shops.storedRecord(shops.idOf(own)), own);
}

void TestInventory::demoShopHasProducts()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QString error;
    const auto seeded = svc::seedDemo(fixture.store(), &error);
    // seedDemo() has to report that it made the shop now, since the store was empty. The password
    // it returns is used to log in.
    QVERIFY2(seeded && seeded->created, qPrintable(error));
    const Credentials demo = fixture.login(svc::kDemoEmail, seeded->password);
    QVERIFY(!demo.token.isEmpty());

    Json products = Json::array();
    // Collects all pages until the service says that there are no more, because the checks below
    // are about the whole shop.
    for (int page = 1;; ++page) {
        const HttpResult reply = fixture.apiGet("/inventory/me?page=" + QByteArray::number(page) + "&limit=20", demo);
        QCOMPARE(reply.status, 200);
        for (const Json &product : reply.json["inventories"])
            products.push_back(product);
        if (!reply.json["hasMore"].get<bool>())
            break;
    }
    QVERIFY(products.size() >= 30);

    int outOfStock = 0, expiringThisMonth = 0, combos = 0;
    QSet<QString> barcodes;
    for (const Json &product : products) {
        verifyReadable(product);
        const QString name = jsonString(product["name"]);
        // The rate is stored as text. The allowed rates are whole numbers, which a double holds
        // exactly, so contains() can compare them directly.
        const double rate = jsonString(product["GSTRate"]).toDouble();
        QVERIFY2(QList<double>({0, 5, 12, 18, 28}).contains(rate), qPrintable(name));
        QVERIFY2(!jsonString(product["hsn"]).isEmpty(), qPrintable(name));
        // GST inclusive: the base plus its rate gives the selling price, to the paisa.
        const double selling = jsonString(product["sellingPrice"]).toDouble();
        const double base = jsonString(product["baseSellingPrice"]).toDouble();
        // The base is rounded to two digits, so the product is only close: 95.24 at 5 % gives
        // 100.002 for a price of 100, which is within the tolerance.
        QVERIFY2(std::fabs(base * (1 + rate / 100) - selling) < 0.01, qPrintable(name));
        // The tax has to be the difference between price and base. The slightly wider tolerance
        // leaves room for floating-point error in the subtraction.
        QVERIFY2(std::fabs(jsonString(product["saleIGST"]).toDouble() - (selling - base)) < 0.011, qPrintable(name));
        const double purchase = jsonString(product["purchasePrice"]).toDouble();
        // The shop has to make sense as an example: goods are sold for more than they cost and for
        // no more than the printed price.
        QVERIFY2(purchase < selling && selling <= product["mrp"].get<double>(), qPrintable(name));
        // Made-to-order items keep no stock figure at all.
        if (product.contains("quantity") && product["quantity"].get<double>() == 0)
            ++outOfStock;
        if (product["barCode"].is_string()) {
            const QString code = jsonString(product["barCode"]);
            // Thirteen digits first, as the loop below reads exactly that many.
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{13}$")).match(code).hasMatch(), qPrintable(code));
            // The check rule of EAN-13: the digits are weighted 1 and 3 in turn, and the sum
            // including the check digit has to be a multiple of ten. For 1234567890128 the sum is
            // 34 + 3 × 22 = 100.
            int sum = 0;
            for (int i = 0; i < 13; ++i)
                sum += code.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
            QVERIFY2(sum % 10 == 0, qPrintable(code));
            barcodes.insert(code);
        }
        if (!product["subProducts"].empty())
            ++combos;
    }
    // Lower limits and not exact counts, so the demo shop can grow without a change here. The
    // barcodes are counted in a set, so repeated ones would not help.
    QVERIFY(outOfStock >= 2);
    QVERIFY(barcodes.size() >= 20);
    QVERIFY(combos >= 1);

    // The "user" of a product is the id of its business, which the expiry route needs in its path.
    const HttpResult week = fixture.apiGet("/inventory/" + jsonString(products[0]["user"]).toUtf8() + "/expiring/7",
                                           demo);
    const HttpResult month = fixture.apiGet("/inventory/" + jsonString(products[0]["user"]).toUtf8() + "/expiring/30",
                                            demo);
    expiringThisMonth = int(month.json["expiringItems"].size());
    QVERIFY(week.json["expiringItems"].size() >= 2);
    // Strictly more than in the week, so the longer period shows something the shorter one does
    // not.
    QVERIFY(expiringThisMonth > int(week.json["expiringItems"].size()));

    // A combo's parts are products of the shop.
    for (const Json &product : products) {
        // Each part is fetched by its id as the demo user, so an id that leads nowhere, or to
        // another shop, fails.
        for (const Json &part : product["subProducts"])
            QCOMPARE(fixture.apiGet("/inventory/" + jsonString(part["inventoryId"]).toUtf8(), demo).status, 200);
    }
}

// Runs the slots under a QCoreApplication, which provides the event loop for the network code
// without needing a display.
QTEST_GUILESS_MAIN(TestInventory)
#include "tst_inventory.moc"
