// The report container and service against the real service: the query each
// kind sends, the lists each reply gives, and the states failures end in.

#include <memory>

#include <QDateTime>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QTimeZone>

#include <ctime>

#include "awaittask.h"
#include "core/net/apierror.h"
#include "core/reports/reportcubit.h"
#include "core/reports/reportservice.h"
#include "core/session/authservice.h"
#include "reportrecords.h"
#include "store/store.h"
#include "testjson.h"
#include "testservice.h"

// Lets the enum travel in a QVariant, which the ReportType columns of the data tables and QFETCH
// rely on. The macro has to stand at global scope, so it cannot move into the unnamed namespace
// below.
Q_DECLARE_METATYPE(ReportType)

namespace {

const QString kEmail = QStringLiteral("owner@reports.test");
const QString kPassword = QStringLiteral("report-pass-1");

// The till's zone in this suite: half an hour off the hour, so a start sent
// in local time rather than UTC shows at once.
const QByteArray kTillZone = "Asia/Kolkata";

// 15 January 2024, picked in the chooser: 00:00 local time.
QDateTime pickedDay(int day = 15)
{
    // Built without a zone, so it means local time and depends on the TZ that initTestCase sets.
    // With the clock at UTC+5:30, 15 January 00:00 is 14 January 18:30 in UTC, which is the start
    // the query test expects.
    return QDateTime(QDate(2024, 1, day), QTime(0, 0));
}

// The texts passed in carry no offset, so they are read as local time in the till's zone, as
// pickedDay's dates are. Records and ranges in these tests therefore share one clock.
QDateTime localAt(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// The names of the states the container went through, in order.
class StateLog
{
public:
    explicit StateLog(ReportCubit &cubit)
        : m_cubit(cubit)
    {
        // The lambda holds a pointer to this log, so the log must stay where it was built and the
        // container must not change state after the log is gone. Signal and receiver live in one
        // thread, so record runs inside the emit and reads the state that was just set.
        QObject::connect(&cubit, &ReportCubit::changed, &cubit, [this] { record(); });
    }

    QStringList names() const { return m_names; }
    const std::optional<ReportsView> &lastView() const { return m_lastView; }
    const std::optional<ReportError> &lastError() const { return m_lastError; }

private:
    void record()
    {
        // Indexed by the variant's index(), so the order here has to follow the order of
        // ReportState's alternatives: index 2 logs "View", for example. A new or moved alternative
        // needs the same change in this array.
        static const char *const names[] = {"Initial", "Loading", "View", "Error"};
        const ReportState &state = m_cubit.state();
        m_names.append(QString::fromLatin1(names[state.index()]));
        // The last view and the last error are kept when later states arrive; a new Loading does
        // not clear them. After several calls, names() tells which of them belongs to the latest
        // one.
        if (const auto *view = std::get_if<ReportsView>(&state))
            m_lastView = *view;
        if (const auto *error = std::get_if<ReportError>(&state))
            m_lastError = *error;
    }

    ReportCubit &m_cubit;
    QStringList m_names;
    std::optional<ReportsView> m_lastView;
    std::optional<ReportError> m_lastError;
};

QStringList numbersOf(const QList<Order> &orders)
{
    QStringList numbers;
    for (const Order &order : orders)
        numbers.append(order.invoiceNum.value_or(order.estimateNum.value_or(QStringLiteral("<none>"))));
    return numbers;
}

// Start and end are the same midnight, yet the range covers all of 15 January, because the
// container's query moves the end to 23:59:59 of its day.
ReportInput rangeInput(ReportType type)
{
    return ReportInput{.startDate = pickedDay(), .endDate = pickedDay(), .type = type};
}

} // namespace

// Each test, and each row of a data table, runs between its own init and cleanup, so it starts
// with a new service and an account that is already signed in. Tests store records directly with
// ReportRecords, ask through ReportCubit and then check either the logged states or the requests
// that the fault layer recorded.
class TestReportCubit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void querySentForEachKind_data();
    void querySentForEachKind();
    void endOfRangeIsTheEndDaysLastSecond();
    void stockIsAskedWithoutDates();
    void ordersOfTheRangeAreRead_data();
    void ordersOfTheRangeAreRead();
    void expensesAndStockAreRead();
    void emptyListGivesEmptyView_data();
    void emptyListGivesEmptyView();
    void failureEndsInError_data();
    void failureEndsInError();
    void longReportIsReadWhole();
    void reportCutShortEndsInError();
    void eachCallHasItsOwnStates();
    void closedContainerEmitsNothingMore();
    void currentDateIsTheServicesText();
    void currentDateMustBeText();

private:
    // Reaches through m_service, so it may be used only between init and cleanup.
    FaultLayer &faults() { return m_service->faults(); }

