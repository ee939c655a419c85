// The product form in the real window against the real service: what a new,
// edited or copied product is sent and stored as, the GST parts it carries
// in either mode, sub-products found by exact name, the messages under the
// fields, and how a save that outlives the form reports its outcome.

#include <any>
#include <memory>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include "api/productbody.h"
#include "awaittask.h"
#include "core/net/apiv1service.h"
#include "core/products/productservice.h"
#include "core/products/searchproductservices.h"
#include "core/platform/camerascanner.h"
#include "fakecamerascanner.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "store/productstore.h"
#include "store/writetransaction.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/app/createproductargs.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/customtextfield2.h"
#include "ui/products/createproduct.h"
#include "ui/products/subproductnamefield.h"

using ScreenDriver::named;

namespace {

const QString kEmail = QStringLiteral("owner@form.test");
const QString kPassword = QStringLiteral("form-pass-1");
const QString kRoute = QStringLiteral("/create-product");
// Besides naming the switch, this marks a Step as a switch setting: the test loop compares the
// step's field with it and calls setGst() in place of typing.
const QString kGstSwitch = QStringLiteral("gstSwitch");

// The form mixes three field classes that each have their own errorText(), so they are tried in
// turn. A null or unknown widget gives a text no field shows, so a misspelt name fails the
// comparison and does not pass for a field without an error.
QString errorOf(QWidget *field)
{
    if (auto *one = qobject_cast<CustomTextField *>(field))
        return one->errorText();
    if (auto *two = qobject_cast<CustomTextField2 *>(field))
        return two->errorText();
    if (auto *sub = qobject_cast<SubProductNameField *>(field))
        return sub->errorText();
    return QStringLiteral("(not a field)");
}

// One thing done on the form: a field typed, the GST switch set ("on" or
// "off"), or, with no text, a mode's radio button clicked.
struct Step
{
    // The object name of the control. In the "shown" column of the GST test the same struct holds
    // an expectation: this field should read that text.
    QString field;
    // An empty text already means a click on a radio button, so a Step cannot be used to empty a
    // field.
    QString text;
};

// Reads the line edit named "field" inside the control. A control that cannot be found gives "(no
// field)", which keeps a failed lookup apart from a field that is really empty.
QString textOf(QWidget *field)
{
    auto *edit = field ? field->findChild<QLineEdit *>(QStringLiteral("field")) : nullptr;
    return edit ? edit->text() : QStringLiteral("(no field)");
}

} // namespace

using Steps = QList<Step>;
// Lets the step lists travel through the columns of a data-driven test. The macro specialises a
// template and so stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(GstMode)

class TestCreateProduct : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newProductIsCreatedAsTyped();
    void gstFieldsAreSentAsTyped_data();
    void gstFieldsAreSentAsTyped();
    void editShowsAndUpdatesTheProduct();
    void editWithGstTurnedOffClearsIt();
    void clearedBarcodeAndBatchAreCleared();
    void emptiedQuantityNeverZeroesTheStock_data();
    void emptiedQuantityNeverZeroesTheStock();
    void saveSaysWhatTheServiceKept();
    void copyIsSavedAsANewProduct();
    void failedLoadAllowsNoSave_data();
    void failedLoadAllowsNoSave();
    void saveWaitsForTheLoad();
    void invalidFieldsKeepTheFormOpen();
    void excludedModeNeedsItsBase();
    void subProductsAreFoundByExactName();
    void subProductRowsAfterAFailedSave();
    void subProductSuggestions();
    void subProductSuggestionShowsACart();
    void refusedSaveIsReported_data();
    void refusedSaveIsReported();
    void failedPictureStepIsNoFailedSave();
    void scanFillsTheBarcode();
    void desktopScanReadsTheWedgeScanner();
    void pictureBoxPointsToTheMobileApp();

private:
    // An id in the arguments makes this wait for the product to load; without one the form comes
    // back at once.
    CreateProduct *open(CreateProductArgs args = {});
    CreateProduct *form();
    QWidget *field(const QString &name);
    void type(const QString &fieldName, const QString &text);
    void setGst(bool on);
    void save();
    // The one create or update request of the last save, and the product stored by it.
    Json savedBody(const QString &path);
    // Goes through the service's own API and its checks; storeOlderProduct() writes past them for
    // a record the API would refuse.
    QString storeProduct(const Json &body);
    QString storeOlderProduct(Json record);
    Json storedProduct(const QString &id);

    // Declared ahead of m_shell and so destroyed after it, as the shell is built on a reference to
    // it.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    // The business the test account belongs to. A row written straight into the store needs it as
    // its owner.
    QString m_businessId;
};

void TestCreateProduct::initTestCase()
{
    // Set once for the process, before init() builds the first service and window, so that neither
    // touches the user's own files.
    QStandardPaths::setTestModeEnabled(true);
}

void TestCreateProduct::init()
{
    // A new service for each test means an empty catalogue, which is why tests can expect exact
    // product counts without deleting anything.
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    // The account has to exist before the shell below signs in with it.
    m_businessId = m_service->createAccount(kEmail, kPassword);
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    m_shell->app().resize(1366, 768);
}

void TestCreateProduct::cleanup()
{
    // The scanner instance and the haptics handler are set through static calls and would last
    // into the next test. The handlers count into a local variable of the test that set them, so
    // they have to go once that test has returned.
    CameraScanner::setInstance(nullptr);
    Haptics::setHandler({});
    // The window goes first, while the service it talks to is still there.
    m_shell.reset();
    m_service.reset();
}

// Opens the form with a clean record of requests, so the counts a test makes later leave out its
// own preparation. It gives null when another page is on top or when the load does not end in
// time, so callers check the result.
CreateProduct *TestCreateProduct::open(CreateProductArgs args)
{
    m_service->faults().clearRecorded();
    // Has to be read before the arguments are moved away in the next line.
    const bool loads = args.id.has_value();
    m_shell->open(kRoute, std::move(args));
    auto *page = form();
    // A failed load also ends the loading state, so this returns the page then too; loadFailed()
    // tells the two apart.
    if (page && loads && !QTest::qWaitFor([page] { return !page->isLoading(); }, kTryMs))
        return nullptr;
    return page;
}

// Follows whatever page is on top, and gives null once the form has closed. Tests compare it with
// the page they opened to show that a refused save left the form in place.
CreateProduct *TestCreateProduct::form()
{
    return qobject_cast<CreateProduct *>(m_shell->topPage());
}

// Searches under the page now on top, so it is of use only while a form is open.
QWidget *TestCreateProduct::field(const QString &name)
{
    return named(form(), name);
}

// Replaces the whole content of a field by key presses, as a user would. A failed check in here
// ends only this helper and not the test that called it.
void TestCreateProduct::type(const QString &fieldName, const QString &text)
{
    QWidget *target = field(fieldName);
    QVERIFY2(target, qPrintable(fieldName));
    auto *edit = target->findChild<QLineEdit *>(QStringLiteral("field"));
    QVERIFY(edit);
    // With everything selected, the first key replaces the old content instead of adding to it.
    edit->selectAll();
    // An empty text has no key to press, so the selection is deleted with Backspace. That counts
    // as an edit by the user, which setting the text from code would not.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        ScreenDriver::type(target, text);
}

// Brings the switch to the wanted state and checks what follows from it. Like type(), it ends only
// itself on a failed check.
void TestCreateProduct::setGst(bool on)
{
    auto *toggle = named<QCheckBox>(form(), QStringLiteral("gstSwitch"));
    QVERIFY(toggle);
    // A click toggles, so it is made only when the state differs; otherwise asking for "on" twice
    // would turn GST off.
    if (toggle->isChecked() != on)
        toggle->click();
    QCOMPARE(form()->gstSwitch(), on);
    // The GST block can be found exactly while the switch is on, so its fields can be typed into
    // only after setGst(true).
    QCOMPARE(named<QWidget>(form(), QStringLiteral("gstBlock")) != nullptr, on);
}

// Clicks and returns. When the input is accepted the form closes with this click, so any field
// that matters has to be read beforehand.
void TestCreateProduct::save()
{
    ScreenDriver::click(named<CustomButton>(form(), QStringLiteral("saveButton")));
}

