// The product container against the real service: which request a save
// sends, the states each operation ends in, what a save reports once its
// screen has gone, and that a page that cannot be had never stays loading.

#include <memory>

#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include "awaittask.h"
#include "core/models/product.h"
#include "core/products/productcubit.h"
#include "core/products/productservice.h"
#include "core/products/searchproductservices.h"
#include "signedinclient.h"
#include "testjson.h"
#include "testservice.h"

namespace {

// Each test gets a new service, so the same account can be created again every time.
const QString kEmail = QStringLiteral("owner@cubit.test");
const QString kPassword = QStringLiteral("cubit-pass-1");

// The names of the states the container went through, in order.
class StateLog
{
public:
    // Records only changes made after it is built, so it has to exist before the operation starts,
    // and the state the container begins in is not listed. The connection ends with the container,
    // not with the log, so the log must still be alive whenever the container emits.
    explicit StateLog(ProductCubit &cubit)
        : m_cubit(cubit)
    {
        QObject::connect(&cubit, &ProductCubit::changed, &cubit, [this] { m_names.append(name(m_cubit.state())); });
    }

    QStringList names() const { return m_names; }

private:
    static QString name(const ProductState &state)
    {
        // Indexed by the position of the alternative held in ProductState, so the names must keep
        // the order of that variant. A new state needs its entry here, or the lookup runs past the
        // array.
        static const char *const names[] = {"Initial", "Loading", "Created", "Error", "ListRender", "GstOption"};
        return QString::fromLatin1(names[state.index()]);
    }

    ProductCubit &m_cubit;
    QStringList m_names;
};

// Prices and quantity are texts, as a form supplies them. No id is set, which makes a save create
// a product. The sub-product list is set to an empty one, and the create test expects it in the
// body as [].
ProductFormInput riceInput()
{
    ProductFormInput input;
    input.name = QStringLiteral("Sona Masoori Rice 5 kg");
    input.sellingPrice = QStringLiteral("420");
    input.purchasePrice = QStringLiteral("360");
    input.quantity = QStringLiteral("25");
    input.hsn = QStringLiteral("1006");
    input.subProducts = QList<SubProduct>{};
    return input;
}

// Gives entries such as "POST /inventory/new". The query is a separate field of the request and is
// left out, so tests that care about it read it themselves.
QStringList pathsOf(const QList<RecordedRequest> &requests)
{
    QStringList paths;
    for (const RecordedRequest &request : requests)
        paths.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
    return paths;
}

} // namespace

class TestProductCubit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void createWithoutIdPostsTheForm();
    void inputWithIdUpdatesOnly();
    void refusedSaveIsAnError();
    void failedPictureStepStillCountsAsSaved();
    void saveAfterCloseStoresAndReports();
    void pageLoadOutcomes_data();
    void pageLoadOutcomes();
    void refusedDeleteReloadsTheSamePage();
    void deleteReloadsWithoutWaiting();
    void gstEmitsItsState();

private:
    Product storedProduct();

    std::unique_ptr<TestService> m_service;
};

void TestProductCubit::initTestCase()
{
    // Points Qt's standard locations at test directories, so it runs before any test signs in.
    QStandardPaths::setTestModeEnabled(true);
}

void TestProductCubit::init()
{
    // A fresh service for each test and data row, which is why the tests can expect exact product
    // counts.
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    signInNewAccount(*m_service, kEmail, kPassword);
    // Drops the requests made by signing in, so the lists compared later hold only what the test
    // itself caused.
    m_service->faults().clearRecorded();
}

void TestProductCubit::cleanup()
{
    // pageLoadOutcomes may have dropped the service already, and resetting an empty pointer does
    // nothing.
    m_service.reset();
}

// Puts a product in place through the service directly, without a container, then forgets the
// request. The returned product carries the id given by the service, which the callers
// dereference.
Product TestProductCubit::storedProduct()
{
    const ApiResponse created = awaitTask(ProductService().createProduct(riceInput()));
    m_service->faults().clearRecorded();
    return Product::fromMap(created.data["inventory"]);
}

