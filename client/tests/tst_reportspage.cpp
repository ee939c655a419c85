// The report chooser in the real window over the real service: its
// validators, the PIN asked outside the service's day, the loading page and
// the table it opens, and what a failed report leaves behind.

#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "partyfixtures.h"
#include "core/reports/reporttablemodel.h"
#include "core/session/authservice.h"
#include "core/session/pinservice.h"
#include "core/support/preferences.h"
#include "reportrecords.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "store/accountstore.h"
#include "testservice.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/controls/customdatepicker.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/controls/customtextfield.h"
#include "ui/reports/reportloadingpage.h"
#include "ui/reports/reportspage.h"
#include "ui/reports/reporttable.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// The account that init signs in before each test. Tests that count or read stored documents
// create accounts of their own, so this one stays free of their records.
const QString kEmail = QStringLiteral("owner@chooser.test");
const QString kPassword = QStringLiteral("chooser-pass-1");
// The one PIN that a test may set. The cleanup removes the lock with this same number, so a test
// that set another would leave the lock on for those after it.
constexpr qint64 kPin = 482915;

const QString kStartMessage = QStringLiteral("Please select start date");
const QString kEndMessage = QStringLiteral("Please select end date");
const QString kNoKind = QStringLiteral("Please select a report type");

// Gives the object name of a kind's tile, by which the tests find its check box. The last return
// takes any text not matched before it, so a misspelt kind ends up at the estimate tile.
const char *tileName(const QString &kind)
{
    if (kind == QLatin1String("sale"))
        return "saleTile";
    if (kind == QLatin1String("saleReturn"))
        return "saleReturnTile";
    if (kind == QLatin1String("purchase"))
        return "purchaseTile";
    if (kind == QLatin1String("expense"))
        return "expenseTile";
    if (kind == QLatin1String("stock"))
        return "stockTile";
    return "estimateTile";
}

// A day relative to today: 0 today, 1 yesterday, -1 none.
std::optional<QDate> dayOf(int daysAgo)
{
    // A negative count stands for a date that is not picked, which lets the data tables describe
    // it as a plain integer. Callers skip the field when nothing comes back.
    if (daysAgo < 0)
        return std::nullopt;
    return QDate::currentDate().addDays(-daysAgo);
}

} // namespace

// One service runs for the whole class, while each test and each data row gets a new signed-in
// window. What is stored in the service therefore outlives a test; recorded faults and the PIN are
// undone in cleanup.
class TestReportsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void tilesTickOneKindAtMost();
    void validatorsComeFirst_data();
    void validatorsComeFirst();
    void dateMessageGoesWhenTheFieldIsRight();
    void pinAskedOutsideTheServicesDay_data();
    void pinAskedOutsideTheServicesDay();
    void reportOpensTheTable_data();
    void reportOpensTheTable();
    void failedReportClosesLoadingAndKeepsChoices_data();
    void failedReportClosesLoadingAndKeepsChoices();
    void loadingPageCoversTheChooserWhileWaiting();
    void failedPinStatusAsksNoReport();
    void backFromTableKeepsChoicesAndViewAsksAgain();
    void tablesShowWhatWasStored_data();
    void tablesShowWhatWasStored();
    void quarterlySaleReportFiltersByMode();

private:
    QWidget *shownDialog(const QString &name);
    ReportsPage *openChooser();
    void tick(ReportsPage *page, const QString &kind);
    void pick(ReportsPage *page, const char *field, const QDate &day);
    void pressView(ReportsPage *page);
    void enterPin(const QString &pin);
    QString fieldMessage(ReportsPage *page, const char *field);
    QStringList requestPaths();

    // Declared before the window, which is built on a reference to it. Members are destroyed in
    // reverse order, so the window goes first and does not outlive its service.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    QString m_businessId;
};

// Runs once. If a check fails here, Qt Test runs none of the tests, which is wanted when there is
// no service to talk to.
void TestReportsPage::initTestCase()
{
    // Sends the standard locations to test folders, so that running the tests does not touch the
    // user's own settings. It has to come before anything looks up a path.
    QStandardPaths::setTestModeEnabled(true);
    // An hour is far longer than these tests take, so whatever the splash screen does after this
    // delay does not happen in the middle of one.
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_businessId = m_service->createAccount(kEmail, kPassword);
}

// Called before each test and again before each row of a data table, so ticks and dates of one
// case do not reach the next.
void TestReportsPage::init()
{
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    // A fixed size gives the clicks the same layout to work on, whatever the screen.
    m_shell->app().resize(1366, 768);
}

// Undoes what a test left behind, and the order matters: first the window goes, so that its pages
// are no longer at work, then the prepared faults, then the PIN.
void TestReportsPage::cleanup()
{
    m_shell.reset();
    // Must come before the PIN calls below. A test may have left /pinstatus answering with an
    // error, and the lock could then not be read or removed.
    m_service->faults().clearFaults();
    // The PIN lock is the business's: a test that set one takes it off again.
    try {
        // Asks first, as most tests set no lock. An exception from either call is swallowed so
        // that it does not leave the slot and stop the whole run.
        if (awaitTask(PinService().pinStatus()))
            awaitTask(PinService().deletePin(kPin));
    } catch (const std::exception &) {}
}

