// The checkout container against the service in the test process: the
// states each operation goes through, the counters it yields, and which
// failures carry a message of its own (none for a failure the service
// reported, which its error interceptor shows).
#include <chrono>
#include <functional>

#include <QTest>

#include "awaittask.h"
#include "checkoutstatelog.h"
#include "core/checkout/checkoutcubit.h"
#include "core/net/httpclient.h"
#include "core/session/authservice.h"
#include "recordingnavigatorcontext.h"
#include "signedinclient.h"
#include "testjson.h"
#include "testservice.h"

using namespace std::chrono_literals;

namespace {

const QString kEmail = QStringLiteral("owner@checkout.test");
const QString kPassword = QStringLiteral("checkout-pass-1");
const QString kObjectId = QStringLiteral("65f0c0ffee0000000000e001");
// Updating an estimate and converting it to a sale use this same path; the method tells them
// apart, PUT for the update and POST for the conversion.
const QString kEstimatePath = QStringLiteral("/estimate/") + kObjectId;

// A small order that every operation can use. Its figures agree: 100 plus 18 percent tax is 118,
// which is also the amount paid in cash. The object id serves the estimate update and the
// conversion, which put it into their path.
Order saleOrder()
{
    Product product;
    product.id = QStringLiteral("65f0c0ffee0000000000c001");
    product.sellingPrice = 118;
    product.purchasePrice = 90;
    product.baseSellingPrice = QStringLiteral("100");
    product.saleIGST = QStringLiteral("18");
    OrderItemInput line;
    line.product = product;
    line.quantity = 1;
    Order order;
    order.id = QStringLiteral("-1");
    order.kotId = QString();
    order.objectId = kObjectId;
    order.estimateNum = QStringLiteral("17");
    order.orderItems = {line};
    order.modeOfPayment = std::vector<Json>{Json{{"mode", "Cash"}, {"amount", 118.0}}};
    return order;
}

// Adds a line without a product behind the good one, which makes the order impossible to write.
// The order is taken by value, so the caller's own copy stays usable.
Order withLooseLine(Order order)
{
    OrderItemInput loose;
    loose.quantity = 1;
    order.orderItems.append(loose);
    return order;
}

using Operation = std::function<QCoro::Task<StoreResult>(CheckoutCubit &, Order)>;

// Turns a row's name into the call it stands for, so one test body can run all six operations. A
// name not listed falls through to the conversion, so a misspelt row would test that instead of
// failing. The lambdas capture nothing and just hand back the task, so the function object may be
// gone while the task still runs.
Operation operation(const QString &name)
{
    if (name == QLatin1String("sale"))
        return [](CheckoutCubit &c, Order o) { return c.createSalesOrder(std::move(o), QStringLiteral("42")); };
    if (name == QLatin1String("sale return"))
        return [](CheckoutCubit &c, Order o) {
            return c.createSalesReturn(std::move(o), QStringLiteral("16122026173806"), QStringLiteral("118.00"));
        };
    if (name == QLatin1String("purchase"))
        return [](CheckoutCubit &c, Order o) { return c.createPurchaseOrder(std::move(o), QStringLiteral("9")); };
    if (name == QLatin1String("estimate"))
        return [](CheckoutCubit &c, Order o) { return c.createEstimateOrder(std::move(o), QStringLiteral("18")); };
    if (name == QLatin1String("estimate update"))
        return [](CheckoutCubit &c, Order o) { return c.updateEstimateOrder(std::move(o)); };
    return [](CheckoutCubit &c, Order o) { return c.convertEstimateToSales(std::move(o), QStringLiteral("43")); };
}

// Gives the path an operation's first order request goes to. "estimate update" and "conversion"
// both end at the last line, since a conversion begins with the update.
QString storePath(const QString &name)
{
    if (name == QLatin1String("sale"))
        return QStringLiteral("/salesOrder/new");
    if (name == QLatin1String("sale return"))
        return QStringLiteral("/salesOrder/return");
    if (name == QLatin1String("purchase"))
        return QStringLiteral("/purchaseOrder/new");
    if (name == QLatin1String("estimate"))
        return QStringLiteral("/estimate/new");
    return kEstimatePath;
}

using CounterRead = std::function<QCoro::Task<std::optional<qint64>>(CheckoutCubit &)>;

// Picks the reading method by the counter's path. Any path other than the two named ones reads the
// estimate counter.
CounterRead counterRead(const QString &path)
{
    if (path == QLatin1String("/salesNum"))
        return [](CheckoutCubit &c) { return c.getSalesNum(); };
    if (path == QLatin1String("/purchasesNum"))
        return [](CheckoutCubit &c) { return c.getPurchasesNum(); };
    return [](CheckoutCubit &c) { return c.getEstimateNum(); };
}

// The state names a log collects for a stored and for a failed operation. "Initial" is missing
// from both because a log is attached to a container that already exists and records what follows.
const QStringList kStored{QStringLiteral("Loading"), QStringLiteral("Success")};
const QStringList kFailed{QStringLiteral("Loading"), QStringLiteral("Error")};

} // namespace

