// The expense container and service against the real service: the requests
// each operation sends, what the service stores, and the states each call
// goes through, failures included.

#include <memory>

#include <QDateTime>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include "awaittask.h"
#include "core/expenses/expensecubit.h"
#include "core/expenses/expenseservice.h"
#include "core/session/authservice.h"
#include "testjson.h"
#include "testservice.h"

namespace {

// The same account is made before each test, which works because init starts a new service every
// time.
const QString kEmail = QStringLiteral("owner@expenses.test");
const QString kPassword = QStringLiteral("expense-pass-1");

// The names of the states the container went through, in order.
class StateLog
{
public:
    // Recording starts with the first change after construction, so the state the container is in
    // beforehand never appears: a save that works logs Loading, Created, with no Initial in front.
    explicit StateLog(ExpenseCubit &cubit)
        : m_cubit(cubit)
    {
        // The container is also the context object, so the connection ends with it. When the
        // signal comes from the container's own thread the lambda runs inside the emission, and
        // record() reads the very state that was announced; a queued call could read a later one
        // and log it twice.
        QObject::connect(&cubit, &ExpenseCubit::changed, &cubit, [this] { record(); });
    }

    QStringList names() const { return m_names; }
    const std::optional<ExpenseError> &lastError() const { return m_lastError; }
    const QList<Expense> &lastList() const { return m_lastList; }

private:
    // The error and the list are copied out of the state, because the next change replaces it.
    // After a failed delete the log has moved on to Loading and ListRender, yet lastError() still
    // holds the error that came before them.
    void record()
    {
        // The position in this table is the index of the alternative in the ExpenseState variant.
        // A new or moved alternative needs the same change here, or the log gives wrong names or
        // reads past the end.
        static const char *const names[] = {"Initial", "Loading", "Created", "Error", "ListRender"};
        const ExpenseState &state = m_cubit.state();
        m_names.append(QString::fromLatin1(names[state.index()]));
        if (const auto *error = std::get_if<ExpenseError>(&state))
            m_lastError = *error;
        // Loading and Error leave the previous list in place, so lastList() is the last one
        // rendered, not necessarily the current state.
        if (const auto *list = std::get_if<ExpenseListRender>(&state))
            m_lastList = list->expenses;
    }

    ExpenseCubit &m_cubit;
    QStringList m_names;
    std::optional<ExpenseError> m_lastError;
    QList<Expense> m_lastList;
};

// The id stays unset, which makes a save of this input a new expense and not an update. The
// description is set but holds a null QString, so it goes out as an empty text; an unset one would
// go out as null.
ExpenseFormInput input(const char *header, const char *amount, const QDateTime &date)
{
    return ExpenseFormInput{.header = QString::fromUtf8(header),
                            .amount = QString::fromUtf8(amount),
                            .description = QString(),
                            .modeOfPayment = QStringLiteral("Cash"),
                            .date = date};
}

QStringList headersOf(const QList<Expense> &expenses)
{
    QStringList headers;
    for (const Expense &expense : expenses)
        headers.append(expense.header.value_or(QStringLiteral("<none>")));
    return headers;
}

} // namespace

// Each test has its own running service with one signed-in owner and no expenses. The fault layer
// in front of it records requests and can answer in the service's place; tests that count requests
// clear the record after their own preparations.
class TestExpenseCubit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void createSendsTheBodyAndStoresANumber();
    void savedInputWithIdIsAnUpdate();
    void refusedSaveEndsInError_data();
    void refusedSaveEndsInError();
    void listKeepsTheServiceOrder();
    void failedLoadEndsInError_data();
    void failedLoadEndsInError();
    void deleteReloads();
    void failedDeleteStillReloads();
    void closedContainerEmitsNothingMore();

private:
    QString addExpense(const ExpenseFormInput &expense);
    FaultLayer &faults() { return m_service->faults(); }

    std::unique_ptr<TestService> m_service;
};