// Opens the route as the window would and returns its page. The result is null when another page
// is on top, which is why the tests check it before use.
ReportsPage *TestReportsPage::openChooser()
{
    m_shell->open(QStringLiteral("/reports_page"));
    return qobject_cast<ReportsPage *>(m_shell->topPage());
}

// Clicks the tile as a user would, so a second call for the same kind takes the tick off again.
void TestReportsPage::tick(ReportsPage *page, const QString &kind)
{
    auto *box = named<QCheckBox>(page, QString::fromLatin1(tileName(kind)));
    // A failed check leaves this helper, not the test that called it. The failure is recorded, but
    // by default the caller carries on with its next line.
    QVERIFY(box);
    ScreenDriver::click(box);
}

// Picks a day through the field's own dialog: open it, choose the day, accept. Setting the value
// directly would skip the path that also clears the field's message.
void TestReportsPage::pick(ReportsPage *page, const char *field, const QDate &day)
{
    auto *picker = named<CustomDatePicker>(page, QString::fromLatin1(field));
    QVERIFY(picker);
    QTest::mouseClick(picker, Qt::LeftButton);
    // The dialog need not be there as soon as the click returns, so this waits until it exists and
    // is visible.
    QTRY_VERIFY(picker->openDialog() && picker->openDialog()->isVisible());
    QDialog *dialog = picker->openDialog();
    // The day is set on the calendar instead of clicking its cell, so it makes no difference which
    // month is on view.
    dialog->findChild<QCalendarWidget *>()->setSelectedDate(day);
    dialog->accept();
    // Waits until the field has taken the day over. Only the date is compared, because the value
    // carries a time as well.
    QTRY_VERIFY(picker->value().has_value() && picker->value()->date() == day);
}

// Presses View and returns at once. The checks and requests that follow run on afterwards, so
// callers wait for their result with the QTRY macros.
void TestReportsPage::pressView(ReportsPage *page)
{
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("viewButton")));
}

