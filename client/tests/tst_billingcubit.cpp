// The held-order container on its own, against the real service: which held
// orders a table search keeps, which state each call ends in, and what the
// QR accept and reject leave stored.

#include <memory>

#include <QDateTime>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include "awaittask.h"
#include "core/models/order.h"
#include "core/net/apierror.h"
#include "core/heldorders/billingcubit.h"
#include "core/heldorders/billingservice.h"
#include "core/session/authservice.h"
#include "store/billingstore.h"
#include "testservice.h"

namespace {

// The account that init() creates on each new service and signs in with.
const QString kEmail = QStringLiteral("cashier@board.test");
const QString kPassword = QStringLiteral("board-pass-2");

// The names of the states the container went through, in order.
class StateLog
{
public:
    // Has to be created before the calls it is to log, as the state the container starts in is not
    // recorded. It reads the state when changed() arrives, so the container must set its state
    // before it signals.
    explicit StateLog(BillingCubit &cubit)
        : m_cubit(cubit)
    {
        QObject::connect(&cubit, &BillingCubit::changed, &cubit, [this] { m_names.append(name(m_cubit.state())); });
    }

    QStringList names() const { return m_names; }

private:
    static QString name(const BillingState &state)
    {
        // Indexed by the position of the active alternative in BillingState, so the names must
        // stay in the order of its alternatives and grow with them.
        static const char *const names[] = {"Initial", "Loading", "Success", "Error", "ListRender", "QrDialog"};
        return QString::fromLatin1(names[state.index()]);
    }

    BillingCubit &m_cubit;
    QStringList m_names;
};

// kotIds as the tills make them from their clock, the form the service takes for a new order.
const QString kHeldKotId = QStringLiteral("2024-03-05 14:07:09.123");
// No test stores an order under this id, which makes an update of it fail with 404.
const QString kUnknownKotId = QStringLiteral("2024-03-05 14:07:10.456");

Order heldOrder(const QString &kotId, const std::optional<QString> &tableNo)
{
    return Order{.id = QStringLiteral("-1"), .kotId = kotId, .tableNo = tableNo};
}

// An order without a kotId gives an empty string rather than being skipped, so the result is as
// long as the list.
QStringList kotIdsOf(const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &order : orders)
        ids.append(order.kotId.value_or(QString()));
    return ids;
}

} // namespace

class TestBillingCubit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void searchKeepsExactTrimmedTables_data();
    void searchKeepsExactTrimmedTables();
    void mutationsFollowTheStatusRule_data();
    void mutationsFollowTheStatusRule();
    void failedListStaysLoading_data();
    void failedListStaysLoading();
    void qrStateOnlyWhenOrdersWait();
    void acceptedQrOrderBecomesHeld();
    void rejectedQrOrderIsGone();

private:
    void holdOnService(const QString &kotId, const std::optional<QString> &tableNo);
    // `ageMs` before now, so the service's oldest-first order is fixed.
    Json addQrOrder(const QString &tableNo, qint64 ageMs = 0);
    QList<Order> list(bool qr);

    std::unique_ptr<TestService> m_service;
    QString m_businessId;
};

void TestBillingCubit::initTestCase()
{
    // Points QStandardPaths at test locations, away from the user's own files. It is done once,
    // before the first service and sign-in.
    QStandardPaths::setTestModeEnabled(true);
}

void TestBillingCubit::init()
{
    // A new service for each test, so orders held by one test cannot show up in the lists of the
    // next. It must be running before the account can be created and signed in.
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_businessId = m_service->createAccount(kEmail, kPassword);
    QVERIFY(awaitTask(AuthService().signInRequest(kEmail, kPassword)));
    // The dish the customers' QR orders name.
    Product dosa;
    // Must be the same id as the "_id" of the product in addQrOrder(), which is how an order line
    // refers to this dish.
    dosa.id = QStringLiteral("65f0c0ffee0000000000a003");
    dosa.name = QStringLiteral("Masala Dosa");
    dosa.sellingPrice = 120;
    m_service->addProduct(m_businessId, dosa);
}

void TestBillingCubit::cleanup()
{
    m_service.reset();
}

void TestBillingCubit::holdOnService(const QString &kotId, const std::optional<QString> &tableNo)
{
    // Goes through BillingService directly, so preparing data does not pass through the container
    // under test. The temporary service object lives until the end of the statement and so
    // outlasts the wait.
    awaitTask(BillingService().createBillingOrder(heldOrder(kotId, tableNo)));
}

