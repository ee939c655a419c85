/*
 * Drives the product services against a local TestService and judges them by the requests its
 * fault layer recorded and by what they return or throw. init() starts a new service for each test
 * and each data row, signs in an account and clears the record, so the request counts in the tests
 * begin at zero. Where a refusal or an odd body is wanted, faults().respond() sets a canned answer
 * for one path. The last group of tests sends nothing of its own: it checks how ProductFormInput
 * reads a service product and which keys it writes back.
 */
#include <functional>
#include <memory>
#include <stdexcept>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "awaittask.h"
#include "core/models/modelreaderror.h"
#include "core/models/product.h"
#include "core/net/apierror.h"
#include "core/products/productavailabilityservice.h"
#include "core/products/productforminput.h"
#include "core/products/productpictureloader.h"
#include "core/products/productservice.h"
#include "core/products/searchproductservices.h"
#include "signedinclient.h"
#include "testjson.h"
#include "testservice.h"

namespace {

const QString kEmail = QStringLiteral("owner@shop.test");
const QString kPassword = QStringLiteral("counter-pass-1");

using Call = std::function<QCoro::Task<>()>;

// Fills only the name and four text fields; the rest keeps ProductFormInput's defaults. The create
// test compares the resulting body key by key, so a change to these values has to be made there
// too. Prices and quantity stay text: "105.00" is sent with both decimals.
ProductFormInput newInput(const QString &name)
{
    ProductFormInput input;
    input.name = name;
    input.sellingPrice = QStringLiteral("105.00");
    input.purchasePrice = QStringLiteral("80");
    input.quantity = QStringLiteral("12");
    input.hsn = QStringLiteral("1006");
    return input;
}

} // namespace

// Lets a Call travel through QTest's data table and QFETCH. The macro has to stand at global
// scope, hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(Call)

class TestProductService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pagesAlwaysAskForTwenty_data();
    void pagesAlwaysAskForTwenty();
    void emptyKeywordIsSentEmpty();
    void barcodeTravelsAsOneSegment();
    void missingIdsAreRefusedBeforeSending_data();
    void missingIdsAreRefusedBeforeSending();
    void createSendsTheBodyThenThePictureStep();
    void refusedPictureStepFailsTheCreate();
    void updateUsesTheInputsId();
    void deleteRemovesTheProduct();
    void expiryWithoutListIsEmpty();
    void malformedListFailsTheSearch();
    void availabilityRefusalReachesTheCaller();
    void picturesComeWithoutCookies();
    void unusablePictureAddressesAreNotFetched_data();
    void unusablePictureAddressesAreNotFetched();

    void freshInputBody();
    void inputReadsServiceProduct();
    void inputFromProductMapSendsNullSubProducts();
    void inputRejectsWrongKinds_data();
    void inputRejectsWrongKinds();
    void gstKeysOnlyWithCondition();

private:
    // Made in init() and dropped in cleanup(), so products, recorded requests and canned answers
    // of one test can't reach the next.
    std::unique_ptr<TestService> m_service;
};

void TestProductService::initTestCase()
{
    // Moves the standard paths to Qt's test locations before any test resolves one, which keeps
    // the user's real settings and caches out of it.
    QStandardPaths::setTestModeEnabled(true);
}

void TestProductService::init()
{
    m_service = std::make_unique<TestService>();
    // A failed check in init() makes QTest skip the test body, so no test runs without a service.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    signInNewAccount(*m_service, kEmail, kPassword);
    // Signing in sends requests of its own. Without this, tests that expect an exact count, such
    // as zero after a refused id, would count them as well.
    m_service->faults().clearRecorded();
}

void TestProductService::cleanup()
{
    m_service.reset();
}

void TestProductService::pagesAlwaysAskForTwenty_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("first") << 1;
    QTest::newRow("second") << 2;
    // The new account has no products, so every page comes back empty; only the query that was
    // sent matters here.
    QTest::newRow("far") << 37;
}