void TestExpenseCubit::initTestCase()
{
    // Test mode points the standard paths at separate test locations, so what the client stores
    // there stays apart from the user's own files. It has to be on before the first sign-in in
    // init.
    QStandardPaths::setTestModeEnabled(true);
}

// The steps depend on each other: the service must run before the account can be made, and the
// account must exist before the sign-in. The record is cleared last, so a test sees none of these
// requests. If a check fails here, Qt Test skips the test function.
void TestExpenseCubit::init()
{
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kEmail, kPassword);
    QVERIFY(awaitTask(AuthService().signInRequest(kEmail, kPassword)));
    faults().clearRecorded();
}

// Runs after a failed test as well. Tests may leave a fault in place, since the next init builds a
// new service.
void TestExpenseCubit::cleanup()
{
    m_service.reset();
}

// Talks to the service directly, so no container changes state, but the request is still recorded.
// Use it only with input the service accepts: the id is taken from the reply without a look at its
// status.
QString TestExpenseCubit::addExpense(const ExpenseFormInput &expense)
{
    const ApiResponse reply = awaitTask(ExpenseService().createExpense(expense));
    return toQString(reply.data["expense"]["_id"].get<std::string>());
}

void TestExpenseCubit::createSendsTheBodyAndStoresANumber()
{
    ExpenseCubit cubit;
    StateLog log(cubit);
    // Local time gives a body without a zone suffix, and the 345 milliseconds show that the
    // fraction of a second survives the round trip.
    const QDateTime date(QDate(2024, 5, 2), QTime(17, 8, 12, 345), Qt::LocalTime);
    awaitTask(cubit.createExpense(input("Milk for tea", "40", date)));
    QCOMPARE(log.names(), (QStringList{"Loading", "Created"}));

    const auto sent = faults().requestsTo(QStringLiteral("/add/expense"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("POST"));
    // The amount is sent as the text that was typed, and the unset id as an explicit null.
    COMPARE_JSON(TestJson::bodyOf(sent.first()),
                 TestJson::parse(QStringLiteral(R"({"header":"Milk for tea","description":"","modeOfPayment":"Cash",)"
                                                R"("amount":"40","id":null,"date":"2024-05-02T17:08:12.345"})")));

    // Read back: the amount is a number now, the date the one sent.
    awaitTask(cubit.getExpense());
    QCOMPARE(log.lastList().size(), 1);
    const Expense stored = log.lastList().first();
    QCOMPARE(stored.amount, 40.0);
    // QDateTime compares moments, not texts, so this holds in whatever zone the stored date is
    // read back.
    QCOMPARE(stored.date, date);
    QCOMPARE(stored.header, QStringLiteral("Milk for tea"));
    QCOMPARE(stored.description, QString());
}

// The id alone turns a save into an update: the same createExpense() call sends PUT to the
// expense's own path where an input without an id sends POST to /add/expense.
void TestExpenseCubit::savedInputWithIdIsAnUpdate()
{
    const QDateTime date(QDate(2024, 5, 2), QTime(17, 8, 12, 345), Qt::LocalTime);
    const QString id = addExpense(input("Rent", "4500", date));
    // The POST that prepared the expense must go from the record, or the check below that nothing
    // went to /add/expense would fail.
    faults().clearRecorded();

    const ApiResponse reply = awaitTask(ExpenseService().getExpenseById(id));
    // Fills the form's input from the stored expense, as for an edit: the service's "_id" becomes
    // the id and the number 4500 becomes text, which the next line replaces.
    ExpenseFormInput edited = ExpenseFormInput::fromMap(reply.data["expense"]);
    edited.amount = QStringLiteral("4750.50");
    ExpenseCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.createExpense(edited));
    QCOMPARE(log.names(), (QStringList{"Loading", "Created"}));

    const auto sent = faults().requestsTo(QStringLiteral("/update/expense/") + id);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("PUT"));
    QVERIFY(faults().requestsTo(QStringLiteral("/add/expense")).isEmpty());
    // The expense keeps its date; the amount goes as typed.
    const Json body = TestJson::bodyOf(sent.first());
    COMPARE_JSON(body["date"], "2024-05-02T17:08:12.345");
    // The text keeps its last zero on the way out; the service turns it into the number 4750.5
    // that is read back below.
    COMPARE_JSON(body["amount"], "4750.50");
    COMPARE_JSON(body["id"], id.toStdString());

    awaitTask(cubit.getExpense());
    QCOMPARE(log.lastList().size(), 1);
    QCOMPARE(log.lastList().first().amount, 4750.5);
    QCOMPARE(log.lastList().first().date, date);
}

