// The product form's checks and its save preparation: each field's messages,
// sub-products found by exact name through the real service's search, and the
// body a product is saved with when details are missing or GST is off.

#include <memory>

#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/products/productformrules.h"
#include "core/products/productservice.h"
#include "signedinclient.h"
#include "testjson.h"
#include "testservice.h"

using Validator = std::optional<QString> (*)(const QString &);
// Lets a table cell hold a plain function pointer, since Qt Test keeps cells by registered type.
// Lambdas without captures convert to this type as well, which validators_data needs for the base
// price; one that captured a variable would not.
Q_DECLARE_METATYPE(Validator)

namespace {

const QString kEmail = QStringLiteral("owner@rules.test");
const QString kPassword = QStringLiteral("rules-pass-1");

// Stores a product with just a name and a price through the signed-in service and returns the id
// it was given, so startService must have run before. Waiting for the reply keeps creation in call
// order, which exactNameAmongMany relies on for its oldest and newest product.
QString storeProduct(const QString &name)
{
    ProductFormInput input;
    input.name = name;
    input.sellingPrice = QStringLiteral("10");
    const ApiResponse reply = awaitTask(ProductService().createProduct(input));
    return QString::fromStdString(reply.data["inventory"]["_id"].get<std::string>());
}

} // namespace

// Drives the form rules in two ways: tables and hand-built inputs need no service, while the tests
// of the name search start one and inspect the requests it recorded. Qt Test pairs each _data slot
// with the slot of the same name and runs cleanup after every table row as well as after every
// plain test.
class TestProductFormRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void validators_data();
    void validators();
    void subProductQuantities_data();
    void subProductQuantities();
    void exactNameOnly();
    void exactNameAmongMany();
    void blankNameAsksNothing();
    void rowsBecomeSubProducts();
    void missingTextsAreNotSentAsNull();
    void emptiedCodesAreSentAsNoValue();
    void gstOffSendsNoParts();

private:
    // Kept out of the slots section, because Qt Test would otherwise run it as a test of its own.
    void startService();

    // Null unless the running test called startService. Being a member, it is still released by
    // cleanup when a failed check returns early from the test.
    std::unique_ptr<TestService> m_service;
};

