// The expense form in the real window against the real service: what a save
// sends and stores, the checks before sending, an edit keeping its date, a
// failed load that must not turn an edit into a second expense, and presses
// of Save while a save runs.

#include <any>
#include <memory>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/expenses/expenseservice.h"
#include "core/net/apiv1service.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/controls/customtextfield.h"
#include "ui/expenses/createexpensepage.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// Used twice: initTestCase creates the account with this pair, and init signs in with it before a
// test runs.
const QString kEmail = QStringLiteral("owner@expenseform.test");
const QString kPassword = QStringLiteral("expense-form-1");

} // namespace

// Drives the expense form through its widgets and checks three things: the requests the fault
// layer recorded, what the service stored, and the result the form closed with. One service lasts
// for the whole run, while the signed-in shell is built anew for each test. A test opens the form
// with openForm, fills it in, presses Save, and then either awaits m_result, which finishes when
// the form closes, or polls for a message or a request when the form should stay open.
class TestCreateExpensePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newExpenseIsSentAndStored();
    void noModeSendsNothing();
    void badAmountSendsNothing_data();
    void badAmountSendsNothing();
    void amountTakesTenCharacters();
    void emptyHeaderIsSentAsEmptyText();
    void editKeepsTheDate();
    void editShowsAMissingDescriptionEmpty();
    void failedLoadNeverCreates();
    void saveIgnoresPressesWhileItRuns();
    void refusedSaveKeepsTheEntries();

private:
    // Without an argument the form starts a new expense; given an expense id as a QString it edits
    // that one.
    CreateExpensePage *openForm(std::any argument = {});
    void fill(CreateExpensePage *page, const QString &header, const QString &amount, const QString &description);
    void chooseMode(CreateExpensePage *page, const QString &mode);
    void pressSave(CreateExpensePage *page);
    // Stores an expense by calling the API directly, without the form, and returns the id the
    // service gave it.
    QString addExpense(const Json &body);
    FaultLayer &faults() { return m_service->faults(); }

    // The shell is built on the service and the task comes from the shell's navigator. Members are
    // destroyed in reverse order, so this order of declaration lets the task go first and the
    // service last.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    // Holds the pending result of the form opened last. It is optional because there is no task
    // until openForm runs. Tests move it out to await it, so it can be awaited once per opened
    // form.
    std::optional<QCoro::Task<std::any>> m_result;
};

// Runs once before the tests. A failed check here makes Qt Test skip them all, so none runs
// without a service.
void TestCreateExpensePage::initTestCase()
{
    // Sends the standard paths to test locations, so a run doesn't touch the user's own files. It
    // comes before the service and the shell, which may look paths up.
    QStandardPaths::setTestModeEnabled(true);
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kEmail, kPassword);
}

// Runs before each test, and for data-driven tests before each row, so no page or route carries
// over.
void TestCreateExpensePage::init()
{
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
}

void TestCreateExpensePage::cleanup()
{
    // The task goes before the shell whose navigator produced it.
    m_result.reset();
    m_shell.reset();
    // Each test starts with no expense stored.
    const ApiResponse all = awaitTask(ExpenseService().getAllExpense());
    // The loop walks a reply kept in a named variable. Looping straight over the awaited call
    // would leave a reference into a destroyed temporary.
    for (const Json &expense : all.data["allExpense"])
        awaitTask(ExpenseService().deleteExpense(toQString(expense["_id"].get<std::string>())));
}

CreateExpensePage *TestCreateExpensePage::openForm(std::any argument)
{
    // The push is not awaited here: its task finishes only when the form closes, so waiting would
    // block before the test could use the form.
    m_result.emplace(m_shell->navigator().pushNamed(QStringLiteral("/create_expense"), std::move(argument)));
    // Gives null if another page is on top, which is why callers check the pointer before using
    // it.
    return qobject_cast<CreateExpensePage *>(m_shell->topPage());
}

// Leaves the payment mode alone, so a test can leave it unchosen.
void TestCreateExpensePage::fill(CreateExpensePage *page, const QString &header, const QString &amount,
                                 const QString &description)
{
    ScreenDriver::type(named(page, QStringLiteral("headerField")), header);
    ScreenDriver::type(named(page, QStringLiteral("amountField")), amount);
    ScreenDriver::type(named(page, QStringLiteral("descriptionField")), description);
}