// Waits for the save to reach the path, then for the work that follows it, so the caller can read
// the stored product straight afterwards. A null body comes back when no request arrived in time
// or when there was more than one, and the caller's comparison then fails.
Json TestCreateProduct::savedBody(const QString &path)
{
    Json body;
    if (!QTest::qWaitFor([&] { return !m_service->faults().requestsTo(path).isEmpty(); }, kTryMs))
        return body;
    const auto requests = m_service->faults().requestsTo(path);
    // Two requests would mean the form saved twice, so no body is picked from them.
    if (requests.size() == 1)
        body = TestJson::bodyOf(requests.first());
    // Stored before the picture step goes out, which follows a store the service
    // took (and only such a one): let it go out and be answered too.
    (void)QTest::qWaitFor(
        [&] { return !m_service->faults().requestsTo(QStringLiteral("/inventory/image")).isEmpty(); });
    (void)QTest::qWaitFor([&] { return m_service->service().service().requestsInProgress() == 0; }, kTryMs);
    // The outcomes of both waits above are ignored on purpose: a refused store sends no picture
    // step, and for it the first wait simply runs out.
    return body;
}

// Stores a product past the form and returns the id the service gave it. The body has to be one
// the service accepts, since the id is read from the reply without a check.
QString TestCreateProduct::storeProduct(const Json &body)
{
    const ApiResponse reply = awaitTask(ApiV1Service::postRequest(QStringLiteral("/inventory/new"), body));
    return QString::fromStdString(reply.data["inventory"]["_id"].get<std::string>());
}

// A product stored before the service held its GST parts to its prices, as it
// was stored then: straight into the catalogue, the service's own keys added.
QString TestCreateProduct::storeOlderProduct(Json record)
{
    // A fixed id is enough, as each test has a service of its own and stores at most one such
    // product.
    const QString id = QStringLiteral("65f0c0ffee00000000000b01");
    record["_id"] = id.toStdString();
    record["user"] = m_businessId.toStdString();
    record["createdAt"] = "2024-03-01T10:00:00.000Z";
    record["updatedAt"] = "2024-03-01T10:00:00.000Z";
    record["__v"] = 0;
    svc::ProductStore products(m_service->service().store());
    svc::WriteTransaction transaction(products.database());
    // The record is brought into canonical form before the row is made from it. The owner is
    // passed separately and has to be the signed-in business, or the form could not load the
    // product.
    svc::ProductRow row = svc::ProductBody::row(m_businessId, svc::ProductBody::canonical(record));
    row.createdMs = products.nextCreatedMs(m_businessId, QDateTime::currentMSecsSinceEpoch());
    products.insert(row);
    // The insert has to be committed before the id is returned, because the form will read the
    // product through the service.
    transaction.commit();
    return id;
}

// Reads the product back over the API, so tests compare what the service would hand to any client
// and not what the form believes it sent.
Json TestCreateProduct::storedProduct(const QString &id)
{
    return awaitTask(ProductService().getProduct(id)).data["inventory"];
}

