// Every date and time a person reads is on the shop's clock. The shop here is
// in India, 5:30 ahead of UTC, and the service keeps its own times in UTC, so
// a sale made at 00:30 on 17 December is stored at 19:00 on the 16th: the
// report, its export, a reprint and a ticket's history must still read the
// 17th, 12:30 AM. The suite sets its own zone, so the machine's does not matter.

#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include "awaittask.h"
#include "core/kot/kot.h"
#include "core/kot/kotprint.h"
#include "core/reports/reportcubit.h"
#include "core/reports/reportexport.h"
#include "core/reports/reporttablemodel.h"
#include "core/reports/reporttype.h"
#include "core/reports/tablearg.h"
#include "core/support/preferences.h"
#include "documentsandbox.h"
#include "localzone.h"
#include "reportrecords.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/checkout/checkoutpage.h"
#include "ui/checkout/sharedialog.h"
#include "ui/reports/reporttable.h"
#include "ui/session/splashscreen.h"
#include "xlsxsheet.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// Set during static initialisation, ahead of the date constants below and of main(), so the tests
// start on the Indian zone. A failure cannot be reported this early, so the result is kept and
// initTestCase() checks it.
const bool kIndianClock = useLocalZone("Asia/Kolkata");

const QString kEmail = QStringLiteral("owner@shopclock.test");
const QString kPassword = QStringLiteral("shop-clock-1");

// 00:30 on 17 December 2026 in the shop.
const QDateTime kJustAfterMidnight(QDate(2026, 12, 16), QTime(19, 0), Qt::UTC);
// Asking a report for this day tests its range as well as its text: a filter that went by the UTC
// date would place the records on the 16th and find nothing on the 17th.
const QDate kShopDay(2026, 12, 17);

} // namespace

class TestShopClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() once before the tests, and init() and cleanup() around each
    // test.
    void initTestCase();
    void init();
    void cleanup();

    void saleReportAndExportReadTheShopsDayAndTime();
    void expenseReportAndExportReadTheShopsDayAndTime();
    void saleReturnsOfEitherFormReadTheShopsDayAndTime();
    void reprintIsDatedTheShopsDay();
    void ticketHistoryReadsTheShopsTime();

private:
    ReportTable *openReport(ReportType type);
    QString exported(ReportTable *table, const QString &fileName);

    // Shared by the whole suite, while the shell and the sandbox are made anew for each test.
    // Members are destroyed in reverse order, so the service, declared first, outlives the shell
    // that was built on it.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    std::unique_ptr<DocumentSandbox> m_sandbox;
    QString m_businessId;
};

// Stores the records once, and the tests share them. The row counts they expect depend on exactly
// these: another sale, expense or return on the same day would break them.
void TestShopClock::initTestCase()
{
    // A failed check here makes Qt Test skip every test, so none runs on a different clock and
    // reports misleading times.
    QVERIFY(kIndianClock);
    QStandardPaths::setTestModeEnabled(true);
    // An hour is far beyond the tests' longest single wait of 60 seconds, so the delayed
    // replacement does not come in the middle of one.
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>(QTimeZone("Asia/Kolkata"));
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_businessId = m_service->createAccount(kEmail, kPassword);
    ReportRecords::storeDocument(*m_service, m_businessId, svc::DocumentKind::Sale, QStringLiteral("1"),
                                 kJustAfterMidnight);
    ReportRecords::storeExpense(*m_service, m_businessId, QStringLiteral("Milk"), kJustAfterMidnight);
    // Sale returns of both forms: in UTC, as every document is stored, and as the till's
    // wall clock without a zone, as they were stored before.
    ReportRecords::storeDocument(*m_service, m_businessId, svc::DocumentKind::SaleReturn,
                                 QStringLiteral("17122026003000"), kJustAfterMidnight);
    // The same moment written two ways: 19:00:01 UTC is 00:30:01 in the shop, and the text gives
    // that wall-clock time with no zone. One second separates the two returns, so both read 12:30
    // AM.
    ReportRecords::storeDocument(*m_service, m_businessId, svc::DocumentKind::SaleReturn,
                                 QStringLiteral("17122026003001"), kJustAfterMidnight.addSecs(1),
                                 QStringLiteral("2026-12-17 00:30:01.000"));
}

// Each test needs an empty sandbox, because exported() takes any opened URL as the sign that its
// file is ready, and the reprint test expects exactly one.
void TestShopClock::init()
{
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    m_shell->app().resize(1366, 768);
    m_sandbox = std::make_unique<DocumentSandbox>();
}