// Picks a mode by its visible text. The check inside only leaves this helper: with an unknown mode
// the test is marked as failed, but its caller carries on.
void TestCreateExpensePage::chooseMode(CreateExpensePage *page, const QString &mode)
{
    QComboBox *combo = named<CustomDropDownField>(page, QStringLiteral("modeField"))->comboBox();
    const int index = combo->findText(mode);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
    // QComboBox emits activated only when a user picks an item, not on setCurrentIndex, so the
    // signal is sent by hand to stand for that pick.
    Q_EMIT combo->activated(index);
}

// Only clicks and does not wait for the save. Callers wait on m_result or poll for the effect they
// expect.
void TestCreateExpensePage::pressSave(CreateExpensePage *page)
{
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("saveButton")));
}

QString TestCreateExpensePage::addExpense(const Json &body)
{
    const ApiResponse reply = awaitTask(ApiV1Service::postRequest(QStringLiteral("/add/expense"), body));
    return toQString(reply.data["expense"]["_id"].get<std::string>());
}

void TestCreateExpensePage::newExpenseIsSentAndStored()
{
    CreateExpensePage *page = openForm();
    QVERIFY(page);
    fill(page, QStringLiteral("Milk for tea"), QStringLiteral("40"), QString());
    chooseMode(page, QStringLiteral("Cash"));
    // The lower bound is set one millisecond early, so a sent date cut down to whole milliseconds
    // doesn't fall before it.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    pressSave(page);

    // Closes with true once the service has stored it.
    const std::any result = awaitTask(std::move(*m_result));
    // The pointer form of any_cast gives null on a wrong type, so a form closed without a bool
    // fails here instead of throwing on the next line.
    QVERIFY(std::any_cast<bool>(&result));
    QVERIFY(std::any_cast<bool>(result));
    QCOMPARE(m_shell->routeNames().last(), ShellFixture::kBaseRoute);

    const auto sent = faults().requestsTo(QStringLiteral("/add/expense"));
    QCOMPARE(sent.size(), 1);
    const Json body = TestJson::bodyOf(sent.first());
    // The date differs on each run, so it is taken out for the exact comparison and checked by
    // itself below. The amount travels as the text "40", and a new expense carries a null id.
    Json withoutDate = body;
    withoutDate.erase("date");
    COMPARE_JSON(withoutDate,
                 TestJson::parse(QStringLiteral(
                     R"({"header":"Milk for tea","description":"","modeOfPayment":"Cash","amount":"40","id":null})")));
    // Checks that the date is the last member of the body. This relies on Json keeping members in
    // the order they came: sorted by name, modeOfPayment would be last.
    QCOMPARE(QString::fromStdString(body.back().dump()), QString::fromStdString(body["date"].dump()));
    const QString date = toQString(body["date"].get<std::string>());
    QVERIFY2(!date.endsWith(QLatin1Char('Z')), qPrintable(date));
    const QDateTime sentDate = QDateTime::fromString(date, Qt::ISODateWithMs);
    // Text with an offset such as +05:30 would parse as OffsetFromUTC, so together with the check
    // for Z this proves the date is sent as plain local time.
    QCOMPARE(sentDate.timeSpec(), Qt::LocalTime);
    QVERIFY(sentDate >= before && sentDate <= QDateTime::currentDateTime());

    const Json stored = awaitTask(ExpenseService().getAllExpense()).data["allExpense"];
    QCOMPARE(stored.size(), std::size_t(1));
    // Sent as text, stored as a number, while the date below is stored exactly as sent.
    COMPARE_JSON(stored[0]["amount"], 40);
    COMPARE_JSON(stored[0]["date"], date.toStdString());
}

// Header and amount are valid here, so the missing mode is what stops the save.
void TestCreateExpensePage::noModeSendsNothing()
{
    CreateExpensePage *page = openForm();
    QVERIFY(page);
    fill(page, QStringLiteral("Tea"), QStringLiteral("40"), QString());
    pressSave(page);
    QTRY_COMPARE_WITH_TIMEOUT(named<CustomDropDownField>(page, QStringLiteral("modeField"))->errorText(),
                              QStringLiteral("Please select a Business Type"), kTryMs);
    QVERIFY(faults().requestsTo(QStringLiteral("/add/expense")).isEmpty());
    QCOMPARE(m_shell->topPage(), page);
}