void TestProductService::pagesAlwaysAskForTwenty()
{
    QFETCH(int, page);
    awaitTask(ProductService().getProducts(page));
    awaitTask(SearchProductServices().allproduct(page));
    const auto requests = m_service->faults().requestsTo(QStringLiteral("/inventory/me"));
    // Both services ask the same path, one awaited after the other: index 0 is ProductService's
    // request and index 1 is SearchProductServices'.
    QCOMPARE(requests.size(), 2);
    // Compared byte for byte, so the order of the parameters counts too: page 2 must give
    // "page=2&limit=20".
    const QByteArray expected = "page=" + QByteArray::number(page) + "&limit=20";
    QCOMPARE(requests.at(0).query, expected);
    QCOMPARE(requests.at(1).query, expected);
}

void TestProductService::emptyKeywordIsSentEmpty()
{
    // One stored product is needed to tell the outcomes apart: an empty keyword must match the
    // whole stock and find 1, not 0.
    awaitTask(ProductService().createProduct(newInput(QStringLiteral("Rice"))));
    m_service->faults().clearRecorded();
    const QList<Product> found = awaitTask(SearchProductServices().searchproduct(QString()));
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/inventory/me")).first().query, QByteArray("keyword="));
    QCOMPARE(found.size(), 1);
}

void TestProductService::barcodeTravelsAsOneSegment()
{
    // Holds characters that mean something in a URL: an unescaped '?' would start a query, '#'
    // would cut the rest off and '/' would split the segment.
    const QString code = QStringLiteral("a+b&c=d #/x?");
    ProductFormInput input = newInput(QStringLiteral("Odd code"));
    input.barCode = code;
    awaitTask(ProductService().createProduct(input));
    m_service->faults().clearRecorded();

    const ApiResponse reply = awaitTask(ProductService().getProductByBarcode(code));
    // Reading the same code back shows that the service looked up the whole text and not a part of
    // it.
    QCOMPARE(Product::fromMap(reply.data["inventory"]).barCode, code);
    const auto requests = m_service->faults().requests();
    QCOMPARE(requests.size(), 1);
    // The recorded path is in decoded form, which is why it can be compared with the raw code.
    QCOMPARE(requests.first().path, QStringLiteral("/inventory/barcode/") + code);
    QVERIFY(!requests.first().hasQuery);
}

// Each row holds a function that makes the task, not a started task. QTest calls this before
// init(), when there is no service yet, so nothing may run until the test body invokes the call.
void TestProductService::missingIdsAreRefusedBeforeSending_data()
{
    QTest::addColumn<Call>("call");
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    const auto withId = [](const QString &id) {
        ProductFormInput input = newInput(QStringLiteral("Rice"));
        input.id = id;
        return input;
    };
    QTest::newRow("look-up, empty id") << Call(
        []() -> QCoro::Task<> { co_await ProductService().getProduct(QString()); });
    // The four letters "null" count as a missing id just as the empty text does.
    QTest::newRow("look-up, null id") << Call(
        []() -> QCoro::Task<> { co_await ProductService().getProduct(QStringLiteral("null")); });
    QTest::newRow("barcode, empty") << Call(
        []() -> QCoro::Task<> { co_await ProductService().getProductByBarcode(QString()); });
    // A default Product has no id, so the refusal has to come before a path is built from it.
    QTest::newRow("delete without id") << Call(
        []() -> QCoro::Task<> { co_await ProductService().deleteProduct(Product{}); });
    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    QTest::newRow("update, null id") << Call(
        [withId]() -> QCoro::Task<> { co_await ProductService().updateProduct(withId(QStringLiteral("null"))); });
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    QTest::newRow("switch update, no id")
        << Call([]() -> QCoro::Task<> { co_await ProductService().updateProduct1(newInput(QStringLiteral("Rice"))); });
    QTest::newRow("availability, empty id") << Call([]() -> QCoro::Task<> {
        co_await ProductAvailabilityService().isProductAvailable(QString(), QStringLiteral("active"));
    });
}