    std::unique_ptr<TestService> m_service;
    // The account that init creates and signs in. Records are stored under this id so that the
    // reports asked for by that account contain them.
    QString m_businessId;
};

// Runs once, ahead of the first init. The zone has to be in place before a service starts or a
// local time is computed, and tzset makes the C library read the changed variable.
void TestReportCubit::initTestCase()
{
    // Points the standard paths at Qt's test locations, so the run does not touch the user's own
    // data.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("TZ", kTillZone);
    tzset();
}

void TestReportCubit::init()
{
    m_service = std::make_unique<TestService>();
    // A failed check in init makes Qt Test skip the test function, so no test runs against a
    // service that did not start.
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_businessId = m_service->createAccount(kEmail, kPassword);
    QVERIFY(awaitTask(AuthService().signInRequest(kEmail, kPassword)));
    // Comes last, so that the requests made while signing in are not among those a test counts.
    faults().clearRecorded();
}

void TestReportCubit::cleanup()
{
    m_service.reset();
}

void TestReportCubit::querySentForEachKind_data()
{
    QTest::addColumn<ReportType>("type");
    QTest::addColumn<QByteArray>("query");

    // The start is 15 January 00:00 in Kolkata as a UTC instant; the end the
    // 15th's last second on the till's clock, without a zone.
    const QByteArray range = "start_date=2024-01-14T18%3A30%3A00.000Z&end_date=2024-01-15T23%3A59%3A59.000";
    // The expected query is compared byte for byte, so the order of the parameters, the colons
    // escaped as %3A, the milliseconds and the Z on the start alone all matter.
    QTest::newRow("sale") << ReportType::sale << range + "&type=sale";
    QTest::newRow("sale return") << ReportType::saleReturn << range + "&type=saleReturn";
    QTest::newRow("purchase") << ReportType::purchase << range + "&type=purchase";
    QTest::newRow("expense") << ReportType::expense << range + "&type=expense";
    QTest::newRow("estimate") << ReportType::estimate << range + "&type=estimate";
}

void TestReportCubit::querySentForEachKind()
{
    QFETCH(ReportType, type);
    QFETCH(QByteArray, query);
    ReportCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getReport(rangeInput(type)));
    QCOMPARE(log.names(), (QStringList{"Loading", "View"}));

    const auto sent = faults().requestsTo(QStringLiteral("/report"));
    // Exactly one request: a retry or a second fetch for the same report would fail here even if
    // the states looked right.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("GET"));
    QCOMPARE(sent.first().query, query);
}