// Qt Test pairs this with badAmountSendsNothing by the _data suffix and runs that test once per
// row.
void TestCreateExpensePage::badAmountSendsNothing_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    const QString aboveZero = QStringLiteral("Please enter an amount above zero");
    QTest::newRow("empty") << "" << aboveZero;
    QTest::newRow("zero") << "0" << aboveZero;
    QTest::newRow("negative") << "-40" << aboveZero;
    QTest::newRow("words") << "forty" << aboveZero;
    // Some number parsers accept this text and return NaN, which is neither below nor equal to
    // zero, so a check for "zero or less" alone would let it through.
    QTest::newRow("nan") << "nan" << aboveZero;
    // Above zero but with three decimals, so it must get the other message.
    QTest::newRow("a fraction of a paisa") << "12.345" << QStringLiteral("Please enter at most two decimals");
}

void TestCreateExpensePage::badAmountSendsNothing()
{
    QFETCH(QString, amount);
    QFETCH(QString, message);
    CreateExpensePage *page = openForm();
    QVERIFY(page);
    fill(page, QStringLiteral("Tea"), amount, QString());
    chooseMode(page, QStringLiteral("Cash"));
    pressSave(page);
    QTRY_COMPARE_WITH_TIMEOUT(named<CustomTextField>(page, QStringLiteral("amountField"))->errorText(), message,
                              kTryMs);
    QVERIFY(faults().requestsTo(QStringLiteral("/add/expense")).isEmpty());

    // Put right, the message goes at once, and the same form saves.
    auto *field = named<CustomTextField>(page, QStringLiteral("amountField"));
    QLineEdit *edit = field->lineEdit();
    // Empties the field as a user would. In the 12.345 row the message must change from the one
    // about decimals to the one about zero; in the "empty" row there is nothing to delete and the
    // message stands.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(field->errorText(), QStringLiteral("Please enter an amount above zero"));
    ScreenDriver::type(field, QStringLiteral("40"));
    QCOMPARE(field->errorText(), QString());
    pressSave(page);
    QTRY_COMPARE_WITH_TIMEOUT(faults().requestsTo(QStringLiteral("/add/expense")).size(), 1, kTryMs);
}

// Twelve digits are typed and the first ten stay; the rest are dropped without an error.
void TestCreateExpensePage::amountTakesTenCharacters()
{
    CreateExpensePage *page = openForm();
    QVERIFY(page);
    ScreenDriver::type(named(page, QStringLiteral("amountField")), QStringLiteral("123456789012"));
    QCOMPARE(named<CustomTextField>(page, QStringLiteral("amountField"))->text(), QStringLiteral("1234567890"));
}

// A header is not required, unlike a mode or an amount. The amount must also go out as typed:
// 15.50 keeps its final zero, which a trip through a number would lose.
void TestCreateExpensePage::emptyHeaderIsSentAsEmptyText()
{
    CreateExpensePage *page = openForm();
    QVERIFY(page);
    fill(page, QString(), QStringLiteral("15.50"), QString());
    chooseMode(page, QStringLiteral("Bank Transfer"));
    pressSave(page);
    QTRY_COMPARE_WITH_TIMEOUT(faults().requestsTo(QStringLiteral("/add/expense")).size(), 1, kTryMs);
    const Json body = TestJson::bodyOf(faults().requestsTo(QStringLiteral("/add/expense")).first());
    COMPARE_JSON(body["header"], "");
    COMPARE_JSON(body["amount"], "15.50");
    COMPARE_JSON(body["modeOfPayment"], "Bank Transfer");
    QVERIFY(std::any_cast<bool>(awaitTask(std::move(*m_result))));
}

