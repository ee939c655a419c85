// Save and Submit after the form validated, against the service in the test
// process: the payment list, the amount check, the three counters read in
// order, the document stored under the right number, and the held order
// taken off the board only after a stored sale that was held.
#include <chrono>

#include <QRegularExpression>
#include <QTest>

#include "awaittask.h"
#include "checkoutstatelog.h"
#include "core/checkout/checkoutcubit.h"
#include "core/checkout/checkoutsubmit.h"
#include "core/net/apierror.h"
#include "core/net/httpclient.h"
#include "core/heldorders/billingservice.h"
#include "core/checkout/documentservices.h"
#include "core/session/authservice.h"
#include "fakerenumbering.h"
#include "http/requestframe.h"
#include "partyfixtures.h"
#include "recordingnavigatorcontext.h"
#include "signedinclient.h"
#include "testjson.h"
#include "testservice.h"

using namespace std::chrono_literals;

// QTest::addColumn and QFETCH carry test data as meta-type values, so the types used as columns
// below are declared here. A column of a further type of the program's own needs the same, and
// QFETCH must name a column's type exactly as addColumn gave it.
Q_DECLARE_METATYPE(OrderType)
Q_DECLARE_METATYPE(QList<PaymentRow>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kEmail = QStringLiteral("owner@submit.test");
const QString kPassword = QStringLiteral("submit-pass-1");
const QString kObjectId = QStringLiteral("65f0c0ffee0000000000e001");
// An update is a PUT and a conversion a POST to this same path. A fault meant for one of the two
// therefore names its method, while the stub in init() names none and answers both.
const QString kEstimatePath = QStringLiteral("/estimate/") + kObjectId;
const QString kKotId = QStringLiteral("2026-12-16 17:30:00.123456");
// The wording is spelled out here a second time on purpose: amountCheck() compares it with
// kAmountMismatch, so a change to the message the cashier reads shows up as a failure.
const QString kMismatch = QStringLiteral("Payment amount mismatch. Check grand total.");

// One line of 100.00 with its GST split: the grand total is 100.00.
Order orderOf(std::optional<QString> kotId = std::nullopt, std::optional<QString> estimateNum = QStringLiteral("null"))
{
    // The base price and the tax add up to the selling price: 84.75 + 15.25 = 100.00. The two
    // halves of the tax are 7.625 rounded up to 7.63, so together they come to a paisa more than
    // saleIGST. The payment amounts in the tests below are all reckoned against this 100.00.
    Product product;
    product.id = QStringLiteral("65f0c0ffee0000000000c001");
    product.createdAt = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
    product.sellingPrice = 100;
    product.purchasePrice = 100;
    product.gstRate = QStringLiteral("18");
    product.baseSellingPrice = QStringLiteral("84.75");
    product.saleIGST = QStringLiteral("15.25");
    product.saleCGST = QStringLiteral("7.63");
    product.saleSGST = QStringLiteral("7.63");
    OrderItemInput line;
    line.product = product;
    line.quantity = 1;
    Order order;
    order.id = QStringLiteral("-1");
    order.kotId = std::move(kotId);
    order.objectId = kObjectId;
    // The text "null" marks an order that is no stored estimate yet: submitting it as an estimate
    // goes to /estimate/new. With a number such as "5" the same submit updates the estimate at
    // objectId.
    order.estimateNum = std::move(estimateNum);
    order.orderItems = {line};
    return order;
}

// Amounts stay text, as the cashier types them, so a row can be left empty. An empty amount and a
// typed one take different ways through the payment list, which paymentListGoesOnTheOrder()
// checks.
QList<PaymentRow> rowsOf(std::initializer_list<std::pair<const char *, const char *>> rows)
{
    QList<PaymentRow> list;
    for (const auto &[mode, amount] : rows)
        list.append({QString::fromUtf8(mode), QString::fromUtf8(amount)});
    return list;
}

// The stamp matters to a sale return alone, which takes it as its document number; the other kinds
// are numbered from the counters. Passing an empty stamp makes the submit fall back to the local
// clock.
CheckoutRequest requestOf(OrderType type, QList<PaymentRow> rows, bool convert = false,
                          const QString &ntpStamp = QStringLiteral("16122026173806"))
{
    CheckoutRequest request;
    request.orderType = type;
    request.rows = std::move(rows);
    request.convertToSale = convert;
    request.ntpStamp = ntpStamp;
    return request;
}

// Gives a request as "GET /salesNum", the form in which the tests below write the requests they
// expect.
QString line(const RecordedRequest &request)
{
    return QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
}

// The order is part of what is checked: these lists are compared as a whole, so counters read in
// another order, or one left out, fail the tests. A submit that stops at a failed counter shows
// just the first part of this list.
const QStringList kCounters{"GET /salesNum", "GET /purchasesNum", "GET /estimatesNum"};

} // namespace