// Answers the PIN dialog: with a text it types and verifies, with an empty one it closes the
// dialog. It fails if no dialog appears, so it is called only where one is expected.
void TestReportsPage::enterPin(const QString &pin)
{
    QDialog *pinDialog = nullptr;
    // The search is repeated on each try, as the dialog is shown only after the PIN status and the
    // service's day have been answered.
    QTRY_VERIFY((pinDialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog")))
                && pinDialog->isVisible());
    if (pin.isEmpty()) {
        // The close icon: the dialog answers nothing.
        pinDialog->reject();
        return;
    }
    QWidget *field = named(pinDialog, QStringLiteral("pinField"));
    QVERIFY(field);
    // The named field can be a container whose keys belong to an inner editor. The keys go to the
    // child that has the focus, or to the field itself when there is none.
    QTest::keyClicks(field->focusWidget() ? field->focusWidget() : field, pin);
    ScreenDriver::click(named<QAbstractButton>(pinDialog, QStringLiteral("verifyButton")));
}

// Returns the error text below a date field, empty when it has none. A missing field gives a text
// of its own, so it cannot be mistaken for a field without an error.
QString TestReportsPage::fieldMessage(ReportsPage *page, const char *field)
{
    auto *picker = named<CustomDatePicker>(page, QString::fromLatin1(field));
    return picker ? picker->textField()->errorText() : QStringLiteral("<no field>");
}

// Keeps the order in which the requests were recorded. Tests compare the whole list, so a request
// too many, one missing or two swapped all fail.
QStringList TestReportsPage::requestPaths()
{
    QStringList paths;
    for (const RecordedRequest &request : m_service->faults().requests()) {
        // The window's own start asks for the latest version; that is not the chooser's.
        if (!request.path.startsWith(QLatin1String("/version/")))
            paths.append(request.path);
    }
    return paths;
}

// The tiles are check boxes but behave as one choice that can also be empty. This follows the
// ticks and the page's input together through choosing, changing and taking back.
void TestReportsPage::tilesTickOneKindAtMost()
{
    ReportsPage *page = openChooser();
    QVERIFY(page);
    // Reads the boxes anew at each call, so the result is the state after the last click and would
    // show two ticks if both were on.
    const auto ticked = [page] {
        QStringList names;
        for (QCheckBox *box : page->findChildren<QCheckBox *>()) {
            if (box->isChecked())
                names.append(box->text());
        }
        return names;
    };
    QStringList labels;
    for (QCheckBox *box : page->findChildren<QCheckBox *>())
        labels.append(box->text());
    // Fixes the wording of the tiles as well as their order.
    QCOMPARE(labels,
             (QStringList{"Sale Report", "Sale Return Report", "Purchase Report", "Expense Report", "Stock Report",
                          "Estimate Report"}));
    QCOMPARE(ticked(), QStringList{});

    tick(page, QStringLiteral("sale"));
    QCOMPARE(ticked(), QStringList{"Sale Report"});
    QCOMPARE(page->input().type, ReportType::sale);
    // There is no click to untick Sale: choosing another kind has to take the first tick off by
    // itself.
    tick(page, QStringLiteral("stock"));
    QCOMPARE(ticked(), QStringList{"Stock Report"});
    // The ticked tile again: no kind at all.
    tick(page, QStringLiteral("stock"));
    QCOMPARE(ticked(), QStringList{});
    // The kind is optional in the input. Taking the tick back must empty it, or View would still
    // ask for the stock report.
    QVERIFY(!page->input().type);
}

// Each row says what was filled in, which messages follow and whether a report is requested. A
// missing date is reported at its field, a missing kind in a snack bar.
void TestReportsPage::validatorsComeFirst_data()
{
    QTest::addColumn<QString>("kind"); // "" none
    QTest::addColumn<int>("startDaysAgo"); // -1: not picked
    QTest::addColumn<int>("endDaysAgo");
    QTest::addColumn<QString>("startMessage");
    QTest::addColumn<QString>("endMessage");
    QTest::addColumn<bool>("snackBar");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("refusal"); // the service's word when it refuses the range

    // The dates are checked first: with those missing too, the missing kind is not mentioned. It
    // comes up in the next row, where both dates are there.
    QTest::newRow("no kind, no dates") << "" << -1 << -1 << kStartMessage << kEndMessage << false << false << "";
    QTest::newRow("no kind, both dates") << "" << 3 << 0 << ""
                                         << "" << true << false << "";
    QTest::newRow("sale, no dates") << "sale" << -1 << -1 << kStartMessage << kEndMessage << false << false << "";
    // The fields are judged separately, so a picked start keeps clear of the message for the
    // missing end.
    QTest::newRow("expense, start only") << "expense" << 2 << -1 << "" << kEndMessage << false << false << "";
    QTest::newRow("estimate, end only") << "estimate" << -1 << 0 << kStartMessage << "" << false << false << "";
    QTest::newRow("stock, no dates") << "stock" << -1 << -1 << ""
                                     << "" << false << true << "";
    // Sent as chosen; the service says what is wrong with the range.
    QTest::newRow("start after end") << "purchase" << 0 << 4 << ""
                                     << "" << false << true << "\"start_date\" is after \"end_date\"";
}

// Fills in what the row gives, presses View and follows one of three outcomes: the table opens,
// the service refuses the range, or nothing is sent.
void TestReportsPage::validatorsComeFirst()
{
    QFETCH(QString, kind);
    QFETCH(int, startDaysAgo);
    QFETCH(int, endDaysAgo);
    QFETCH(QString, startMessage);
    QFETCH(QString, endMessage);
    QFETCH(bool, snackBar);
    QFETCH(bool, asked);
    QFETCH(QString, refusal);

    ReportsPage *page = openChooser();
    QVERIFY(page);
    if (!kind.isEmpty())
        tick(page, kind);
    // A date that is not picked skips the field altogether, leaving it as it was when the page
    // opened.
    if (const auto start = dayOf(startDaysAgo))
        pick(page, "startDateField", *start);
    if (const auto end = dayOf(endDaysAgo))
        pick(page, "endDateField", *end);
    pressView(page);

    if (asked && refusal.isEmpty()) {
        QTRY_COMPARE(m_shell->routeNames().last(), QStringLiteral("/table_page"));
        // Exactly one request: a single press must not ask for the report twice.
        QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/report")).size(), 1);
    } else if (asked) {
        // The refusal is shown in the service's own words, and the request count shows that it
        // came from the service and not from a check in the page.
        QTRY_COMPARE(m_shell->count(refusal), 1);
        QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/report")).size(), 1);
        QTRY_COMPARE(m_shell->routeNames().last(), QStringLiteral("/reports_page"));
    } else {
        // Nothing asked: a wrongly sent request would have reached the service by now.
        m_service->settle();
        QCOMPARE(requestPaths(), QStringList{});
        QCOMPARE(m_shell->routeNames().last(), QStringLiteral("/reports_page"));
    }
    // Checked in all three outcomes, so a range that the service refuses must not leave a message
    // at the date fields either.
    QCOMPARE(fieldMessage(page, "startDateField"), startMessage);
    QCOMPARE(fieldMessage(page, "endDateField"), endMessage);
    QCOMPARE(m_shell->count(kNoKind), snackBar ? 1 : 0);
}

// A message belongs to the state it was shown for. This walks through the ways it can go, by a
// pick or by a change of kind, and checks that it returns only with View.
void TestReportsPage::dateMessageGoesWhenTheFieldIsRight()
{
    ReportsPage *page = openChooser();
    QVERIFY(page);
    tick(page, QStringLiteral("sale"));
    pressView(page);
    QTRY_COMPARE(fieldMessage(page, "startDateField"), kStartMessage);
    // Read without waiting once the first message is there, so one press must bring both messages
    // together.
    QCOMPARE(fieldMessage(page, "endDateField"), kEndMessage);

    // Each message goes with its own pick, before View is pressed again.
    pick(page, "startDateField", *dayOf(3));
    QCOMPARE(fieldMessage(page, "startDateField"), QString());
    QCOMPARE(fieldMessage(page, "endDateField"), kEndMessage);
    // The stock report asks for no dates: the other message goes with that choice.
    tick(page, QStringLiteral("stock"));
    QCOMPARE(fieldMessage(page, "endDateField"), QString());
    // Back to a report with dates: nothing shows until View asks again.
    tick(page, QStringLiteral("sale"));
    QCOMPARE(fieldMessage(page, "endDateField"), QString());
    pressView(page);
    QTRY_COMPARE(fieldMessage(page, "endDateField"), kEndMessage);
    // This pick clears the message that the second press brought back, so clearing works more than
    // once on the same page.
    pick(page, "endDateField", *dayOf(0));
    QCOMPARE(fieldMessage(page, "endDateField"), QString());
}

// Without a lock no range is questioned. With one, the PIN is asked unless both dates are the
// service's own day. The pin column says how the dialog is answered, or that none may appear.
void TestReportsPage::pinAskedOutsideTheServicesDay_data()
{
    QTest::addColumn<bool>("pinSet");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("startDaysAgo");
    QTest::addColumn<int>("endDaysAgo");
    QTest::addColumn<QString>("pin"); // "": no PIN dialog expected; "close": closed by its icon
    QTest::addColumn<bool>("reported");

    const QString right = QString::number(kPin);
    QTest::newRow("no lock, past range") << false << "sale" << 7 << 1 << "" << true;
    QTest::newRow("lock, the service's day only") << true << "sale" << 0 << 0 << "" << true;
    // One date outside the day is enough, though the range ends on it.
    QTest::newRow("lock, start another day, end today") << true << "purchase" << 1 << 0 << right << true;
    QTest::newRow("lock, past range, right PIN") << true << "expense" << 5 << 2 << right << true;
    // A wrong PIN is sent for checking and refused, so it costs one more request than closing the
    // dialog does, but no report follows either way.
    QTest::newRow("lock, past range, wrong PIN") << true << "sale" << 5 << 2 << "111111" << false;
    QTest::newRow("lock, past range, dialog closed") << true << "estimate" << 5 << 2 << "close" << false;
    // A stock report may go without dates, and then counts as outside the day: the PIN is asked.
    // With today in both fields, as in the next row, it is not.
    QTest::newRow("lock, stock without dates") << true << "stock" << -1 << -1 << right << true;
    QTest::newRow("lock, stock on the service's day") << true << "stock" << 0 << 0 << "" << true;
}

// Compares the full list of requests for each case, so it checks the order of the steps as well as
// their outcome.
void TestReportsPage::pinAskedOutsideTheServicesDay()
{
    QFETCH(bool, pinSet);
    QFETCH(QString, kind);
    QFETCH(int, startDaysAgo);
    QFETCH(int, endDaysAgo);
    QFETCH(QString, pin);
    QFETCH(bool, reported);

    // The lock is set before the chooser opens and stays with the business after the test; cleanup
    // takes it off.
    if (pinSet)
        awaitTask(PinService().setPin(kPin));
    // Setting the PIN is a request as well. Clearing the records here leaves only what the chooser
    // itself sends.
    m_service->faults().clearRecorded();
    ReportsPage *page = openChooser();
    QVERIFY(page);
    tick(page, kind);
    if (const auto start = dayOf(startDaysAgo))
        pick(page, "startDateField", *start);
    if (const auto end = dayOf(endDaysAgo))
        pick(page, "endDateField", *end);
    pressView(page);

    // An empty entry means that no dialog is expected, while enterPin takes an empty text as
    // closing it. The word "close" is translated between the two.
    if (!pin.isEmpty())
        enterPin(pin == QLatin1String("close") ? QString() : pin);
    if (reported) {
        QTRY_COMPARE(m_shell->routeNames().last(), QStringLiteral("/table_page"));
    } else {
        // A closed dialog may already be deleted or only hidden. Either will do, so it is looked
        // up again on each try.
        QTRY_VERIFY(!m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"))
                    || !m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"))->isVisible());
        // Gives a report wrongly sent after the refusal time to be recorded, or the list below
        // could be compared too early.
        m_service->settle();
        QCOMPARE(m_shell->routeNames().last(), QStringLiteral("/reports_page"));
    }

    // The PIN status first, then the service's day, every time; the PIN is
    // checked only when asked for, and the report asked only after it.
    QStringList expected{QStringLiteral("/pinstatus"), QStringLiteral("/current-date")};
    // A closed dialog has nothing to verify. For the wrong PIN the list is thus status, day and
    // verification, and for the closed dialog just the first two.
    if (!pin.isEmpty() && pin != QLatin1String("close"))
        expected.append(QStringLiteral("/verifypin"));
    if (reported)
        expected.append(QStringLiteral("/report"));
    QCOMPARE(requestPaths(), expected);
    QCOMPARE(m_shell->count(QStringLiteral("Incorrect pin")), pin == QLatin1String("111111") ? 1 : 0);
}

// The counts follow from what the test stores for each business: two sales, one return, one
// purchase, one expense, one product and no estimate.
void TestReportsPage::reportOpensTheTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reportType");
    QTest::addColumn<QString>("list"); // which list of tableArg is set
    QTest::addColumn<int>("count");

    QTest::newRow("sale") << "sale"
                          << "ReportType.sale"
                          << "orders" << 2;
    QTest::newRow("sale return") << "saleReturn"
                                 << "ReportType.saleReturn"
                                 << "orders" << 1;
    QTest::newRow("purchase") << "purchase"
                              << "ReportType.purchase"
                              << "orders" << 1;
    QTest::newRow("estimate: an empty report still opens") << "estimate"
                                                           << "ReportType.estimate"
                                                           << "orders" << 0;
    QTest::newRow("expense") << "expense"
                             << "ReportType.expense"
                             << "expenses" << 1;
    QTest::newRow("stock") << "stock"
                           << "ReportType.stock"
                           << "products" << 1;
}

// Stores one set of records, opens the report of one kind and checks the argument that reached the
// table: its type, its single list and the column flags.
void TestReportsPage::reportOpensTheTable()
{
    QFETCH(QString, kind);
    QFETCH(QString, reportType);
    QFETCH(QString, list);
    QFETCH(int, count);

    // Documents of yesterday, which a fresh business of this test owns alone.
    const QString email = QStringLiteral("%1@tables.test").arg(kind.toLower());
    // Each data row needs its own business because the service keeps its records from row to row;
    // with a shared one the two sales would be four by the next row.
    const QString businessId = m_service->createAccount(email, kPassword, QStringLiteral("Table Stores"));
    // Replaces the sign-in made by init, so that the report is asked for the new business and not
    // for the shared account.
    QVERIFY(awaitTask(AuthService().signInRequest(email, kPassword)));
    const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(10, 5));
    ReportRecords::storeDocument(*m_service, businessId, svc::DocumentKind::Sale, QStringLiteral("1"), yesterday);
    ReportRecords::storeDocument(*m_service, businessId, svc::DocumentKind::Sale, QStringLiteral("2"),
                                 yesterday.addSecs(3600));
    ReportRecords::storeDocument(*m_service, businessId, svc::DocumentKind::SaleReturn, QStringLiteral("1"), yesterday);
    ReportRecords::storeDocument(*m_service, businessId, svc::DocumentKind::Purchase, QStringLiteral("1"), yesterday);
    ReportRecords::storeExpense(*m_service, businessId, QStringLiteral("Shop rent"), yesterday);
    // The product is stored without a day, and the stock row expects it although a range is
    // picked.
    ReportRecords::storeProduct(*m_service, businessId, QStringLiteral("Tata Salt 1kg"), 40);
    // The column preferences go with the table as they stood when the chooser opened.
    Preferences::setBool(PreferenceKeys::showName, true);
    // The sale tax flag is left alone on purpose: finding it false at the end, with purchase tax
    // true, shows that the two are not swapped.
    Preferences::setBool(PreferenceKeys::purchaseGst, true);

    ReportsPage *page = openChooser();
    QVERIFY(page);
    tick(page, kind);
    // The range lies wholly before today, but this new business has no lock, so no PIN dialog
    // comes in between.
    pick(page, "startDateField", QDate::currentDate().addDays(-2));
    pick(page, "endDateField", QDate::currentDate().addDays(-1));
    pressView(page);

    QTRY_COMPARE(m_shell->routeNames().last(), QStringLiteral("/table_page"));
    // The loading page is gone; the chooser stays below the table.
    QCOMPARE(m_shell->routeNames(),
             (QStringList{ShellFixture::kBaseRoute, QStringLiteral("/reports_page"), QStringLiteral("/table_page")}));
    auto *table = qobject_cast<ReportTable *>(m_shell->topPage());
    QVERIFY(table);
    const tableArg &argument = table->argument();
    QCOMPARE(argument.reportType, reportType);
    // These three checks together show that one list is set and the other two are not, which the
    // choice below relies on.
    QCOMPARE(argument.orders.has_value(), list == QLatin1String("orders"));
    QCOMPARE(argument.expenses.has_value(), list == QLatin1String("expenses"));
    QCOMPARE(argument.products.has_value(), list == QLatin1String("products"));
    // Takes the first list that is set. Products come last without a test of their own, as the
    // checks above have settled that one of the three is there.
    const qsizetype listed = argument.orders ? argument.orders->size()
        : argument.expenses                  ? argument.expenses->size()
                                             : argument.products->size();
    QCOMPARE(listed, qsizetype(count));
    QVERIFY(argument.showName);
    QVERIFY(!argument.saleGst);
    QVERIFY(argument.purchaseGst);
}