// The first two amounts reach the service, so the container itself doesn't check them. The error
// is marked as reported where the reply carried a message, and not where it had none.
void TestExpenseCubit::refusedSaveEndsInError_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("faultStatus"); // 0: the real service answers
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reported");

    QTest::newRow("service refuses the amount") << "0" << 0 << "\"amount\" must be a number above zero" << true;
    QTest::newRow("service refuses a huge amount")
        << "9999999999" << 0 << "\"amount\" must be at most 1000000000" << true;
    // The body "{}" holds no message, so the text falls back to the status.
    QTest::newRow("a reply without a message") << "40" << 500 << "HTTP 500" << false;
}

void TestExpenseCubit::refusedSaveEndsInError()
{
    QFETCH(QString, amount);
    QFETCH(int, faultStatus);
    QFETCH(QString, message);
    QFETCH(bool, reported);
    if (faultStatus)
        faults().respond(QStringLiteral("/add/expense"), faultStatus, "{}", "POST");
    ExpenseCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.createExpense(input("Tea", amount.toUtf8().constData(), QDateTime::currentDateTime())));
    // Waits for the names, so an Error that arrives shortly after the task has ended still counts.
    QTRY_COMPARE_WITH_TIMEOUT(log.names(), (QStringList{"Loading", "Error"}), kTryMs);
    QVERIFY(log.lastError());
    QCOMPARE(log.lastError()->message, message);
    QCOMPARE(log.lastError()->reported, reported);
    faults().clearFaults();
    // Nothing may be stored after a refusal. The size is compared as std::size_t because QCOMPARE
    // wants the same type on both sides.
    QCOMPARE(awaitTask(ExpenseService().getAllExpense()).data["allExpense"].size(), std::size_t(0));
}

// The expenses go in dated 6, 10 and 7 May and are expected as 10, 7 and 6. Neither the order of
// entry nor its reverse would pass, so the order must come from the dates.
void TestExpenseCubit::listKeepsTheServiceOrder()
{
    addExpense(input("Monday", "10", QDateTime(QDate(2024, 5, 6), QTime(9, 0))));
    addExpense(input("Friday", "10", QDateTime(QDate(2024, 5, 10), QTime(9, 0))));
    addExpense(input("Tuesday", "10", QDateTime(QDate(2024, 5, 7), QTime(9, 0))));
    ExpenseCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getExpense());
    QCOMPARE(log.names(), (QStringList{"Loading", "ListRender"}));
    QCOMPARE(headersOf(log.lastList()), (QStringList{"Friday", "Tuesday", "Monday"}));
    QCOMPARE(faults().requestsTo(QStringLiteral("/expense/all")).size(), 1);
}

// A load can fail by its status or by its content. The last four rows answer 200 and must still
// end in Error, and one unreadable expense is enough to refuse the entire list.
void TestExpenseCubit::failedLoadEndsInError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("reported");

    QTest::newRow("service error with a message") << 500 << QByteArray(R"({"message":"Database is down"})") << true;
    QTest::newRow("service error without one") << 503 << QByteArray("{}") << false;
    // The list is expected under "allExpense", so an empty one under another key is an error and
    // not an empty list.
    QTest::newRow("no list") << 200 << QByteArray(R"({"expenses":[]})") << false;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false;
    QTest::newRow("an expense without an amount")
        << 200 << QByteArray(R"({"allExpense":[{"_id":"1","header":"Tea","date":"2024-05-02T10:00:00.000Z"}]})")
        << false;
    QTest::newRow("an expense without a date")
        << 200 << QByteArray(R"({"allExpense":[{"_id":"1","header":"Tea","amount":5}]})") << false;
}