void TestCreateProduct::newProductIsCreatedAsTyped()
{
    CreateProduct *page = open();
    QVERIFY(page);
    // Without an id there is nothing to load, so the status line stays hidden.
    QCOMPARE(named<QLabel>(page, QStringLiteral("loadStatus"))->isVisible(), false);
    QVERIFY(!page->gstSwitch());
    QVERIFY(!named<QWidget>(page, QStringLiteral("gstBlock")));
    QCOMPARE(page->subProductRowCount(), 0);

    type(QStringLiteral("nameField"), QStringLiteral("Masala Chai 250g"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("118"));
    type(QStringLiteral("quantityField"), QStringLiteral("20"));
    type(QStringLiteral("hsnField"), QStringLiteral("0902"));
    type(QStringLiteral("mrpField"), QStringLiteral("125"));
    type(QStringLiteral("unitField"), QStringLiteral("pack"));
    type(QStringLiteral("barcodeField"), QStringLiteral("8901234500017"));
    save();

    // The form goes at once; the save goes on without it.
    QCOMPARE(m_shell->routeNames().last(), ShellFixture::kBaseRoute);
    // The prices, quantity and MRP go out as texts just as typed. The purchase price was left
    // empty and becomes "0", and with GST off the tax keys are left out altogether.
    const Json body = savedBody(QStringLiteral("/inventory/new"));
    COMPARE_JSON(body,
                 TestJson::parse(R"({"name":"Masala Chai 250g","purchasePrice":"0","sellingPrice":"118",)"
                                 R"("barCode":"8901234500017","quantity":"20","hsn":"0902","id":null,)"
                                 R"("sellerName":null,"available":true,"mrp":"125","subProducts":[]})"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Product created")), kTryMs);

    const QList<Product> listed = awaitTask(SearchProductServices().allproduct(1));
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().name, QStringLiteral("Masala Chai 250g"));
    // The quantity was sent as the text "20" and reads back as a number.
    QCOMPARE(listed.first().quantity, 20.0);
    // A product without GST has the text "null" as its rate once it is read into a Product, not an
    // empty one.
    QCOMPARE(listed.first().gstRate, QStringLiteral("null"));
}

// Each row is a short script of what is done on the form, followed by what the form should show
// before the save and the complete body it should send.
void TestCreateProduct::gstFieldsAreSentAsTyped_data()
{
    QTest::addColumn<Steps>("steps");
    // Computed fields and their texts, read before Save; an empty list leaves them unchecked.
    QTest::addColumn<Steps>("shown");
    QTest::addColumn<QStringList>("readOnly");
    QTest::addColumn<GstMode>("mode");
    // In Included mode the typed price contains the GST. At 18 %, 118 / 1.18 gives the base 100.00
    // and a tax of 18.00, sent whole as IGST and in halves of 9.00 as SGST and CGST. The purchase
    // price 59 gives 50.00, 9.00 and 4.50 in the same way.
    QTest::addColumn<QByteArray>("body");

    const Step on{kGstSwitch, QStringLiteral("on")};
    // In the Coffee row the price becomes 236 while GST is off. Were the earlier parts kept, the
    // base would still be 100.00; Save works out 236 / 1.18 = 200.00 with a tax of 36.00, in
    // halves of 18.00.
    const Step off{kGstSwitch, QStringLiteral("off")};
    // In Excluded mode the base is typed and the price follows: 99.99 × 1.18 = 117.9882. The field
    // shows it rounded as 117.99, while the body carries the unrounded number, which as a double
    // prints as 117.98819999999999. The tax of 17.9982 is rounded to 18.00.
    const Step excluded{QStringLiteral("excludedRadio"), QString()};
    // Shortens the rows below; in the list of shown fields it states an expectation, not something
    // to type.
    const auto typed = [](const char *field, const char *text) {
        return Step{QString::fromLatin1(field), QString::fromLatin1(text)};
    };

    // Included is the mode GST starts in: the bases are computed and read only.
    QTest::newRow("included sends its parts")
        << Steps{typed("nameField", "Tea"), on, typed("gstRateField", "18"), typed("sellingPriceField", "118"),
                 typed("purchasePriceField", "59")}
        << Steps{typed("baseSellingPriceField", "100.00"), typed("basePurchasePriceField", "50.00")}
        << QStringList{QStringLiteral("baseSellingPriceField")} << GstMode::Included
        << QByteArray(R"({"name":"Tea","purchasePrice":"59","sellingPrice":"118","barCode":null,"quantity":null,)"
                      R"("hsn":null,"id":null,"GSTRate":"18","saleSGST":"9.00","saleCGST":"9.00","saleIGST":"18.00",)"
                      R"("purchaseSGST":"4.50","purchaseCGST":"4.50","purchaseIGST":"9.00","condition":true,)"
                      R"("baseSellingPrice":"100.00","basePurchasePrice":"50.00","sellerName":null,)"
                      R"("available":true,"GSTincluded":true,"mrp":"","subProducts":[]})");
    // Excluded adds the GST to the typed base; with no purchase price typed,
    // Save takes 0 and its parts come out as 0.
    QTest::newRow("excluded adds GST to the base")
        << Steps{typed("nameField", "Biscuits"), on, typed("gstRateField", "18"), excluded,
                 typed("baseSellingPriceField", "99.99")}
        << Steps{typed("sellingPriceField", "117.99")} << QStringList{QStringLiteral("sellingPriceField")}
        << GstMode::Excluded
        << QByteArray(R"({"name":"Biscuits","purchasePrice":"0","sellingPrice":"117.98819999999999","barCode":null,)"
                      R"("quantity":null,"hsn":null,"id":null,"GSTRate":"18","saleSGST":"9.00","saleCGST":"9.00",)"
                      R"("saleIGST":"18.00","purchaseSGST":"0.00","purchaseCGST":"0.00","purchaseIGST":"0.00",)"
                      R"("condition":true,"baseSellingPrice":"99.99","basePurchasePrice":"0.00","sellerName":null,)"
                      R"("available":true,"GSTincluded":false,"mrp":"","subProducts":[]})");
    // Off, the price changes with nothing computed; on again, nothing is
    // computed either: the parts are computed again at Save.
    QTest::newRow("parts computed again at save")
        << Steps{typed("nameField", "Coffee"),
                 on,
                 typed("gstRateField", "18"),
                 typed("sellingPriceField", "118"),
                 off,
                 typed("sellingPriceField", "236"),
                 on}
        << Steps{} << QStringList{} << GstMode::Included
        << QByteArray(R"({"name":"Coffee","purchasePrice":"0","sellingPrice":"236","barCode":null,"quantity":null,)"
                      R"("hsn":null,"id":null,"GSTRate":"18","saleSGST":"18.00","saleCGST":"18.00","saleIGST":"36.00",)"
                      R"("purchaseSGST":"0.00","purchaseCGST":"0.00","purchaseIGST":"0.00","condition":true,)"
                      R"("baseSellingPrice":"200.00","basePurchasePrice":"0.00","sellerName":null,"available":true,)"
                      R"("GSTincluded":true,"mrp":"","subProducts":[]})");
    // The rate of 5 was typed before GST went off, yet neither it nor any tax key is sent. They
    // are left out and not sent as null, as this is a new product with nothing stored to clear.
    QTest::newRow("off sends no parts")
        << Steps{typed("nameField", "Salt"), on, typed("gstRateField", "5"), typed("sellingPriceField", "20"), off}
        << Steps{} << QStringList{} << GstMode::Included
        << QByteArray(R"({"name":"Salt","purchasePrice":"0","sellingPrice":"20","barCode":null,"quantity":null,)"
                      R"("hsn":null,"id":null,"sellerName":null,"available":true,"mrp":"","subProducts":[]})");
}

void TestCreateProduct::gstFieldsAreSentAsTyped()
{
    QFETCH(Steps, steps);
    QFETCH(Steps, shown);
    QFETCH(QStringList, readOnly);
    QFETCH(GstMode, mode);
    QFETCH(QByteArray, body);
    CreateProduct *page = open();
    QVERIFY(page);
    // Three kinds of step: the switch by its name, a radio button when the text is empty, and
    // otherwise typing. The switch has to be tested first, because its steps have a text too.
    for (const Step &step : steps) {
        if (step.field == kGstSwitch)
            setGst(step.text == QLatin1String("on"));
        else if (step.text.isEmpty())
            named<QRadioButton>(page, step.field)->click();
        else
            type(step.field, step.text);
        // The checks inside setGst() and type() return only from those helpers, so the loop has to
        // ask whether one failed before it takes the next step.
        if (QTest::currentTestFailed())
            return;
    }
    // Has to come before the save, which closes the form and takes the fields with it.
    for (const Step &computed : shown)
        QCOMPARE(textOf(field(computed.field)), computed.text);
    for (const QString &name : readOnly)
        QVERIFY2(named<QLineEdit>(field(name), QStringLiteral("field"))->isReadOnly(), qPrintable(name));
    QCOMPARE(page->gstMode(), mode);
    // The radio buttons are looked for only with GST on. The mode itself outlasts the switch: the
    // row that ends with GST off still expects Included.
    if (page->gstSwitch()) {
        const QString radio = mode == GstMode::Included ? QStringLiteral("includedRadio")
                                                        : QStringLiteral("excludedRadio");
        QVERIFY(named<QRadioButton>(page, radio)->isChecked());
    }
    save();

    // Compares the complete body, so a key too many fails the row just as a wrong value does.
    const Json sent = savedBody(QStringLiteral("/inventory/new"));
    COMPARE_JSON(sent, TestJson::parse(body.constData()));
    // The stored product reads back with the parts sent.
    const Product stored = awaitTask(SearchProductServices().allproduct(1)).first();
    // A key that was not sent is expected to read back as the text "null", which is how a Product
    // shows a value the service does not hold.
    const auto sentText = [&sent](const char *key) {
        return sent.contains(key) ? QString::fromStdString(sent[key].get<std::string>()) : QStringLiteral("null");
    };
    QCOMPARE(stored.gstRate, sentText("GSTRate"));
    QCOMPARE(stored.saleIGST, sentText("saleIGST"));
    QCOMPARE(stored.baseSellingPrice, sentText("baseSellingPrice"));
    QCOMPARE(stored.basePurchasePrice, sentText("basePurchasePrice"));
}

void TestCreateProduct::editShowsAndUpdatesTheProduct()
{
    // Its sale parts do not match its price: the service takes no such product now.
    const QString id = storeOlderProduct(TestJson::parse(
        R"({"name":"Basmati Rice 1kg","purchasePrice":"112","sellingPrice":"150","barCode":"8900000000111",)"
        R"("quantity":-3,"hsn":null,"GSTRate":"12","saleSGST":"1","saleCGST":"1","saleIGST":"2",)"
        R"("purchaseSGST":"6.00","purchaseCGST":"6.00","purchaseIGST":"12.00",)"
        R"("baseSellingPrice":"1","basePurchasePrice":"100.00","sellerName":null,"available":true,)"
        R"("GSTincluded":true,"batchNumber":"BR-01","mrp":160,"expiryDate":"2031-01-31T00:00:00.000Z",)"
        R"("subProducts":[]})"));
    // The record comes from before the present checks, so this also shows that such a product can
    // still be opened and saved.
    CreateProduct *page = open(CreateProductArgs{.id = id});
    QVERIFY(page);
    QVERIFY(!page->loadFailed());
    QCOMPARE(textOf(field(QStringLiteral("nameField"))), QStringLiteral("Basmati Rice 1kg"));
    QCOMPARE(textOf(field(QStringLiteral("batchField"))), QStringLiteral("BR-01"));
    QCOMPARE(textOf(field(QStringLiteral("barcodeField"))), QStringLiteral("8900000000111"));
    // A stock below zero is shown as it is and not raised to 0.
    QCOMPARE(textOf(field(QStringLiteral("quantityField"))), QStringLiteral("-3"));
    QCOMPARE(textOf(field(QStringLiteral("mrpField"))), QStringLiteral("160"));
    // A null HSN shows as a single space. Left untouched it still goes out as null, as the body
    // below shows.
    QCOMPARE(textOf(field(QStringLiteral("hsnField"))), QStringLiteral(" "));
    // Day and month are shown without leading zeros: 2031-01-31 becomes 31/1/2031.
    QCOMPARE(textOf(field(QStringLiteral("expiryField"))), QStringLiteral("31/1/2031"));
    QVERIFY(page->gstSwitch());
    // With the rate 12 and the price 150 the base is 150 / 1.12 = 133.93, which replaces the
    // stored base of 1.
    QCOMPARE(textOf(field(QStringLiteral("gstRateField"))), QStringLiteral("12"));
    // The stored parts did not match the price: the load computed them again.
    QCOMPARE(textOf(field(QStringLiteral("baseSellingPriceField"))), QStringLiteral("133.93"));

    // 168 / 1.12 = 150.00, so the tax is 18.00 in halves of 9.00. The purchase side is not touched
    // and keeps its parts: 112 / 1.12 = 100.00 with 12.00 and 6.00.
    type(QStringLiteral("sellingPriceField"), QStringLiteral("168"));
    save();

    // The update path carries the id, and the body repeats it. The negative quantity has to pass
    // the form's own check to get this far.
    const Json body = savedBody(QStringLiteral("/update/inventory/") + id);
    COMPARE_JSON(
        body,
        TestJson::parse(
            QStringLiteral(R"({"name":"Basmati Rice 1kg","purchasePrice":"112","sellingPrice":"168",)"
                           R"("barCode":"8900000000111","quantity":"-3","hsn":null,"id":"%1",)"
                           R"("expiryDate":"2031-01-31T00:00:00.000","GSTRate":"12","saleSGST":"9.00",)"
                           R"("saleCGST":"9.00","saleIGST":"18.00","purchaseSGST":"6.00","purchaseCGST":"6.00",)"
                           R"("purchaseIGST":"12.00","condition":true,"baseSellingPrice":"150.00",)"
                           R"("basePurchasePrice":"100.00","sellerName":null,"available":true,"GSTincluded":true,)"
                           R"("batchNumber":"BR-01","mrp":"160","subProducts":[]})")
                .arg(id)));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Product updated")), kTryMs);
    const Json stored = storedProduct(id);
    COMPARE_JSON(stored["sellingPrice"], Json("168"));
    COMPARE_JSON(stored["saleIGST"], Json("18.00"));
    // Sent as the text "-3" but stored as a number, while the prices stay texts.
    COMPARE_JSON(stored["quantity"], Json(-3));
    // Still one product: the edit changed the stored record and created none beside it.
    QCOMPARE(awaitTask(SearchProductServices().allproduct(1)).size(), 1);
}

// Emptying Barcode and Batch number on an edit clears them on the service too.
void TestCreateProduct::clearedBarcodeAndBatchAreCleared()
{
    const QString id = storeProduct(TestJson::parse(
        R"({"name":"Toor Dal","sellingPrice":"140","barCode":"8901725121020","batchNumber":"TD-07","quantity":"12"})"));
    CreateProduct *page = open(CreateProductArgs{.id = id});
    QVERIFY(page);
    QCOMPARE(textOf(field(QStringLiteral("barcodeField"))), QStringLiteral("8901725121020"));
    QCOMPARE(textOf(field(QStringLiteral("batchField"))), QStringLiteral("TD-07"));
    // Both fields are emptied by key presses, as type() does for an empty text.
    type(QStringLiteral("barcodeField"), QString());
    type(QStringLiteral("batchField"), QString());
    save();

    const Json body = savedBody(QStringLiteral("/update/inventory/") + id);
    // The key has to be there with null in it. Asking with contains() first tells a barcode that
    // is to be cleared from one that was not sent at all.
    QVERIFY2(body.contains("barCode") && body["barCode"].is_null(), body.dump().c_str());
    // Only the presence of the key is required here; that the batch number is really cleared is
    // checked on the stored product.
    QVERIFY2(body.contains("batchNumber"), body.dump().c_str());
    const Json stored = storedProduct(id);
    COMPARE_JSON(stored["barCode"], Json());
    COMPARE_JSON(stored["batchNumber"], Json());
    // A field nobody touched comes through the same save unchanged.
    COMPARE_JSON(stored["name"], Json("Toor Dal"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Product updated")), kTryMs);
}

// Blanks are tried besides an empty field, since a text of two spaces is not empty and yet holds
// no number.
void TestCreateProduct::emptiedQuantityNeverZeroesTheStock_data()
{
    QTest::addColumn<QString>("emptied"); // what is left in Quantity
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "  ";
}

void TestCreateProduct::emptiedQuantityNeverZeroesTheStock()
{
    QFETCH(QString, emptied);
    const QString id = storeProduct(
        TestJson::parse(R"({"name":"Toor Dal","sellingPrice":"140","purchasePrice":"120","quantity":"12"})"));
    CreateProduct *page = open(CreateProductArgs{.id = id});
    QVERIFY(page);
    QCOMPARE(textOf(field(QStringLiteral("quantityField"))), QStringLiteral("12"));
    type(QStringLiteral("quantityField"), emptied);
    // A second, valid change gives the save something to store, so the refusal is due to the
    // quantity alone.
    type(QStringLiteral("sellingPriceField"), QStringLiteral("145"));
    save();

    // Refused under the field: nothing is sent and the stock stays.
    QTRY_COMPARE_WITH_TIMEOUT(errorOf(field(QStringLiteral("quantityField"))),
                              QStringLiteral("Enter the quantity in stock (it was 12)"), kTryMs);
    QCOMPARE(form(), page);
    // Lets a wrongly sent update arrive before its absence is checked and the stock is read.
    m_service->settle();
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/update/inventory/") + id).isEmpty());
    COMPARE_JSON(storedProduct(id)["quantity"], Json(12));

    // The same form is used again: the refusal must leave it able to save as soon as a quantity is
    // there.
    type(QStringLiteral("quantityField"), QStringLiteral("15"));
    save();
    const Json body = savedBody(QStringLiteral("/update/inventory/") + id);
    COMPARE_JSON(body["quantity"], Json("15"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Product updated")), kTryMs);
    COMPARE_JSON(storedProduct(id)["quantity"], Json(15));
    // The price was typed before the refused save and not again, so it has to have stayed in the
    // form.
    COMPARE_JSON(storedProduct(id)["sellingPrice"], Json("145"));
}

// A service that keeps a field as it was is not reported as having stored the form.
void TestCreateProduct::saveSaysWhatTheServiceKept()
{
    // The barcode and batch number are given so that one can be changed and the other left alone.
    const QString id = storeProduct(
        TestJson::parse(R"({"name":"Toor Dal","sellingPrice":"140","barCode":"8901725121020","batchNumber":"TD-07"})"));
    CreateProduct *page = open(CreateProductArgs{.id = id});
    QVERIFY(page);
    // As a service that leaves keys it is sent empty: the stored record comes back unchanged.
    Json kept = storedProduct(id);
    // The answer is a plain 200 that carries the old record, so only a comparison of what was sent
    // with what came back can reveal that the change was not kept.
    m_service->faults().respond(QStringLiteral("/update/inventory/") + id, 200,
                                TestJson::bytes(Json{{"inventory", kept}}), "PUT");
    // One field is cleared and one changed, to cover both kinds of difference.
    type(QStringLiteral("barcodeField"), QString());
    type(QStringLiteral("nameField"), QStringLiteral("Toor Dal 1kg"));
    save();

    QTRY_VERIFY_WITH_TIMEOUT(!m_service->faults().requestsTo(QStringLiteral("/update/inventory/") + id).isEmpty(),
                             kTryMs);
    // The message names the fields that differ, Name before Barcode although the barcode was
    // edited first. The batch number was left alone and matches, so it is not listed.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_shell->shown(SnackBarKind::Error,
                       QStringLiteral("Product updated, but the service did not store: Name, Barcode")),
        kTryMs);
    // The two messages exclude each other: a partly kept save must not be announced as a success
    // as well.
    QVERIFY(!m_shell->shown(SnackBarKind::Success, QStringLiteral("Product updated")));
}

// An edit has stored tax values to get rid of, so the keys are sent as null. A new product saved
// without GST leaves them out instead.
void TestCreateProduct::editWithGstTurnedOffClearsIt()
{
    const QString id = storeProduct(TestJson::parse(
        R"({"name":"Ghee","sellingPrice":"560","quantity":"4","GSTRate":"12","saleSGST":"30.00","saleCGST":"30.00",)"
        R"("saleIGST":"60.00","baseSellingPrice":"500.00","condition":true,"GSTincluded":true})"));
    CreateProduct *page = open(CreateProductArgs{.id = id});
    QVERIFY(page);
    setGst(false);
    save();

    const Json body = savedBody(QStringLiteral("/update/inventory/") + id);
    COMPARE_JSON(body["GSTRate"], Json());
    COMPARE_JSON(body["saleIGST"], Json());
    const Json stored = storedProduct(id);
    // The parts have to go together with the rate: a base or a tax amount left behind would belong
    // to no rate.
    for (const char *key : {"GSTRate", "saleSGST", "saleCGST", "saleIGST", "baseSellingPrice"})
        COMPARE_JSON(stored[key], Json());
    // Turning GST off leaves the price as it was: 560 stays 560 and does not drop to the base of
    // 500.
    COMPARE_JSON(stored["sellingPrice"], Json("560"));
}

void TestCreateProduct::copyIsSavedAsANewProduct()
{
    // Has a barcode, an empty purchase price and GST in Excluded mode, none of which the combo
    // has. It serves as a component here and is itself copied at the end.
    const QString tea = storeProduct(TestJson::parse(
        R"({"name":"Tea","sellingPrice":"100","purchasePrice":"","barCode":"8901058002507","quantity":"5",)"
        R"("hsn":"0902","GSTRate":"5","condition":true,"GSTincluded":false,"baseSellingPrice":"95.24"})"));
    const QString sugar = storeProduct(TestJson::parse(R"({"name":"Sugar","sellingPrice":"40"})"));
    // Given without a purchase price, a barcode or a quantity, to show what a copy makes of values
    // that are not there.
    Json combo = TestJson::parse(R"({"name":"Tea Combo","sellingPrice":"130"})");
    combo["subProducts"] = Json::array(
        {Json{{"name", "Tea"}, {"inventoryId", tea.toStdString()}, {"quantity", 1}},
         Json{{"name", "Sugar"}, {"inventoryId", sugar.toStdString()}, {"quantity", 2}}});
    const QString comboId = storeProduct(combo);

    CreateProduct *page = open(CreateProductArgs{.id = comboId, .isCopy = true});
    QVERIFY(page);
    QCOMPARE(textOf(field(QStringLiteral("nameField"))), QStringLiteral("Tea Combo (copy)"));
    QCOMPARE(page->subProductRowCount(), 2);
    // The rows share their object names, so they are told apart by their position in the list:
    // index 1 is the second row, Sugar.
    const QList<QWidget *> quantities = page->findChildren<QWidget *>(QStringLiteral("subProductQuantity"));
    QCOMPARE(quantities.size(), 2);
    // The whole number 2 is shown with one decimal, in the form the quantities also take in the
    // body.
    QCOMPARE(textOf(quantities.at(1)), QStringLiteral("2.0"));
    // A missing purchase price shows and goes as 0.
    QCOMPARE(textOf(field(QStringLiteral("purchasePriceField"))), QStringLiteral("0"));
    save();

    // A copy goes to the create path although the form was opened with an id.
    const Json body = savedBody(QStringLiteral("/inventory/new"));
    // A copy is a new product: no id, no barcode, the stock back to 0, the
    // sub-products as they were.
    COMPARE_JSON(
        body,
        TestJson::parse(QStringLiteral(R"j({"name":"Tea Combo (copy)","purchasePrice":"0","sellingPrice":"130",)j"
                                       R"("barCode":null,"quantity":"0","hsn":null,"id":null,"sellerName":null,)"
                                       R"("available":true,"mrp":"","subProducts":[)"
                                       R"({"name":"Tea","inventoryId":"%1","quantity":1.0},)"
                                       R"({"name":"Sugar","inventoryId":"%2","quantity":2.0}]})")
                            .arg(tea, sugar)));
    COMPARE_JSON(body["name"], Json("Tea Combo (copy)"));
    COMPARE_JSON(body["id"], Json());
    COMPARE_JSON(body["barCode"], Json());
    COMPARE_JSON(body["purchasePrice"], Json("0"));
    COMPARE_JSON(body["subProducts"],
                 TestJson::parse(QStringLiteral(R"([{"name":"Tea","inventoryId":"%1","quantity":1.0},)"
                                                R"({"name":"Sugar","inventoryId":"%2","quantity":2.0}])")
                                     .arg(tea, sugar)));
    // The product that was copied must not be written to.
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/update/inventory/") + comboId).isEmpty());
    // Tea, Sugar, the combo and its copy make four.
    QTRY_COMPARE_WITH_TIMEOUT(awaitTask(SearchProductServices().allproduct(1)).size(), 4, kTryMs);

    // Copying a product whose GST was excluded keeps the mode.
    page = open(CreateProductArgs{.id = tea, .isCopy = true});
    QVERIFY(page);
    QCOMPARE(page->gstMode(), GstMode::Excluded);
    QVERIFY(named<QRadioButton>(page, QStringLiteral("excludedRadio"))->isChecked());
    // Tea has a barcode and the combo has none, so it is here that a copied barcode would show.
    QCOMPARE(textOf(field(QStringLiteral("barcodeField"))), QString());
}

// The load can fail in three ways: the service refuses, the product is gone, or the answer is a
// 200 whose product cannot be read because its name is a number. The last column is only a part of
// the text the form shows.
void TestCreateProduct::failedLoadAllowsNoSave_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");

    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"store down"})") << QStringLiteral("store down");
    QTest::newRow("deleted meanwhile") << 404 << QByteArray(R"({"message":"Resource not found. Invalid: _id"})")
                                       << QStringLiteral("not found");
    QTest::newRow("unreadable product") << 200 << QByteArray(R"({"inventory":{"name":5}})") << QStringLiteral("name");
}

void TestCreateProduct::failedLoadAllowsNoSave()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);

    // The product does exist on the service, so an update sent by mistake would really change it.
    const QString id = storeProduct(TestJson::parse(R"({"name":"Jaggery","sellingPrice":"60"})"));
    // Has to be in place before the form opens, as opening it starts the load. It answers only
    // GET, so a wrongly sent PUT would go through.
    m_service->faults().respond(QStringLiteral("/inventory/") + id, status, body, "GET");
    CreateProduct *page = open(CreateProductArgs{.id = id});
    QVERIFY(page);
    // open() has already waited for the load to end, so the outcome can be read without a retry.
    QVERIFY(page->loadFailed());
    auto *loadStatus = named<QLabel>(page, QStringLiteral("loadStatus"));
    QVERIFY(loadStatus->isVisible());
    QVERIFY2(loadStatus->text().contains(shown), qPrintable(loadStatus->text()));
    QVERIFY(!named<CustomButton>(page, QStringLiteral("saveButton"))->isEnabled());

    // Fills in all that a valid product needs, so the failed load is the only thing left to stop
    // the save.
    type(QStringLiteral("nameField"), QStringLiteral("Jaggery 1kg"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("70"));
    save();
    m_service->settle();
    QCOMPARE(form(), page);
    // Neither path may be used: the form must not update from data it could not load, nor turn the
    // edit into a new product.
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/inventory/new")).isEmpty());
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/update/inventory/") + id).isEmpty());
}