// Three ways to fail: an error with a message, an error without one, and a success whose content
// cannot be read. An empty last column means that some snack bar must show, whatever it says.
void TestReportsPage::failedReportClosesLoadingAndKeepsChoices_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");

    QTest::newRow("service's message") << 400 << QByteArray(R"({"message":"\"end_date\" is required"})")
                                       << "\"end_date\" is required";
    QTest::newRow("no message") << 502 << QByteArray("Bad gateway") << "";
    // The status alone does not make a report: here "sales" holds an object with an unknown key,
    // and the page reports it in words of its own.
    QTest::newRow("unreadable reply") << 200 << QByteArray(R"({"sales":{"broken":true}})")
                                      << "The report could not be read";
}

// Fails the report once, checks that the chooser is back as it was, then lets the same choices
// succeed with a second press.
void TestReportsPage::failedReportClosesLoadingAndKeepsChoices()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);

    // The prepared answer stays in force until the faults are cleared, so it also covers a
    // repeated request.
    m_service->faults().respond(QStringLiteral("/report"), status, body);
    ReportsPage *page = openChooser();
    QVERIFY(page);
    tick(page, QStringLiteral("sale"));
    const QDate start = QDate::currentDate().addDays(-6);
    const QDate end = QDate::currentDate().addDays(-1);
    pick(page, "startDateField", start);
    pick(page, "endDateField", end);
    pressView(page);

    // Waits for the request first. Before it is sent the chooser is still on top, and the next
    // check could pass without any loading page having come and gone.
    QTRY_COMPARE(m_service->faults().requestsTo(QStringLiteral("/report")).size(), 1);
    QTRY_COMPARE(m_shell->routeNames(), (QStringList{ShellFixture::kBaseRoute, QStringLiteral("/reports_page")}));
    // The very same page object, not a new chooser opened in its place, which is why its input can
    // still be read below.
    QCOMPARE(m_shell->topPage(), page);
    if (!shown.isEmpty())
        QTRY_COMPARE(m_shell->count(shown), 1);
    else
        QTRY_VERIFY(!m_shell->snackBars().isEmpty());
    // The choices stand as they were, and "View" asks again.
    QCOMPARE(page->input().type, ReportType::sale);
    QCOMPARE(page->input().startDate->date(), start);
    QCOMPARE(page->input().endDate->date(), end);
    QVERIFY(named<QCheckBox>(page, QStringLiteral("saleTile"))->isChecked());
    // Midnight is filled in only because dateText takes a date with a time; the field shows the
    // day as picked.
    QCOMPARE(named<CustomDatePicker>(page, QStringLiteral("startDateField"))->textField()->text(),
             CustomDatePicker::dateText(QDateTime(start, QTime(0, 0))));

    // From here the real service answers. The requests already recorded are kept, so the second
    // press makes the count two.
    m_service->faults().clearFaults();
    pressView(page);
    QTRY_COMPARE(m_shell->routeNames().last(), QStringLiteral("/table_page"));
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/report")).size(), 2);
}