void TestExpenseCubit::failedLoadEndsInError()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, reported);
    faults().respond(QStringLiteral("/expense/all"), status, body, "GET");
    ExpenseCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getExpense());
    // Never left loading: the page can say so and offer another try.
    QCOMPARE(log.names(), (QStringList{"Loading", "Error"}));
    // The text is the same in every row. The service's own message, "Database is down" in the
    // first, only decides whether the error counts as reported.
    QCOMPARE(log.lastError()->message, QStringLiteral("Failed to get expenses"));
    QCOMPARE(log.lastError()->reported, reported);
}

void TestExpenseCubit::deleteReloads()
{
    const QString rent = addExpense(input("Rent", "4500", QDateTime(QDate(2024, 5, 2), QTime(9, 0))));
    addExpense(input("Tea", "40", QDateTime(QDate(2024, 5, 3), QTime(9, 0))));
    ExpenseCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getExpense());
    // The list is newest first, so Rent of 2 May comes after Tea of 3 May. The expense is copied
    // because the reload replaces the logged list.
    const Expense expense = log.lastList().last();
    QCOMPARE(expense.id, rent);
    faults().clearRecorded();

    awaitTask(cubit.deleteExpense(expense));
    // The first pair belongs to getExpense(), the second to the delete. A delete that works has no
    // state of its own; it shows as a reload.
    QCOMPARE(log.names(), (QStringList{"Loading", "ListRender", "Loading", "ListRender"}));
    QCOMPARE(faults().requestsTo(QStringLiteral("/del/expense/") + rent).size(), 1);
    QCOMPARE(faults().requestsTo(QStringLiteral("/del/expense/") + rent).first().method, QByteArray("DELETE"));
    QCOMPARE(headersOf(log.lastList()), QStringList{"Tea"});
}

void TestExpenseCubit::failedDeleteStillReloads()
{
    const QString rent = addExpense(input("Rent", "4500", QDateTime(QDate(2024, 5, 2), QTime(9, 0))));
    ExpenseCubit cubit;
    StateLog log(cubit);
    awaitTask(cubit.getExpense());
    const Expense expense = log.lastList().first();
    faults().respond(QStringLiteral("/del/expense/") + rent, 500, R"({"message":"Try later"})", "DELETE");

    awaitTask(cubit.deleteExpense(expense));
    // The Error comes before the reload, so it is soon replaced by the list. Whoever wants to show
    // it must act on the change itself and not on the final state.
    QCOMPARE(log.names(), (QStringList{"Loading", "ListRender", "Error", "Loading", "ListRender"}));
    QCOMPARE(log.lastError()->message, QStringLiteral("HTTP 500: Try later"));
    QVERIFY(log.lastError()->reported);
    // The list shows what the service still holds.
    QCOMPARE(headersOf(log.lastList()), QStringList{"Rent"});
}

void TestExpenseCubit::closedContainerEmitsNothingMore()
{
    auto cubit = std::make_unique<ExpenseCubit>();
    StateLog log(*cubit);
    // The callback closes the container once the POST has been requested, so after Loading and
    // before the outcome is known. The container object itself stays alive until the task ends.
    faults().whenRequested(QStringLiteral("/add/expense"), "POST", [&] { cubit->close(); });
    awaitTask(cubit->createExpense(input("Tea", "40", QDateTime::currentDateTime())));
    QCOMPARE(log.names(), QStringList{"Loading"});
    // The request itself went through.
    QCOMPARE(awaitTask(ExpenseService().getAllExpense()).data["allExpense"].size(), std::size_t(1));
}

// No widgets are involved, so a core application with its event loop is enough.
QTEST_GUILESS_MAIN(TestExpenseCubit)
#include "tst_expensecubit.moc"