void TestCreateProduct::saveWaitsForTheLoad()
{
    const QString id = storeProduct(TestJson::parse(R"({"name":"Jaggery","sellingPrice":"60"})"));
    // The load never gets its answer. That is why the form is opened through the shell here:
    // open() would wait for the load and give up with null.
    m_service->faults().hang(QStringLiteral("/inventory/") + id, "GET");
    // Done by hand because open(), which normally does it, is not used.
    m_service->faults().clearRecorded();
    m_shell->open(kRoute, CreateProductArgs{.id = id});
    CreateProduct *page = form();
    QVERIFY(page);
    QVERIFY(page->isLoading());
    // Save waits, disabled, while the status line tells why.
    QVERIFY(!named<CustomButton>(page, QStringLiteral("saveButton"))->isEnabled());
    QCOMPARE(named<QLabel>(page, QStringLiteral("loadStatus"))->text(), QStringLiteral("Loading the product…"));
    QVERIFY(named<QLabel>(page, QStringLiteral("loadStatus"))->isVisible());
    // The typed values would pass the checks, so only the unfinished load holds the save back.
    type(QStringLiteral("nameField"), QStringLiteral("Jaggery"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("60"));
    save();
    m_service->settle();
    QCOMPARE(form(), page);
    // The create path is the one to watch: a form that saved before it had its product could store
    // the edit as a new one.
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/inventory/new")).isEmpty());
}

void TestCreateProduct::invalidFieldsKeepTheFormOpen()
{
    CreateProduct *page = open();
    QVERIFY(page);
    // The rate field belongs to the GST block and can be typed into only with the switch on.
    setGst(true);
    // A comma in a price gets a message of its own, separate from a text that is no number, such
    // as "cheap" in the next field.
    type(QStringLiteral("sellingPriceField"), QStringLiteral("1,180"));
    type(QStringLiteral("purchasePriceField"), QStringLiteral("cheap"));
    type(QStringLiteral("gstRateField"), QStringLiteral("180"));
    type(QStringLiteral("quantityField"), QStringLiteral("ten"));
    type(QStringLiteral("mrpField"), QStringLiteral("MRP"));
    save();

    // The name was never typed. Its error and the five below come from a single press, so one
    // wrong field does not hide the others.
    QTRY_COMPARE_WITH_TIMEOUT(errorOf(field(QStringLiteral("nameField"))), QStringLiteral("Please enter product name"),
                              kTryMs);
    QCOMPARE(form(), page);
    QCOMPARE(errorOf(field(QStringLiteral("sellingPriceField"))), QStringLiteral("(,) characters are not allowed"));
    QCOMPARE(errorOf(field(QStringLiteral("purchasePriceField"))), QStringLiteral("Enter a valid price"));
    QCOMPARE(errorOf(field(QStringLiteral("gstRateField"))), QStringLiteral("Enter a rate from 0 to 100"));
    QCOMPARE(errorOf(field(QStringLiteral("quantityField"))), QStringLiteral("Enter a valid quantity"));
    QCOMPARE(errorOf(field(QStringLiteral("mrpField"))), QStringLiteral("Enter a valid MRP"));
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/inventory/new")).isEmpty());

    // Mended, the same form saves.
    type(QStringLiteral("nameField"), QStringLiteral("Rock Salt"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("1180"));
    type(QStringLiteral("purchasePriceField"), QStringLiteral("900"));
    type(QStringLiteral("gstRateField"), QStringLiteral("18"));
    // One more than the highest quantity allowed. The other fields are right by now, so this one
    // alone has to stop the save.
    type(QStringLiteral("quantityField"), QStringLiteral("100000"));
    // The MRP is optional: emptied, it is no error and goes out as "".
    type(QStringLiteral("mrpField"), QString());
    save();
    QTRY_COMPARE_WITH_TIMEOUT(errorOf(field(QStringLiteral("quantityField"))), QStringLiteral("Maximum value is 99999"),
                              kTryMs);
    type(QStringLiteral("quantityField"), QStringLiteral("10"));
    save();
    const Json body = savedBody(QStringLiteral("/inventory/new"));
    COMPARE_JSON(body["name"], Json("Rock Salt"));
    // 1180 / 1.18 = 1000 leaves a tax of 180.00.
    COMPARE_JSON(body["saleIGST"], Json("180.00"));
    COMPARE_JSON(body["mrp"], Json(""));
}

void TestCreateProduct::excludedModeNeedsItsBase()
{
    // A base cleared after a computation would leave the selling price and
    // its parts of the old base in the form.
    CreateProduct *page = open();
    QVERIFY(page);
    type(QStringLiteral("nameField"), QStringLiteral("Biscuits"));
    // GST comes on first, because the rate, the mode buttons and the base prices are all part of
    // its block.
    setGst(true);
    type(QStringLiteral("gstRateField"), QStringLiteral("18"));
    named<QRadioButton>(page, QStringLiteral("excludedRadio"))->click();
    type(QStringLiteral("baseSellingPriceField"), QStringLiteral("100"));
    // 100 × 1.18 = 118.00, computed while typing and before any save.
    QCOMPARE(textOf(field(QStringLiteral("sellingPriceField"))), QStringLiteral("118.00"));
    // The price of 118.00 is still in its read-only field at this point, so a check of the price
    // alone would let the form through.
    type(QStringLiteral("baseSellingPriceField"), QString());
    save();
    QTRY_COMPARE_WITH_TIMEOUT(errorOf(field(QStringLiteral("baseSellingPriceField"))),
                              QStringLiteral("Please enter base selling price"), kTryMs);
    QCOMPARE(form(), page);
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/inventory/new")).isEmpty());

    // A stored product of mode Excluded without a base: its base is asked for,
    // and a changed rate is computed from the base typed, never from the old parts.
    const QString id = storeProduct(TestJson::parse(
        R"({"name":"Ghee","sellingPrice":"560","quantity":"4","GSTRate":"12","saleSGST":"30.00","saleCGST":"30.00",)"
        R"("saleIGST":"60.00","condition":true,"GSTincluded":false})"));
    // Closes the first form, so that the next one is not opened on top of it.
    m_shell->navigator().pop();
    page = open(CreateProductArgs{.id = id});
    QVERIFY(page);
    QCOMPARE(page->gstMode(), GstMode::Excluded);
    // Nothing is worked out from the stored price of 560: the base stays empty until the user
    // gives one.
    QCOMPARE(textOf(field(QStringLiteral("baseSellingPriceField"))), QString());
    // The stored parts belong to 12 %. Sending them with the new rate of 5 would give a product
    // whose tax does not fit its rate.
    type(QStringLiteral("gstRateField"), QStringLiteral("5"));
    save();
    QTRY_COMPARE_WITH_TIMEOUT(errorOf(field(QStringLiteral("baseSellingPriceField"))),
                              QStringLiteral("Please enter base selling price"), kTryMs);
    QCOMPARE(form(), page);
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/update/inventory/") + id).isEmpty());

    type(QStringLiteral("baseSellingPriceField"), QStringLiteral("500"));
    save();
    const Json body = savedBody(QStringLiteral("/update/inventory/") + id);
    // The base goes out as typed, "500", whereas a base the form computes itself has two decimals.
    // At 5 % the tax is 25.00, in halves of 12.50.
    COMPARE_JSON(body["baseSellingPrice"], Json("500"));
    COMPARE_JSON(body["GSTRate"], Json("5"));
    COMPARE_JSON(body["saleIGST"], Json("25.00"));
    COMPARE_JSON(body["saleSGST"], Json("12.50"));
}

void TestCreateProduct::subProductsAreFoundByExactName()
{
    const QString sugar = storeProduct(TestJson::parse(R"({"name":"Sugar","sellingPrice":"40"})"));
    // "sugar" and "Sugar Free" are decoys: a lookup that ignored case or took the first partial
    // match could return one of them for "Sugar".
    storeProduct(TestJson::parse(R"({"name":"sugar","sellingPrice":"40"})"));
    storeProduct(TestJson::parse(R"({"name":"Sugar Free","sellingPrice":"90"})"));
    const QString milk = storeProduct(TestJson::parse(R"({"name":"Milk","sellingPrice":"30"})"));

    CreateProduct *page = open();
    QVERIFY(page);
    type(QStringLiteral("nameField"), QStringLiteral("Kheer Kit"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("150"));
    // One row more than is needed, to see what an empty row does to the save.
    for (int i = 0; i < 3; ++i)
        ScreenDriver::click(named<QToolButton>(page, QStringLiteral("addSubProductButton")));
    QCOMPARE(page->subProductRowCount(), 3);
    // Names and quantities are matched by index, the same position in both lists meaning the same
    // row.
    const QList<QWidget *> names = page->findChildren<QWidget *>(QStringLiteral("subProductName"));
    const QList<QWidget *> quantities = page->findChildren<QWidget *>(QStringLiteral("subProductQuantity"));
    QCOMPARE(names.size(), 3);
    QCOMPARE(quantities.size(), 3);
    // Typed names are not taken apart: each row stands for itself.
    ScreenDriver::type(names.at(0), QStringLiteral("Sugar"));
    ScreenDriver::type(quantities.at(0), QStringLiteral("2"));
    ScreenDriver::type(names.at(1), QStringLiteral("Milk"));
    ScreenDriver::type(quantities.at(1), QStringLiteral("0.5"));
    // The third row stays empty and holds nothing.
    save();

    // The ids prove which products were matched. There are two entries, so the empty third row was
    // passed over without an error, and the quantities go out as numbers.
    const Json body = savedBody(QStringLiteral("/inventory/new"));
    COMPARE_JSON(body["subProducts"],
                 TestJson::parse(QStringLiteral(R"([{"name":"Sugar","inventoryId":"%1","quantity":2.0},)"
                                                R"({"name":"Milk","inventoryId":"%2","quantity":0.5}])")
                                     .arg(sugar, milk)));
    // The save does not tell the test the new id, so the product is searched by its name to read
    // it back.
    const QList<Product> found = awaitTask(SearchProductServices().searchproduct(QStringLiteral("Kheer Kit")));
    QCOMPARE(found.size(), 1);
    COMPARE_JSON(storedProduct(*found.first().id)["subProducts"], body["subProducts"]);
}

void TestCreateProduct::subProductRowsAfterAFailedSave()
{
    const QString sugar = storeProduct(TestJson::parse(R"({"name":"Sugar","sellingPrice":"40"})"));
    CreateProduct *page = open();
    QVERIFY(page);
    type(QStringLiteral("nameField"), QStringLiteral("Sweet Box"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("250"));
    for (int i = 0; i < 3; ++i)
        ScreenDriver::click(named<QToolButton>(page, QStringLiteral("addSubProductButton")));
    const QList<QWidget *> names = page->findChildren<QWidget *>(QStringLiteral("subProductName"));
    const QList<QWidget *> quantities = page->findChildren<QWidget *>(QStringLiteral("subProductQuantity"));
    QCOMPARE(names.size(), 3);
    QCOMPARE(quantities.size(), 3);
    // The first row has a quantity that is no number, the second a name one letter short, and the
    // third is right.
    ScreenDriver::type(names.at(0), QStringLiteral("Sugar"));
    ScreenDriver::type(quantities.at(0), QStringLiteral("two"));
    ScreenDriver::type(names.at(1), QStringLiteral("Sugr"));
    ScreenDriver::type(quantities.at(1), QStringLiteral("1"));
    ScreenDriver::type(names.at(2), QStringLiteral("Sugar"));
    ScreenDriver::type(quantities.at(2), QStringLiteral("1"));
    save();

    // A quantity that is no number and a name that names no product are said, not passed over.
    QTRY_COMPARE_WITH_TIMEOUT(errorOf(quantities.at(0)), QStringLiteral("Enter a valid quantity"), kTryMs);
    // Both faulty rows are marked after the same press, each on the field that is wrong.
    QCOMPARE(errorOf(names.at(1)), QStringLiteral("No product has exactly this name"));
    QCOMPARE(form(), page);
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/inventory/new")).isEmpty());

    // The misspelt row goes, the quantity is mended: each component is sent once.
    auto *firstQuantity = quantities.at(0)->findChild<QLineEdit *>(QStringLiteral("field"));
    // Works on the line edit of this very row. type() looks a field up by name, and the rows share
    // theirs.
    firstQuantity->selectAll();
    QTest::keyClicks(firstQuantity, QStringLiteral("2"));
    const QList<QToolButton *> removes = page->findChildren<QToolButton *>(QStringLiteral("removeSubProductButton"));
    QCOMPARE(removes.size(), 3);
    // The middle button belongs to the misspelt row. The rows around it have to keep their own
    // contents.
    ScreenDriver::click(removes.at(1));
    QCOMPARE(page->subProductRowCount(), 2);
    // The count the form keeps and the widgets really left in it have to agree.
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("subProductName")).size(), 2);
    save();

    const Json body = savedBody(QStringLiteral("/inventory/new"));
    // Two rows with the same product stay two entries of 2 and 1; they are not merged into one of
    // 3.
    COMPARE_JSON(body["subProducts"],
                 TestJson::parse(QStringLiteral(R"([{"name":"Sugar","inventoryId":"%1","quantity":2.0},)"
                                                R"({"name":"Sugar","inventoryId":"%1","quantity":1.0}])")
                                     .arg(sugar)));
}

void TestCreateProduct::subProductSuggestions()
{
    storeProduct(TestJson::parse(R"({"name":"Sugar","sellingPrice":"40"})"));
    storeProduct(TestJson::parse(R"({"name":"Sugar Cubes","sellingPrice":"60"})"));
    CreateProduct *page = open();
    QVERIFY(page);
    ScreenDriver::click(named<QToolButton>(page, QStringLiteral("addSubProductButton")));
    auto *name = page->findChild<SubProductNameField *>(QStringLiteral("subProductName"));
    QVERIFY(name);

    // A number offers nothing and asks nothing.
    m_service->faults().clearRecorded();
    // The search starts only when this timer runs out. The test has to see it fire, as otherwise
    // no request could simply mean that it had not waited long enough.
    auto *debounce = name->findChild<QTimer *>(QStringLiteral("subProductSearchDebounce"));
    QVERIFY(debounce);
    // Has to be connected before the typing, or the timeout could be missed.
    QSignalSpy waited(debounce, &QTimer::timeout);
    ScreenDriver::type(name, QStringLiteral("123"));
    // Three keys lead to one timeout, since each key starts the wait over.
    QTRY_COMPARE_WITH_TIMEOUT(waited.count(), 1, kTryMs);
    m_service->settle();
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/inventory/me")).isEmpty());

    name->lineEdit()->clear();
    ScreenDriver::type(name, QStringLiteral("Sug"));
    // One request for the text as it stood after the last key.
    QTRY_COMPARE_WITH_TIMEOUT(name->suggestions()->status(), SubProductSuggestionModel::Status::found, kTryMs);
    // "Sug" was typed as three keys, yet the service is asked once, with the complete text.
    const auto asked = m_service->faults().requestsTo(QStringLiteral("/inventory/me"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().query, QByteArray("keyword=Sug"));
    QCOMPARE(name->suggestions()->rowCount(), 2);
    QVERIFY(name->completer()->popup()->isVisible());

    name->completer()->popup()->setCurrentIndex(name->suggestions()->index(1));
    // Stands in for a choice in the list by emitting the completer's signal itself. Index 1 is the
    // second match, Sugar Cubes.
    Q_EMIT name->completer()->activated(name->suggestions()->index(1));
    QCOMPARE(name->lineEdit()->text(), QStringLiteral("Sugar Cubes"));
    // After a choice the field gives up the focus.
    QVERIFY(!name->lineEdit()->hasFocus());

    // None found, and a failed search, say so in the list.
    name->lineEdit()->clear();
    ScreenDriver::type(name, QStringLiteral("Saffron"));
    QTRY_COMPARE_WITH_TIMEOUT(name->suggestions()->status(), SubProductSuggestionModel::Status::empty, kTryMs);
    // The message takes the place of a product in the list, so it is read from row 0 of the model.
    QCOMPARE(name->suggestions()->data(name->suggestions()->index(0), Qt::DisplayRole).toString(),
             QStringLiteral("No Items Found!"));
    // The fault is set only now so that the searches before it reach the service. The text typed
    // next is added to "Saffron" and starts a new search.
    m_service->faults().respond(QStringLiteral("/inventory/me"), 503, R"({"message":"busy"})", "GET");
    ScreenDriver::type(name, QStringLiteral(" threads"));
    QTRY_COMPARE_WITH_TIMEOUT(name->suggestions()->status(), SubProductSuggestionModel::Status::failed, kTryMs);
    // Only the start is compared, as the rest depends on the error.
    QVERIFY(name->suggestions()
                ->data(name->suggestions()->index(0), Qt::DisplayRole)
                .toString()
                .startsWith(QStringLiteral("Error: ")));
}

// Each product offered for a sub-product row shows the shopping-cart icon before its name.
void TestCreateProduct::subProductSuggestionShowsACart()
{
    // One matching product gives one row, so the tile to look at is known.
    storeProduct(TestJson::parse(R"({"name":"Sugar","sellingPrice":"40"})"));
    CreateProduct *page = open();
    QVERIFY(page);
    ScreenDriver::click(named<QToolButton>(page, QStringLiteral("addSubProductButton")));
    auto *name = page->findChild<SubProductNameField *>(QStringLiteral("subProductName"));
    QVERIFY(name);
    ScreenDriver::type(name, QStringLiteral("Sug"));
    QTRY_COMPARE_WITH_TIMEOUT(name->suggestions()->status(), SubProductSuggestionModel::Status::found, kTryMs);
    QAbstractItemView *popup = name->completer()->popup();
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), kTryMs);

    // The row has to be in the popup's own model before its rectangle can be asked for.
    QTRY_COMPARE_WITH_TIMEOUT(popup->model()->rowCount(), 1, kTryMs);
    // The rectangle is in the viewport's coordinates, and the picture below is taken of that same
    // viewport. The icon's position can so be used to address pixels, as long as one unit is one
    // pixel.
    const QRect row = popup->visualRect(popup->model()->index(0, 0));
    QVERIFY(!row.isEmpty());
    const QImage shown = popup->viewport()->grab().toImage();
    const QRect icon = SubProductSuggestionTile::iconRect(row);
    // Counts the dark pixels where the icon should be; more than an eighth of its area has to be
    // dark. For an icon of 24 by 24, that is more than 72 of 576 pixels, which an empty tile would
    // not reach.
    int dark = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive comparison.
    for (int y = icon.top(); y <= icon.bottom(); ++y) {
        for (int x = icon.left(); x <= icon.right(); ++x)
            dark += qGray(shown.pixel(x, y)) < 96 ? 1 : 0;
    }
    // The cart's outline and wheels, drawn dark on the light tile.
    QVERIFY2(dark > icon.width() * icon.height() / 8, qPrintable(QString::number(dark)));
}

// The last column is the start of the expected message, not the whole of it.
void TestCreateProduct::refusedSaveIsReported_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    // The service's own message, shown once by the HTTP client.
    QTest::newRow("with the service's message")
        << 409 << QByteArray(R"({"message":"Another product already has the barcode 42"})")
        << QStringLiteral("Another product already has the barcode 42");
    // The answer is plain text without a message to pass on, so the form's own wording is used,
    // followed by the cause.
    QTest::newRow("without a message") << 502 << QByteArray("bad gateway")
                                       << QStringLiteral("Could not save the product: ");
}