// Holds the report back so that the loading page, which otherwise passes quickly, can be looked
// at.
void TestReportsPage::loadingPageCoversTheChooserWhileWaiting()
{
    // The request gets no answer in this test. The window is taken down in cleanup while it is
    // still open.
    m_service->faults().hang(QStringLiteral("/report"));
    ReportsPage *page = openChooser();
    QVERIFY(page);
    // Stock needs no dates and the business has no lock, so one tick is enough to get as far as
    // the report.
    tick(page, QStringLiteral("stock"));
    pressView(page);
    QTRY_COMPARE(m_shell->routeNames().last(), ReportLoadingPage::kRoute);
    auto *loading = qobject_cast<ReportLoadingPage *>(m_shell->topPage());
    QVERIFY(loading);
    QVERIFY(loading->isVisible());
    // The animation may start a moment after the page is shown, hence the wait.
    QTRY_VERIFY(loading->animation()->isPlaying());
    QCOMPARE(loading->palette().color(QPalette::Window), QColor(Qt::white));
    // No way back from it but the report's end.
    QTest::keyClick(loading, Qt::Key_Escape);
    QCOMPARE(m_shell->routeNames().last(), ReportLoadingPage::kRoute);
}

// View asks for the PIN status, then the day, then the report. Whichever of the first two fails,
// the later steps must not run and the chooser stays on top.
void TestReportsPage::failedPinStatusAsksNoReport()
{
    // The first step fails, so neither the day nor the report may be requested.
    m_service->faults().respond(QStringLiteral("/pinstatus"), 500, R"({"message":"PIN store unavailable"})");
    ReportsPage *page = openChooser();
    QVERIFY(page);
    tick(page, QStringLiteral("stock"));
    pressView(page);
    QTRY_COMPARE(m_shell->count(QStringLiteral("PIN store unavailable")), 1);
    // Waits for stray requests to arrive before the list is read, since the message alone does not
    // prove that the press has ended.
    m_service->settle();
    QCOMPARE(requestPaths(), QStringList{QStringLiteral("/pinstatus")});
    QCOMPARE(m_shell->routeNames().last(), QStringLiteral("/reports_page"));

    // A date that is no text ends the press the same way, with a word of its own.
    m_service->faults().clearFaults();
    // Starts the record afresh for the second press. Otherwise the /pinstatus of the first would
    // stand in front of the expected list.
    m_service->faults().clearRecorded();
    m_service->faults().respond(QStringLiteral("/current-date"), 200, R"({"date":null})");
    pressView(page);
    QTRY_COMPARE(m_shell->count(QStringLiteral("The service's answer could not be read")), 1);
    QCOMPARE(requestPaths(), (QStringList{QStringLiteral("/pinstatus"), QStringLiteral("/current-date")}));
    QCOMPARE(m_shell->routeNames().last(), QStringLiteral("/reports_page"));
}