// The shell goes first, so it is gone before the sandbox that its exports are written to.
void TestShopClock::cleanup()
{
    m_shell.reset();
    m_sandbox.reset();
}

// Loads the report through a cubit of its own, then hands the result to the table page as a route
// argument. Returns null if the report fails to load, another page is on top or the table is not
// loaded within 60 seconds, so callers must check it.
ReportTable *TestShopClock::openReport(ReportType type)
{
    // The shop's day, as the chooser asks for it.
    const QDateTime day(kShopDay, QTime(0, 0));
    // The view below points into this cubit's state, so the cubit has to live until the page has
    // been opened with its lists.
    ReportCubit cubit;
    // Start and end are both midnight on the 17th, yet the sale at 00:30 must be found: the end
    // date has to count as a whole day.
    awaitTask(cubit.getReport(ReportInput{.startDate = day, .endDate = day, .type = type}));
    const auto *view = std::get_if<ReportsView>(&cubit.state());
    if (!view)
        return nullptr;
    m_shell->open(QStringLiteral("/table_page"),
                  tableArg{.orders = view->orders,
                           .expenses = view->expenses,
                           .products = view->products,
                           .reportType = reportTypeText(type)});
    auto *table = qobject_cast<ReportTable *>(m_shell->topPage());
    if (!table || !QTest::qWaitFor([table] { return table->isLoaded(); }, 60000))
        return nullptr;
    return table;
}

// Runs the table's "share" entry and waits until a file has been opened. The returned path is
// built from fileName, not taken from the opened URL, so the name must match the one the export
// uses. Empty on a timeout.
QString TestShopClock::exported(ReportTable *table, const QString &fileName)
{
    QString path = m_sandbox->documentPath(fileName);
    table->runMenuEntry(QStringLiteral("share"));
    if (!QTest::qWaitFor([&] { return !m_sandbox->openedUrls().isEmpty(); }, 60000))
        return QString();
    return path;
}

void TestShopClock::saleReportAndExportReadTheShopsDayAndTime()
{
    ReportTable *table = openReport(ReportType::sale);
    QVERIFY(table);
    const ReportGrid &grid = table->model()->grid();
    // A separator, the sale's one line, the Total row.
    QCOMPARE(grid.rows.size(), 3);
    QCOMPARE(grid.rows.at(1).at(0), QStringLiteral("17 Dec, 2026"));
    QCOMPARE(grid.rows.at(1).at(1), QStringLiteral("12:30 AM"));

    // Comes after the grid checks, so a machine without unzip still tests the table and skips only
    // the workbook.
    if (!unzipAvailable())
        QSKIP("unzip is not installed");
    const QString path = exported(table, QStringLiteral("Sale.xlsx"));
    QVERIFY(!path.isEmpty());
    const XlsxSheet sheet = XlsxSheet::read(path);
    QVERIFY2(sheet.error().isEmpty(), qPrintable(sheet.error()));
    // The sheet counts from one and has a line above the grid's rows, so grid row 1, column 0 is
    // cell (3, 1).
    QCOMPARE(sheet.cell(3, 1).value, QStringLiteral("17 Dec, 2026"));
    QCOMPARE(sheet.cell(3, 2).value, QStringLiteral("12:30 AM"));
}

void TestShopClock::expenseReportAndExportReadTheShopsDayAndTime()
{
    ReportTable *table = openReport(ReportType::expense);
    QVERIFY(table);
    const ReportGrid &grid = table->model()->grid();
    // Unlike the sale report, no separator comes first: the expense is already at row 0, which is
    // row 2 of the sheet.
    QCOMPARE(grid.rows.size(), 2);
    QCOMPARE(grid.rows.at(0).at(0), QStringLiteral("17 Dec, 2026"));
    QCOMPARE(grid.rows.at(0).at(1), QStringLiteral("12:30 AM"));
    QCOMPARE(grid.rows.at(0).at(2), QStringLiteral("Milk"));

    if (!unzipAvailable())
        QSKIP("unzip is not installed");
    const QString path = exported(table, QStringLiteral("Expense.xlsx"));
    QVERIFY(!path.isEmpty());
    const XlsxSheet sheet = XlsxSheet::read(path);
    QVERIFY2(sheet.error().isEmpty(), qPrintable(sheet.error()));
    QCOMPARE(sheet.row(2).mid(0, 3), (QStringList{"17 Dec, 2026", "12:30 AM", "Milk"}));
}