void TestCreateProduct::refusedSaveIsReported()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    // The content type follows the body, so that the plain text is not announced as JSON.
    m_service->faults().respond(QStringLiteral("/inventory/new"), status, body, "POST",
                                body.startsWith('{') ? "application/json" : "text/plain");
    CreateProduct *page = open();
    QVERIFY(page);
    type(QStringLiteral("nameField"), QStringLiteral("Paneer"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("90"));
    save();

    // The form is gone before the refusal arrives, so what follows can reach the user only through
    // the window's messages.
    QCOMPARE(m_shell->routeNames().last(), ShellFixture::kBaseRoute);
    // The lambda is called on the spot and again at each retry, so every attempt looks at the
    // messages shown by then.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const auto &[kind, text] : m_shell->snackBars()) {
                if (kind == SnackBarKind::Error && text.startsWith(error))
                    return true;
            }
            return false;
        }(),
        kTryMs);
    // Both the HTTP client and the save could report the same refusal. Exactly one error in total
    // shows that they do not both do so.
    int errors = 0;
    for (const auto &[kind, text] : m_shell->snackBars())
        errors += kind == SnackBarKind::Error ? 1 : 0;
    QCOMPARE(errors, 1);
    QVERIFY(!m_shell->shown(SnackBarKind::Success, QStringLiteral("Product created")));
}