// Returning from the table must find the chooser as it was left, and a second View must go through
// all its steps again.
void TestReportsPage::backFromTableKeepsChoicesAndViewAsksAgain()
{
    ReportsPage *page = openChooser();
    QVERIFY(page);
    tick(page, QStringLiteral("purchase"));
    pick(page, "startDateField", QDate::currentDate().addDays(-3));
    pick(page, "endDateField", QDate::currentDate());
    pressView(page);
    QTRY_COMPARE(m_shell->routeNames().last(), QStringLiteral("/table_page"));

    m_shell->navigator().pop();
    // The same page as before, so it was kept below the table and not built anew.
    QTRY_COMPARE(m_shell->topPage(), page);
    QCOMPARE(page->input().type, ReportType::purchase);
    QCOMPARE(page->input().startDate->date(), QDate::currentDate().addDays(-3));
    QVERIFY(named<QCheckBox>(page, QStringLiteral("purchaseTile"))->isChecked());

    pressView(page);
    QTRY_COMPARE(m_shell->routeNames().last(), QStringLiteral("/table_page"));
    // The table is not reopened from an earlier answer: the second press brings a second report.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/report")).size(), 2);
    // The day is asked again as well, since it may have changed while the table was open.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/current-date")).size(), 2);
}

void TestReportsPage::tablesShowWhatWasStored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sale") << "sale";
    QTest::newRow("sale return") << "saleReturn";
}