// Four sales sit at the edges of 10 to 15 January: one millisecond before the start, on the start,
// in the last second, and at the midnight after it. The service does the filtering, so this also
// proves that it reads an end without a zone on the same clock as the client.
void TestReportCubit::endOfRangeIsTheEndDaysLastSecond()
{
    // The range the service reads from that query: a sale in the last second
    // of the end day is in, one a second later is not, the start is inclusive.
    ReportRecords::storeDocument(*m_service, m_businessId, svc::DocumentKind::Sale, QStringLiteral("before"),
                                 localAt("2024-01-09T23:59:59.999"));
    ReportRecords::storeDocument(*m_service, m_businessId, svc::DocumentKind::Sale, QStringLiteral("start"),
                                 localAt("2024-01-10T00:00:00.000"));
    ReportRecords::storeDocument(*m_service, m_businessId, svc::DocumentKind::Sale, QStringLiteral("last"),
                                 localAt("2024-01-15T23:59:59.000"));
    ReportRecords::storeDocument(*m_service, m_businessId, svc::DocumentKind::Sale, QStringLiteral("after"),
                                 localAt("2024-01-16T00:00:00.000"));
    ReportCubit cubit;
    StateLog log(cubit);
    awaitTask(
        cubit.getReport(ReportInput{.startDate = pickedDay(10), .endDate = pickedDay(15), .type = ReportType::sale}));
    // Checks both optionals before the next line dereferences them; a failed QVERIFY leaves the
    // function.
    QVERIFY(log.lastView() && log.lastView()->orders);
    QCOMPARE(numbersOf(*log.lastView()->orders), (QStringList{"start", "last"}));
}

void TestReportCubit::stockIsAskedWithoutDates()
{
    ReportCubit cubit;
    StateLog log(cubit);
    // The input does carry dates here, so the query below shows that they are dropped for stock
    // and not merely absent. The kind also goes out under another word: "type=report".
    awaitTask(cubit.getReport(rangeInput(ReportType::stock)));
    QCOMPARE(log.names(), (QStringList{"Loading", "View"}));
    const auto sent = faults().requestsTo(QStringLiteral("/report"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().query, QByteArray("type=report"));
}

void TestReportCubit::ordersOfTheRangeAreRead_data()
{
    QTest::addColumn<ReportType>("type");
    // Carried as an int and cast back where the expected names are built, so the service's enum
    // needs no metatype here.
    QTest::addColumn<int>("kind");

    QTest::newRow("sale") << ReportType::sale << int(svc::DocumentKind::Sale);
    QTest::newRow("sale return") << ReportType::saleReturn << int(svc::DocumentKind::SaleReturn);
    QTest::newRow("purchase") << ReportType::purchase << int(svc::DocumentKind::Purchase);
    QTest::newRow("estimate") << ReportType::estimate << int(svc::DocumentKind::Estimate);
}

void TestReportCubit::ordersOfTheRangeAreRead()
{
    QFETCH(ReportType, type);
    QFETCH(int, kind);
    // Every kind in the range; only the asked one comes back, oldest first.
    const svc::DocumentKind kinds[] = {svc::DocumentKind::Sale, svc::DocumentKind::SaleReturn,
                                       svc::DocumentKind::Purchase, svc::DocumentKind::Estimate};
    for (const svc::DocumentKind each : kinds) {
        const QString name = svc::documentKindName(each);
        // The later document, 18:40, is stored before the earlier one, 09:05. The expected "-1",
        // "-2" order can therefore come only from sorting by time and not from the order of
        // storing.
        ReportRecords::storeDocument(*m_service, m_businessId, each, name + QStringLiteral("-2"),
                                     localAt("2024-01-15T18:40:00.000"));
        ReportRecords::storeDocument(*m_service, m_businessId, each, name + QStringLiteral("-1"),
                                     localAt("2024-01-15T09:05:00.000"));
    }
    ReportCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getReport(rangeInput(type)));
    QCOMPARE(log.names(), (QStringList{"Loading", "View"}));
    // Dereferenced without a check of its own: the comparison above has already shown that the
    // last state was a view.
    const ReportsView &view = *log.lastView();
    QVERIFY(view.orders);
    QVERIFY(!view.expenses);
    QVERIFY(!view.products);
    const QString name = svc::documentKindName(svc::DocumentKind(kind));
    QCOMPARE(numbersOf(*view.orders), (QStringList{name + QStringLiteral("-1"), name + QStringLiteral("-2")}));

    // What the report table reads of a document: its line with the product, its
    // payments, its time and its business's tax filing.
    const Order &first = view.orders->first();
    QCOMPARE(first.orderItems.size(), 1);
    QCOMPARE(first.orderItems.first().quantity, 2.0);
    QVERIFY(first.orderItems.first().product);
    QCOMPARE(first.orderItems.first().product->name, QStringLiteral("Tata Tea Premium 500g"));
    QCOMPARE(first.orderItems.first().product->basePurchasePrice, QStringLiteral("234.29"));
    QVERIFY(first.modeOfPayment);
    QCOMPARE(first.modeOfPayment->size(), std::size_t(1));
    COMPARE_JSON(first.modeOfPayment->front()["mode"], "Cash");
    QVERIFY(first.user);
    QCOMPARE(first.user->id, m_businessId);
    QCOMPARE(first.user->name, QStringLiteral("Test Store"));
    QVERIFY(first.user->taxFile);
    QVERIFY(first.createdAt);
    // Compared as milliseconds since the epoch, so the two values may be expressed in different
    // zones and still match if they are the same instant.
    QCOMPARE(first.createdAt->toMSecsSinceEpoch(), localAt("2024-01-15T09:05:00.000").toMSecsSinceEpoch());
}