// Each test, and each row of a data table, starts from a service of its own with canned counters
// and canned store replies, set up in init(). The sales, purchases and estimates numbers that
// follow are 42, 9 and 17. Held orders are not canned: they are really stored and deleted. Tests
// that need the service to judge document numbers itself drop the canned replies first with
// clearFaults().
class TestCheckoutSubmit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;
    // Collects the snack bars shown while a test runs; errorSnacks() reads them. It is made after
    // the sign-in, so messages from signing in are not among them.
    std::unique_ptr<RecordingNavigatorContext> m_shell;
    // Handed to the checkout by submit() and keeps the pauses asked for between tries, so a test
    // can compare them exactly. init() puts a fresh one in place, so a row starts with an empty
    // list of pauses.
    FakeRenumbering m_renumbering;

    // A shortcut into m_service, valid between init() and cleanup(). It is not const, which is why
    // the const helpers below go through m_service themselves.
    FaultLayer &faults() { return m_service->faults(); }

    // What went to the service, the session's own requests left out.
    QStringList sent() const
    {
        QStringList lines;
        for (const RecordedRequest &request : m_service->faults().requests()) {
            if (request.path != QLatin1String("/me") && request.path != QLatin1String("/get-token"))
                lines.append(line(request));
        }
        return lines;
    }

    // Takes the last request of any kind, or a null value if there was none. The deletion of a
    // held order would come after the store and take its place, so the tests reading this submit
    // orders without a kotId.
    Json lastBody() const
    {
        const auto all = m_service->faults().requests();
        return all.isEmpty() ? Json() : TestJson::bodyOf(all.last());
    }

    // Keeps the error messages in the order they were shown and leaves out the other kinds of
    // snack bar, so a success message does not disturb a check that no error appeared.
    QStringList errorSnacks() const
    {
        QStringList texts;
        for (const auto &[kind, text] : m_shell->snackBars) {
            if (kind == SnackBarKind::Error)
                texts.append(text);
        }
        return texts;
    }

    // What the cashier reads: the service's messages, shown by the error
    // interceptor, then those the container gives its screen.
    QStringList messagesRead(const CheckoutStateLog &log) const { return errorSnacks() + log.messages(); }

    // Puts an order on the board through the service itself, so heldKotIds() finds it there. Its
    // requests are recorded like the checkout's own, so tests that compare sent() call
    // clearRecorded() after holding.
    void hold(const QString &kotId)
    {
        Order held = orderOf(kotId);
        held.tableNo = QStringLiteral("4");
        // An ApiError is turned into a failure with its text here, instead of leaving the test as
        // an exception. QFAIL returns from hold() alone, so the calling test runs on with the
        // failure already noted.
        try {
            awaitTask(BillingService().createBillingOrder(held));
        } catch (const ApiError &error) {
            QFAIL(qPrintable(QStringLiteral("the order was not held: ") + error.description()));
        }
    }

    // Asks the service, which adds a GET to the recorded requests: compare sent() before calling
    // this. An order without a kotId shows as an empty text rather than dropping out of the list.
    QStringList heldKotIds()
    {
        QStringList ids;
        for (const Json &map : awaitTask(BillingService().getAllBillingOrder()))
            ids.append(Order::fromMap(map).kotId.value_or(QString()));
        return ids;
    }

    // Runs the submit to its end before returning. The order is shared with the checkout, which
    // writes the payment list and the invoice number into it, so a test can read both from its own
    // pointer afterwards.
    SubmitOutcome submit(CheckoutCubit &cubit, const std::shared_ptr<Order> &order, const CheckoutRequest &request,
                         CheckoutCounters &counters)
    {
        return awaitTask(submitCheckout(cubit, order, request, counters, m_renumbering.renumbering()));
    }

    // Another till of the shop stores a document at `path` through the service
    // at this moment, with the session of the request being answered.
    void anotherTillStores(const QString &path, const Json &body)
    {
        // The request being answered is the last one recorded, so this must run from a
        // whenRequested() hook. Its cookies make the second till's store belong to the same
        // account, and so draw on the same numbers.
        const RecordedRequest pending = faults().requests().last();
        const QByteArray bytes = QByteArray::fromStdString(body.dump());
        // Recorded paths leave out the /api/v1 prefix, so it is put back here. Content-Length
        // below counts the UTF-8 bytes of the body, not its characters.
        QByteArray raw = "POST /api/v1" + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const QByteArray &cookie : pending.cookieHeaders)
            raw += "Cookie: " + cookie + "\r\n";
        raw += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n"
            + bytes;
        // The bytes go straight to the service and past the fault layer. The other till's store is
        // therefore not among the recorded requests, and numbersSentTo() gives the numbers of the
        // till under test alone.
        const auto reply = m_service->service().service().answerBytes(raw);
        // If the competing store is not accepted, the number is still free and the test would
        // prove nothing, so this fails with the service's reply as the text.
        QVERIFY2(reply && reply->status == 201, reply ? reply->body.constData() : "no reply");
    }

    // The document another till stores under `number`: of the kind a store request at `path` makes.
    static QString competingPath(const QString &path)
    {
        if (path == QLatin1String("/purchaseOrder/new"))
            return path;
        // The whole path is compared, not its beginning: a conversion also goes to a path under
        // /estimate/, but takes its number from the sales.
        if (path == QLatin1String("/estimate/new"))
            return path;
        return QStringLiteral("/salesOrder/new"); // a sale, or the sale a conversion makes
    }

    // The body holds one line of one piece, paid in full by a single payment, so the payments add
    // up to the total. An estimate has no payments and carries its number under estimateNum
    // instead. The product must have an id, since it is read without a check.
    static Json competingBody(const QString &path, const Product &product, const std::string &number)
    {
        const Json line{{"price", product.sellingPrice}, {"quantity", 1}, {"product", product.id->toStdString()}};
        if (path == QLatin1String("/estimate/new"))
            return Json{{"orderItems", Json::array({line})}, {"estimateNum", number}};
        const Json payments = Json::array({Json{{"mode", "UPI"}, {"amount", product.sellingPrice}}});
        return Json{{"orderItems", Json::array({line})},
                    {"modeOfPayment", payments},
                    {"party", nullptr},
                    {"invoiceNum", number}};
    }

    // Each time the till stores at `path`, another till takes its number first, `times` times in all.
    void takeTheNumber(const QString &path, const QString &numberKey, const Product &product, int times)
    {
        if (times == 0)
            return;
        // The hook serves one request and then sets itself again with one less to go. With times
        // at 1, the store under number 1 is beaten to it, nothing is set again, and the next try
        // under 2 goes through. Everything is captured by value because the hook runs after this
        // call has returned.
        faults().whenRequested(path, "POST", [this, path, numberKey, product, times] {
            const Json sent = TestJson::bodyOf(faults().requests().last());
            const std::string number = sent.at(numberKey.toStdString()).get<std::string>();
            anotherTillStores(competingPath(path), competingBody(path, product, number));
            takeTheNumber(path, numberKey, product, times - 1);
        });
    }

    // What the till sent under `numberKey` to `path`, in order.
    QStringList numbersSentTo(const QString &path, const QString &numberKey) const
    {
        // The method is checked because an estimate's path takes a PUT before the POST of a
        // conversion, and the PUT is not the request that carries the new sale's number. A POST
        // without the key makes at() throw.
        QStringList numbers;
        for (const RecordedRequest &request : m_service->faults().requestsTo(path)) {
            if (request.method == "POST")
                numbers.append(
                    QString::fromStdString(TestJson::bodyOf(request).at(numberKey.toStdString()).get<std::string>()));
        }
        return numbers;
    }