void TestProductService::missingIdsAreRefusedBeforeSending()
{
    // This local copy must outlive the awaited task: a coroutine lambda reads its captures from
    // the closure and not from its own frame, and the update row captures withId.
    QFETCH(Call, call);
    // std::invalid_argument marks a refusal made on the client; one from the service would arrive
    // as an ApiError.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, awaitTask(call()));
    QCOMPARE(m_service->faults().requests().size(), 0);
}

void TestProductService::createSendsTheBodyThenThePictureStep()
{
    const ProductFormInput input = newInput(QStringLiteral("Toor Dal 1 kg"));
    const ApiResponse reply = awaitTask(ProductService().createProduct(input));
    // The id exists only once the service has answered, so the picture step can't be sent before
    // or together with the create.
    const QString id = QString::fromStdString(reply.data["inventory"]["_id"].get<std::string>());

    const auto requests = m_service->faults().requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).method, QByteArray("POST"));
    QCOMPARE(requests.at(0).path, QStringLiteral("/inventory/new"));
    // Fields that were not set still go out, as null or, for mrp, as empty text. Numbers typed
    // into the form stay text.
    COMPARE_JSON(
        TestJson::bodyOf(requests.at(0)),
        TestJson::parse(
            R"({"name":"Toor Dal 1 kg","purchasePrice":"80","sellingPrice":"105.00","barCode":null,"quantity":"12",)"
            R"("hsn":"1006","id":null,"sellerName":null,"available":true,"mrp":"","subProducts":null})"));
    // The picture step is sent even though no picture was chosen in the input.
    QCOMPARE(requests.at(1).path, QStringLiteral("/inventory/image"));
    QVERIFY(requests.at(1).contentType.startsWith("multipart/form-data"));
    // A multipart field is its header, a blank line, the value and a line end. Matching all of
    // that proves the id is the complete value and not part of a longer one.
    const QByteArray field = QByteArray("name=\"inventoryId\"\r\n\r\n") + id.toUtf8() + QByteArray("\r\n");
    QVERIFY(requests.at(1).body.contains(field));

    const Product stored = Product::fromMap(awaitTask(ProductService().getProduct(id)).data["inventory"]);
    QCOMPARE(stored.name, QStringLiteral("Toor Dal 1 kg"));
    // The text "105.00" was sent and the number 105.0 is read back, so the conversion happens
    // between the request and Product::fromMap.
    QCOMPARE(stored.sellingPrice, 105.0);
    QCOMPARE(stored.quantity, 12.0);
}

void TestProductService::refusedPictureStepFailsTheCreate()
{
    // Only the picture path is answered with 500; the create before it reaches the service. An
    // ApiError from createProduct therefore doesn't mean that nothing was stored.
    m_service->faults().respond(QStringLiteral("/inventory/image"), 500, R"({"message":"picture store down"})");
    QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(ProductService().createProduct(newInput(QStringLiteral("Ghee")))));
    // The product itself was stored before the picture step.
    const QList<Product> listed = awaitTask(SearchProductServices().allproduct(1));
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().name, QStringLiteral("Ghee"));
}

void TestProductService::updateUsesTheInputsId()
{
    const ApiResponse created = awaitTask(ProductService().createProduct(newInput(QStringLiteral("Ghee"))));
    // Starting from the created product gives the input its id, taken from "_id". Without one the
    // update would be refused before sending.
    ProductFormInput input = ProductFormInput::fromMap(created.data["inventory"]);
    input.name = QStringLiteral("Cow Ghee 500 ml");
    m_service->faults().clearRecorded();
    awaitTask(ProductService().updateProduct1(input));
    const auto requests = m_service->faults().requests();
    // Exactly one request: unlike createProduct, this update has no picture step after it.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("PUT"));
    QCOMPARE(requests.first().path, QStringLiteral("/update/inventory/") + *input.id);
    const Product stored = Product::fromMap(awaitTask(ProductService().getProduct(*input.id)).data["inventory"]);
    QCOMPARE(stored.name, QStringLiteral("Cow Ghee 500 ml"));
}