void TestReportCubit::expensesAndStockAreRead()
{
    ReportRecords::storeExpense(*m_service, m_businessId, QStringLiteral("Shop rent"),
                                localAt("2024-01-15T11:00:00.000"));
    ReportRecords::storeExpense(*m_service, m_businessId, QStringLiteral("Next day"),
                                localAt("2024-01-16T11:00:00.000"));
    // Stored with Tata before Amul, while the checks below expect Amul first: the stock list comes
    // back by name. The item with quantity 0 is listed too.
    ReportRecords::storeProduct(*m_service, m_businessId, QStringLiteral("Tata Salt 1kg"), 40);
    ReportRecords::storeProduct(*m_service, m_businessId, QStringLiteral("Amul Butter 500g"), 0);

    ReportCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getReport(rangeInput(ReportType::expense)));
    QVERIFY(log.lastView() && log.lastView()->expenses);
    QVERIFY(!log.lastView()->orders);
    QCOMPARE(log.lastView()->expenses->size(), 1);
    QCOMPARE(log.lastView()->expenses->first().header, QStringLiteral("Shop rent"));
    // No amount is passed to storeExpense above, so 250 is the helper's own figure.
    QCOMPARE(log.lastView()->expenses->first().amount, 250.0);

    // The same container is used again, now without any dates. The new view must hold products
    // only, which shows that nothing of the expense view is carried over.
    awaitTask(cubit.getReport(ReportInput{.type = ReportType::stock}));
    QVERIFY(log.lastView() && log.lastView()->products);
    QVERIFY(!log.lastView()->expenses);
    const QList<Product> &products = *log.lastView()->products;
    QCOMPARE(products.size(), 2);
    QCOMPARE(products.at(0).name, QStringLiteral("Amul Butter 500g"));
    QCOMPARE(products.at(1).name, QStringLiteral("Tata Salt 1kg"));
    QCOMPARE(products.at(1).quantity, 40.0);
}

void TestReportCubit::emptyListGivesEmptyView_data()
{
    QTest::addColumn<ReportType>("type");
    QTest::newRow("sale") << ReportType::sale;
    QTest::newRow("sale return") << ReportType::saleReturn;
    QTest::newRow("purchase") << ReportType::purchase;
    QTest::newRow("expense") << ReportType::expense;
    QTest::newRow("estimate") << ReportType::estimate;
    QTest::newRow("stock") << ReportType::stock;
}