void TestCreateProduct::failedPictureStepIsNoFailedSave()
{
    // Only the picture path fails; the product itself is stored as usual by the request before it.
    m_service->faults().respond(QStringLiteral("/inventory/image"), 500, R"({"message":"picture store down"})");
    CreateProduct *page = open();
    QVERIFY(page);
    type(QStringLiteral("nameField"), QStringLiteral("Curd"));
    type(QStringLiteral("sellingPriceField"), QStringLiteral("35"));
    save();

    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Product created")), kTryMs);
    // The success message may be followed by something about the picture, but nothing may say that
    // the product was not saved.
    for (const auto &[kind, text] : m_shell->snackBars())
        QVERIFY2(!text.startsWith(QStringLiteral("Could not save")), qPrintable(text));
    QCOMPARE(awaitTask(SearchProductServices().allproduct(1)).size(), 1);
}

void TestCreateProduct::scanFillsTheBarcode()
{
    int vibrations = 0;
    // Counts the vibrations instead of making them. The handler refers to a local variable, and
    // cleanup() removes it after the test.
    Haptics::setHandler([&vibrations] { ++vibrations; });
    CreateProduct *page = open();
    QVERIFY(page);
    auto *scan = named<QToolButton>(page, QStringLiteral("scanBarcodeButton"));

    // A cancelled scan changes nothing.
    CameraScanner::setInstance(std::make_unique<FakeCameraScanner>(QString()));
    ScreenDriver::click(scan);
    // The scan has no visible result to wait for when it is cancelled, so the test waits for
    // things to come to rest.
    m_service->settle();
    QCOMPARE(textOf(field(QStringLiteral("barcodeField"))), QString());
    QCOMPARE(vibrations, 0);

    // Takes the place of the cancelling fake; the scanner is handed over with its ownership.
    CameraScanner::setInstance(std::make_unique<FakeCameraScanner>(QStringLiteral("8906001234567")));
    ScreenDriver::click(scan);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(field(QStringLiteral("barcodeField"))), QStringLiteral("8906001234567"), kTryMs);
    QCOMPARE(vibrations, 1);
    // The options are kept in a static member, so they can be read although the fake itself was
    // given away. They are those of the second scan.
    QCOMPARE(FakeCameraScanner::lastOptions.lineColor, QStringLiteral("#000000"));
    QCOMPARE(FakeCameraScanner::lastOptions.cancelButtonText, QStringLiteral("Cancel"));
    QVERIFY(!FakeCameraScanner::lastOptions.showFlashIcon);
    // The scanned text has to reach the data that a save would use, and not just the visible
    // field.
    QCOMPARE(page->formInput().barCode, QStringLiteral("8906001234567"));
}