private Q_SLOTS:
    // QTest runs this before each test function and each data row. The order counts: the session
    // and the account come first, then the product that belongs to that account, then the canned
    // replies, and clearing the record comes last.
    void init()
    {
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        // As at start-up: the cookie manager and the error interceptor, then the sign-in.
        awaitTask(AuthService().restoreSession());
        const User user = signInNewAccount(*m_service, kEmail, kPassword);
        // The line's product is one of the shop's, so the order can be held.
        m_service->addProduct(*user.id, *orderOf().orderItems.first().product);
        m_shell = std::make_unique<RecordingNavigatorContext>();
        m_renumbering = FakeRenumbering();
        // The three counters differ, so a document numbered from the wrong one gets a number that
        // fails its check: 41 gives sale 42, 8 gives purchase 9 and 16 gives estimate 17. A test
        // that sets its own reply for one of these paths later overrides the one given here.
        faults().respond(QStringLiteral("/salesNum"), 200, R"({"numSales":41})", "GET");
        faults().respond(QStringLiteral("/purchasesNum"), 200, R"({"numPurchases":8})", "GET");
        faults().respond(QStringLiteral("/estimatesNum"), 200, R"({"numEstimates":16})", "GET");
        // With these replies the documents are accepted without being stored, so the tests look at
        // what the checkout sends and how it takes the answer. A reply without a method answers
        // both the PUT and the POST at kEstimatePath.
        for (const QString &path :
             {QStringLiteral("/salesOrder/new"), QStringLiteral("/salesOrder/return"),
              QStringLiteral("/purchaseOrder/new"), QStringLiteral("/estimate/new"), kEstimatePath})
            faults().respond(path, 201, R"({"message":"stored"})");
        // Drops the requests of the sign-in and the set-up, so sent() starts out empty in the
        // test.
        faults().clearRecorded();
    }

    void cleanup()
    {
        // The client is one instance shared by the whole run, and some tests shorten its timeouts.
        // They are set back here because cleanup() also runs after a test that failed halfway.
        HttpClient::instance().setTimeouts(5000ms, 50000ms);
        m_shell.reset();
        m_service.reset();
    }

    void eachKindStoredUnderItsNumber_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<QString>("estimateNum");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<QStringList>("stores");
        QTest::addColumn<QString>("numberKey");
        QTest::addColumn<QString>("number");

        QTest::newRow("sale") << OrderType::sale << "null" << false << QStringList{"POST /salesOrder/new"}
                              << "invoiceNum"
                              << "42";
        QTest::newRow("purchase") << OrderType::purchase << "null" << false << QStringList{"POST /purchaseOrder/new"}
                                  << "invoiceNum"
                                  << "9";
        QTest::newRow("sale return") << OrderType::saleReturn << "null" << false
                                     << QStringList{"POST /salesOrder/return"} << "invoiceNum"
                                     << "16122026173806";
        QTest::newRow("new estimate") << OrderType::estimate << "null" << false << QStringList{"POST /estimate/new"}
                                      << "estimateNum"
                                      << "17";
        // The conversion switch has no effect on an estimate that was never stored: it is created
        // like the row above, and no sale is made of it.
        QTest::newRow("new estimate, switch on")
            << OrderType::estimate << "null" << true << QStringList{"POST /estimate/new"} << "estimateNum"
            << "17";
        QTest::newRow("estimate update keeps its number")
            << OrderType::estimate << "5" << false << QStringList{"PUT " + kEstimatePath} << "estimateNum"
            << "5";
        // The new sale is numbered from the sales counter, not the estimates one.
        QTest::newRow("conversion") << OrderType::estimate << "5" << true
                                    << QStringList{"PUT " + kEstimatePath, "POST " + kEstimatePath} << "invoiceNum"
                                    << "42";
    }

    // Compares the complete list of requests, so an extra or missing one fails as well as a wrong
    // number. For a conversion the last body is that of the POST, which carries the sale's number,
    // 42, and not the estimate's own 5.
    void eachKindStoredUnderItsNumber()
    {
        QFETCH(OrderType, type);
        QFETCH(QString, estimateNum);
        QFETCH(bool, convert);
        QFETCH(QStringList, stores);
        QFETCH(QString, numberKey);
        QFETCH(QString, number);

        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        auto order = std::make_shared<Order>(orderOf(std::nullopt, estimateNum));
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(type, rowsOf({{"Cash", ""}}), convert), counters),
                 SubmitOutcome::Stored);

        QCOMPARE(sent(), kCounters + stores);
        QCOMPARE(QString::fromStdString(lastBody().at(numberKey.toStdString()).get<std::string>()), number);
        // The first Loading belongs to the submit and the second to the try at storing. A
        // conversion shows no more than that, since its PUT and POST make up one try.
        QCOMPARE(log.names(), (QStringList{"Loading", "Loading", "Success"}));
        // The counters keep what was read, not the number stored: 41 stays here while the sale
        // went out as 42.
        QCOMPARE(counters.salesNum, std::optional<qint64>(41));
        QCOMPARE(counters.purchasesNum, std::optional<qint64>(8));
        QCOMPARE(counters.estimatesNum, std::optional<qint64>(16));
        QVERIFY(errorSnacks().isEmpty());
    }

    void paymentListGoesOnTheOrder_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<QList<PaymentRow>>("rows");
        QTest::addColumn<QString>("payments");

        // With a single row the typed amount does not count: "12" is replaced by the grand total
        // of 100.0.
        QTest::newRow("one row pays the grand total")
            << OrderType::sale << rowsOf({{"UPI", "12"}}) << R"([{"mode":"UPI","amount":100.0}])";
        // With two rows the typed amounts stand. The empty one becomes the text "0" and not the
        // number, and the pair still covers the 100.00, so the amount check lets it pass.
        QTest::newRow("two rows, one empty") << OrderType::sale << rowsOf({{"Cash", "100"}, {"Credit", ""}})
                                             << R"([{"mode":"Cash","amount":100.0},{"mode":"Credit","amount":"0"}])";
        QTest::newRow("purchase, two rows")
            << OrderType::purchase << rowsOf({{"Bank Transfer", "60.5"}, {"Cash", "39.5"}})
            << R"([{"mode":"Bank Transfer","amount":60.5},{"mode":"Cash","amount":39.5}])";
        QTest::newRow("sale return, no mode")
            << OrderType::saleReturn << rowsOf({{"", ""}}) << R"([{"mode":"","amount":100.0}])";
    }

    void paymentListGoesOnTheOrder()
    {
        QFETCH(OrderType, type);
        QFETCH(QList<PaymentRow>, rows);
        QFETCH(QString, payments);
        auto order = std::make_shared<Order>(orderOf());
        // An entry left from an earlier save, with an id of its own. The expected lists do not
        // contain it, so the test fails if the new rows are added to the old ones instead of
        // replacing them.
        order->modeOfPayment = std::vector<Json>{Json{{"mode", "Cash"}, {"amount", 1.0}, {"_id", "old"}}};
        CheckoutCubit cubit;
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(type, rows), counters), SubmitOutcome::Stored);
        QVERIFY(order->modeOfPayment);
        // The list is compared twice, on the order in memory and in the body sent, so the two
        // cannot drift apart.
        COMPARE_JSON(Json(*order->modeOfPayment), TestJson::parse(payments));
        COMPARE_JSON(lastBody().at("modeOfPayment"), TestJson::parse(payments));
    }

    void amountCheck_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<QString>("estimateNum");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<QList<PaymentRow>>("rows");
        QTest::addColumn<bool>("stored");

        // Against the total of 100.00 these pay 99.00, 99.50 and 99.01, leaving 1.00, 0.50 and
        // 0.99 open. The first is refused and the other two are stored: a difference of exactly
        // 0.99 is still allowed.
        const auto short100 = rowsOf({{"Cash", "50.00"}, {"UPI", "49.00"}});
        const auto close100 = rowsOf({{"Cash", "50.00"}, {"UPI", "49.50"}});
        const auto exactly099 = rowsOf({{"Cash", "50"}, {"UPI", "49.01"}});
        QTest::newRow("sale short by a rupee") << OrderType::sale << "null" << false << short100 << false;
        QTest::newRow("sale within a rupee") << OrderType::sale << "null" << false << close100 << true;
        QTest::newRow("sale short by exactly 0.99") << OrderType::sale << "null" << false << exactly099 << true;
        QTest::newRow("purchase short by a rupee") << OrderType::purchase << "null" << false << short100 << false;
        QTest::newRow("conversion short by a rupee") << OrderType::estimate << "5" << true << short100 << false;
        QTest::newRow("sale return is not checked") << OrderType::saleReturn << "null" << false << short100 << true;
        // The switch is on, but an estimate that is not stored yet is not converted, so its
        // payments are not checked. The conversion of estimate 5 above is, because a sale comes
        // out of it.
        QTest::newRow("new estimate is not checked") << OrderType::estimate << "null" << true << short100 << true;
        QTest::newRow("estimate update is not checked") << OrderType::estimate << "5" << false << short100 << true;
    }

    void amountCheck()
    {
        QFETCH(OrderType, type);
        QFETCH(QString, estimateNum);
        QFETCH(bool, convert);
        QFETCH(QList<PaymentRow>, rows);
        QFETCH(bool, stored);

        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        auto order = std::make_shared<Order>(orderOf(std::nullopt, estimateNum));
        CheckoutCounters counters;
        const SubmitOutcome outcome = submit(cubit, order, requestOf(type, rows, convert), counters);
        if (stored) {
            QCOMPARE(outcome, SubmitOutcome::Stored);
            QVERIFY(errorSnacks().isEmpty());
            return;
        }
        QCOMPARE(outcome, SubmitOutcome::AmountMismatch);
        // The outcome says it; the checkout screen shows the message.
        QVERIFY(errorSnacks().isEmpty());
        QCOMPARE(kAmountMismatch, kMismatch);
        // The amounts are checked before anything else happens: no request has gone out, the
        // container has shown no state, and the counters are still unread. The cashier can correct
        // the rows and submit again from the same point.
        QVERIFY(sent().isEmpty());
        QVERIFY(log.names().isEmpty());
        QVERIFY(!counters.salesNum);
    }

    void counterFailureStoresNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fault"); // a reply body, or "refused" or "timeout"
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("messages");

        const QStringList sales{"GET /salesNum"};
        const QStringList salesPurchases{"GET /salesNum", "GET /purchasesNum"};
        // The list of requests in these rows ends with the counter that failed: the ones after it
        // are not asked for. A reply that came but holds no whole number counts as a failure too,
        // with a message naming the kind of number.
        QTest::newRow("sales counter missing")
            << "/salesNum"
            << R"({})" << sales << QStringList{"The service sent no invoice number. Try again."};
        QTest::newRow("purchases counter null") << "/purchasesNum"
                                                << R"({"numPurchases":null})" << salesPurchases
                                                << QStringList{"The service sent no purchase number. Try again."};
        QTest::newRow("estimates counter malformed")
            << "/estimatesNum"
            << R"({"numEstimates":"x"})" << kCounters << QStringList{"The service sent no estimate number. Try again."};
        QTest::newRow("sales counter body not an object")
            << "/salesNum"
            << R"("41")" << sales << QStringList{"The service sent no invoice number. Try again."};
        QTest::newRow("purchases counter refused") << "/purchasesNum"
                                                   << "refused" << salesPurchases << QStringList{"Session expired"};
        // The requests reach the third counter, which hangs until the shortened timeout ends it.
        // The expected list of messages is empty: neither the error interceptor nor the container
        // shows one.
        QTest::newRow("estimates counter timed out") << "/estimatesNum"
                                                     << "timeout" << kCounters << QStringList{};
    }

    void counterFailureStoresNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, fault);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, messages);
        if (fault == QLatin1String("refused")) {
            faults().respond(path, 401, R"({"message":"Session expired"})", "GET");
        } else if (fault == QLatin1String("timeout")) {
            // Short limits let the hung request end soon enough for a test. They apply to the
            // requests of hold() below as well, and cleanup() puts the usual ones back.
            HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                               std::chrono::milliseconds(kStalledReplyMs));
            faults().hang(path, "GET");
        } else {
            faults().respond(path, 200, fault.toUtf8(), "GET");
        }

        hold(kKotId);
        faults().clearRecorded();
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        auto order = std::make_shared<Order>(orderOf(kKotId));
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(OrderType::sale, rowsOf({{"Cash", ""}})), counters),
                 SubmitOutcome::NotStored);
        QCOMPARE(sent(), requests);
        // A single Loading, where a submit that gets past the counters shows two: no try at
        // storing was begun.
        QCOMPARE(log.names(), (QStringList{"Loading", "Error"}));
        // Both sources are joined, so a message given by the interceptor and again by the
        // container would appear twice and fail here.
        QCOMPARE(messagesRead(log), messages);
        // The counters are filled in as they arrive. When the second or third one fails, the sales
        // counter is already there; when the sales counter itself fails, it stays empty.
        QCOMPARE(counters.salesNum.has_value(), path != QLatin1String("/salesNum"));
        // A deletion would run in the background after the submit has returned, so the service is
        // left to settle before the board is read. Otherwise the order could still be there just
        // because its deletion was on the way.
        m_service->settle();
        QCOMPARE(heldKotIds(), QStringList{kKotId});
    }

    void refusedStoreKeepsTheHeldOrder_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("refused") << "refused" << QStringList{"Invoice number taken"};
        QTest::newRow("timed out") << "timeout" << QStringList{};
        QTest::newRow("line without a product")
            << "loose line"
            << QStringList{"Could not save the order: an order line without a product cannot be written."};
    }

    void refusedStoreKeepsTheHeldOrder()
    {
        QFETCH(QString, fault);
        auto order = std::make_shared<Order>(orderOf(kKotId));
        if (fault == QLatin1String("refused")) {
            // A conflict without the numberTaken key is a plain refusal, so the sale is not tried
            // under another number.
            faults().respond(QStringLiteral("/salesOrder/new"), 409, R"({"message":"Invoice number taken"})", "POST");
        } else if (fault == QLatin1String("timeout")) {
            HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                               std::chrono::milliseconds(kStalledReplyMs));
            faults().hang(QStringLiteral("/salesOrder/new"), "POST");
        } else {
            // The loose line goes on the submitted order alone; hold() builds an order of its own,
            // which can be stored. The failure comes while the sale's body is written, after the
            // counters were read, hence the second Loading before the Error.
            OrderItemInput loose;
            loose.quantity = 1;
            order->orderItems.append(loose);
        }
        hold(kKotId);
        faults().clearRecorded();

        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(OrderType::sale, rowsOf({{"Cash", ""}})), counters),
                 SubmitOutcome::NotStored);
        QCOMPARE(log.names(), (QStringList{"Loading", "Loading", "Error"}));
        QTEST(messagesRead(log), "messages");
        m_service->settle();
        QVERIFY(faults().requestsTo(QStringLiteral("/billingOrder/") + kKotId).isEmpty());
        QCOMPARE(heldKotIds(), QStringList{kKotId});
    }

    void refusedUpdateSendsNoConversion()
    {
        // Only the PUT is refused. The POST to the same path would still be answered with the 201
        // from init(), so a conversion sent in spite of the refusal would go through and show up
        // in sent().
        faults().respond(kEstimatePath, 404, R"({"message":"Estimate not found"})", "PUT");
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        auto order = std::make_shared<Order>(orderOf(std::nullopt, QStringLiteral("5")));
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(OrderType::estimate, rowsOf({{"Cash", ""}}), true), counters),
                 SubmitOutcome::NotStored);
        QCOMPARE(sent(), kCounters + QStringList{"PUT " + kEstimatePath});
        QCOMPARE(log.names(), (QStringList{"Loading", "Loading", "Error"}));
        QCOMPARE(errorSnacks(), QStringList{"Estimate not found"});
        QVERIFY(log.messages().isEmpty());
    }

    void storedSaleTakesTheHeldOrderOff()
    {
        hold(kKotId);
        // A second held order, to show that the deletion goes by the kotId of the sale and leaves
        // its neighbour on the board. The sale's reply is canned here, so it is the DELETE that
        // clears the first one.
        hold(QStringLiteral("2026-01-05 10:30:00.000"));
        faults().clearRecorded();
        CheckoutCubit cubit;
        auto order = std::make_shared<Order>(orderOf(kKotId));
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(OrderType::sale, rowsOf({{"Cash", ""}})), counters),
                 SubmitOutcome::Stored);
        // The deletion runs on without the submit waiting for it, after the sale.
        QVERIFY(QTest::qWaitFor(
            [&] { return !faults().requestsTo(QStringLiteral("/billingOrder/") + kKotId).isEmpty(); }, kTryMs));
        QCOMPARE(sent(), kCounters + (QStringList{"POST /salesOrder/new", "DELETE /billingOrder/" + kKotId}));
        // The DELETE is recorded when it reaches the service, which may be before it has taken
        // effect, so the board is waited for separately.
        QVERIFY(QTest::qWaitFor([&] { return heldKotIds() == QStringList{"2026-01-05 10:30:00.000"}; }, kTryMs));
    }

    void failedDeletionLeavesTheSaleStored()
    {
        // Another till took the held order off already.
        faults().respond(QStringLiteral("/billingOrder/") + kKotId, 404, R"({"message":"Billing order not found"})",
                         "DELETE");
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        auto order = std::make_shared<Order>(orderOf(kKotId));
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(OrderType::sale, rowsOf({{"Cash", ""}})), counters),
                 SubmitOutcome::Stored);
        // The submit has already returned Stored by the time the deletion fails, so its message
        // has to be waited for. The checks after it show that the late failure neither replaces
        // the Success state nor sends the sale again.
        QVERIFY(QTest::qWaitFor([&] { return !errorSnacks().isEmpty(); }, kTryMs));
        QCOMPARE(errorSnacks(), QStringList{"Billing order not found"});
        QCOMPARE(log.names(), (QStringList{"Loading", "Loading", "Success"}));
        QCOMPARE(faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 1);
    }

    void noDeletionWithoutAHeldOrder_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<std::optional<QString>>("kotId");

        // An empty, a "null" and an absent kotId all mean an order that was never held. In the
        // last two rows the order does carry the kotId of a held one, but a purchase or a return
        // must not take that off the board.
        QTest::newRow("never held") << OrderType::sale << std::optional<QString>(QString());
        QTest::newRow("null text") << OrderType::sale << std::optional<QString>(QStringLiteral("null"));
        QTest::newRow("absent") << OrderType::sale << std::optional<QString>();
        QTest::newRow("purchase with a kotId") << OrderType::purchase << std::optional<QString>(kKotId);
        QTest::newRow("sale return with a kotId") << OrderType::saleReturn << std::optional<QString>(kKotId);
    }

    void noDeletionWithoutAHeldOrder()
    {
        QFETCH(OrderType, type);
        QFETCH(std::optional<QString>, kotId);
        // An order is held in each row, so that a wrong deletion has something to remove and the
        // last check means something.
        hold(kKotId);
        faults().clearRecorded();
        CheckoutCubit cubit;
        auto order = std::make_shared<Order>(orderOf(kotId));
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(type, rowsOf({{"Cash", ""}})), counters), SubmitOutcome::Stored);
        m_service->settle();
        for (const QString &request : sent())
            QVERIFY2(!request.startsWith(QLatin1String("DELETE")), qPrintable(request));
        QCOMPARE(heldKotIds(), QStringList{kKotId});
    }

    void takenNumberIsNumberedAgain_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<QString>("path"); // "estimate" stands for the estimate's own path
        QTest::addColumn<QString>("numberKey");

        QTest::newRow("sale") << OrderType::sale << false << "/salesOrder/new"
                              << "invoiceNum";
        QTest::newRow("purchase") << OrderType::purchase << false << "/purchaseOrder/new"
                                  << "invoiceNum";
        QTest::newRow("new estimate") << OrderType::estimate << false << "/estimate/new"
                                      << "estimateNum";
        QTest::newRow("conversion") << OrderType::estimate << true << "estimate"
                                    << "invoiceNum";
    }

    // Two tills read the same counter: the second to store finds its number
    // taken and stores under the next one, which the refusal gives without the
    // counter being read again, and the cashier sees no refusal.
    void takenNumberIsNumberedAgain()
    {
        QFETCH(OrderType, type);
        QFETCH(bool, convert);
        QFETCH(QString, path);
        QFETCH(QString, numberKey);
        // From here the service itself counts and refuses. The account is new and its counters
        // stand at 0, so the first number the till tries is 1.
        faults().clearFaults();
        const Product product = PartyFixtures::createProduct(QStringLiteral("Tata Tea Premium 500g"));
        auto order = std::make_shared<Order>(orderOf());
        order->orderItems.first().product = product;
        // A conversion needs a stored estimate. It is stored here as number 1, and its real id
        // gives the path that the hook below watches. The requests made for it are dropped from
        // the record straight after.
        if (convert) {
            const ApiResponse stored = awaitTask(EstimateService::createEstimateOrder(*order, QStringLiteral("1")));
            order->objectId = QString::fromStdString(stored.data.at("estimate").at("_id").get<std::string>());
            order->estimateNum = QStringLiteral("1");
            path = QStringLiteral("/estimate/") + *order->objectId;
        }
        faults().clearRecorded();
        takeTheNumber(path, numberKey, product, 1);

        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(type, rowsOf({{"UPI", ""}}), convert), counters),
                 SubmitOutcome::Stored);
        QCOMPARE(numbersSentTo(path, numberKey), (QStringList{"1", "2"}));
        // Both tries are one document to the service: they carry the Save's one key.
        QList<QByteArray> keys;
        for (const RecordedRequest &request : faults().requestsTo(path)) {
            if (request.method == "POST")
                keys.append(request.idempotencyKey);
        }
        QCOMPARE(keys.size(), 2);
        QVERIFY(!keys.first().isEmpty());
        QCOMPARE(keys.last(), keys.first());
        const QStringList documents = convert ? QStringList{"PUT " + path, "POST " + path}
                                              : QStringList{"POST " + path};
        // The whole set is sent again after the refusal, so a conversion repeats its PUT too,
        // while the counters are read just once.
        QCOMPARE(sent(), kCounters + documents + documents);
        // The refusal is fresh news of the counter: the try after it goes at once.
        QVERIFY(m_renumbering.pauses.isEmpty());
        QVERIFY(errorSnacks().isEmpty());
        QCOMPARE(log.names(), (QStringList{"Loading", "Loading", "Loading", "Success"}));
        // A conversion counts on the sales counter, not on that of the estimates. The counter
        // holds 1, as the refusal reported it, while the document was stored under 2.
        const qint64 counted = type == OrderType::purchase ? *counters.purchasesNum
            : type == OrderType::estimate && !convert      ? *counters.estimatesNum
                                                           : *counters.salesNum;
        QCOMPARE(counted, 1);
    }

    // A till whose every number another till takes first keeps trying for a
    // few seconds only: the try after a refusal goes at once, and when that one
    // is refused too the till steps back for a pause drawn from a window twice
    // the last one's, up to a ceiling; from half its budget on it steps back
    // only a little. Then the service's message shows, once.
    void numberTakenForSecondsShowsTheRefusalOnce()
    {
        faults().clearFaults();
        const Product product = PartyFixtures::createProduct(QStringLiteral("Tata Tea Premium 500g"));
        auto order = std::make_shared<Order>(orderOf());
        order->orderItems.first().product = product;
        faults().clearRecorded();
        // A thousand is well above the 207 tries expected, so the other till is still taking
        // numbers when the budget runs out.
        takeTheNumber(QStringLiteral("/salesOrder/new"), QStringLiteral("invoiceNum"), product, 1000);

        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(OrderType::sale, rowsOf({{"Cash", ""}})), counters),
                 SubmitOutcome::NotStored);
        // The draw at the top of each window: 10, 20, 40, ... 640 ms until four
        // seconds have gone by, then 40 ms; the try at eight seconds is the last.
        QList<std::chrono::milliseconds> pauses{9ms, 19ms, 39ms, 79ms, 159ms, 319ms};
        // The first six pauses add up to 624 ms. Five of 639 ms bring that to 3819, still under
        // half the budget, so a sixth long one follows and makes 4458. From there 91 pauses of 39
        // ms lead to 8007, the first sum past eight seconds.
        pauses.append(QList<std::chrono::milliseconds>(6, 639ms));
        pauses.append(QList<std::chrono::milliseconds>(91, 39ms));
        QCOMPARE(m_renumbering.pauses, pauses);
        // Together these two lines say that the last pause is the one that used up the budget:
        // 7968 ms before it and 8007 after it.
        QVERIFY(m_renumbering.paused() - pauses.last() < Renumbering::kBudget);
        QVERIFY(m_renumbering.paused() >= Renumbering::kBudget);
        // There are 6 + 6 + 91 = 103 pauses with two tries before each, which makes 206. The one
        // try after the last pause is the 207th, and its refusal is final.
        constexpr int kTries = 207; // two a pause, and the last
        QStringList numbers;
        QStringList stores;
        for (int number = 1; number <= kTries; ++number) {
            numbers.append(QString::number(number));
            stores.append(QStringLiteral("POST /salesOrder/new"));
        }
        QCOMPARE(numbersSentTo(QStringLiteral("/salesOrder/new"), QStringLiteral("invoiceNum")), numbers);
        QCOMPARE(sent(), kCounters + stores);
        // The container gives this message, not the interceptor: the 206 refusals before it stay
        // unseen, and the cashier reads the number of the last try.
        QCOMPARE(log.messages(), QStringList{"Invoice number 207 is already used"});
        QVERIFY(errorSnacks().isEmpty());
        QStringList states(kTries + 1, QStringLiteral("Loading")); // the submit's, then one a try
        states.append(QStringLiteral("Error"));
        QCOMPARE(log.names(), states);
    }

    void refusalGivesTheNextNumber_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("numberKey");
        QTest::addColumn<QByteArray>("refusal");
        QTest::addColumn<QStringList>("numbers"); // sent under `numberKey`, in order
        QTest::addColumn<bool>("countersAgain"); // the three counters read again after the refusal

        // The object is left open on purpose; each row closes it with the counter, or with
        // whatever it sends in the counter's place.
        const QByteArray taken = R"({"message":"Invoice number 42 is already used","numberTaken":"invoiceNum",)";
        QTest::newRow("sale") << OrderType::sale << false << "/salesOrder/new"
                              << "invoiceNum" << taken + R"("numSales":57})" << QStringList{"42", "58"} << false;
        QTest::newRow("purchase") << OrderType::purchase << false << "/purchaseOrder/new"
                                  << "invoiceNum"
                                  << QByteArray(R"({"message":"Invoice number 9 is already used",)"
                                                R"("numberTaken":"invoiceNum","numPurchases":12})")
                                  << QStringList{"9", "13"} << false;
        QTest::newRow("new estimate") << OrderType::estimate << false << "/estimate/new"
                                      << "estimateNum"
                                      << QByteArray(R"({"message":"Estimate number 17 is already used",)"
                                                    R"("numberTaken":"estimateNum","numEstimates":20})")
                                      << QStringList{"17", "21"} << false;
        QTest::newRow("conversion") << OrderType::estimate << true << kEstimatePath << "invoiceNum"
                                    << taken + R"("numSales":57})" << QStringList{"42", "58"} << false;
        // A service that does not say where the counter stands: read it again.
        QTest::newRow("without the counter")
            << OrderType::sale << false << "/salesOrder/new"
            << "invoiceNum" << taken + R"("other":1})" << QStringList{"42", "42"} << true;
        // A counter sent as text is not used, even though it reads as a number. The counters are
        // read again, the canned reply still says 41, and the second try goes out under 42 like
        // the first. It is stored because the refusal is given only once.
        QTest::newRow("a counter that is no whole number")
            << OrderType::sale << false << "/salesOrder/new"
            << "invoiceNum" << taken + R"("numSales":"57"})" << QStringList{"42", "42"} << true;
        QTest::newRow("another kind's counter")
            << OrderType::sale << false << "/salesOrder/new"
            << "invoiceNum" << taken + R"("numPurchases":57})" << QStringList{"42", "42"} << true;
    }

    // The refusal of a taken number carries the counter as it stands, and the
    // till stores under that counter + 1 at once; the counters the prints use
    // say so too.
    void refusalGivesTheNextNumber()
    {
        QFETCH(OrderType, type);
        QFETCH(bool, convert);
        QFETCH(QString, path);
        QFETCH(QString, numberKey);
        QFETCH(QByteArray, refusal);
        QFETCH(QStringList, numbers);
        QFETCH(bool, countersAgain);
        // One refusal, then the 201 from init() answers again, so the second try is stored
        // whatever its number. The numbers compared below therefore show what the till chose, not
        // what a service would have accepted.
        faults().respondTimes(path, 1, 409, refusal, "POST");
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        auto order = std::make_shared<Order>(
            orderOf(std::nullopt, convert ? QStringLiteral("5") : QStringLiteral("null")));
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(type, rowsOf({{"Cash", ""}}), convert), counters),
                 SubmitOutcome::Stored);
        QCOMPARE(numbersSentTo(path, numberKey), numbers);
        const QStringList documents = convert ? QStringList{"PUT " + path, "POST " + path}
                                              : QStringList{"POST " + path};
        // Where the refusal did not give the counter, the three reads stand between the two tries;
        // otherwise the tries follow each other directly.
        QCOMPARE(sent(), kCounters + documents + (countersAgain ? kCounters : QStringList()) + documents);
        QCOMPARE(counters.storedNumber, std::optional<QString>(numbers.last()));
        QVERIFY(errorSnacks().isEmpty());
        QVERIFY(m_renumbering.pauses.isEmpty());
    }

    void otherRefusalsAreNotTriedAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("a conflict that is no taken number")
            << 409 << QByteArray(R"({"message":"Estimate 5 is already converted into sale 8"})");
        QTest::newRow("a bad body")
            << 400 << QByteArray("{\"message\":\"\\\"modeOfPayment\\\" adds up to 1.00, not the total 100.00\"}");
        // The status and even the wording are those of a taken number, but what starts another try
        // is the numberTaken key, and that is missing.
        QTest::newRow("a taken number without its key")
            << 409 << QByteArray(R"({"message":"Invoice number 42 is already used"})");
    }

    void otherRefusalsAreNotTriedAgain()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        // This refusal stays in force for the whole test, so a second try would not be hidden by a
        // success: it would show as another POST in sent().
        faults().respond(QStringLiteral("/salesOrder/new"), status, reply, "POST");
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        auto order = std::make_shared<Order>(orderOf());
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(OrderType::sale, rowsOf({{"Cash", ""}})), counters),
                 SubmitOutcome::NotStored);
        QCOMPARE(sent(), kCounters + QStringList{"POST /salesOrder/new"});
        const Json refusal = TestJson::parse(QString::fromUtf8(reply));
        // The expected text is read from the reply itself. The interceptor shows it, and the
        // container stays silent, so the cashier does not read it twice.
        QCOMPARE(errorSnacks(), QStringList{QString::fromStdString(refusal.at("message").get<std::string>())});
        QVERIFY(log.messages().isEmpty());
        QCOMPARE(log.names(), (QStringList{"Loading", "Loading", "Error"}));
    }

    void saleReturnWithoutAStampTakesTheLocalClock()
    {
        CheckoutCubit cubit;
        auto order = std::make_shared<Order>(orderOf());
        CheckoutCounters counters;
        const QDateTime before = QDateTime::currentDateTime();
        QCOMPARE(submit(cubit, order, requestOf(OrderType::saleReturn, rowsOf({{"", ""}}), false, QString()), counters),
                 SubmitOutcome::Stored);
        const QDateTime after = QDateTime::currentDateTime();
        const QString number = QString::fromStdString(lastBody().at("invoiceNum").get<std::string>());
        static const QRegularExpression form(QStringLiteral("^\\d{14}$"));
        QVERIFY2(form.match(number).hasMatch(), qPrintable(number));
        const QDateTime stamped = QDateTime::fromString(number, QStringLiteral("ddMMyyyyHHmmss"));
        // The number holds whole seconds. A submit begun at 17:38:06.700 may be stamped 17:38:06,
        // which reads as earlier than the start, so one second is allowed before it but none after
        // the end.
        QVERIFY2(stamped >= before.addSecs(-1) && stamped <= after, qPrintable(number));
    }

    void closedContainerStoresNothingFurther()
    {
        HttpClient::instance().setTimeouts(std::chrono::milliseconds(kHungMs),
                                           std::chrono::milliseconds(kStalledReplyMs));
        hold(kKotId);
        faults().clearRecorded();
        CheckoutCubit cubit;
        auto order = std::make_shared<Order>(orderOf(kKotId));
        CheckoutCounters counters;
        // The screen closes its container while the sale is on its way.
        faults().hang(QStringLiteral("/salesOrder/new"), "POST");
        // Started directly and not through submit(), which would wait for the end: the test has to
        // close the container while the sale is still on its way.
        auto running = submitCheckout(cubit, order, requestOf(OrderType::sale, rowsOf({{"Cash", ""}})), counters);
        QVERIFY(
            QTest::qWaitFor([&] { return !faults().requestsTo(QStringLiteral("/salesOrder/new")).isEmpty(); }, kTryMs));
        cubit.close();
        // The hung request ends by the shortened timeout. No answer said that the sale was stored,
        // so the outcome is NotStored and the held order has to stay on the board.
        QCOMPARE(awaitTask(std::move(running)), SubmitOutcome::NotStored);
        m_service->settle();
        QCOMPARE(heldKotIds(), QStringList{kKotId});
    }

    void saleStoredAfterItsScreenClosedStillLeavesTheBoard()
    {
        hold(kKotId);
        faults().clearRecorded();
        CheckoutCubit cubit;
        CheckoutStateLog log(cubit);
        auto order = std::make_shared<Order>(orderOf(kKotId));
        CheckoutCounters counters;
        // The cashier leaves checkout while the sale is on its way; the service stores it.
        faults().whenRequested(QStringLiteral("/salesOrder/new"), "POST", [&] { cubit.close(); });
        QCOMPARE(submit(cubit, order, requestOf(OrderType::sale, rowsOf({{"Cash", ""}})), counters),
                 SubmitOutcome::Stored);
        // A closed container shows no further state, so Success is missing. The outcome, the
        // number on the order and the clearing of the board must not depend on it, which the lines
        // around this one check.
        QCOMPARE(log.names(), (QStringList{"Loading", "Loading"}));
        QCOMPARE(order->invoiceNum, std::optional<QString>(QStringLiteral("42")));
        QVERIFY(QTest::qWaitFor([&] { return heldKotIds().isEmpty(); }, kTryMs));
    }

    void storedNumberGoesOnTheOrder_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<std::optional<QString>>("invoiceNum");

        QTest::newRow("sale") << OrderType::sale << std::optional<QString>(QStringLiteral("42"));
        QTest::newRow("sale return") << OrderType::saleReturn
                                     << std::optional<QString>(QStringLiteral("16122026173806"));
        // A purchase is stored under a number as well, 9 here, but it is not written into the
        // order's invoiceNum, which stays absent.
        QTest::newRow("purchase") << OrderType::purchase << std::optional<QString>();
    }

    // A reprint right after the save shows the number stored, even when
    // another till has stored the next one meanwhile.
    void storedNumberGoesOnTheOrder()
    {
        QFETCH(OrderType, type);
        QFETCH(std::optional<QString>, invoiceNum);
        CheckoutCubit cubit;
        auto order = std::make_shared<Order>(orderOf());
        CheckoutCounters counters;
        QCOMPARE(submit(cubit, order, requestOf(type, rowsOf({{"Cash", ""}})), counters), SubmitOutcome::Stored);
        QCOMPARE(order->invoiceNum, invoiceNum);
    }
};

// Runs the tests on an application object without a GUI. The class with Q_OBJECT is declared in a
// source file, so the generated moc code has to be included at the end, after the class.
QTEST_GUILESS_MAIN(TestCheckoutSubmit)
#include "tst_checkoutsubmit.moc"