// Goes from a stored document through the service to the finished cells, where the test before
// only looked at the argument.
void TestReportsPage::tablesShowWhatWasStored()
{
    QFETCH(QString, kind);
    // The owner's own documents (no sub-user: "NIL"), two of the tea at 275.00, bought at 246.
    const QString email = QStringLiteral("%1@stored.test").arg(kind.toLower());
    // The owner's name is given apart from the business name, so that the Name cell can show which
    // of the two is used.
    const QString businessId = m_service->createAccount(email, kPassword, QStringLiteral("Table Stores"),
                                                        QStringLiteral("Asha Rao"));
    QVERIFY(awaitTask(AuthService().signInRequest(email, kPassword)));
    const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(10, 5));
    // The same document is stored under one kind or the other, so both reports are held to the
    // same cells.
    ReportRecords::storeDocument(
        *m_service, businessId, kind == QLatin1String("sale") ? svc::DocumentKind::Sale : svc::DocumentKind::SaleReturn,
        QStringLiteral("1"), yesterday);
    Preferences::setBool(PreferenceKeys::showName, true);

    ReportsPage *page = openChooser();
    QVERIFY(page);
    tick(page, kind);
    pick(page, "startDateField", QDate::currentDate().addDays(-1));
    pick(page, "endDateField", QDate::currentDate().addDays(-1));
    pressView(page);
    QTRY_COMPARE(m_shell->routeNames().last(), QStringLiteral("/table_page"));
    auto *table = qobject_cast<ReportTable *>(m_shell->topPage());
    QVERIFY(table);
    // The page is on top before its rows are ready. Reading the grid earlier could find it still
    // empty.
    QTRY_VERIFY(table->isLoaded());
    const ReportGrid &grid = table->model()->grid();
    QCOMPARE(grid.rows.size(), 3); // a separator, the line, the Total row
    const QStringList &line = grid.rows.at(1);
    // Finds the cell by its heading, as the name flag shifts the columns. A heading that is not
    // there gives -1, which at() does not accept, so the texts must match exactly.
    const auto cell = [&](const char *header) { return line.at(grid.header.indexOf(QLatin1String(header))); };
    // A name, never the placeholder of a document without a sub-user.
    QVERIFY2(cell("Name") != QLatin1String("NIL"), qPrintable(cell("Name")));
    // The owner has no sub-user, so the business name stands in the column and not the owner's
    // own.
    QCOMPARE(cell("Name"), QStringLiteral("Table Stores"));
    // The amounts refunded or sold at, as stored.
    QCOMPARE(cell("Rate"), QStringLiteral("275.00"));
    // Two pieces at 275.00 make 550.00. It is the report's only document, so the total row repeats
    // the amount.
    QCOMPARE(cell("Total"), QStringLiteral("550.00"));
    QCOMPARE(grid.rows.last().last(), QStringLiteral("550.00"));
}