void TestProductService::deleteRemovesTheProduct()
{
    const ApiResponse created = awaitTask(ProductService().createProduct(newInput(QStringLiteral("Ghee"))));
    const Product product = Product::fromMap(created.data["inventory"]);
    m_service->faults().clearRecorded();
    awaitTask(ProductService().deleteProduct(product));
    QCOMPARE(m_service->faults().requests().first().method, QByteArray("DELETE"));
    QCOMPARE(m_service->faults().requests().first().path, QStringLiteral("/del/inventory/") + *product.id);
    QCOMPARE(awaitTask(SearchProductServices().allproduct(1)).size(), 0);
    // The service no longer has the product, so a second delete is an error and not a silent
    // success.
    QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(ProductService().deleteProduct(product)));
}

void TestProductService::expiryWithoutListIsEmpty()
{
    // A second sign-in replaces the one from init(), because the user's id is needed to build the
    // canned path.
    const User me = signInNewAccount(*m_service, QStringLiteral("second@shop.test"), kPassword);
    // A 200 answer without any list: a missing list counts as no products, while a list of the
    // wrong kind fails, as the next test shows.
    m_service->faults().respond(QStringLiteral("/inventory/%1/expiring/45").arg(*me.id), 200, R"({"message":"none"})");
    QCOMPARE(awaitTask(SearchProductServices().searchByExpiry(45)).size(), 0);
    // "/me" first, for the user's id.
    const auto requests = m_service->faults().requests();
    QVERIFY(!m_service->faults().requestsTo(QStringLiteral("/me")).isEmpty());
    QCOMPARE(requests.last().path, QStringLiteral("/inventory/%1/expiring/45").arg(*me.id));
}

void TestProductService::malformedListFailsTheSearch()
{
    // Here the list key is present but holds an object, which has to fail and not pass for an
    // empty result.
    m_service->faults().respond(QStringLiteral("/inventory/me"), 200, R"({"inventories":{"name":"x"}})");
    QVERIFY_THROWS_EXCEPTION(ModelReadError, awaitTask(SearchProductServices().searchproduct(QStringLiteral("x"))));
    // One item that can't be read as a Product fails the whole call; it isn't skipped.
    m_service->faults().respond(QStringLiteral("/inventory/me"), 200,
                                R"({"inventories":[{"name":"no creation time"}]})");
    QVERIFY_THROWS_EXCEPTION(ModelReadError, awaitTask(SearchProductServices().allproduct(1)));
}

void TestProductService::availabilityRefusalReachesTheCaller()
{
    const ApiResponse created = awaitTask(ProductService().createProduct(newInput(QStringLiteral("Ghee"))));
    const QString id = QString::fromStdString(created.data["inventory"]["_id"].get<std::string>());
    // The status text is the last segment of the request path, and "disable" ends up as
    // available=false on the stored product.
    awaitTask(ProductAvailabilityService().isProductAvailable(id, QStringLiteral("disable")));
    QCOMPARE(dumpJson(awaitTask(ProductService().getProduct(id)).data["inventory"]["available"]), QByteArray("false"));
    m_service->faults().respond(QStringLiteral("/inventory/%1/active").arg(id), 404, R"({"message":"gone"})");
    QVERIFY_THROWS_EXCEPTION(ApiError,
                             awaitTask(ProductAvailabilityService().isProductAvailable(id, QStringLiteral("active"))));
}