void TestCreateExpensePage::editKeepsTheDate()
{
    const QString id = addExpense(Json{{"header", "Rent"},
                                       {"description", "May"},
                                       {"modeOfPayment", "Bank Transfer"},
                                       {"amount", "4500"},
                                       {"id", nullptr},
                                       {"date", "2024-05-02T17:08:12.345"}});
    // addExpense has itself posted to /add/expense. Without clearing that record, the later check
    // that the form created nothing would fail.
    faults().clearRecorded();
    CreateExpensePage *page = openForm(id);
    QVERIFY(page);
    // The expense loads after the page opens, so the header is polled as the sign that it has
    // arrived. The checks below don't wait and so need the other fields to be filled in the same
    // step.
    QTRY_COMPARE_WITH_TIMEOUT(named<CustomTextField>(page, QStringLiteral("headerField"))->text(),
                              QStringLiteral("Rent"), kTryMs);
    QCOMPARE(named<CustomTextField>(page, QStringLiteral("amountField"))->text(), QStringLiteral("4500"));
    QCOMPARE(named<CustomTextField>(page, QStringLiteral("descriptionField"))->text(), QStringLiteral("May"));
    QCOMPARE(named<CustomDropDownField>(page, QStringLiteral("modeField"))->comboBox()->currentText(),
             QStringLiteral("Bank Transfer"));
    // The title is the same for an edit as for a new expense.
    QCOMPARE(page->findChild<AppBar *>()->title(), QStringLiteral("Create Expense"));

    pressSave(page);
    QVERIFY(std::any_cast<bool>(awaitTask(std::move(*m_result))));
    QVERIFY(faults().requestsTo(QStringLiteral("/add/expense")).isEmpty());
    // An edit goes to the path with the expense's id, and the body repeats that id and the
    // original date, not the time of the save.
    const auto sent = faults().requestsTo(QStringLiteral("/update/expense/") + id);
    QCOMPARE(sent.size(), 1);
    COMPARE_JSON(
        TestJson::bodyOf(sent.first()),
        TestJson::parse(QStringLiteral(R"({"header":"Rent","description":"May","modeOfPayment":"Bank Transfer",)"
                                       R"("amount":"4500","id":"%1","date":"2024-05-02T17:08:12.345"})")
                            .arg(id)));
    const Json stored = awaitTask(ExpenseService().getExpenseById(id)).data["expense"];
    COMPARE_JSON(stored["date"], "2024-05-02T17:08:12.345");
    // The single update after adding leaves this at 1.
    COMPARE_JSON(stored["__v"], 1);
}

// A null description must appear as an empty field, and saving then sends empty text in place of
// the null.
void TestCreateExpensePage::editShowsAMissingDescriptionEmpty()
{
    const QString id = addExpense(Json{{"header", "Tea"},
                                       {"description", nullptr},
                                       {"modeOfPayment", "UPI"},
                                       {"amount", "40"},
                                       {"id", nullptr},
                                       {"date", "2024-05-02T09:00:00.000"}});
    CreateExpensePage *page = openForm(id);
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(named<CustomTextField>(page, QStringLiteral("headerField"))->text(),
                              QStringLiteral("Tea"), kTryMs);
    QCOMPARE(named<CustomTextField>(page, QStringLiteral("descriptionField"))->text(), QString());
    // A mode recorded elsewhere is shown as it stands and kept on saving.
    QCOMPARE(named<CustomDropDownField>(page, QStringLiteral("modeField"))->comboBox()->currentText(),
             QStringLiteral("UPI"));
    pressSave(page);
    QVERIFY(std::any_cast<bool>(awaitTask(std::move(*m_result))));
    const Json body = TestJson::bodyOf(faults().requestsTo(QStringLiteral("/update/expense/") + id).first());
    COMPARE_JSON(body["description"], "");
    COMPARE_JSON(body["modeOfPayment"], "UPI");
}