void TestProductCubit::createWithoutIdPostsTheForm()
{
    ProductCubit cubit;
    StateLog log(cubit);
    const ProductSaveOutcome outcome = awaitTask(cubit.createProduct(riceInput()));

    QVERIFY(outcome.stored);
    QVERIFY(!outcome.updated);
    QCOMPARE(log.names(), (QStringList{"Loading", "Created"}));
    const auto requests = m_service->faults().requests();
    // The picture step follows the form even though no picture was set, so a save makes two
    // requests and the first is the form.
    QCOMPARE(pathsOf(requests), (QStringList{"POST /inventory/new", "POST /inventory/image"}));
    // Prices go out as the texts that were typed, and fields not filled in are still sent, as null
    // or as an empty text. The listing below gives the price back as the number 420.
    COMPARE_JSON(
        TestJson::bodyOf(requests.first()),
        TestJson::parse(R"({"name":"Sona Masoori Rice 5 kg","purchasePrice":"360","sellingPrice":"420",)"
                        R"("barCode":null,"quantity":"25","hsn":"1006","id":null,"sellerName":null,"available":true,)"
                        R"("mrp":"","subProducts":[]})"));
    const QList<Product> listed = awaitTask(SearchProductServices().allproduct(1));
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().sellingPrice, 420.0);
}

void TestProductCubit::inputWithIdUpdatesOnly()
{
    const Product stored = storedProduct();
    // Going through the map carries the id into the form input, and that id alone turns
    // createProduct() from a POST into a PUT.
    ProductFormInput input = ProductFormInput::fromMap(stored.toMap());
    input.sellingPrice = QStringLiteral("440");

    ProductCubit cubit;
    StateLog log(cubit);
    const ProductSaveOutcome outcome = awaitTask(cubit.createProduct(input));

    QVERIFY(outcome.stored);
    QVERIFY(outcome.updated);
    QCOMPARE(log.names(), (QStringList{"Loading", "Created"}));
    QCOMPARE(pathsOf(m_service->faults().requests()),
             (QStringList{"PUT /update/inventory/" + *stored.id, "POST /inventory/image"}));
    const Product updated = Product::fromMap(awaitTask(ProductService().getProduct(*stored.id)).data["inventory"]);
    QCOMPARE(updated.sellingPrice, 440.0);
    // Still one product: the save changed the stored one and added no copy.
    QCOMPARE(awaitTask(SearchProductServices().allproduct(1)).size(), 1);
}

void TestProductCubit::refusedSaveIsAnError()
{
    ProductCubit cubit;
    StateLog log(cubit);
    ProductFormInput input = riceInput();
    // Not a number, so the save is refused and nothing may be listed afterwards.
    input.sellingPrice = QStringLiteral("lots");

    const ProductSaveOutcome outcome = awaitTask(cubit.createProduct(input));

    QVERIFY(!outcome.stored);
    // The service's own message was shown by the error interceptor already.
    QVERIFY(outcome.unshownReason.isEmpty());
    QCOMPARE(log.names(), (QStringList{"Loading", "Error"}));
    QCOMPARE(awaitTask(SearchProductServices().allproduct(1)).size(), 0);
}

void TestProductCubit::failedPictureStepStillCountsAsSaved()
{
    // Only the picture path is made to fail, so the form before it goes through. The product
    // exists by then, and reporting an error would invite a second save and a duplicate.
    m_service->faults().respond(QStringLiteral("/inventory/image"), 500, R"({"message":"picture store down"})");
    ProductCubit cubit;
    StateLog log(cubit);

    const ProductSaveOutcome outcome = awaitTask(cubit.createProduct(riceInput()));

    QVERIFY(outcome.stored);
    QCOMPARE(log.names(), (QStringList{"Loading", "Created"}));
    QCOMPARE(awaitTask(SearchProductServices().allproduct(1)).size(), 1);
}