// Each test runs a container of its own against canned replies and compares three records: the
// states in the log, the messages the container itself puts into them, and the error snack bars
// raised by the interceptor. Keeping the last two apart shows who reported a failure, and that it
// was not reported twice.
class TestCheckoutCubit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;
    // Collects snack bars instead of showing them, so the tests can read what a user would have
    // been told.
    std::unique_ptr<RecordingNavigatorContext> m_shell;

    FaultLayer &faults() { return m_service->faults(); }

    // Returns the texts of the error snack bars and leaves out the other kinds, so a success
    // message does not disturb the comparisons.
    QStringList snackTexts() const
    {
        QStringList texts;
        for (const auto &[kind, text] : m_shell->snackBars) {
            if (kind == SnackBarKind::Error)
                texts.append(text);
        }
        return texts;
    }

    // Leaves out the account and token requests, so that what remains is the traffic for the order
    // itself, in the order it was sent. It goes to m_service directly because the faults() helper
    // is not const.
    QList<RecordedRequest> documentRequests() const
    {
        QList<RecordedRequest> sent;
        for (const RecordedRequest &request : m_service->faults().requests()) {
            if (request.path != QLatin1String("/me") && request.path != QLatin1String("/get-token"))
                sent.append(request);
        }
        return sent;
    }