void TestCreateExpensePage::failedLoadNeverCreates()
{
    const QString id = addExpense(Json{{"header", "Rent"},
                                       {"description", "May"},
                                       {"modeOfPayment", "Cash"},
                                       {"amount", "4500"},
                                       {"id", nullptr},
                                       {"date", "2024-05-02T17:08:12.345"}});
    // Only a GET of this one expense fails; adding and updating would still reach the service, so
    // a wrong save would show up in the records.
    faults().respond(QStringLiteral("/expense/") + id, 500, R"({"message":"Database is busy"})", "GET");
    // Drops the request addExpense made but leaves the fault in place, as the failed load below
    // depends on it.
    faults().clearRecorded();
    CreateExpensePage *page = openForm(id);
    QVERIFY(page);
    QLabel *problem = named<QLabel>(page, QStringLiteral("loadProblemText"));
    QTRY_VERIFY_WITH_TIMEOUT(problem->isVisible(), kTryMs);
    QVERIFY(m_shell->shown(SnackBarKind::Error, QStringLiteral("Database is busy")));

    // Typing and saving does nothing while the expense is not loaded.
    fill(page, QStringLiteral("Other"), QStringLiteral("10"), QString());
    pressSave(page);
    // Polling can't prove that nothing was sent, so pending work gets time to finish before the
    // records are checked.
    m_service->settle();
    QVERIFY(faults().requestsTo(QStringLiteral("/add/expense")).isEmpty());
    QVERIFY(faults().requestsTo(QStringLiteral("/update/expense/") + id).isEmpty());
    QCOMPARE(m_shell->topPage(), page);

    // Another try loads it, and then Save updates it.
    faults().clearFaults();
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("retryButton")));
    // The header held "Other" from the typing above, so this also shows that a successful load
    // replaces what was typed meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(named<CustomTextField>(page, QStringLiteral("headerField"))->text(),
                              QStringLiteral("Rent"), kTryMs);
    QVERIFY(!problem->isVisible());
    pressSave(page);
    QVERIFY(std::any_cast<bool>(awaitTask(std::move(*m_result))));
    QCOMPARE(faults().requestsTo(QStringLiteral("/update/expense/") + id).size(), 1);
    QVERIFY(faults().requestsTo(QStringLiteral("/add/expense")).isEmpty());
    QCOMPARE(awaitTask(ExpenseService().getAllExpense()).data["allExpense"].size(), std::size_t(1));
}

void TestCreateExpensePage::saveIgnoresPressesWhileItRuns()
{
    CreateExpensePage *page = openForm();
    QVERIFY(page);
    fill(page, QStringLiteral("Tea"), QStringLiteral("40"), QString());
    chooseMode(page, QStringLiteral("Cash"));
    // Two more presses while the first save waits for the service.
    faults().whenRequested(QStringLiteral("/add/expense"), "POST", [&] {
        QVERIFY(page->isSaving());
        pressSave(page);
        pressSave(page);
    });
    pressSave(page);
    QVERIFY(std::any_cast<bool>(awaitTask(std::move(*m_result))));
    // Gives a second request, had one been started, time to arrive before the count.
    m_service->settle();
    QCOMPARE(faults().requestsTo(QStringLiteral("/add/expense")).size(), 1);
    QCOMPARE(awaitTask(ExpenseService().getAllExpense()).data["allExpense"].size(), std::size_t(1));
}

void TestCreateExpensePage::refusedSaveKeepsTheEntries()
{
    CreateExpensePage *page = openForm();
    QVERIFY(page);
    // Ten digits pass the form; the service takes amounts up to a hundred crore.
    fill(page, QStringLiteral("Shop fit-out"), QStringLiteral("9999999999"), QStringLiteral("Shelves"));
    chooseMode(page, QStringLiteral("Bank Transfer"));
    pressSave(page);
    const QString refusal = QStringLiteral("\"amount\" must be at most 1000000000");
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, refusal), kTryMs);
    // Lets a late second message appear before the count, which must be exactly one.
    m_service->settle();
    // Shown once, by the HTTP client; the form stays with what was typed.
    QCOMPARE(m_shell->count(refusal), 1);
    QCOMPARE(m_shell->topPage(), page);
    // Save has to be usable again after a refusal, or the corrected amount below could not be
    // sent.
    QVERIFY(!page->isSaving());
    QCOMPARE(named<CustomTextField>(page, QStringLiteral("headerField"))->text(), QStringLiteral("Shop fit-out"));
    QCOMPARE(named<CustomTextField>(page, QStringLiteral("descriptionField"))->text(), QStringLiteral("Shelves"));

    QLineEdit *edit = named<CustomTextField>(page, QStringLiteral("amountField"))->lineEdit();
    // The ten digits fill the field to its limit, so they are removed before the new amount is
    // typed.
    edit->clear();
    ScreenDriver::type(named(page, QStringLiteral("amountField")), QStringLiteral("99999"));
    pressSave(page);
    // The refusal did not close the form, so the task from openForm is still pending and finishes
    // with this second save.
    QVERIFY(std::any_cast<bool>(awaitTask(std::move(*m_result))));
    QCOMPARE(awaitTask(ExpenseService().getAllExpense()).data["allExpense"][0]["amount"].get<int>(), 99999);
}

// Supplies main, with the application object the widgets need. The moc file is included because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCreateExpensePage)
#include "tst_createexpensepage.moc"
