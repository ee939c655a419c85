// The document services against the service in the test process: the
// request each one sends (method, path, whole body in its key order), what
// they make of the replies, and that nothing goes out when a body cannot be
// built or the business account cannot be read.
#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include "awaittask.h"
#include "core/checkout/documentservices.h"
#include "core/models/modelreaderror.h"
#include "core/models/modelwriteerror.h"
#include "core/models/order.h"
#include "core/net/apierror.h"
#include "signedinclient.h"
#include "testjson.h"
#include "testservice.h"

// Lets whole orders be cells of the data tables below.
Q_DECLARE_METATYPE(Order)

namespace {

const QString kEmail = QStringLiteral("owner@documents.test");
const QString kPassword = QStringLiteral("documents-pass-1");
// Used both in the orders and in the paths that acceptDocuments answers, so the two have to stay
// the same.
const QString kObjectId = QStringLiteral("65f0c0ffee0000000000e001");

// A product with its tax fields filled in. Selling price, purchase price and base price all differ
// (118, 90 and "100"), so a body that used the wrong one cannot match.
Product tea()
{
    Product product;
    product.id = QStringLiteral("65f0c0ffee0000000000c001");
    product.name = QStringLiteral("Masala Tea");
    product.sellingPrice = 118;
    product.purchasePrice = 90;
    product.saleCGST = QStringLiteral("9");
    product.saleSGST = QStringLiteral("9");
    product.baseSellingPrice = QStringLiteral("100");
    product.saleIGST = QStringLiteral("18");
    return product;
}

// The counterpart with unusable tax fields: the text "null" twice and an empty text once. In a
// sale body all three must come out as "0". The fractional prices show that amounts are not
// rounded.
Product biscuits()
{
    Product product;
    product.id = QStringLiteral("65f0c0ffee0000000000c002");
    product.sellingPrice = 10.5;
    product.purchasePrice = 8.25;
    product.saleCGST = QStringLiteral("null");
    product.saleSGST = QStringLiteral("");
    product.baseSellingPrice = QStringLiteral("10.5");
    product.saleIGST = QStringLiteral("null");
    return product;
}

// The discount can be absent, the text "null" or a number as text. The orders below use all three
// forms, and the first two must both be sent as "0".
OrderItemInput line(const Product &product, double quantity, std::optional<QString> discount)
{
    OrderItemInput item;
    item.product = product;
    item.quantity = quantity;
    item.discountAmt = std::move(discount);
    return item;
}

// A full order: two lines, a payment, a party and a receiver.
Order fullOrder()
{
    Order order;
    order.id = QStringLiteral("-1");
    // A sale sends this text unchanged as "kotId", down to the microseconds.
    order.kotId = QStringLiteral("2024-03-05 14:07:09.123456");
    order.objectId = kObjectId;
    order.orderItems = {line(tea(), 2, QStringLiteral("5")), line(biscuits(), 1, std::nullopt)};
    order.modeOfPayment = std::vector<Json>{Json{{"mode", "Cash"}, {"amount", 246.5}}};
    Party party;
    party.id = QStringLiteral("65f0c0ffee0000000000d001");
    party.name = QStringLiteral("Asha");
    order.party = party;
    order.reciverName = QStringLiteral("Asha");
    order.businessName = QStringLiteral("Asha Traders");
    order.businessAddress = QStringLiteral("12 MG Road");
    order.gst = QStringLiteral("29ABCDE1234F1Z5");
    // The estimate's own number. It differs from the numbers the tests pass in, which makes
    // visible which of the two a body used.
    order.estimateNum = QStringLiteral("17");
    return order;
}

// A walk-in sale by a sub-user: never held, no party, no receiver.
Order bareOrder()
{
    Order order;
    order.id = QStringLiteral("-1");
    order.kotId = QString();
    order.objectId = kObjectId;
    order.orderItems = {line(tea(), 1, QStringLiteral("null"))};
    // One amount is a number and the other a text. Payments must go out as they are held, so the
    // expected bodies keep 60.0 and "0" in their own types.
    order.modeOfPayment = std::vector<Json>{Json{{"mode", "UPI"}, {"amount", 60.0}},
                                            Json{{"mode", "Credit"}, {"amount", "0"}}};
    order.subUserName = QStringLiteral("Ravi");
    return order;
}

// The expected line for two teas with a discount of "5". The price stays that of one unit, 118.0,
// and is not multiplied by the quantity. The original base price is the base plus the discount:
// 100 + 5 gives "105.0".
const char *const kTeaSale = R"({"price":118.0,"quantity":2.0,"product":"65f0c0ffee0000000000c001","saleCGST":"9",)"
                             R"("saleSGST":"9","baseSellingPrice":"100","saleIGST":"18","discountAmt":"5",)"
                             R"("originalbaseSellingPrice":"105.0"})";
// The "null", empty and missing values of this line all become "0", and with no discount to add
// the original base price stays "10.5".
const char *const kBiscuitSale = R"({"price":10.5,"quantity":1.0,"product":"65f0c0ffee0000000000c002","saleCGST":"0",)"
                                 R"("saleSGST":"0","baseSellingPrice":"10.5","saleIGST":"0","discountAmt":"0",)"
                                 R"("originalbaseSellingPrice":"10.5"})";
// The same product with the discount text "null": it counts as 0, so the original base price is
// "100.0".
const char *const kOneTeaSale = R"({"price":118.0,"quantity":1.0,"product":"65f0c0ffee0000000000c001","saleCGST":"9",)"
                                R"("saleSGST":"9","baseSellingPrice":"100","saleIGST":"18","discountAmt":"0",)"
                                R"("originalbaseSellingPrice":"100.0"})";

// Puts an expected body together from fragments, so the line constants above can be shared between
// sales and estimates.
QString joined(std::initializer_list<const char *> parts)
{
    QString text;
    for (const char *part : parts)
        text += QString::fromUtf8(part);
    return text;
}

// Maps the "kind" column to a service call, so one test body can serve all the store requests. An
// estimate update drops the number, as its call takes none. Any kind not named here ends up as a
// conversion, so a misspelt kind in a table would run that call.
QCoro::Task<ApiResponse> store(const QString &kind, Order order, QString number)
{
    if (kind == QLatin1String("sale"))
        return SalesService::createSalesOrder(std::move(order), std::move(number));
    if (kind == QLatin1String("purchase"))
        return PurchaseService::createPurchaseOrder(std::move(order), std::move(number));
    if (kind == QLatin1String("estimate"))
        return EstimateService::createEstimateOrder(std::move(order), std::move(number));
    if (kind == QLatin1String("estimate update"))
        return EstimateService::updateEstimateOrder(std::move(order));
    return EstimateService::convertEstimateToSales(std::move(order), std::move(number));
}

} // namespace