void TestProductService::picturesComeWithoutCookies()
{
    // Larger than the loader keeps, to force scaling. With the 3:2 ratio held, 900 by 600 becomes
    // 480 by 320, so the expected height follows from a kMaxSide of 480.
    QImage image(900, 600, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_service->faults().respond(QStringLiteral("/pictures/rice.png"), 200, png, "GET", "image/png");

    // An empty cache directory makes the first look-up a real fetch. It is declared before the
    // loader so that it is destroyed after it.
    QTemporaryDir cache;
    ProductPictureLoader loader(cache.path());
    // Connected before the first picture() call, so the signal can't be missed.
    QSignalSpy ready(&loader, &ProductPictureLoader::pictureReady);
    const QString url = m_service->origin().toString() + QStringLiteral("/api/v1/pictures/rice.png");
    // The first call returns a null image and starts the fetch; the picture itself is there for
    // the call made after pictureReady.
    QVERIFY(loader.picture(url).isNull());
    QVERIFY(ready.wait(kTryMs));
    const QImage decoded = loader.picture(url);
    // Decoded no larger than a card needs.
    QCOMPARE(decoded.size(), QSize(ProductPictureLoader::kMaxSide, 320));

    const auto requests = m_service->faults().requestsTo(QStringLiteral("/pictures/rice.png"));
    // Two picture() calls but one request: the second was served from what the loader already had.
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.first().cookieHeaders.isEmpty());
    // The session's own requests do carry their cookies.
    awaitTask(ProductService().getProducts(1));
    QVERIFY(!m_service->faults().requestsTo(QStringLiteral("/inventory/me")).last().cookieHeaders.isEmpty());
}

void TestProductService::unusablePictureAddressesAreNotFetched_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("null") << QStringLiteral("null");
    QTest::newRow("empty") << QString();
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("no host") << QStringLiteral("picture.png");
}

void TestProductService::unusablePictureAddressesAreNotFetched()
{
    QFETCH(QString, address);
    QTemporaryDir cache;
    ProductPictureLoader loader(cache.path());
    // No event loop runs between these two checks, so the address must be judged within picture()
    // itself and marked as failed at once.
    QVERIFY(loader.picture(address).isNull());
    QVERIFY(loader.hasFailed(address));
}

void TestProductService::freshInputBody()
{
    // An untouched form sends these keys and no others. The expiry, unit and GST keys are left out
    // altogether instead of being sent as null.
    COMPARE_JSON(ProductFormInput().toMap(),
                 TestJson::parse(R"({"name":null,"purchasePrice":null,"sellingPrice":null,"barCode":null,
        "quantity":null,"hsn":null,"id":null,"sellerName":null,"available":true,"mrp":"","subProducts":null})"));
}

void TestProductService::inputReadsServiceProduct()
{
    // Mixes the cases that matter: a number where the form holds text, an empty text, an explicit
    // null (mrp) and keys that are missing (hsn, unit, GSTincluded).
    const Json map = Json::parse(R"({"_id":"65a1b2c3d4e5f6a7b8c90001","name":"Rice","sellingPrice":99.5,
        "purchasePrice":"","quantity":3,"mrp":null,"expiryDate":"2025-06-30T18:30:00.000Z",
        "subProducts":[{"name":"Bag","inventoryId":"65a1b2c3d4e5f6a7b8c90002","quantity":2}],
        "batchNumber":"B1","available":false})");
    const ProductFormInput input = ProductFormInput::fromMap(map);
    QCOMPARE(input.id, QStringLiteral("65a1b2c3d4e5f6a7b8c90001"));
    QCOMPARE(input.sellingPrice, QStringLiteral("99.5"));
    // A missing hsn becomes the text "null", and the body below sends it back as that quoted text,
    // not as a JSON null.
    QCOMPARE(input.hsn, QStringLiteral("null"));
    QCOMPARE(input.unit, QString());
    QCOMPARE(input.gstIncluded, std::nullopt);
    QCOMPARE(input.available, false);
    // Only the date as written counts; time and zone are dropped. Converting 18:30 UTC to a zone
    // 5:30 ahead would have given 1 July.
    QCOMPARE(input.expiryDate, QDateTime(QDate(2025, 6, 30), QTime(0, 0)));

    const Json body = input.toMap();
    QVERIFY(!body.contains("purchasePrice")); // the empty text is left out
    QCOMPARE(dumpJson(body["hsn"]), QByteArray(R"("null")"));
    QCOMPARE(dumpJson(body["mrp"]), QByteArray(R"("")"));
    QCOMPARE(dumpJson(body["expiryDate"]), QByteArray(R"("2025-06-30T00:00:00.000")"));
    QCOMPARE(dumpJson(body["batchNumber"]), QByteArray(R"("B1")"));
    // The quantity 2 comes back as 2.0 because it is held as a floating-point number.
    QCOMPARE(dumpJson(body["subProducts"]),
             QByteArray(R"([{"name":"Bag","inventoryId":"65a1b2c3d4e5f6a7b8c90002","quantity":2.0}])"));
    QVERIFY(!body.contains("image") && !body.contains("unit") && !body.contains("GSTincluded"));
}