void TestProductCubit::saveAfterCloseStoresAndReports()
{
    auto cubit = std::make_unique<ProductCubit>();
    StateLog log(*cubit);
    // The task runs up to its first wait as soon as it is called, so "Loading" is logged before
    // the close. The container object itself stays alive until the end of the test and is only
    // closed.
    QCoro::Task<ProductSaveOutcome> save = cubit->createProduct(riceInput());
    // The form closes the container as soon as it has started the save.
    cubit->close();

    const ProductSaveOutcome outcome = awaitTask(std::move(save));

    QVERIFY(outcome.stored);
    // No "Created" follows, since a closed container emits no more states. The outcome returned by
    // the task is how the caller still learns the result.
    QCOMPARE(log.names(), (QStringList{"Loading"}));
    QCOMPARE(awaitTask(SearchProductServices().allproduct(1)).size(), 1);

    // A reply that cannot be read is reported with its reason, no message having been shown.
    m_service->faults().respond(QStringLiteral("/inventory/new"), 200, "not json at all", "POST", "text/plain");
    ProductCubit other;
    // The status is 200, so success cannot be judged by the status alone: a body that is no JSON
    // counts as not stored.
    const ProductSaveOutcome unreadable = awaitTask(other.createProduct(riceInput()));
    QVERIFY(!unreadable.stored);
    QVERIFY(!unreadable.unshownReason.isEmpty());
}

void TestProductCubit::pageLoadOutcomes_data()
{
    // Zero leaves the service as it is, a positive status is sent as a scripted reply, and a
    // negative one takes the service down before the load.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("states");

    QTest::newRow("a page") << 0 << QByteArray() << QStringList{"Loading", "ListRender"};
    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"down"})") << QStringList{"Loading", "Error"};
    // A failure in transport ends in the error state too, never left loading.
    QTest::newRow("no service") << -1 << QByteArray() << QStringList{"Loading", "Error"};
}

void TestProductCubit::pageLoadOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, states);

    if (status > 0)
        m_service->faults().respond(QStringLiteral("/inventory/me"), status, body, "GET");
    // The service gone: the connection is refused.
    if (status < 0)
        m_service.reset();

    ProductCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getProducts(1));
    QCOMPARE(log.names(), states);
}

void TestProductCubit::refusedDeleteReloadsTheSamePage()
{
    const Product stored = storedProduct();
    // Only the delete is refused. The reload that follows goes to another path and succeeds.
    m_service->faults().respond(QStringLiteral("/del/inventory/") + *stored.id, 403, R"({"message":"not yours"})");

    ProductCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.deleteProduct(stored, 3));
    // deleteProduct() does not wait for its reload, so the last states may arrive after the task
    // has completed and have to be polled for.
    QTRY_COMPARE_WITH_TIMEOUT(log.names(), (QStringList{"Error", "Loading", "ListRender"}), kTryMs);
    // Taken before the listing check below, which sends a request of its own. The page given to
    // deleteProduct(), 3, must come back in the query, so the user stays where they were.
    const auto requests = m_service->faults().requestsTo(QStringLiteral("/inventory/me"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query, QByteArray("page=3&limit=20"));
    QCOMPARE(awaitTask(SearchProductServices().allproduct(1)).size(), 1);
}

void TestProductCubit::deleteReloadsWithoutWaiting()
{
    const Product stored = storedProduct();
    // Holds back the reload and leaves the delete alone. If deleteProduct() awaited the reload,
    // the await below could not finish.
    m_service->faults().hang(QStringLiteral("/inventory/me"), "GET");

    ProductCubit cubit;
    StateLog log(cubit);
    // Completes although the reload it started hangs.
    awaitTask(cubit.deleteProduct(stored, 1), 5000);
    // The reload has announced itself but has no answer yet, so "ListRender" is still missing. A
    // delete that succeeds adds no state of its own.
    QCOMPARE(log.names(), (QStringList{"Loading"}));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/inventory/me")).size(), 1, kTryMs);
    // Lifted before the listing below, so that the hang cannot hold that request up too.
    m_service->faults().clearFaults();
    QCOMPARE(awaitTask(SearchProductServices().allproduct(1)).size(), 0);
}

void TestProductCubit::gstEmitsItsState()
{
    ProductCubit cubit;
    StateLog log(cubit);
    // Plain call with nothing to await: the state is there on return, with no "Loading" before it.
    cubit.gst();
    QCOMPARE(log.names(), (QStringList{"GstOption"}));
}

QTEST_GUILESS_MAIN(TestProductCubit)
#include "tst_productcubit.moc"