Json TestBillingCubit::addQrOrder(const QString &tableNo, qint64 ageMs)
{
    // Written straight into the service's store, as a customer's order does not come from the
    // till. The stored order is returned, and tests take its "_id" from there.
    svc::BillingStore store(m_service->service().store());
    Json line{{"price", 120.0},
              {"quantity", 2.0},
              {"product",
               Json{{"_id", "65f0c0ffee0000000000a003"},
                    {"itemName", "Masala Dosa"},
                    {"sellingPrice", 120.0},
                    {"createdAt", "2024-03-01T10:00:00.000Z"}}}};
    Json order{{"orderReady", false},
               {"orderItems", Json::array({line})},
               {"modeOfPayment", Json::array()},
               {"tableNo", tableNo.toStdString()}};
    // A larger age means an earlier creation time: an order added with 2000 is listed before one
    // added with 1000.
    return store.addQrOrder(m_businessId, std::move(order), QDateTime::currentMSecsSinceEpoch() - ageMs);
}

// Asks the service itself what it holds, independently of any state the container shows.
QList<Order> TestBillingCubit::list(bool qr)
{
    QList<Order> orders;
    const Json maps = qr ? awaitTask(BillingService().getAllQrOrder())
                         : awaitTask(BillingService().getAllBillingOrder());
    for (const Json &map : maps)
        orders.append(Order::fromMap(map));
    return orders;
}

void TestBillingCubit::searchKeepsExactTrimmedTables_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");

    // Both sides are trimmed: the query " 5 " finds the table "5" and also the one stored as "5 ".
    QTest::newRow("between spaces") << " 5 " << QStringList{"t5", "t5space"};
    QTest::newRow("bare") << "5" << QStringList{"t5", "t5space"};
    // Tables are compared as text, so "05" and "5" differ although they are the same number.
    QTest::newRow("leading zero is another table") << "05" << QStringList{"t05"};
    // The table "15" is stored and starts with a 1, but only whole names match.
    QTest::newRow("no prefix match") << "1" << QStringList{};
    QTest::newRow("case counts") << "5A" << QStringList{};
    QTest::newRow("letters") << "5a" << QStringList{"t5a"};
    // An order without a table is matched as if its table were the text "null".
    QTest::newRow("order without a table") << "null" << QStringList{"none"};
}

void TestBillingCubit::searchKeepsExactTrimmedTables()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    // Each order under a kotId of the tills' form, named here by its table.
    const QList<std::pair<QString, std::optional<QString>>> tables = {
        {QStringLiteral("t5"), QStringLiteral("5")},   {QStringLiteral("t5space"), QStringLiteral("5 ")},
        {QStringLiteral("t05"), QStringLiteral("05")}, {QStringLiteral("t15"), QStringLiteral("15")},
        {QStringLiteral("t5a"), QStringLiteral("5a")}, {QStringLiteral("none"), std::nullopt}};
    QHash<QString, QString> nameOf;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // The index becomes the last digit of the seconds, so the third order gets 14:07:02.123.
        // This keeps the ids distinct and in the expected form for up to ten orders.
        const QString kotId = QStringLiteral("2024-03-05 14:07:0%1.123").arg(i);
        nameOf.insert(kotId, tables[i].first);
        holdOnService(kotId, tables[i].second);
    }

    BillingCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.searchByTableNo(query));
    // No spinner first: the board keeps the old list until the new one is there.
    QCOMPARE(log.names(), QStringList{QStringLiteral("ListRender")});
    QStringList names;
    // An id that is not in the map stands for itself, so an unexpected order is readable in the
    // failure message.
    for (const QString &kotId : kotIdsOf(std::get<BillingListRender>(cubit.state()).bills))
        names.append(nameOf.value(kotId, kotId));
    // The order counts as well: "t5" was stored before "t5space" and has to be found before it.
    QCOMPARE(names, found);
}

void TestBillingCubit::mutationsFollowTheStatusRule_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("fakedStatus"); // 0: the service answers itself
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<int>("status"); // of the reply, or of the error

    const QStringList done{QStringLiteral("Loading"), QStringLiteral("Success")};
    // A failed call throws to its caller and leaves the container in Loading; no Error state
    // follows.
    const QStringList failed{QStringLiteral("Loading")};
    QTest::newRow("create") << "create" << 0 << done << 201;
    QTest::newRow("update") << "update" << 0 << done << 200;
    QTest::newRow("delete") << "delete" << 0 << done << 200;
    // The upper edge of the accepted range; together with the 300 row below it pins the limit
    // between 299 and 300.
    QTest::newRow("accepted 299") << "update" << 299 << done << 299;
    // The same order sent again (its answer lost) is answered as the first was;
    // another order under its kotId is refused.
    QTest::newRow("the same create again") << "create again" << 0 << done << 201;
    // Table 3 is held under the id and table 4 is sent, so this is not a repeat of the same order
    // but a conflict.
    QTest::newRow("another order under a taken kotId") << "create twice" << 0 << failed << 409;
    QTest::newRow("update of an unknown order") << "update unknown" << 0 << failed << 404;
    QTest::newRow("redirect is refused") << "update" << 300 << failed << 300;
    QTest::newRow("server error") << "delete" << 500 << failed << 500;
}