void TestProductFormRules::initTestCase()
{
    // Moves the standard paths to test locations before a client signs in, so settings or data
    // found through them are not the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestProductFormRules::startService()
{
    m_service = std::make_unique<TestService>();
    // A service that did not start ends this helper here with its error text, before the sign-in
    // is tried.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    signInNewAccount(*m_service, kEmail, kPassword);
}

void TestProductFormRules::cleanup()
{
    // Gives the next test no leftover products or recorded requests from this instance. For table
    // rows the pointer is already null and the reset does nothing.
    m_service.reset();
}

void TestProductFormRules::validators_data()
{
    using namespace ProductFormRules;
    QTest::addColumn<Validator>("validator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: passes

    const QString comma = QStringLiteral("(,) characters are not allowed");
    const QString price = QStringLiteral("Enter a valid price");
    // The typed parameters do the conversions: literals become QString and a lambda becomes a
    // Validator, so that each cell has exactly the type its column was declared with.
    const auto row = [](const char *name, Validator validator, const QString &text, const QString &message) {
        QTest::newRow(name) << validator << text << message;
    };

    row("name given", nameValidator, "Tea", "");
    row("name empty", nameValidator, "", "Please enter product name");
    row("name blanks", nameValidator, "   ", "Please enter product name");

    // The comma is reported ahead of the number check, so "1,180" gets the comma message and not
    // the price one. The texts nan and inf can parse as doubles and 1e400 overflows one, so
    // parsing alone is not enough: the value must also be finite, not negative and below an upper
    // bound.
    row("selling price", sellingPriceValidator, "118.50", "");
    row("selling price comma", sellingPriceValidator, "1,180", comma);
    row("selling price empty", sellingPriceValidator, "", "Please enter selling price");
    row("selling price words", sellingPriceValidator, "free", price);
    row("selling price nan", sellingPriceValidator, "nan", price);
    row("selling price inf", sellingPriceValidator, "inf", price);
    row("selling price overflow", sellingPriceValidator, "1e400", price);
    row("selling price negative", sellingPriceValidator, "-5", price);
    row("selling price beyond a billion", sellingPriceValidator, "2000000000", price);

    // Empty passes here, unlike the selling price, but a text that is given meets the same comma
    // and number rules.
    row("purchase price", purchasePriceValidator, "80", "");
    row("purchase price empty", purchasePriceValidator, "", "");
    row("purchase price comma", purchasePriceValidator, "8,0", comma);
    row("purchase price words", purchasePriceValidator, "eighty", price);

    // The second argument tells whether the user types the base price. If so, empty or blank text
    // is refused; if it is computed, empty passes. A text that is no number fails in both cases.
    // The wrappers fix that argument so the function fits the one-argument column type.
    const auto typedBase = [](const QString &text) { return basePriceValidator(text, true); };
    const auto computedBase = [](const QString &text) { return basePriceValidator(text, false); };
    row("base price typed", typedBase, "99.99", "");
    row("base price typed empty", typedBase, "", "Please enter base selling price");
    row("base price typed blank", typedBase, "  ", "Please enter base selling price");
    row("base price typed words", typedBase, "x", price);
    row("base price computed", computedBase, "99.99", "");
    row("base price computed empty", computedBase, "", "");
    row("base price computed words", computedBase, "x", price);

    // Both ends of the range are allowed, 0 and 100, and so are fractions such as 0.25. An empty
    // rate has its own message, apart from the range message that words and nan share with 101 and
    // -5.
    row("rate 18", gstRateValidator, "18", "");
    row("rate 0", gstRateValidator, "0", "");
    row("rate 100", gstRateValidator, "100", "");
    row("rate 0.25", gstRateValidator, "0.25", "");
    row("rate empty", gstRateValidator, "", "Enter Rate");
    row("rate above 100", gstRateValidator, "101", "Enter a rate from 0 to 100");
    row("rate negative", gstRateValidator, "-5", "Enter a rate from 0 to 100");
    row("rate words", gstRateValidator, "GST", "Enter a rate from 0 to 100");
    row("rate nan", gstRateValidator, "nan", "Enter a rate from 0 to 100");

    // Blank text and the word null both count as no MRP. The word has to pass because a missing
    // text can be read from a stored product as "null", as missingTextsAreNotSentAsNull shows for
    // the hsn.
    row("mrp", mrpValidator, "120", "");
    row("mrp shown blank", mrpValidator, " ", "");
    row("mrp null text", mrpValidator, "null", "");
    row("mrp words", mrpValidator, "MRP", "Enter a valid MRP");

    // Stock may be empty, fractional or below zero. The limit is inclusive: 99999 passes and
    // 100000 is the first whole number refused. Infinity gets the invalid message and not the
    // maximum one, so it has to be ruled out before the limit is compared.
    row("quantity", quantityValidator, "12", "");
    row("quantity empty", quantityValidator, "", "");
    row("quantity decimal", quantityValidator, "2.5", "");
    row("quantity below zero", quantityValidator, "-3", "");
    row("quantity at the limit", quantityValidator, "99999", "");
    row("quantity over the limit", quantityValidator, "100000", "Maximum value is 99999");
    row("quantity comma", quantityValidator, "1,000", comma);
    row("quantity words", quantityValidator, "ten", "Enter a valid quantity");
    row("quantity inf", quantityValidator, "inf", "Enter a valid quantity");
}

void TestProductFormRules::validators()
{
    QFETCH(Validator, validator);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // A validator that passes returns no value, which is turned into an empty text here to match
    // the table's empty message.
    QCOMPARE(validator(text).value_or(QString()), message);
}

// Quantities of a sub-product are stricter than stock: a named row needs one, and it must be above
// 0. The comma message also has its own wording here, so the shared text of validators_data would
// not match.
void TestProductFormRules::subProductQuantities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("message");

    QTest::newRow("a quantity") << "2" << true << "";
    QTest::newRow("a fraction") << "0.25" << true << "";
    QTest::newRow("comma") << "1,5" << true << "(,) character are not allowed";
    QTest::newRow("over the limit") << "100000" << true << "Maximum value is 99999";
    QTest::newRow("missing") << "" << true << "Enter a valid quantity";
    QTest::newRow("words") << "two" << true << "Enter a valid quantity";
    QTest::newRow("zero") << "0" << true << "Enter a quantity above 0";
    QTest::newRow("negative") << "-1" << true << "Enter a quantity above 0";
    // A row without a name holds nothing.
    QTest::newRow("empty row") << "" << false << "";
    // The comma check comes before the question whether the row is named, so an unnamed row passes
    // with empty text but not with "1,5".
    QTest::newRow("comma in an empty row") << "1,5" << false << "(,) character are not allowed";
}

void TestProductFormRules::subProductQuantities()
{
    QFETCH(QString, text);
    QFETCH(bool, named);
    QFETCH(QString, message);
    QCOMPARE(ProductFormRules::subProductQuantityValidator(text, named).value_or(QString()), message);
}

void TestProductFormRules::exactNameOnly()
{
    startService();
    const QString sugar = storeProduct(QStringLiteral("Sugar"));
    storeProduct(QStringLiteral("sugar"));
    storeProduct(QStringLiteral("Sugar Cubes"));
    storeProduct(QStringLiteral("Brown Sugar"));
    // Forgets the sign-in and the four creations, so the request count below covers the search
    // alone.
    m_service->faults().clearRecorded();

    // All four names contain the keyword when case is ignored, yet one is returned: the match is
    // on the whole name and on case.
    const QList<Product> named = awaitTask(ProductFormRules::productsNamedExactly(QStringLiteral("Sugar")));
    QCOMPARE(named.size(), 1);
    QCOMPARE(named.first().id, sugar);
    const auto requests = m_service->faults().requestsTo(QStringLiteral("/inventory/me"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query, QByteArray("keyword=Sugar&page=1&limit=20"));

    // The trailing space is not trimmed away before comparing, so "Sugar " finds nothing although
    // "Sugar" is stored.
    QVERIFY(awaitTask(ProductFormRules::productsNamedExactly(QStringLiteral("Sugar "))).isEmpty());
    QCOMPARE(ProductFormRules::subProductNameMessage(QStringLiteral("Sugar "), false),
             std::optional<QString>(QStringLiteral("No product has exactly this name")));
}

void TestProductFormRules::exactNameAmongMany()
{
    startService();
    // Named exactly: the oldest and the newest of many that hold the name.
    const QString tea = storeProduct(QStringLiteral("Tea"));
    // With the three others this makes 48 names holding the keyword, more than two pages of 20. In
    // order of creation the first and last would fall on different pages, so finding both in one
    // request depends on the ranking.
    for (int i = 0; i < 45; ++i)
        storeProduct(QStringLiteral("Green Tea %1").arg(i));
    storeProduct(QStringLiteral("TEA"));
    const QString twin = storeProduct(QStringLiteral("Tea"));
    m_service->faults().clearRecorded();

    const QList<Product> named = awaitTask(ProductFormRules::productsNamedExactly(QStringLiteral("Tea")));
    QStringList ids;
    for (const Product &product : named)
        ids.append(product.id.value_or(QString()));
    // Both lists are sorted because the order between two products of the same name is not part of
    // the rule.
    ids.sort();
    QStringList expected{tea, twin};
    expected.sort();
    QCOMPARE(ids, expected);
    // The service ranks whole names first: the rest is not read.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/inventory/me")).size(), 1);
}

void TestProductFormRules::blankNameAsksNothing()
{
    startService();
    m_service->faults().clearRecorded();
    // Blank text must be caught before the search: the next check allows no request of any kind,
    // and a blank name gets no message either, as its row counts as empty.
    QVERIFY(awaitTask(ProductFormRules::productsNamedExactly(QStringLiteral("  "))).isEmpty());
    QVERIFY(m_service->faults().requests().isEmpty());
    QCOMPARE(ProductFormRules::subProductNameMessage(QStringLiteral("  "), false), std::nullopt);
}

void TestProductFormRules::rowsBecomeSubProducts()
{
    Product sugar;
    sugar.name = QStringLiteral("Sugar");
    sugar.id = QStringLiteral("65f0c0ffee0000000000a001");
    Product milk;
    milk.name = QStringLiteral("Milk");
    milk.id = QStringLiteral("65f0c0ffee0000000000a002");
    Product milk2 = milk;
    milk2.id = QStringLiteral("65f0c0ffee0000000000a003");

    // Products and quantities pair up by row index. The second row found no product, so it is
    // skipped along with its "1", and the third row still takes "0.5". That row matched two
    // products of one name, and each becomes a sub-product with the full 0.5.
    const QList<SubProduct> subs = ProductFormRules::subProductsOf(
        {{sugar}, {}, {milk, milk2}}, {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0.5")});
    Json body = Json::array();
    for (const SubProduct &sub : subs)
        body.push_back(sub.toMap());
    COMPARE_JSON(body,
                 TestJson::parse(R"([{"name":"Sugar","inventoryId":"65f0c0ffee0000000000a001","quantity":2.0},)"
                                 R"({"name":"Milk","inventoryId":"65f0c0ffee0000000000a002","quantity":0.5},)"
                                 R"({"name":"Milk","inventoryId":"65f0c0ffee0000000000a003","quantity":0.5}])"));
}

void TestProductFormRules::missingTextsAreNotSentAsNull()
{
    Json stored = TestJson::parse(R"({"_id":"65f0c0ffee0000000000a001","name":"Tea","sellingPrice":"10",)"
                                  R"("quantity":3,"available":true})");
    ProductFormInput input = ProductFormInput::fromMap(stored);
    // A text missing from the stored product is read as the word null, which would be saved as a
    // real code if it were sent on.
    QCOMPARE(input.hsn, std::optional<QString>(QStringLiteral("null")));
    input.mrp = QStringLiteral(" ");
    input.batchNumber = QStringLiteral("null");

    // Three outcomes follow from this call: the hsn goes as a JSON null, the blank MRP as an empty
    // text, and the batch number's key is left out.
    ProductFormRules::prepareForSave(input, false, false);
    const Json body = input.toMap();
    COMPARE_JSON(body["hsn"], Json());
    COMPARE_JSON(body["mrp"], Json(""));
    QVERIFY(!body.contains("batchNumber"));
    // Searches for the word in quotes, so genuine JSON nulls in the body do not trip it.
    QVERIFY(!TestJson::dumped(body).contains(QStringLiteral("\"null\"")));

    ProductFormInput typed;
    typed.hsn = QStringLiteral(" 0902 ");
    typed.mrp = QStringLiteral(" 110");
    typed.batchNumber = QStringLiteral("B-7");
    // Real values survive, with the spaces around them removed: " 0902 " is held as "0902"
    // afterwards.
    ProductFormRules::prepareForSave(typed, false, false);
    QCOMPARE(typed.hsn, std::optional<QString>(QStringLiteral("0902")));
    QCOMPARE(typed.mrp, std::optional<QString>(QStringLiteral("110")));
    QCOMPARE(typed.batchNumber, std::optional<QString>(QStringLiteral("B-7")));
}

// Emptied fields of a stored product go as no value, so the service clears them.
void TestProductFormRules::emptiedCodesAreSentAsNoValue()
{
    ProductFormInput edited = ProductFormInput::fromMap(TestJson::parse(
        R"({"_id":"65f0c0ffee0000000000a001","name":"Tea","sellingPrice":"10","barCode":"8901","batchNumber":"B-7"})"));
    edited.barCode = QString();
    edited.batchNumber = QStringLiteral("  ");
    // The fourth argument, left out in the other tests, is set here for an edit of a stored
    // product. The emptied bar code must then stay in the body as null, and the blank batch number
    // goes as an empty text; a missing key would not tell the service to clear anything.
    ProductFormRules::prepareForSave(edited, false, false, true);
    const Json body = edited.toMap();
    QVERIFY(body.contains("barCode"));
    COMPARE_JSON(body["barCode"], Json());
    COMPARE_JSON(body["batchNumber"], Json(""));
}

void TestProductFormRules::gstOffSendsNoParts()
{
    // Serves as the source for three copies, because prepareForSave changes the input it is given.
    ProductFormInput withGst;
    withGst.gstRate = QStringLiteral("18");
    withGst.saleIGST = QStringLiteral("18.00");
    withGst.basePurchasePrice = QStringLiteral("50.00");
    withGst.condition = true;

    // A new product: no GST keys at all.
    ProductFormInput fresh = withGst;
    ProductFormRules::prepareForSave(fresh, false, false);
    const Json freshBody = fresh.toMap();
    for (const char *key : {"GSTRate", "saleIGST", "basePurchasePrice", "GSTincluded", "condition"})
        QVERIFY2(!freshBody.contains(key), key);

    // A product that had GST details clears them on the service.
    ProductFormInput edited = withGst;
    // The third argument says the product had GST before. All nine keys then go as null, even
    // those never filled in here, such as saleSGST.
    ProductFormRules::prepareForSave(edited, false, true);
    const Json editedBody = edited.toMap();
    for (const char *key : {"GSTRate", "saleSGST", "saleCGST", "saleIGST", "purchaseSGST", "purchaseCGST",
                            "purchaseIGST", "baseSellingPrice", "basePurchasePrice"})
        COMPARE_JSON(editedBody[key], Json());

    // On, the parts go as held.
    ProductFormInput on = withGst;
    // With GST on, the text "18.00" stays as it is and is not turned into a number.
    ProductFormRules::prepareForSave(on, true, false);
    COMPARE_JSON(on.toMap()["saleIGST"], Json("18.00"));
}

QTEST_GUILESS_MAIN(TestProductFormRules)
#include "tst_productformrules.moc"