// Looks for a visible widget of that name. A closed dialog can remain as a hidden object for a
// while, so the first match by name is not enough. Null means none is shown.
QWidget *TestReportsPage::shownDialog(const QString &name)
{
    for (QWidget *dialog : m_shell->app().findChildren<QWidget *>(name)) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Takes the short sale layout from real sales through the filter dialogs to the narrowed table,
// and checks that the summary equals the rows left on view.
void TestReportsPage::quarterlySaleReportFiltersByMode()
{
    // A shop that files GST quarterly gets the short sale layout.
    svc::NewAccount account;
    account.email = QStringLiteral("owner@quarterly.test");
    account.password = kPassword;
    account.businessName = QStringLiteral("Quarter Stores");
    account.name = QStringLiteral("Asha Rao");
    account.phone = 9876543210;
    // This setting of the business is what makes the table choose the short layout.
    account.taxFile = QStringLiteral("quarterly");
    QString error;
    // Written straight into the service's store because the helper calls used elsewhere in these
    // tests do not pass a tax setting. A refusal shows up with the store's own error text.
    QVERIFY2(svc::AccountStore(m_service->service().service().store()).createAccount(account, &error),
             qPrintable(error));
    // Signs in as the new shop before anything is created, as the party, product and sales below
    // are made through the client for whoever is signed in.
    QVERIFY(awaitTask(AuthService().signInRequest(account.email, kPassword)));
    // Today's sales through the client: cash, credit and a split of both.
    const Party ravi = PartyFixtures::createParty(QStringLiteral("customer"), QStringLiteral("Ravi Kumar"));
    const Product salt = PartyFixtures::createProduct(QStringLiteral("Tata Salt 1kg"), 28, 24);
    PartyFixtures::storeDocument(false, salt, ravi, {{QStringLiteral("Cash"), 28}});
    PartyFixtures::storeDocument(false, salt, ravi, {{QStringLiteral("Credit"), 28}});
    // A split sale of 20 + 8.50 = 28.50. It matches both modes and is the case in which a filter
    // by part and a filter by whole sale give different totals.
    PartyFixtures::storeDocument(false, salt, ravi, {{QStringLiteral("Cash"), 20}, {QStringLiteral("Credit"), 8.5}});

    ReportsPage *page = openChooser();
    QVERIFY(page);
    tick(page, QStringLiteral("sale"));
    pick(page, "startDateField", QDate::currentDate());
    pick(page, "endDateField", QDate::currentDate());
    pressView(page);
    QTRY_COMPARE(m_shell->routeNames().last(), QStringLiteral("/table_page"));
    auto *table = qobject_cast<ReportTable *>(m_shell->topPage());
    QVERIFY(table);
    QTRY_VERIFY(table->isLoaded());
    QCOMPARE(table->model()->grid().header,
             (QStringList{"Date", "Time", "Party", "M.O.P.", "Product", "MRP/Unit", "Total"}));
    // The three sales unfiltered: 28 + 28 + 28.50. The filtered total further down has to differ
    // from this.
    QCOMPARE(table->model()->grid().rows.last().last(), QStringLiteral("84.50"));

    // "Credit" from the payment-mode dialog, as the cashier picks it.
    table->runMenuEntry(QStringLiteral("filter"));
    QWidget *chooser = shownDialog(QStringLiteral("filterChooserDialog"));
    // The chooser of filters is there as soon as the menu entry has run, so it is checked without
    // waiting.
    QVERIFY(chooser);
    ScreenDriver::click(named<QAbstractButton>(chooser, QStringLiteral("paymentModeFilterCard")));
    QWidget *modes = nullptr;
    // The dialog is searched for again on each try, and the pointer found is kept for the steps
    // after it.
    QTRY_VERIFY((modes = shownDialog(QStringLiteral("paymentModeFilterDialog"))));
    QComboBox *box = named<CustomDropDownField>(modes, QStringLiteral("paymentModeField"))->comboBox();
    const int credit = box->findText(QStringLiteral("Credit"));
    box->setCurrentIndex(credit);
    // Setting the index in code does not emit activated, which Qt keeps for a choice made by the
    // user. It is emitted by hand so that the field takes the choice as picked.
    Q_EMIT box->activated(credit);
    ScreenDriver::click(named<QAbstractButton>(modes, QStringLiteral("submitButton")));
    // The dialog has to be gone before the rows are read, so that the filter has been handed over.
    QTRY_VERIFY(!shownDialog(QStringLiteral("paymentModeFilterDialog")));

    // The two sales with a credit part, then their own total: the rows add up to it.
    const ReportGrid &grid = table->model()->grid();
    QStringList modesShown;
    double shown = 0;
    // Leaves out the last row, which is the summary that the sum is compared with.
    for (qsizetype row = 0; row + 1 < grid.rows.size(); ++row) {
        // Column 3 is the payment cell in the short layout.
        modesShown.append(grid.rows.at(row).at(3));
        shown += grid.rows.at(row).last().toDouble();
    }
    QCOMPARE(modesShown, (QStringList{"Credit : 28.00", "Cash : 20.00, Credit : 8.50"}));
    // Whole sales are counted: 28 + 28.50 = 56.50. The credit parts alone would come to 36.50.
    QCOMPARE(grid.rows.last(), (QStringList{"", "", "", "", "", "Total", "56.50"}));
    QCOMPARE(QString::number(shown, 'f', 2), QStringLiteral("56.50"));
}

// The pages are widgets, so this main function starts the full application, unlike the tests that
// work on text alone.
QTEST_MAIN(TestReportsPage)
#include "tst_reportspage.moc"
