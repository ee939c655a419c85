// Every kind of document checked out by the client's own submit and stored by
// the service in the test process, nothing standing in between: the bodies the
// client writes are the ones the service takes, the numbers follow the
// counters, stock moves as the kind says, and the stored records read back.
// Then the same with the answer to a store lost on its way back: the document
// is stored once, and the till takes the answer to its try again for its own.
#include <QRegularExpression>
#include <QTest>

#include "awaittask.h"
#include "checkoutstatelog.h"
#include "core/checkout/checkoutcubit.h"
#include "core/checkout/checkoutsubmit.h"
#include "core/checkout/documentservices.h"
#include "core/net/apiv1service.h"
#include "core/heldorders/billingservice.h"
#include "core/products/productforminput.h"
#include "core/products/productservice.h"
#include "core/reports/reportcolumns.h"
#include "core/reports/reportcubit.h"
#include "core/reports/reportrows.h"
#include "core/reports/reportinput.h"
#include "core/session/authservice.h"
#include "productinputs.h"
#include "recordingnavigatorcontext.h"
#include "signedinclient.h"
#include "store/partystore.h"
#include "store/sqlquery.h"
#include "store/store.h"
#include "store/writetransaction.h"
#include "testjson.h"
#include "testservice.h"

Q_DECLARE_METATYPE(OrderType)

namespace {

const QString kEmail = QStringLiteral("owner@checkout-store.test");
const QString kPassword = QStringLiteral("store-pass-1");

CheckoutRequest requestOf(OrderType type, QList<PaymentRow> rows = {{QStringLiteral("Cash"), QString()}},
                          bool convert = false)
{
    CheckoutRequest request;
    request.orderType = type;
    request.rows = std::move(rows);
    request.convertToSale = convert;
    request.ntpStamp = QStringLiteral("16122026181500");
    return request;
}

// The payment rows as the checkout sent them: the service gives each stored row
// an id of its own besides, checked and left out here (a row without one stays
// as it is, so the comparison that follows fails).
Json withoutRowIds(Json rows)
{
    static const QRegularExpression recordId(QStringLiteral("^[0-9a-f]{24}$"));
    for (Json &row : rows) {
        const Json id = row.value("_id", Json());
        if (id.is_string() && recordId.match(QString::fromStdString(id.get<std::string>())).hasMatch())
            row.erase("_id");
    }
    return rows;
}

} // namespace

class TestCheckoutStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<RecordingNavigatorContext> m_shell;
    QString m_businessId;
    Product m_tea; // 118.00 with 18% GST, 10 in stock

    QStringList errorSnacks() const
    {
        QStringList texts;
        for (const auto &[kind, text] : m_shell->snackBars) {
            if (kind == SnackBarKind::Error)
                texts.append(text);
        }
        return texts;
    }

    Product createTea()
    {
        ProductFormInput input = gstProductInput(QStringLiteral("Assam Tea 250 g"), QStringLiteral("10"));
        input.basePurchasePrice = QStringLiteral("76.27");
        input.purchaseIGST = QStringLiteral("13.73");
        const ApiResponse created = awaitTask(ProductService().createProduct(input));
        return Product::fromMap(created.data["inventory"]);
    }

    QString addCustomer(const QString &name)
    {
        svc::PartyStore parties(m_service->service().store());
        svc::WriteTransaction transaction(parties.database());
        const svc::PartyRow party = svc::PartyStore::newParty(
            m_businessId, QStringLiteral("customer"), name, QStringLiteral("9822012345"), QStringLiteral("Pune"),
            parties.nextCreatedMs(m_businessId, QDateTime::currentMSecsSinceEpoch()));
        parties.insert(party);
        transaction.commit();
        return party.id;
    }

    std::shared_ptr<Order> orderOf(double quantity, std::optional<QString> kotId = QString())
    {
        OrderItemInput line;
        line.product = m_tea;
        line.quantity = quantity;
        auto order = std::make_shared<Order>();
        order->id = QStringLiteral("-1");
        order->kotId = std::move(kotId);
        order->estimateNum = QStringLiteral("null");
        order->orderItems = {line};
        return order;
    }

    SubmitOutcome checkOut(const std::shared_ptr<Order> &order, const CheckoutRequest &request)
    {
        CheckoutCubit cubit;
        CheckoutCounters counters;
        return awaitTask(submitCheckout(cubit, order, request, counters));
    }

    double stock()
    {
        const ApiResponse reply = awaitTask(ProductService().getProduct(*m_tea.id));
        return reply.data["inventory"]["quantity"].get<double>();
    }

    qint64 counter(const char *path, const char *key)
    {
        return awaitTask(ApiV1Service::getRequest(QString::fromLatin1(path))).data[key].get<qint64>();
    }

    // The kinds of the documents the service holds, in the order they were stored.
    QStringList storedKinds()
    {
        const svc::Store &store = m_service->service().store();
        QSqlQuery query = svc::preparedQuery(store.database(),
                                             QStringLiteral("SELECT kind FROM documents ORDER BY created_ms"));
        svc::execQuery(query);
        QStringList kinds;
        while (query.next())
            kinds.append(query.value(0).toString());
        return kinds;
    }

    QStringList heldKotIds()
    {
        QStringList ids;
        for (const Json &map : awaitTask(BillingService().getAllBillingOrder()))
            ids.append(Order::fromMap(map).kotId.value_or(QString()));
        return ids;
    }

    // The tries of a store that reached the service, with their keys.
    QList<QByteArray> keysSentTo(const QString &path)
    {
        QList<QByteArray> keys;
        for (const RecordedRequest &request : m_service->faults().requestsTo(path)) {
            if (request.method == "POST")
                keys.append(request.idempotencyKey);
        }
        return keys;
    }

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        awaitTask(AuthService().restoreSession());
        m_businessId = *signInNewAccount(*m_service, kEmail, kPassword).id;
        m_shell = std::make_unique<RecordingNavigatorContext>();
        m_tea = createTea();
    }

    void cleanup()
    {
        m_shell.reset();
        m_service.reset();
    }

    void salesAreNumberedFromTheCounterAndTakeStockOut()
    {
        const QString partyId = addCustomer(QStringLiteral("Ravi Kumar"));
        QCOMPARE(checkOut(orderOf(2), requestOf(OrderType::sale)), SubmitOutcome::Stored);
        QCOMPARE(checkOut(orderOf(1), requestOf(OrderType::sale, {{"UPI", "100"}, {"Cash", "18"}})),
                 SubmitOutcome::Stored);
        auto credit = orderOf(1);
        Party party;
        party.id = partyId;
        party.name = QStringLiteral("Ravi Kumar");
        credit->party = party;
        QCOMPARE(checkOut(credit, requestOf(OrderType::sale, {{"Credit", ""}})), SubmitOutcome::Stored);

        QCOMPARE(counter("/salesNum", "numSales"), 3);
        QCOMPARE(stock(), 6.0);
        const Json first = awaitTask(SalesService::getSingleSaleOrder(QStringLiteral("1")))["salesOrder"];
        COMPARE_JSON(withoutRowIds(first["modeOfPayment"]), Json::parse(R"([{"mode":"Cash","amount":236.0}])"));
        QCOMPARE(first["orderItems"][0]["quantity"].get<double>(), 2.0);
        const Json split = awaitTask(SalesService::getSingleSaleOrder(QStringLiteral("2")))["salesOrder"];
        COMPARE_JSON(withoutRowIds(split["modeOfPayment"]),
                     Json::parse(R"([{"mode":"UPI","amount":100.0},{"mode":"Cash","amount":18.0}])"));
        const Order third = Order::fromMap(
            awaitTask(SalesService::getSingleSaleOrder(QStringLiteral("3")))["salesOrder"]);
        QVERIFY(third.party);
        QCOMPARE(third.party->id, std::optional<QString>(partyId));
        QCOMPARE(checkoutTotals(third, OrderType::sale).totalPrice, QStringLiteral("118.00"));
        QVERIFY(errorSnacks().isEmpty());
    }

    void daysSaleReportAddsUpModeByMode()
    {
        // A day at the till, each bill two lines of 118.00: cash, UPI, credit and two split ones.
        const QString partyId = addCustomer(QStringLiteral("Ravi Kumar"));
        Party ravi;
        ravi.id = partyId;
        ravi.name = QStringLiteral("Ravi Kumar");
        const QList<QList<PaymentRow>> bills{
            {{"Cash", ""}},
            {{"UPI", ""}},
            {{"Credit", ""}},
            {{"Cash", "120"}, {"UPI", "116"}},
            {{"Credit", "36"}, {"Bank Transfer", "200"}},
        };
        for (const QList<PaymentRow> &rows : bills) {
            auto order = orderOf(1);
            order->orderItems.append(order->orderItems.first());
            order->party = ravi;
            QCOMPARE(checkOut(order, requestOf(OrderType::sale, rows)), SubmitOutcome::Stored);
        }
        QVERIFY(errorSnacks().isEmpty());

        // The sale report of today, read as the report chooser reads it.
        ReportCubit cubit;
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        awaitTask(cubit.getReport(ReportInput{.startDate = today, .endDate = today, .type = ReportType::sale}));
        const auto *view = std::get_if<ReportsView>(&cubit.state());
        QVERIFY(view && view->orders);
        QCOMPARE(view->orders->size(), qsizetype(5));
        tableArg argument;
        argument.orders = view->orders;
        argument.reportType = QStringLiteral("ReportType.sale");
        const ReportColumns columns = ReportColumns::build(argument);
        QCOMPARE(paymentSummary(columns), QStringLiteral("Cash: 356.00, UPI: 352.00, Bank: 200.00, Credit: 272.00"));

        // Filtered by a mode, the table keeps the bills paid in part in it, and its total is theirs.
        const QList<std::pair<QString, QString>> byMode{
            {"Cash", "472.00"}, {"UPI", "472.00"}, {"Credit", "472.00"}, {"Bank Transfer", "236.00"}};
        for (const auto &[mode, total] : byMode) {
            const ReportGrid grid = ReportRows(argument, columns, {QString(), mode}).grid();
            QCOMPARE(grid.rows.last().last(), total);
        }
    }

    void purchaseAndSaleReturnPutStockBack()
    {
        QCOMPARE(checkOut(orderOf(5), requestOf(OrderType::purchase)), SubmitOutcome::Stored);
        QCOMPARE(counter("/purchasesNum", "numPurchases"), 1);
        QCOMPARE(stock(), 15.0);
        auto returned = orderOf(2);
        returned->id = QStringLiteral("0");
        QCOMPARE(checkOut(returned, requestOf(OrderType::saleReturn, {{QString(), QString()}})), SubmitOutcome::Stored);
        QCOMPARE(stock(), 17.0);
        // Numbered by the time stamp, which no counter counts.
        QCOMPARE(counter("/salesNum", "numSales"), 0);
        QCOMPARE(returned->invoiceNum, std::optional<QString>(QStringLiteral("16122026181500")));
        // Dated like every other document: the till's wall clock, read in the shop's zone, kept in UTC.
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        const ApiResponse report = awaitTask(ApiV1Service::getRequest(
            QStringLiteral("/report"),
            ReportInput{.startDate = today, .endDate = today, .type = ReportType::saleReturn}.toMap()));
        const Json returns = report.data["sales"];
        QCOMPARE(returns.size(), size_t(1));
        const QString createdAt = QString::fromStdString(returns[0]["createdAt"].get<std::string>());
        QVERIFY2(createdAt.endsWith(QLatin1Char('Z')), qPrintable(createdAt));
        const QDateTime stored = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
        QVERIFY2(qAbs(stored.secsTo(QDateTime::currentDateTimeUtc())) < 600, qPrintable(createdAt));
    }

    void estimateIsCreatedUpdatedAndConverted()
    {
        QCOMPARE(checkOut(orderOf(3), requestOf(OrderType::estimate)), SubmitOutcome::Stored);
        QCOMPARE(counter("/estimatesNum", "numEstimates"), 1);
        QCOMPARE(stock(), 10.0); // an estimate moves no stock

        // Reopened from the service, as the estimate report does, and changed.
        auto stored = std::make_shared<Order>(
            Order::fromMap(awaitTask(EstimateService::getEstimate(QStringLiteral("1")))["estimate"]));
        QCOMPARE(stored->estimateNum, std::optional<QString>(QStringLiteral("1")));
        stored->orderItems[0].quantity = 4;
        QCOMPARE(checkOut(stored, requestOf(OrderType::estimate)), SubmitOutcome::Stored);
        const Json updated = awaitTask(EstimateService::getEstimate(QStringLiteral("1")))["estimate"];
        QCOMPARE(updated["orderItems"][0]["quantity"].get<double>(), 4.0);
        QCOMPARE(counter("/estimatesNum", "numEstimates"), 1);

        // Converted: a sale numbered from the sales counter with the estimate's lines.
        QCOMPARE(checkOut(stored, requestOf(OrderType::estimate, {{"Cash", ""}}, true)), SubmitOutcome::Stored);
        QCOMPARE(counter("/salesNum", "numSales"), 1);
        const Json sale = awaitTask(SalesService::getSingleSaleOrder(QStringLiteral("1")))["salesOrder"];
        QCOMPARE(sale["orderItems"][0]["quantity"].get<double>(), 4.0);
        COMPARE_JSON(withoutRowIds(sale["modeOfPayment"]), Json::parse(R"([{"mode":"Cash","amount":472.0}])"));
        QCOMPARE(stock(), 6.0);
    }

    void heldSaleLeavesTheBoardOnceStored()
    {
        const QString kotId = QStringLiteral("2026-12-16 18:20:00.000001");
        auto held = orderOf(1, kotId);
        held->tableNo = QStringLiteral("7");
        awaitTask(BillingService().createBillingOrder(*held));
        QCOMPARE(checkOut(held, requestOf(OrderType::sale)), SubmitOutcome::Stored);
        QVERIFY(QTest::qWaitFor([&] { return awaitTask(BillingService().getAllBillingOrder()).empty(); }, kTryMs));
        const Json sale = awaitTask(SalesService::getSingleSaleOrder(QStringLiteral("1")))["salesOrder"];
        QCOMPARE(QString::fromStdString(sale["kotId"].get<std::string>()), kotId);
    }

    // Two tills read the same counter: the second sale under that number is
    // refused, and the refusal says where the counter stands; the till stores
    // under the next number at once, without asking the counter again.
    void numberTakenByAnotherTillIsNumberedFromTheRefusal()
    {
        QCOMPARE(checkOut(orderOf(1), requestOf(OrderType::sale)), SubmitOutcome::Stored);
        m_service->faults().respond(QStringLiteral("/salesNum"), 200, R"({"numSales":0})", "GET");
        m_service->faults().clearRecorded();
        CheckoutCubit cubit;
        CheckoutCounters counters;
        QCOMPARE(awaitTask(submitCheckout(cubit, orderOf(2), requestOf(OrderType::sale), counters)),
                 SubmitOutcome::Stored);
        QVERIFY(std::holds_alternative<CheckoutSuccess>(cubit.state()));
        QVERIFY(errorSnacks().isEmpty());
        QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/salesNum")).size(), 1);
        QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/salesOrder/new")).size(), 2);
        QCOMPARE(counters.storedNumber, std::optional<QString>(QStringLiteral("2")));
        const Json sale = awaitTask(SalesService::getSingleSaleOrder(QStringLiteral("2")))["salesOrder"];
        QCOMPARE(sale["orderItems"][0]["quantity"].get<double>(), 2.0);
        QCOMPARE(stock(), 7.0);
    }

    void lostAnswerStoresOneDocument_data()
    {
        QTest::addColumn<OrderType>("type");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<QString>("path"); // "estimate" stands for the estimate's own path
        QTest::addColumn<QStringList>("kinds"); // the documents stored in the end
        QTest::addColumn<double>("stock"); // from 10, a line of 2
        QTest::addColumn<QString>("number");

        QTest::newRow("sale") << OrderType::sale << false << "/salesOrder/new" << QStringList{"sale"} << 8.0 << "1";
        QTest::newRow("purchase") << OrderType::purchase << false << "/purchaseOrder/new" << QStringList{"purchase"}
                                  << 12.0 << "1";
        QTest::newRow("sale return") << OrderType::saleReturn << false << "/salesOrder/return"
                                     << QStringList{"saleReturn"} << 12.0 << "16122026181500";
        QTest::newRow("estimate") << OrderType::estimate << false << "/estimate/new" << QStringList{"estimate"} << 10.0
                                  << "1";
        QTest::newRow("conversion") << OrderType::estimate << true << "estimate" << QStringList{"estimate", "sale"}
                                    << 8.0 << "1";
    }

    // The service stores the document, and its answer is lost with the
    // connection: the network layer sends the same store again, and the till
    // reports the document stored once, under the number it was stored with.
    void lostAnswerStoresOneDocument()
    {
        QFETCH(OrderType, type);
        QFETCH(bool, convert);
        QFETCH(QString, path);
        auto order = orderOf(2);
        if (type == OrderType::saleReturn)
            order->id = QStringLiteral("0");
        if (convert) {
            QCOMPARE(checkOut(order, requestOf(OrderType::estimate)), SubmitOutcome::Stored);
            order = std::make_shared<Order>(
                Order::fromMap(awaitTask(EstimateService::getEstimate(QStringLiteral("1")))["estimate"]));
            path = QStringLiteral("/estimate/") + *order->objectId;
        }
        m_service->faults().clearRecorded();
        m_service->faults().dropReply(path, "POST");

        CheckoutCubit cubit;
        CheckoutCounters counters;
        const QList<PaymentRow> rows{{type == OrderType::saleReturn ? QString() : QStringLiteral("Cash"), QString()}};
        QCOMPARE(awaitTask(submitCheckout(cubit, order, requestOf(type, rows, convert), counters)),
                 SubmitOutcome::Stored);
        QVERIFY(std::holds_alternative<CheckoutSuccess>(cubit.state()));
        QVERIFY(errorSnacks().isEmpty());
        QTEST(counters.storedNumber.value_or(QString()), "number");
        // The store went twice, the second time by the network layer, with the Save's one key.
        const QList<QByteArray> keys = keysSentTo(path);
        QCOMPARE(keys.size(), 2);
        QVERIFY(!keys.first().isEmpty());
        QCOMPARE(keys.last(), keys.first());
        QTEST(storedKinds(), "kinds");
        QTEST(stock(), "stock");
    }

    // The held order's sale takes it off the board itself: a delete that fails
    // afterwards leaves no paid order there, and the board's old copy checked
    // out again is the sale stored before, not a second one.
    void failedDeleteLeavesNoPaidOrderOnTheBoard()
    {
        const QString kotId = QStringLiteral("2026-12-16 18:20:00.000001");
        auto held = orderOf(2, kotId);
        held->tableNo = QStringLiteral("7");
        awaitTask(BillingService().createBillingOrder(*held));
        const QString heldPath = QStringLiteral("/billingOrder/") + kotId;
        m_service->faults().respondTimes(heldPath, 1, 503, R"({"message":"The service is busy. Try again."})",
                                         "DELETE");
        auto staleCopy = std::make_shared<Order>(*held);
        QCOMPARE(checkOut(held, requestOf(OrderType::sale)), SubmitOutcome::Stored);
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->faults().requestsTo(heldPath).isEmpty(), kTryMs);
        QCOMPARE(heldKotIds(), QStringList());

        CheckoutCubit cubit;
        CheckoutCounters counters;
        QCOMPARE(awaitTask(submitCheckout(cubit, staleCopy, requestOf(OrderType::sale, {{"UPI", ""}}), counters)),
                 SubmitOutcome::Stored);
        QCOMPARE(counters.storedNumber, std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(staleCopy->invoiceNum, std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(storedKinds(), QStringList{"sale"});
        QCOMPARE(stock(), 8.0);
        // The till's own delete after it finds the order gone, as it asked.
        m_service->settle();
        QCOMPARE(errorSnacks(), QStringList{"The service is busy. Try again."});
        QCOMPARE(heldKotIds(), QStringList());
    }

    // A credit sale without a party is refused by the service too, whatever a
    // till sends.
    void creditWithoutAPartyIsRefused()
    {
        QCOMPARE(checkOut(orderOf(1), requestOf(OrderType::sale, {{"Credit", ""}})), SubmitOutcome::NotStored);
        QCOMPARE(errorSnacks(), QStringList{"A credit payment needs a party"});
        QCOMPARE(stock(), 10.0);
        QCOMPARE(counter("/salesNum", "numSales"), 0);
    }
};

QTEST_GUILESS_MAIN(TestCheckoutStore)
#include "tst_checkoutstore.moc"