void TestBillingCubit::mutationsFollowTheStatusRule()
{
    QFETCH(QString, operation);
    QFETCH(int, fakedStatus);
    QFETCH(QStringList, states);
    QFETCH(int, status);
    // Operations other than the plain "create" need an order to work on, or to collide with. It is
    // held at table 3, which the checks at the end rely on.
    if (operation != QLatin1String("create"))
        holdOnService(kHeldKotId, QStringLiteral("3"));
    const QString kotId = operation == QLatin1String("update unknown") ? kUnknownKotId : kHeldKotId;
    if (fakedStatus) {
        // The two paths differ in the case of one letter, and each has to match the request its
        // call makes. If the fault missed, the 299 row would see the service's own 200.
        const QString path = operation == QLatin1String("delete") ? QStringLiteral("/billingOrder/") + kHeldKotId
                                                                  : QStringLiteral("/billingorder/") + kHeldKotId;
        m_service->faults().respond(path, fakedStatus, R"({"message":"Faked"})");
    }

    BillingCubit cubit;
    StateLog log(cubit);
    // No row expects 0, so a call that never sets it cannot pass.
    int seen = 0;
    try {
        // Covers "create", "create again" and "create twice"; only the last sends another table
        // than the one held.
        if (operation.startsWith(QLatin1String("create"))) {
            const QString table = operation == QLatin1String("create twice") ? QStringLiteral("4")
                                                                             : QStringLiteral("3");
            seen = awaitTask(cubit.createBillingOrder(heldOrder(kotId, table))).statusCode;
        } else if (operation.startsWith(QLatin1String("update"))) {
            seen = awaitTask(cubit.updateBillingOrder(heldOrder(kotId, QStringLiteral("4")))).statusCode;
        } else {
            awaitTask(cubit.deleteBillingOrder(kotId));
            // Deleting hands back no reply to read a status from, so 200 stands for having
            // returned without an error.
            seen = 200;
        }
    } catch (const ApiError &error) {
        // A refused call ends here with its status, which lets one comparison below serve both the
        // accepted and the refused rows.
        seen = error.statusCode();
    }
    QCOMPARE(log.names(), states);
    QCOMPARE(seen, status);

    // What the service holds afterwards.
    const QList<Order> held = list(false);
    // Skipped for faked answers, where the reply does not come from the service's own handling of
    // the order.
    if (operation == QLatin1String("delete") && !fakedStatus)
        QVERIFY(held.isEmpty());
    if (operation == QLatin1String("update") && !fakedStatus)
        QCOMPARE(held.first().tableNo, QStringLiteral("4"));
    if (operation == QLatin1String("create twice") || operation == QLatin1String("create again")
        || operation == QLatin1String("update unknown")) {
        // One order at table 3 in each of these cases: the repeat made no second one, the conflict
        // did not overwrite it, and the update of an unknown id did not create one.
        QCOMPARE(kotIdsOf(held), QStringList{kHeldKotId});
        QCOMPARE(held.first().tableNo, QStringLiteral("3"));
    }
}

void TestBillingCubit::failedListStaysLoading_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Three ways to fail: a refusal by status, a 200 whose list is an object, and a 200 whose list
    // holds a number instead of an order. Each must end the same way.
    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"Store is busy"})");
    QTest::newRow("no list") << 200 << QByteArray(R"({"allBillingOrder":{}})");
    QTest::newRow("element not a map") << 200 << QByteArray(R"({"allBillingOrder":[1]})");
}

void TestBillingCubit::failedListStaysLoading()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    holdOnService(kHeldKotId, QStringLiteral("3"));
    // Limited to GET, the method that loads the list. The order held above stays in the store and
    // is found again at the end.
    m_service->faults().respond(QStringLiteral("/billingOrder/all"), status, body, "GET");

    BillingCubit cubit;
    StateLog log(cubit);
    // The broad type is deliberate, as two of the rows fail on the content of a 200 reply and not
    // on its status.
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(cubit.getBillingOrders()));
    QCOMPARE(log.names(), QStringList{QStringLiteral("Loading")});
    QVERIFY(std::holds_alternative<BillingLoading>(cubit.state()));

    // The next load that gets through shows the list again.
    m_service->faults().clearFaults();
    awaitTask(cubit.getBillingOrders());
    QCOMPARE(kotIdsOf(std::get<BillingListRender>(cubit.state()).bills), QStringList{kHeldKotId});
}