private Q_SLOTS:
    // Prepares a signed-in client. The session is restored before the sign-in because that step
    // installs the error interceptor whose snack bars are checked later. The records are cleared
    // last, so a test counts just its own requests.
    void init()
    {
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        // As at start-up: the cookie manager and the error interceptor, then the sign-in.
        awaitTask(AuthService().restoreSession());
        signInNewAccount(*m_service, kEmail, kPassword);
        m_shell = std::make_unique<RecordingNavigatorContext>();
        // Gives the store paths a plain success reply, which a test may replace for its own case.
        // The conversion needs no entry of its own, since it shares the path of the estimate
        // update.
        for (const QString &name : QStringList{"sale", "sale return", "purchase", "estimate", "estimate update"})
            faults().respond(storePath(name), 201, R"({"message":"stored"})");
        faults().clearRecorded();
    }

    void cleanup()
    {
        // The timeouts belong to the one shared HttpClient, so the short ones some tests set would
        // otherwise carry over into the next test.
        HttpClient::instance().setTimeouts(5000ms, 50000ms);
        m_shell.reset();
        m_service.reset();
    }

    void newContainerIsInitial()
    {
        CheckoutCubit cubit;
        QCOMPARE(CheckoutStateLog::name(cubit.state()), QStringLiteral("Initial"));
        CheckoutStateLog log(cubit);
        // Two equal states in a row must both reach the listeners; a container that dropped
        // repeats would log one.
        cubit.loading();
        cubit.loading();
        // No equality: the second loading is a state of its own.
        QCOMPARE(log.names(), (QStringList{"Loading", "Loading"}));
    }

    // Crosses the six operations with three outcomes, stored, refused and timed out, and adds an
    // unwritable line for four of them: 6 × 3 + 4 = 22 rows. The last two columns keep the
    // interceptor's messages apart from the container's own.
    void storeOperations_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fault"); // "", "refused", "loose line", "timeout"
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("messages"); // the service's, shown by the error interceptor
        QTest::addColumn<QStringList>("own"); // the container's, for its screen

        const QStringList names{"sale", "sale return", "purchase", "estimate", "estimate update", "conversion"};
        for (const QString &name : names) {
            QTest::addRow("%s stored", qPrintable(name)) << name << "" << kStored << QStringList{} << QStringList{};
            QTest::addRow("%s refused", qPrintable(name))
                << name << "refused" << kFailed << QStringList{"Bill number already used"} << QStringList{};
            // After a timeout both message columns are empty: the state turns to "Error", but
            // neither the interceptor nor the container says anything.
            QTest::addRow("%s timed out", qPrintable(name))
                << name << "timeout" << kFailed << QStringList{} << QStringList{};
        }
        const QString looseLine = QStringLiteral(
            "Could not save the order: an order line without a product cannot be written.");
        for (const QString &name : QStringList{"sale", "estimate", "estimate update", "conversion"})
            QTest::addRow("%s with a line it cannot write", qPrintable(name))
                << QString(name) << "loose line" << kFailed << QStringList{} << QStringList{looseLine};
    }

    void storeOperations()
    {
        QFETCH(QString, name);
        QFETCH(QString, fault);
        QFETCH(QStringList, messages);
        const QString path = storePath(name);
        // Replaces the success reply given in init() for this path.
        if (fault == QLatin1String("refused"))
            faults().respond(path, 409, R"({"message":"Bill number already used"})");
        if (fault == QLatin1String("timeout")) {
            // Shortens the waiting so that a hung request ends within the test. It has to happen
            // before the operation starts, and cleanup() puts the usual values back.
            HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                               std::chrono::milliseconds(kStalledReplyMs));
            faults().hang(path);
        }
        const Order order = fault == QLatin1String("loose line") ? withLooseLine(saleOrder()) : saleOrder();

        CheckoutCubit cubit;
        // Must be attached before the operation runs, or its "Loading" would be missed.
        CheckoutStateLog log(cubit);
        awaitTask(operation(name)(cubit, order));
        // QTEST fetches the expected value from the named column itself, which is why "states" and
        // "own" are not fetched above.
        QTEST(log.names(), "states");
        QCOMPARE(snackTexts(), messages);
        QTEST(log.messages(), "own");
        // A conversion whose update did not go through sends no conversion.
        int sent = fault == QLatin1String("loose line") ? 0 : 1;
        // Update and conversion go to one path, so a stored conversion counts 2 there. A refused
        // or timed-out one stops at 1. An order with a loose line counts 0, since it fails before
        // anything is sent.
        if (name == QLatin1String("conversion") && fault.isEmpty())
            sent = 2;
        QCOMPARE(faults().requestsTo(path).size(), sent);
    }

    // A conversion is two requests in a fixed order: the PUT saves the estimate as it now stands,
    // then the POST turns it into a sale. The user still sees a single "Loading" and a single
    // "Success".
    void conversionSendsTheUpdateFirst()
    {
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        awaitTask(cubit.convertEstimateToSales(saleOrder(), QStringLiteral("43")));
        QCOMPARE(log.names(), kStored);
        const auto sent = documentRequests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].method, QByteArray("PUT"));
        QCOMPARE(sent[1].method, QByteArray("POST"));
        QCOMPARE(sent[1].path, kEstimatePath);
        // The second request does not repeat the order lines. It carries the payment, the new
        // invoice number as text and the party, which is null because the test order has none.
        COMPARE_JSON(
            TestJson::bodyOf(sent[1]),
            TestJson::parse(R"({"modeOfPayment":[{"mode":"Cash","amount":118.0}],"invoiceNum":"43","party":null})"));
    }

    void refusedUpdateSendsNoConversion()
    {
        // Refuses just the PUT. A POST would still get the 201 from init(), so the missing second
        // request is the container's decision and not a result of the canned reply.
        faults().respond(kEstimatePath, 404, R"({"message":"Estimate not found"})", "PUT");
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        awaitTask(cubit.convertEstimateToSales(saleOrder(), QStringLiteral("43")));
        QCOMPARE(log.names(), kFailed);
        const auto sent = documentRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("PUT"));
        QCOMPARE(snackTexts(), QStringList{"Estimate not found"});
        QVERIFY(log.messages().isEmpty());
    }

    void saleReturnWithoutTheAccount_data()
    {
        QTest::addColumn<QByteArray>("meBody");
        QTest::newRow("no user member") << QByteArray(R"({"ok":true})");
        QTest::newRow("user is a text") << QByteArray(R"({"user":"65f0c0ffee0000000000a001"})");
        QTest::newRow("user without its dates") << QByteArray(R"({"user":{"_id":"65f0c0ffee0000000000a001"}})");
    }

    // A sale return needs the account from /me before it can be written. The replies here have
    // status 200 but an unusable body, so the interceptor has nothing to report and the container
    // gives the message itself. No return may be sent on such a reply.
    void saleReturnWithoutTheAccount()
    {
        QFETCH(QByteArray, meBody);
        faults().respond(QStringLiteral("/me"), 200, meBody, "GET");
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        awaitTask(cubit.createSalesReturn(saleOrder(), QStringLiteral("16122026173806"), QStringLiteral("118.00")));
        QCOMPARE(log.names(), kFailed);
        QCOMPARE(log.messages(), QStringList{"Could not save the order: the service's reply could not be read."});
        QVERIFY(snackTexts().isEmpty());
        QVERIFY(documentRequests().isEmpty());
    }

    // A successful read changes no state, and a failed one goes straight to "Error" without a
    // "Loading". A reply that arrives but holds no usable number gets the container's message; a
    // refused request is left to the interceptor.
    void counters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("value"); // -1: none
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("messages"); // the container's, for its screen
        QTest::addColumn<QStringList>("shown"); // the service's, shown by the error interceptor

        const QStringList none;
        const QStringList error{"Error"};
        const QStringList sales{"The service sent no invoice number. Try again."};
        const QStringList purchases{"The service sent no purchase number. Try again."};
        const QStringList estimates{"The service sent no estimate number. Try again."};
        QTest::newRow("sales") << "/salesNum" << 200 << QByteArray(R"({"numSales":41})") << qint64(41) << none << none
                               << none;
        // Zero is a proper counter value, as in a shop without purchases yet, so it must not be
        // confused with a missing number. That is why -1 marks "none" in this table.
        QTest::newRow("purchases") << "/purchasesNum" << 200 << QByteArray(R"({"numPurchases":0})") << qint64(0) << none
                                   << none << none;
        // Larger than 32 bits can hold, so a counter narrowed to int on the way would fail here.
        QTest::newRow("estimates") << "/estimatesNum" << 200 << QByteArray(R"({"numEstimates":1234567890123})")
                                   << qint64(1234567890123) << none << none << none;
        // JSON does not separate whole numbers from others, so 41.0 counts as 41, while the 41.5
        // further down is turned away.
        QTest::newRow("whole number written with a point")
            << "/salesNum" << 200 << QByteArray(R"({"numSales":41.0})") << qint64(41) << none << none << none;
        QTest::newRow("sales member missing")
            << "/salesNum" << 200 << QByteArray(R"({"numPurchases":3})") << qint64(-1) << error << sales << none;
        QTest::newRow("purchases member null") << "/purchasesNum" << 200 << QByteArray(R"({"numPurchases":null})")
                                               << qint64(-1) << error << purchases << none;
        QTest::newRow("estimates as text") << "/estimatesNum" << 200 << QByteArray(R"({"numEstimates":"7"})")
                                           << qint64(-1) << error << estimates << none;
        QTest::newRow("a fraction") << "/salesNum" << 200 << QByteArray(R"({"numSales":41.5})") << qint64(-1) << error
                                    << sales << none;
        QTest::newRow("a flag") << "/salesNum" << 200 << QByteArray(R"({"numSales":true})") << qint64(-1) << error
                                << sales << none;
        // This is the largest value a qint64 can hold. Adding one for the next number would
        // overflow, so the counter is refused although it can be read.
        QTest::newRow("no successor") << "/salesNum" << 200 << QByteArray(R"({"numSales":9223372036854775807})")
                                      << qint64(-1) << error << sales << none;
        QTest::newRow("body is a list") << "/purchasesNum" << 200 << QByteArray(R"([{"numPurchases":3}])") << qint64(-1)
                                        << error << purchases << none;
        QTest::newRow("body is malformed")
            << "/estimatesNum" << 200 << QByteArray(R"({"numEstimates":)") << qint64(-1) << error << estimates << none;
        QTest::newRow("refused") << "/salesNum" << 500 << QByteArray(R"({"message":"Counter unavailable"})")
                                 << qint64(-1) << error << none << QStringList{"Counter unavailable"};
        // With no message in the reply there is nothing to show, so the failure is visible in the
        // state alone.
        QTest::newRow("refused without a message")
            << "/estimatesNum" << 503 << QByteArray("{}") << qint64(-1) << error << none << none;
    }

    void counters()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, value);
        QFETCH(QStringList, messages);
        faults().respond(path, status, reply, "GET");

        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        const std::optional<qint64> read = awaitTask(counterRead(path)(cubit));
        // Comparing the value alone would not separate a missing number from a real -1, so the
        // next line also checks whether there was a value.
        QCOMPARE(read.value_or(-1), value);
        QCOMPARE(read.has_value(), value >= 0);
        QTEST(log.names(), "states");
        QCOMPARE(log.messages(), messages);
        QTEST(snackTexts(), "shown");
        QCOMPARE(faults().requestsTo(path).size(), 1);
    }

    // A timed-out counter behaves like a timed-out order: the result is empty and the state is
    // "Error", with no message from either side.
    void counterTimesOut()
    {
        HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                           std::chrono::milliseconds(kStalledReplyMs));
        faults().hang(QStringLiteral("/salesNum"));
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        QVERIFY(!awaitTask(cubit.getSalesNum()));
        QCOMPARE(log.names(), QStringList{"Error"});
        QVERIFY(snackTexts().isEmpty());
        QVERIFY(log.messages().isEmpty());
    }

    // After close() the operations may still be called, but they must not change the state. Both
    // calls are chosen to fail with a message of the container's own, the loose line and a reply
    // without the counter, so silence here is due to the closing and not to a lack of something to
    // say.
    void closedContainerShowsNothing()
    {
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        cubit.close();
        awaitTask(cubit.createSalesOrder(withLooseLine(saleOrder()), QStringLiteral("42")));
        faults().respond(QStringLiteral("/salesNum"), 200, R"({})", "GET");
        QVERIFY(!awaitTask(cubit.getSalesNum()));
        QVERIFY(log.names().isEmpty());
        QVERIFY(snackTexts().isEmpty());
        QVERIFY(log.messages().isEmpty());
        QCOMPARE(CheckoutStateLog::name(cubit.state()), QStringLiteral("Initial"));
    }

    void containerGoneWhileStoring_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("sale") << "sale";
        QTest::newRow("conversion") << "conversion";
    }

    // Destroys the container while its request is still waiting for a reply. The coroutine wakes
    // up later with the timeout and must then neither touch the container nor show anything. For
    // the conversion the wait is in its first request, the update.
    void containerGoneWhileStoring()
    {
        QFETCH(QString, name);
        HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                           std::chrono::milliseconds(kStalledReplyMs));
        faults().hang(storePath(name));
        auto cubit = std::make_unique<CheckoutCubit>();
        // The task is kept in a variable and not awaited yet, so that the container can be
        // destroyed in the middle of it.
        auto running = operation(name)(*cubit, saleOrder());
        // Waits until the service has seen the request. Destroying the container earlier could
        // miss the moment this test is about.
        QVERIFY(QTest::qWaitFor([&] { return !faults().requestsTo(storePath(name)).isEmpty(); }, kTryMs));
        cubit.reset();
        // The wait ends with the timeout, after the container is gone.
        awaitTask(std::move(running));
        QVERIFY(snackTexts().isEmpty());
    }
};

// The container is tested without its screen, and snack bars go to the recording context, so a
// core application is enough.
QTEST_GUILESS_MAIN(TestCheckoutCubit)
#include "tst_checkoutcubit.moc"