void TestProductService::inputFromProductMapSendsNullSubProducts()
{
    Product product;
    product.id = QStringLiteral("65a1b2c3d4e5f6a7b8c90001");
    product.name = QStringLiteral("Rice");
    product.createdAt = QDateTime::currentDateTimeUtc();
    const ProductFormInput input = ProductFormInput::fromMap(product.toMap());
    // No sub-products and an empty list are different states: the unset optional is sent as null,
    // the empty list as [].
    QCOMPARE(input.subProducts.has_value(), false);
    QCOMPARE(dumpJson(input.toMap()["subProducts"]), QByteArray("null"));
    ProductFormInput empty = input;
    empty.subProducts = QList<SubProduct>{};
    QCOMPARE(dumpJson(empty.toMap()["subProducts"]), QByteArray("[]"));
}

void TestProductService::inputRejectsWrongKinds_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::newRow("sub-products not a list") << QByteArray(R"({"subProducts":{}})");
    QTest::newRow("sub-product without quantity") << QByteArray(R"({"subProducts":[{"name":"a"}]})");
    QTest::newRow("sub-product name a number") << QByteArray(R"({"subProducts":[{"name":1,"quantity":1}]})");
    QTest::newRow("name a number") << QByteArray(R"({"name":5})");
    QTest::newRow("available a text") << QByteArray(R"({"available":"yes"})");
    QTest::newRow("GST flag a number") << QByteArray(R"({"GSTincluded":1})");
    QTest::newRow("unit a number") << QByteArray(R"({"unit":3})");
    QTest::newRow("short expiry") << QByteArray(R"({"expiryDate":"2025-6-30"})");
}

void TestProductService::inputRejectsWrongKinds()
{
    QFETCH(QByteArray, map);
    // Rows must be well-formed JSON, since parseJson's result is dereferenced at once; what is
    // tested is the kind of each value, not the syntax.
    QVERIFY_THROWS_EXCEPTION(ModelReadError, ProductFormInput::fromMap(*parseJson(map)));
}

void TestProductService::gstKeysOnlyWithCondition()
{
    ProductFormInput input = newInput(QStringLiteral("Soap"));
    input.gstRate = QStringLiteral("18");
    // Left unset on purpose: once condition is true, the body must still say GSTincluded true, so
    // unset falls back to true there.
    input.gstIncluded = std::nullopt;
    QVERIFY(!input.toMap().contains("GSTRate"));
    input.condition = true;
    const Json body = input.toMap();
    QCOMPARE(dumpJson(body["GSTRate"]), QByteArray(R"("18")"));
    QCOMPARE(dumpJson(body["condition"]), QByteArray("true"));
    QCOMPARE(dumpJson(body["GSTincluded"]), QByteArray("true"));
}

// Because the Q_OBJECT class is defined in this .cpp, its moc output has to be included after it.
QTEST_MAIN(TestProductService)
#include "tst_productservice.moc"