// Guards against two opposite mistakes. Shown without conversion, the UTC return would read 16
// Dec, 7:00 PM; taken for UTC, the one without a zone would move another 5:30 and read 6:00 AM.
void TestShopClock::saleReturnsOfEitherFormReadTheShopsDayAndTime()
{
    ReportTable *table = openReport(ReportType::saleReturn);
    QVERIFY(table);
    const ReportGrid &grid = table->model()->grid();
    // A separator, the two returns' lines (the same minute), the Total row.
    QCOMPARE(grid.rows.size(), 4);
    // Both rows must read the same, so the test does not depend on which return is listed first.
    for (const int row : {1, 2}) {
        QCOMPARE(grid.rows.at(row).at(0), QStringLiteral("17 Dec, 2026"));
        QCOMPARE(grid.rows.at(row).at(1), QStringLiteral("12:30 AM"));
    }
}

// Goes the whole way a user would: from the report to checkout by the sale's number, then share,
// print and the text of the PDF. The date must be the sale's own shop day, not its UTC day.
void TestShopClock::reprintIsDatedTheShopsDay()
{
    if (!PdfTools::available())
        QSKIP("the poppler tools are not installed");
    Preferences::setText(PreferenceKeys::defaultBill, QStringLiteral("A4"));
    ReportTable *table = openReport(ReportType::sale);
    QVERIFY(table);
    // "Go to Sale" with the sale's number reopens it in checkout to print it again.
    table->runMenuEntry(QStringLiteral("edit"));
    // The macro evaluates its expression again on each try, so the assignment inside it looks the
    // dialog up afresh until it exists. The pointers for the page and the share dialog are filled
    // the same way.
    QDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = table->findChild<QDialog *>(QStringLiteral("goToDocumentDialog"))) && dialog->isVisible(), kTryMs);
    auto *field = named<QLineEdit>(dialog, QStringLiteral("documentNumberField"));
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("1"));
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
    CheckoutPage *page = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((page = qobject_cast<CheckoutPage *>(m_shell->topPage())), 60000);
    // The user's details can arrive after the page is on top, so wait for them before sharing.
    QTRY_VERIFY_WITH_TIMEOUT(page->user().email.has_value(), 60000);
    auto *share = named<QAbstractButton>(page, QStringLiteral("shareButton"));
    QTRY_VERIFY_WITH_TIMEOUT(share && share->isVisible(), kTryMs);
    ScreenDriver::click(share);
    ShareDialog *shareDialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shareDialog = page->findChild<ShareDialog *>()) && shareDialog->isVisible(), 60000);
    // QWIDGETSIZE_MAX is Qt's value for "no maximum". Waiting for it means the panel's width is no
    // longer held back when the print button is clicked.
    QTRY_VERIFY_WITH_TIMEOUT(shareDialog->panel()->maximumWidth() == QWIDGETSIZE_MAX, kTryMs);
    ScreenDriver::click(named<QAbstractButton>(shareDialog, QStringLiteral("printButton")));
    // The opened URL is the sign that the PDF is ready to be read.
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->openedUrls().size(), 1, 60000);
    const QString text = PdfTools::text(m_sandbox->documentPath(QStringLiteral("Invoice.pdf")));
    QVERIFY2(text.contains(QStringLiteral("Date: 17/12/2026")), qPrintable(text.left(400)));
}

void TestShopClock::ticketHistoryReadsTheShopsTime()
{
    // An entry another till wrote in UTC reads on this shop's clock.
    const Kot kot = Kot::fromMap(TestJson::parse(QStringLiteral(
        R"({"kotId":"2026-12-17 00:29:00.000","item":[{"name":"Naan","quantity":2,"createdAt":"2026-12-16T19:00:00.000Z"},)"
        R"({"name":"Dal","quantity":1,"createdAt":"2026-12-17 00:31:00.000"}]})")));
    // The ticket's id says 00:29 and the entries 00:30 and 00:31, so a time taken from the wrong
    // place would show. Only the entry marked Z is shifted, from 19:00 to 12:30 AM; the other is
    // already shop time.
    QCOMPARE(kot.item.size(), 2);
    QCOMPARE(currentdate(kot.item.at(0).createdAt), QStringLiteral("17.12.2026 | 12:30 AM"));
    QCOMPARE(currentdate(kot.item.at(1).createdAt), QStringLiteral("17.12.2026 | 12:31 AM"));
}

QTEST_MAIN(TestShopClock)
#include "tst_shopclock.moc"