// Nothing is stored for the new account, so each kind's list is empty. A view with an empty list
// is a result, not an error, and it differs from a view whose list is absent.
void TestReportCubit::emptyListGivesEmptyView()
{
    QFETCH(ReportType, type);
    ReportCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getReport(rangeInput(type)));
    QCOMPARE(log.names(), (QStringList{"Loading", "View"}));
    const ReportsView &view = *log.lastView();
    // Counts the lists that are present, whatever their length. For a sale this is 1 + 0 + 0 = 1;
    // a view with no list or with two would fail.
    const int set = int(view.orders.has_value()) + int(view.expenses.has_value()) + int(view.products.has_value());
    QCOMPARE(set, 1);
    QVERIFY((view.orders && view.orders->isEmpty()) || (view.expenses && view.expenses->isEmpty())
            || (view.products && view.products->isEmpty()));
}

void TestReportCubit::failureEndsInError_data()
{
    QTest::addColumn<ReportType>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // True in the rows where an error status comes with a JSON message from the service. It is
    // false where the error has no such message, and where a 200 reply cannot be read as the
    // report.
    QTest::addColumn<bool>("reported");

    QTest::newRow("service refuses") << ReportType::sale << 400
                                     << QByteArray(R"({"message":"\"end_date\" is required"})") << true;
    QTest::newRow("service fails without message") << ReportType::purchase << 500 << QByteArray("oops") << false;
    QTest::newRow("stock fails") << ReportType::stock << 503 << QByteArray(R"({"message":"Busy"})") << true;
    QTest::newRow("reply without the key") << ReportType::estimate << 200 << QByteArray(R"({"estimate":[]})") << false;
    QTest::newRow("sale return under its own key")
        << ReportType::saleReturn << 200 << QByteArray(R"({"salesReturn":[]})") << false;
    QTest::newRow("not a list") << ReportType::expense << 200 << QByteArray(R"({"expense":{"header":"x"}})") << false;
    // The list itself is there, but orderItems is a number. One element like this fails the whole
    // report; it is not skipped, since a report missing an order would give a wrong total without
    // a sign.
    QTest::newRow("an unreadable element")
        << ReportType::sale << 200 << QByteArray(R"({"sales":[{"orderItems":7}]})") << false;
    QTest::newRow("not JSON") << ReportType::stock << 200 << QByteArray("<html>") << false;
}

void TestReportCubit::failureEndsInError()
{
    QFETCH(ReportType, type);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, reported);
    // Set before the call, since the request goes out during it. The canned reply stands in for
    // the service's own answer on this path.
    faults().respond(QStringLiteral("/report"), status, body);
    ReportCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getReport(rangeInput(type)));
    QCOMPARE(log.names(), (QStringList{"Loading", "Error"}));
    QCOMPARE(log.lastError()->reported, reported);
    QVERIFY(!log.lastError()->message.isEmpty());
}

// The service sends a long report in pieces as it reads it: the container
// reads every order of it.
void TestReportCubit::longReportIsReadWhole()
{
    const int sales = 300;
    for (int i = 0; i < sales; ++i) {
        // Number i + 1 is stored i seconds after 09:00, so the order by time is also the order by
        // number. The last one, 300, falls at 09:04:59, well inside the day.
        ReportRecords::storeDocument(*m_service, m_businessId, svc::DocumentKind::Sale, QString::number(i + 1),
                                     localAt("2024-01-15T09:00:00.000").addSecs(i));
    }
    ReportCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getReport(rangeInput(ReportType::sale)));
    QCOMPARE(log.names(), (QStringList{"Loading", "View"}));
    QVERIFY(log.lastView()->orders);
    QCOMPARE(log.lastView()->orders->size(), sales);
    // The count alone would not show which orders arrived; the last number shows that the end of
    // the list was read.
    QCOMPARE(log.lastView()->orders->last().invoiceNum, std::optional<QString>(QString::number(sales)));
}