// The desktop's camera scan is one scan of the keyboard-wedge scanner, under a prompt with Cancel.
void TestCreateProduct::desktopScanReadsTheWedgeScanner()
{
    int vibrations = 0;
    Haptics::setHandler([&vibrations] { ++vibrations; });
    CreateProduct *page = open();
    QVERIFY(page);
    // Gives the cancelled scan something it could wrongly overwrite, and puts the field to use
    // just before the prompt opens.
    type(QStringLiteral("barcodeField"), QStringLiteral("111"));
    auto *scan = named<QToolButton>(page, QStringLiteral("scanBarcodeButton"));

    ScreenDriver::click(scan);
    QDialog *prompt = nullptr;
    // The pointer is looked up anew at each retry, and the order of the condition keeps a dialog
    // that is not there yet from being asked whether it is visible.
    QTRY_VERIFY_WITH_TIMEOUT((prompt = m_shell->app().findChild<QDialog *>(QStringLiteral("wedgeScanDialog")))
                                 && prompt->isVisible(),
                             kTryMs);
    QCOMPARE(named<QLabel>(prompt, QStringLiteral("wedgeScanPrompt"))->text(),
             QStringLiteral("Scan the barcode with the barcode scanner now."));
    ScreenDriver::click(named<QAbstractButton>(prompt, QStringLiteral("cancelButton")));
    // The dialog has to be gone and not only hidden, or the next lookup by name could find the old
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(!m_shell->app().findChild<QDialog *>(QStringLiteral("wedgeScanDialog")), kTryMs);
    QCOMPARE(textOf(field(QStringLiteral("barcodeField"))), QStringLiteral("111"));
    QCOMPARE(vibrations, 0);

    // The same button has to work again after a cancelled scan.
    ScreenDriver::click(scan);
    QTRY_VERIFY_WITH_TIMEOUT((prompt = m_shell->app().findChild<QDialog *>(QStringLiteral("wedgeScanDialog")))
                                 && prompt->isVisible(),
                             kTryMs);
    // The scan goes to the prompt, not to the field that had the focus.
    ScreenDriver::wedgeScan(QStringLiteral("8906001234567"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(field(QStringLiteral("barcodeField"))), QStringLiteral("8906001234567"), kTryMs);
    // One scan is enough: the prompt closes by itself, without a further click.
    QTRY_VERIFY_WITH_TIMEOUT(!m_shell->app().findChild<QDialog *>(QStringLiteral("wedgeScanDialog")), kTryMs);
    QCOMPARE(page->formInput().barCode, QStringLiteral("8906001234567"));
    // Only the completed scan vibrates; after the cancelled one the count was still 0.
    QCOMPARE(vibrations, 1);
    // The scanner's keys went into the prompt, so they did not save or close the form behind it.
    QCOMPARE(form(), page);
}

void TestCreateProduct::pictureBoxPointsToTheMobileApp()
{
    CreateProduct *page = open();
    QVERIFY(page);
    QWidget *box = named(page, QStringLiteral("pictureBox"));
    QVERIFY(box);
    // The position is given in the box's own coordinates, so its rectangle's centre is the middle
    // of the box wherever the form has placed it.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(
        m_shell->shown(SnackBarKind::Info, QStringLiteral("Please use mobile version to add image")), kTryMs);
    // The click ends with the hint: no picture is requested or sent from here.
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/inventory/image")).isEmpty());
}

// Provides main() with an application for the widgets, and the moc output after it serves the
// Q_OBJECT class defined above.
QTEST_MAIN(TestCreateProduct)
#include "tst_createproduct.moc"