void TestBillingCubit::qrStateOnlyWhenOrdersWait()
{
    BillingCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getQrOrders());
    // With no order waiting, the call returns normally but no state follows Loading, so no dialog
    // state is shown for an empty list.
    QCOMPARE(log.names(), QStringList{QStringLiteral("Loading")});

    addQrOrder(QStringLiteral("8"), 2000);
    addQrOrder(QStringLiteral("9"), 1000);
    awaitTask(cubit.getQrOrders());
    // Loading is logged a second time although the container was still in it: a repeated state is
    // signalled too.
    QCOMPARE(log.names(),
             QStringList({QStringLiteral("Loading"), QStringLiteral("Loading"), QStringLiteral("QrDialog")}));
    const QList<Order> waiting = std::get<BillingQrDialog>(cubit.state()).qrOrders;
    QCOMPARE(waiting.size(), 2);
    // Table 8 was added as 2 s old and table 9 as 1 s old, so 8 comes first.
    QCOMPARE(waiting[0].tableNo, QStringLiteral("8"));
    QCOMPARE(waiting[1].tableNo, QStringLiteral("9"));
}

void TestBillingCubit::acceptedQrOrderBecomesHeld()
{
    const QString id = QString::fromStdString(addQrOrder(QStringLiteral("8"), 2000).at("_id").get<std::string>());
    addQrOrder(QStringLiteral("9"), 1000);
    // The order for table 8 is the older of the two, so it is the first in the list; the next line
    // makes sure of that before its id is used.
    Order order = list(true).first();
    QCOMPARE(order.objectId, id);
    // The order waits under its service id; the till supplies the kotId it will be held under.
    order.kotId = QStringLiteral("2024-03-05 14:07:09.123");

    BillingCubit cubit;
    StateLog log(cubit);
    // Forgets the requests made while preparing, so the count below covers the accept call alone.
    m_service->faults().clearRecorded();
    awaitTask(cubit.acceptQrOrder(*order.objectId, order));
    QCOMPARE(log.names(), QStringList({QStringLiteral("Loading"), QStringLiteral("Success")}));

    const auto sent = m_service->faults().requests();
    // Exactly one request also shows that accepting does not reload a list by itself.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QByteArray("POST"));
    QCOMPARE(sent[0].path, QStringLiteral("/qrOrder/accept/") + id);
    // The whole order is passed in, yet just the new kotId is sent; the table and the dishes come
    // from what the service has stored.
    QCOMPARE(sent[0].body, QByteArray(R"({"kotId":"2024-03-05 14:07:09.123"})"));
    // One QR order waits still; the accepted one is held under its new kotId.
    QCOMPARE(list(true).size(), 1);
    const QList<Order> held = list(false);
    QCOMPARE(kotIdsOf(held), QStringList{*order.kotId});
    QCOMPARE(held.first().tableNo, QStringLiteral("8"));
    QCOMPARE(held.first().orderItems.size(), 1);
    // The quantity set in addQrOrder() has survived the move from waiting to held.
    QCOMPARE(held.first().orderItems.first().quantity, 2.0);
}

void TestBillingCubit::rejectedQrOrderIsGone()
{
    const QString id = QString::fromStdString(addQrOrder(QStringLiteral("8")).at("_id").get<std::string>());
    BillingCubit cubit;
    StateLog log(cubit);
    m_service->faults().clearRecorded();
    awaitTask(cubit.deleteQrOrder(id));
    QCOMPARE(log.names(), QStringList({QStringLiteral("Loading"), QStringLiteral("Success")}));
    const auto sent = m_service->faults().requests();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, QByteArray("DELETE"));
    QCOMPARE(sent[0].path, QStringLiteral("/qrOrder/reject/") + id);
    QVERIFY(list(true).isEmpty());
    // A rejected order must not turn into a held one, so both lists are checked.
    QVERIFY(list(false).isEmpty());

    // Rejecting it again is refused: it is no longer there.
    QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(cubit.deleteQrOrder(id)));
    // The second attempt adds a Loading that no Success follows; had it been accepted, the last
    // name would be Success.
    QCOMPARE(log.names().last(), QStringLiteral("Loading"));
}

// No widgets are used, so a QCoreApplication without a display is enough; its event loop still
// serves the requests.
QTEST_GUILESS_MAIN(TestBillingCubit)
#include "tst_billingcubit.moc"