// Every test gets its own service, account and session from init. The service's fault layer plays
// two parts: it is told what to reply on a path, and it records the requests that arrived, which
// the tests then compare. A test that needs a different reply sets it after init and before its
// call.
class TestDocumentServices : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;
    // The account signed in by init. Its id is what a sale return has to send as "user".
    User m_user;

    FaultLayer &faults() { return m_service->faults(); }

    // Gives the document paths a fixed 201 reply, so the tests look at what was sent and not at
    // how a server would judge it. No method is named, because the estimate path has to answer
    // both the PUT of an update and the POST of a conversion.
    void acceptDocuments()
    {
        for (const QString &path : {QStringLiteral("/salesOrder/new"), QStringLiteral("/salesOrder/return"),
                                    QStringLiteral("/purchaseOrder/new"), QStringLiteral("/estimate/new"),
                                    QString(QStringLiteral("/estimate/") + kObjectId)})
            faults().respond(path, 201, R"({"message":"stored"})");
    }

    // Requests to the document paths only: "/me" and "/get-token" are the session's.
    QList<RecordedRequest> documentRequests() const
    {
        QList<RecordedRequest> sent;
        for (const RecordedRequest &request : m_service->faults().requests()) {
            // The session may ask for these two paths on its own, so counting them would make the
            // checks for exactly one request, or for none, depend on the session.
            if (request.path != QLatin1String("/me") && request.path != QLatin1String("/get-token"))
                sent.append(request);
        }
        return sent;
    }

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        m_user = signInNewAccount(*m_service, kEmail, kPassword);
        // Checked here because the sale return test dereferences the id without looking.
        QVERIFY(m_user.id);
        acceptDocuments();
        // Done last, so that the requests made by signing in are forgotten and a test's own
        // request is the first one recorded.
        faults().clearRecorded();
    }

    void cleanup() { m_service.reset(); }

    void storeBodies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Order>("order");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");

        // This order has no sub-user name, and the sale then carries the text "NIL" instead of
        // null.
        QTest::newRow("sale") << "sale" << fullOrder() << "42" << QByteArray("POST") << "/salesOrder/new"
                              << joined(
                                     {R"({"kotId":"2024-03-05 14:07:09.123456","orderItems":[)", kTeaSale, ",",
                                      kBiscuitSale, R"(],"modeOfPayment":[{"mode":"Cash","amount":246.5}],)",
                                      R"("party":"65f0c0ffee0000000000d001","invoiceNum":"42","reciverName":"Asha",)",
                                      R"("businessName":"Asha Traders","businessAddress":"12 MG Road",)",
                                      R"("gst":"29ABCDE1234F1Z5","subUserName":"NIL"})"});
        // Party, receiver and business fields that are not set are sent as null and not left out,
        // while the empty "kotId" stays an empty text. The sub-user's name takes the place of
        // "NIL".
        QTest::newRow("sale by a sub-user, no party, no receiver")
            << "sale" << bareOrder() << "7" << QByteArray("POST") << "/salesOrder/new"
            << joined({R"({"kotId":"","orderItems":[)", kOneTeaSale,
                       R"(],"modeOfPayment":[{"mode":"UPI","amount":60.0},{"mode":"Credit","amount":"0"}],)",
                       R"("party":null,"invoiceNum":"7","reciverName":null,"businessName":null,)",
                       R"("businessAddress":null,"gst":null,"subUserName":"Ravi"})"});
        // A purchase takes its prices from purchasePrice, 90.0 and 8.25. Its "discount" is the
        // number 0 even though the first line holds a discount of "5", and the tax fields are not
        // sent.
        QTest::newRow("purchase") << "purchase" << fullOrder() << "9" << QByteArray("POST") << "/purchaseOrder/new"
                                  << joined({R"({"orderItems":[{"price":90.0,"discount":0,"quantity":2.0,)",
                                             R"("product":"65f0c0ffee0000000000c001"},{"price":8.25,"discount":0,)",
                                             R"("quantity":1.0,"product":"65f0c0ffee0000000000c002"}],)",
                                             R"("modeOfPayment":[{"mode":"Cash","amount":246.5}],)",
                                             R"("party":"65f0c0ffee0000000000d001","invoiceNum":"9"})"});
        QTest::newRow("purchase without a party")
            << "purchase" << bareOrder() << "10" << QByteArray("POST") << "/purchaseOrder/new"
            << joined(
                   {R"({"orderItems":[{"price":90.0,"discount":0,"quantity":1.0,"product":"65f0c0ffee0000000000c001"}],)",
                    R"("modeOfPayment":[{"mode":"UPI","amount":60.0},{"mode":"Credit","amount":"0"}],)",
                    R"("party":null,"invoiceNum":"10"})"});
        // An estimate has the same lines as a sale but carries neither payment nor party. Its
        // number is the one passed in, "8", and not the "17" held by the order.
        QTest::newRow("new estimate")
            << "estimate" << fullOrder() << "8" << QByteArray("POST") << "/estimate/new"
            << joined({R"({"orderItems":[)", kTeaSale, ",", kBiscuitSale,
                       R"(],"reciverName":"Asha","businessName":"Asha Traders",)",
                       R"("businessAddress":"12 MG Road","gst":"29ABCDE1234F1Z5","estimateNum":"8"})"});
        // The estimate keeps its own number, whatever number is passed.
        QTest::newRow("estimate update")
            << "estimate update" << fullOrder() << "99" << QByteArray("PUT") << QString("/estimate/" + kObjectId)
            << joined({R"({"orderItems":[)", kTeaSale, ",", kBiscuitSale,
                       R"(],"reciverName":"Asha","businessName":"Asha Traders",)",
                       R"("businessAddress":"12 MG Road","gst":"29ABCDE1234F1Z5","estimateNum":"17"})"});
        // This order has no estimate number, so null is sent. The 99 passed in must not fill the
        // gap.
        QTest::newRow("estimate update without a receiver")
            << "estimate update" << bareOrder() << "99" << QByteArray("PUT") << QString("/estimate/" + kObjectId)
            << joined(
                   {R"({"orderItems":[)", kOneTeaSale,
                    R"(],"reciverName":null,"businessName":null,"businessAddress":null,"gst":null,"estimateNum":null})"});
        // The conversion sends payment, new invoice number and party, and no order lines; the
        // estimate is named by the id in the path.
        QTest::newRow("conversion") << "conversion" << fullOrder() << "43" << QByteArray("POST")
                                    << QString("/estimate/" + kObjectId)
                                    << R"({"modeOfPayment":[{"mode":"Cash","amount":246.5}],"invoiceNum":"43",)"
                                       R"("party":"65f0c0ffee0000000000d001"})";
        QTest::newRow("conversion without a party")
            << "conversion" << bareOrder() << "44" << QByteArray("POST") << QString("/estimate/" + kObjectId)
            << R"({"modeOfPayment":[{"mode":"UPI","amount":60.0},)"
               R"({"mode":"Credit","amount":"0"}],"invoiceNum":"44","party":null})";
    }

    void storeBodies()
    {
        QFETCH(QString, kind);
        QFETCH(Order, order);
        QFETCH(QString, number);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);

        // Waits for the whole exchange, so the request has been recorded by the time it is looked
        // up.
        const ApiResponse reply = awaitTask(store(kind, order, number));
        QCOMPARE(reply.statusCode, 201);
        const auto sent = documentRequests();
        // A failed comparison leaves the test here, which also guards the sent[0] accesses below
        // against an empty list.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, method);
        QCOMPARE(sent[0].path, path);
        QCOMPARE(sent[0].contentType, QByteArray("application/json"));
        COMPARE_JSON(TestJson::bodyOf(sent[0]), TestJson::parse(body));
    }

    void saleReturnBody_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QString>("expected"); // without "user" and "createdAt", added below

        // A return line is shorter than a sale line: price, quantity, product and an "_id" that is
        // the same on both lines. The empty "createdAt" and "user" hold the places of the two
        // values that are known only when the test runs.
        QTest::newRow("full")
            << fullOrder()
            << R"({"orderItems":[{"price":118.0,"quantity":2.0,"product":"65f0c0ffee0000000000c001",)"
               R"("_id":"657442744ee866a10928da95"},{"price":10.5,"quantity":1.0,)"
               R"("product":"65f0c0ffee0000000000c002","_id":"657442744ee866a10928da95"}],)"
               R"("modeOfPayment":[{"mode":"Cash","amount":246.5}],"party":"65f0c0ffee0000000000d001",)"
               R"("invoiceNum":"05032024140709","reciverName":"Asha","businessName":"Asha Traders",)"
               R"("businessAddress":"12 MG Road","createdAt":"","gst":"29ABCDE1234F1Z5","user":"",)"
               R"("total":246.5})";
        Order noProduct = bareOrder();
        OrderItemInput loose;
        // A line with a quantity and no product. A sale return accepts it and sends price 1 with a
        // null product, whereas a sale or an estimate with such a line is not sent at all.
        loose.quantity = 3;
        noProduct.orderItems.append(loose);
        QTest::newRow("no party, a line without a product")
            << noProduct
            << R"({"orderItems":[{"price":118.0,"quantity":1.0,"product":"65f0c0ffee0000000000c001",)"
               R"("_id":"657442744ee866a10928da95"},{"price":1,"quantity":3.0,"product":null,)"
               R"("_id":"657442744ee866a10928da95"}],)"
               R"("modeOfPayment":[{"mode":"UPI","amount":60.0},{"mode":"Credit","amount":"0"}],"party":null,)"
               R"("invoiceNum":"05032024140709","reciverName":null,"businessName":null,"businessAddress":null,)"
               R"("createdAt":"","gst":null,"user":"","total":246.5})";
    }

    void saleReturnBody()
    {
        QFETCH(Order, order);
        QFETCH(QString, expected);

        // The stamp in the body must lie between two readings of the clock taken around the call.
        // Each end is widened by 1 ms so that rounding to milliseconds cannot push it outside.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        // The total is passed as the text "246.50" and must arrive as the number 246.5.
        awaitTask(SalesReturnService::createSalesReturnOrder(order, QStringLiteral("05032024140709"),
                                                             QStringLiteral("246.50")));
        const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

        // The business's id comes from "/me" before the return goes out.
        const auto all = faults().requests();
        QVERIFY(!all.isEmpty());
        QCOMPARE(all.first().path, QStringLiteral("/me"));
        const auto sent = documentRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].path, QStringLiteral("/salesOrder/return"));

        const Json body = TestJson::bodyOf(sent[0]);
        // The default for a missing member is an empty text, which then fails the pattern below
        // and gives a readable message.
        const QString createdAt = QString::fromStdString(body.value("createdAt", std::string()));
        // A space between date and time, exactly three digits of milliseconds and no zone. The
        // text is later parsed as local time, which matches the two clock readings.
        static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$"));
        QVERIFY2(form.match(createdAt).hasMatch(), qPrintable(createdAt));
        const QDateTime stamped = QDateTime::fromString(createdAt, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QVERIFY2(stamped >= before && stamped <= after, qPrintable(createdAt));

        Json wanted = TestJson::parse(expected);
        // Both values are put into members that are already there, so they keep their place in the
        // expected body.
        wanted["createdAt"] = createdAt.toStdString();
        wanted["user"] = m_user.id->toStdString();
        COMPARE_JSON(body, wanted);
    }

    // Two ways to fail: a refused request must surface as the client's ApiError, while a 200 reply
    // whose content is not an object with a user object inside must surface as a ModelReadError.
    void saleReturnSendsNothingWithoutTheAccount_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("meBody");
        QTest::addColumn<bool>("clientError");

        QTest::newRow("refused") << 500 << QByteArray(R"({"message":"down"})") << true;
        QTest::newRow("no user member") << 200 << QByteArray(R"({"ok":true})") << false;
        QTest::newRow("user is no object") << 200 << QByteArray(R"({"user":"65f0c0ffee0000000000a001"})") << false;
        QTest::newRow("not an object") << 200 << QByteArray(R"([{"user":{}}])") << false;
    }

    void saleReturnSendsNothingWithoutTheAccount()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, meBody);
        QFETCH(bool, clientError);
        // Set after init has signed in, so the session itself is intact and only the later reading
        // of the account gets this reply.
        faults().respond(QStringLiteral("/me"), status, meBody, "GET");

        auto task = SalesReturnService::createSalesReturnOrder(fullOrder(), QStringLiteral("05032024140709"),
                                                               QStringLiteral("246.50"));
        // The task is awaited inside the macro, because the exception comes out of awaitTask and
        // has to be thrown where the macro can catch it.
        if (clientError)
            QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(std::move(task)));
        else
            QVERIFY_THROWS_EXCEPTION(ModelReadError, awaitTask(std::move(task)));
        // Shows that the account was really asked for. Without this, a call that failed earlier
        // for another reason would pass as well.
        QVERIFY(!faults().requestsTo(QStringLiteral("/me")).isEmpty());
        QVERIFY(documentRequests().isEmpty());
    }

    // The kinds whose lines carry product details. A conversion is not among them, as its body has
    // no lines.
    void lineWithoutProductIsNotSent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sale") << "sale";
        QTest::newRow("new estimate") << "estimate";
        QTest::newRow("estimate update") << "estimate update";
    }

    void lineWithoutProductIsNotSent()
    {
        QFETCH(QString, kind);
        Order order = fullOrder();
        OrderItemInput loose;
        loose.quantity = 1;
        // Placed after two complete lines, so the check also covers a body that fails only on its
        // last line: nothing may have gone out by then.
        order.orderItems.append(loose);
        QVERIFY_THROWS_EXCEPTION(ModelWriteError, awaitTask(store(kind, order, QStringLiteral("5"))));
        QVERIFY(documentRequests().isEmpty());
    }

    // These two calls put the estimate's id into the path, so without it there is no address to
    // send to.
    void estimateWithoutItsIdIsNotSent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("update") << "estimate update";
        QTest::newRow("conversion") << "conversion";
    }

    void estimateWithoutItsIdIsNotSent()
    {
        QFETCH(QString, kind);
        Order order = fullOrder();
        // The rest of the order stays complete, which leaves the missing id as the reason for the
        // error.
        order.objectId.reset();
        QVERIFY_THROWS_EXCEPTION(ModelWriteError, awaitTask(store(kind, order, QStringLiteral("5"))));
        QVERIFY(documentRequests().isEmpty());
    }

    void refusedStoreIsTheClientsError()
    {
        faults().respond(QStringLiteral("/salesOrder/new"), 400, R"({"message":"invoiceNum taken"})", "POST");
        try {
            awaitTask(SalesService::createSalesOrder(fullOrder(), QStringLiteral("42")));
            // Reached only when no exception was thrown. QFAIL records the failure and returns, so
            // it does not end up in the catch below.
            QFAIL("the refused sale was taken as stored");
        } catch (const ApiError &error) {
            // Both the status and the service's own text must survive in the error. A missing
            // message becomes an empty text here and fails the comparison instead of throwing.
            QCOMPARE(error.statusCode(), 400);
            QCOMPARE(error.serviceMessage().value_or(QString()), QStringLiteral("invoiceNum taken"));
        }
    }

    // "readable" says whether the reply is a JSON object, and nothing more. An object without the
    // counter, or with an extra member, is handed on unchanged, while a list, a bare number, an
    // empty body or cut-off JSON raises a ModelReadError.
    void counterBodies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("readable");

        QTest::newRow("sales") << "/salesNum" << QByteArray(R"({"numSales":41})") << true;
        QTest::newRow("purchases") << "/purchasesNum" << QByteArray(R"({"numPurchases":0})") << true;
        QTest::newRow("estimates") << "/estimatesNum" << QByteArray(R"({"numEstimates":7,"extra":"kept"})") << true;
        QTest::newRow("without the member") << "/salesNum" << QByteArray(R"({})") << true;
        QTest::newRow("a list") << "/salesNum" << QByteArray(R"([41])") << false;
        QTest::newRow("a number") << "/purchasesNum" << QByteArray("41") << false;
        QTest::newRow("empty") << "/estimatesNum" << QByteArray() << false;
        QTest::newRow("malformed") << "/estimatesNum" << QByteArray(R"({"numEstimates":)") << false;
    }

    void counterBodies()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        QFETCH(bool, readable);
        faults().respond(path, 200, reply, "GET");

        // Wrapped in a lambda so that the call runs where it is used: the failing rows need the
        // exception to be thrown inside the macro.
        auto read = [&] {
            if (path == QLatin1String("/salesNum"))
                return awaitTask(SalesService::getNumberOfSales());
            if (path == QLatin1String("/purchasesNum"))
                return awaitTask(PurchaseService::getNumberOfPurchases());
            return awaitTask(EstimateService::getNumberOfEstimates());
        };
        if (readable)
            COMPARE_JSON(read(), TestJson::parse(QString::fromUtf8(reply)));
        else
            QVERIFY_THROWS_EXCEPTION(ModelReadError, read());
        const auto sent = faults().requestsTo(path);
        // Holds for the failing rows too: an unreadable reply must not cause a second request.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QVERIFY(!sent[0].hasQuery);
    }

    // Numbers containing characters that mean something in a URL. "4/2" must be sent as 4%2F2, or
    // the slash would add a path segment, and "1?7" as 1%3F7, or the part after the mark would
    // become a query.
    void lookupsSendTheNumberAsOneSegment_data()
    {
        QTest::addColumn<bool>("sale");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QByteArray>("rawPath");

        QTest::newRow("sale") << true << "42" << QByteArray("/api/v1/salesOrder/42");
        QTest::newRow("sale with a slash") << true << "4/2" << QByteArray("/api/v1/salesOrder/4%2F2");
        QTest::newRow("estimate") << false << "17" << QByteArray("/api/v1/estimate/17");
        QTest::newRow("estimate with a question mark") << false << "1?7" << QByteArray("/api/v1/estimate/1%3F7");
    }

    void lookupsSendTheNumberAsOneSegment()
    {
        QFETCH(bool, sale);
        QFETCH(QString, number);
        QFETCH(QByteArray, rawPath);
        // The reply is registered under the decoded path, while the check below uses the path as
        // it was sent. Only the raw form can show whether the slash was escaped.
        const QString path = (sale ? QStringLiteral("/salesOrder/") : QStringLiteral("/estimate/")) + number;
        const QByteArray reply = sale ? R"({"salesOrder":{"invoiceNum":"42"}})"
                                      : R"({"estimate":{"estimateNum":"17"}})";
        faults().respond(path, 200, reply, "GET");

        const Json body = sale ? awaitTask(SalesService::getSingleSaleOrder(number))
                               : awaitTask(EstimateService::getEstimate(number));
        COMPARE_JSON(body, TestJson::parse(QString::fromUtf8(reply)));
        const auto sent = documentRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].rawPath, rawPath);
        // An unescaped question mark would show up here as a query.
        QVERIFY(!sent[0].hasQuery);
    }

    void storedEstimateIdIsOneSegment()
    {
        Order order = fullOrder();
        // An id with a slash in it, to show that the stored id is escaped just like a typed
        // number. Both the update and the conversion must send it as ab%2Fcd.
        order.objectId = QStringLiteral("ab/cd");
        // Without a method, this one reply serves the PUT and the POST that follow.
        faults().respond(QStringLiteral("/estimate/ab/cd"), 200, R"({})");
        awaitTask(EstimateService::updateEstimateOrder(order));
        awaitTask(EstimateService::convertEstimateToSales(order, QStringLiteral("3")));
        const auto sent = documentRequests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].rawPath, QByteArray("/api/v1/estimate/ab%2Fcd"));
        QCOMPARE(sent[1].rawPath, QByteArray("/api/v1/estimate/ab%2Fcd"));
    }
};

// The services need an event loop for their requests but no window, so a core application without
// the GUI is enough.
QTEST_GUILESS_MAIN(TestDocumentServices)
#include "tst_documentservices.moc"