// A report the service cuts short after it began to send it (a stored sale it
// cannot send, far down the list) ends in the error state, never in a shorter report.
void TestReportCubit::reportCutShortEndsInError()
{
    const int sales = 300;
    for (int i = 0; i < sales; ++i) {
        ReportRecords::storeDocument(*m_service, m_businessId, svc::DocumentKind::Sale, QString::number(i + 1),
                                     localAt("2024-01-15T09:00:00.000").addSecs(i));
    }
    // Goes straight to the service's database, because the record must become one that the service
    // can store but not send.
    svc::Store &store = m_service->service().store();
    QSqlQuery rewrite(store.database());
    QVERIFY(rewrite.prepare(QStringLiteral("UPDATE documents SET record = ? WHERE number = ?")));
    // The new record is {"x":[[...]]} with 100 arrays inside one another, every bracket closed.
    rewrite.addBindValue(QString(QStringLiteral("{\"x\":") + QString(100, QLatin1Char('['))
                                 + QString(100, QLatin1Char(']')) + QLatin1Char('}')));
    // Changes sale 290 of 300. The 289 sales ahead of it by time can be sent first, so the failure
    // comes when the reply is already under way.
    rewrite.addBindValue(QString::number(sales - 10));
    QVERIFY(rewrite.exec());
    // Makes sure that exactly one stored sale was hit. If the number matched nothing, the report
    // would be whole and the test would prove nothing about a cut.
    QCOMPARE(rewrite.numRowsAffected(), 1);

    ReportCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getReport(rangeInput(ReportType::sale)));
    QCOMPARE(log.names(), (QStringList{"Loading", "Error"}));
    // Not reported, as in the rows of failureEndsInError_data that bring no message from the
    // service; the client still supplies a text of its own.
    QVERIFY(!log.lastError()->reported);
    QVERIFY(!log.lastError()->message.isEmpty());
}

void TestReportCubit::eachCallHasItsOwnStates()
{
    ReportCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getReport(rangeInput(ReportType::sale)));
    awaitTask(cubit.getReport(rangeInput(ReportType::sale)));
    // The second call starts again from Loading although the input is the same, and the two
    // requests counted below show that the first result is not reused.
    QCOMPARE(log.names(), (QStringList{"Loading", "View", "Loading", "View"}));
    QCOMPARE(faults().requestsTo(QStringLiteral("/report")).size(), 2);
}

void TestReportCubit::closedContainerEmitsNothingMore()
{
    auto cubit = std::make_unique<ReportCubit>();
    StateLog log(*cubit);
    // Loading is already logged when getReport returns, before anything is awaited. If the call
    // started only on await, close would come first and the log would be empty.
    auto task = cubit->getReport(rangeInput(ReportType::sale));
    cubit->close();
    // The closed container's task is still run to its end, so the reply has had its chance to
    // cause a View by the time the log is checked. It also finishes before cleanup takes the
    // service away.
    awaitTask(std::move(task));
    QCOMPARE(log.names(), QStringList{"Loading"});
}

void TestReportCubit::currentDateIsTheServicesText()
{
    const QString date = awaitTask(ReportService().getCurrentDate());
    // The service runs in the till's zone here: its day is the till's.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    // Only the first ten characters, the yyyy-MM-dd part, are compared, so a time after the date
    // does not matter.
    QVERIFY2(date.left(10) == today || date.left(10) == tomorrow, qPrintable(date));
    QCOMPARE(faults().requestsTo(QStringLiteral("/current-date")).size(), 1);
}

void TestReportCubit::currentDateMustBeText()
{
    // The date is a number here, not a string. The client must throw and not turn 20240115 into
    // text, and the reply's 200 status does not save it.
    faults().respond(QStringLiteral("/current-date"), 200, R"({"date":20240115})");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(ReportService().getCurrentDate()));
    faults().respond(QStringLiteral("/current-date"), 500, R"({"message":"Down"})");
    // A failing status surfaces as ApiError, a different type from the one checked for an
    // unreadable body, so callers can tell the two apart.
    QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(ReportService().getCurrentDate()));
}

// Needs only a core application, since the tests use an event loop but no window. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestReportCubit)
#include "tst_reportcubit.moc"
