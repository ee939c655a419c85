/*
 * Opens the report table screen inside a shell fixture and drives it as a person would: it runs
 * menu entries, fills in dialogs, picks filters and turns the mouse wheel, then checks the grid,
 * messages, routes and service requests that follow. A test builds its report argument from
 * fixture JSON and passes it to the table route, in most cases through a helper that waits until
 * the grid is built. A fixture and a document sandbox are made anew around each test run, so
 * stored sales, recorded requests and exported files do not carry over. The last tests compare
 * positions in window coordinates, because the grid and its frozen Total column are separate
 * views.
 */
#include <any>
#include <memory>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include "awaittask.h"
#include "cartfixture.h"
#include "core/checkout/documentservices.h"
#include "core/net/apiv1service.h"
#include "core/kot/kot.h"
#include "core/kot/kotservice.h"
#include "core/reports/reportlookups.h"
#include "core/reports/reporttablemodel.h"
#include "core/support/datetimetext.h"
#include "documentfixtures.h"
#include "documentsandbox.h"
#include "reportfixtures.h"
#include "screendriver.h"
#include "shellfixture.h"
#include "testservice.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/estimatebillingpageargs.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/checkout/partyfield.h"
#include "ui/checkout/partysuggestiontile.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/kot/kothistorysheet.h"
#include "ui/reports/reporttable.h"

using ScreenDriver::named;
using namespace ReportFixtures;

namespace {

const QString kSale = QStringLiteral("ReportType.sale");

// The order of the two matters: the party filter test clicks row 1 of the suggestions and expects
// Meena there. The suggestion tests also rely on there being exactly two.
const QByteArray kCreditCustomers = R"({"data":[
 {"_id":"c1","name":"Ravi","createdAt":"2024-01-01T00:00:00.000Z"},
 {"_id":"c2","name":"Meena","createdAt":"2024-01-01T00:00:00.000Z"}]})";

// Finds an open dialog by object name, starting from the window that holds the page, so the dialog
// need not be a child of the page itself. Gives nullptr when none is open, which tests also use to
// prove that a dialog is absent.
template<typename T = QWidget>
T *dialogNamed(QWidget *page, const QString &name)
{
    // A dialog that was closed but not yet deleted still has its name, so hidden matches are
    // passed over and the search goes on to the next one.
    for (T *widget : page->window()->findChildren<T *>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Counts the recorded requests whose path begins with the prefix, so "/party/" takes in both the
// sale and the purchase side. Callers clear the record first; otherwise requests made while the
// screen opened would count too.
int requestsUnder(TestService &service, const QString &prefix)
{
    int count = 0;
    for (const RecordedRequest &request : service.faults().requests()) {
        if (request.path.startsWith(prefix))
            ++count;
    }
    return count;
}

} // namespace

// Lets a std::any be held in a QVariant. The macro has to stand at global scope, which is why it
// comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(std::any)

class TestReportTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opensWithItsGridAndMenu_data();
    void opensWithItsGridAndMenu();
    void closingWhileBuildingIsSafe();
    void paymentModeFilterNarrowsTheGrid();
    void saleReturnFiltersByPartyOnly();
    void partyFilterFromTheCreditParties();
    void partySuggestionsAskTheRightSide_data();
    void partySuggestionsAskTheRightSide();
    void kotHistoryOfAStoredSale();
    void saleWithoutTicketSaysSo();
    void failedLookupKeepsTheDialog_data();
    void failedLookupKeepsTheDialog();
    void typedNumberMustBeWhole_data();
    void typedNumberMustBeWhole();
    void goToSaleOpensCheckoutWithoutSave();
    void goToEstimateOpensTheCartForEditing();
    void saleExportAnnouncesAndShares();
    void failedExportShowsAnError();
    void totalStaysInViewOnALaptop();
    void frozenTotalNeverCoversAColumn_data();
    void frozenTotalNeverCoversAColumn();

private:
    ReportTable *openReport(const tableArg &argument);
    Product product();
    QString storeSale(const QString &number, const QString &kotId);
    void submitNumber(ReportTable *table, const QString &dialogName, const QString &text);

    // Declared before the fixture, so that even without cleanup() the members would be destroyed
    // in the same order: fixture first, then sandbox.
    std::unique_ptr<DocumentSandbox> m_sandbox;
    std::unique_ptr<CartFixture> m_fixture;
    // Empty until a test first asks for a product; see product().
    std::optional<Product> m_product;
};

// Qt Test runs this before each test function and again for each data row. When the readiness
// check fails, the test function itself is not run.
void TestReportTable::init()
{
    m_sandbox = std::make_unique<DocumentSandbox>();
    m_fixture = std::make_unique<CartFixture>();
    QVERIFY(m_fixture->isReady());
    // The product was created through the fixture just replaced, so it is forgotten and created
    // again on demand.
    m_product.reset();
}

void TestReportTable::cleanup()
{
    // The reverse of init(): the shell and its pages go while the sandbox they may write to still
    // exists.
    m_fixture.reset();
    m_sandbox.reset();
}

// Pushes the table route and returns its page once the grid is built. A different page on top, or
// a build that takes longer than kTryMs, gives nullptr. QVERIFY can't be used here because the
// function returns a value, so callers check the result themselves.
ReportTable *TestReportTable::openReport(const tableArg &argument)
{
    m_fixture->shell().open(QStringLiteral("/table_page"), argument);
    auto *table = qobject_cast<ReportTable *>(m_fixture->shell().topPage());
    // qWaitFor keeps the event loop running, which the build needs to hand its result back to the
    // screen.
    if (!table || !QTest::qWaitFor([table] { return table->isLoaded(); }, kTryMs))
        return nullptr;
    return table;
}

// Creates the product on the first call and returns the same one afterwards, so several orders in
// one test can refer to it. Tests that store nothing do not pay for the request.
Product TestReportTable::product()
{
    if (!m_product)
        m_product = m_fixture->createProduct(QStringLiteral("Masala Tea"), QStringLiteral("8901"), 50);
    return *m_product;
}

// Stores a sale of two units, paid in cash, and returns the number so that the caller can type the
// same text later. An empty kotId makes a sale without a ticket. The wait matters: the sale must
// be on the service before a dialog looks it up.
QString TestReportTable::storeSale(const QString &number, const QString &kotId)
{
    Order sale;
    sale.id = QStringLiteral("-1");
    sale.kotId = kotId;
    sale.orderItems = {orderLine(product(), 2)};
    sale.modeOfPayment = std::vector<Json>{Json{{"mode", "Cash"}, {"amount", 236}}};
    awaitTask(SalesService::createSalesOrder(sale, number));
    return number;
}

// Types a number into the open dialog and presses submit, without waiting for what follows;
// callers wait for the outcome they expect. A failed check in here ends this helper, not the
// calling test.
void TestReportTable::submitNumber(ReportTable *table, const QString &dialogName, const QString &text)
{
    QWidget *dialog = dialogNamed(table, dialogName);
    QVERIFY(dialog);
    auto *field = named<QLineEdit>(dialog, QStringLiteral("documentNumberField"));
    QVERIFY(field);
    // The dialog may open with the number of an earlier opening still in it; selecting it makes
    // the typed text replace it instead of being appended.
    field->selectAll();
    QTest::keyClicks(field, text);
    // Shows that the field took each character, so that a text such as "12,5" is turned down on
    // submit and not silently trimmed while typing.
    QCOMPARE(field->text(), text);
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("submitButton")));
}

void TestReportTable::opensWithItsGridAndMenu_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("rows");
    // The four order reports are built from the same three sales and give 9 rows each. Expense and
    // stock get the empty lists set in the test, which leaves a single row. The entries are
    // compared as lists, so their order counts.
    QTest::newRow("sale") << kSale << QStringList{"Kot history", "edit", "filter", "share"} << 9;
    QTest::newRow("purchase") << QStringLiteral("ReportType.purchase") << QStringList{"filter", "share"} << 9;
    QTest::newRow("sale return") << QStringLiteral("ReportType.saleReturn") << QStringList{"filter", "share"} << 9;
    QTest::newRow("estimate") << QStringLiteral("ReportType.estimate") << QStringList{"edit", "share"} << 9;
    QTest::newRow("expense") << QStringLiteral("ReportType.expense") << QStringList{"share"} << 1;
    QTest::newRow("stock") << QStringLiteral("ReportType.stock") << QStringList{"share"} << 1;
}

void TestReportTable::opensWithItsGridAndMenu()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, entries);
    QFETCH(int, rows);
    // The same argument serves all kinds: orders from the JSON, with expenses and products set to
    // empty lists rather than left unset.
    tableArg argument = orderReport(kind, threeSalesJson());
    argument.expenses = QList<Expense>{};
    argument.products = QList<Product>{};
    ReportTable *table = openReport(argument);
    QVERIFY(table);
    QVERIFY(named<QWidget>(table, QStringLiteral("reportMenuButton"))->isEnabled());
    QVERIFY(!named<QWidget>(table, QStringLiteral("loadingIndicator"))->isVisible());
    QCOMPARE(table->model()->rowCount(), rows);
    QCOMPARE(table->view()->model(), table->model());
    QVERIFY(table->view()->isVisible());
    QCOMPARE(table->menuEntries(), entries);
    // The menu lists the same entries each time it opens.
    table->menu()->popup(table->mapToGlobal(QPoint(0, 0)));
    // Compares the entry name kept in each action's data, which is also what runMenuEntry() takes,
    // rather than the text on display.
    QStringList shown;
    for (QAction *action : table->menu()->actions())
        shown.append(action->data().toString());
    table->menu()->hide();
    QCOMPARE(shown, entries);
    // An entry the report does not offer does nothing.
    table->runMenuEntry(QStringLiteral("Kot history"));
    // Checks both directions at once: the sale report must open the dialog, and the other kinds
    // must not. There is no wait, so the dialog has to be up when runMenuEntry() returns.
    QCOMPARE(dialogNamed(table, QStringLiteral("kotInvoiceDialog")) != nullptr,
             entries.contains(QStringLiteral("Kot history")));
}

void TestReportTable::closingWhileBuildingIsSafe()
{
    QStringList orders;
    const QString tea = productJson(QStringLiteral("Tea"), 20, 12);
    // 2000 orders of two lines each, one minute apart, give the build enough work to be still
    // running when the page is closed. The last starts 1999 minutes after the first, at 18:19 on 2
    // March.
    for (int i = 0; i < 2000; ++i)
        orders.append(
            orderJson(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).addSecs(60 * i).toString(Qt::ISODateWithMs),
                      {lineJson(20, 1, tea), lineJson(20, 2, tea)}));
    // Goes to the route directly, because openReport() would wait for the build to finish and
    // there would be nothing left to interrupt.
    m_fixture->shell().open(QStringLiteral("/table_page"),
                            orderReport(kSale, QLatin1Char('[') + orders.join(QLatin1Char(',')) + QLatin1Char(']')));
    // The QPointer turns null when the page is deleted, so the test can see the deletion without
    // touching a dead object.
    QPointer<ReportTable> table = qobject_cast<ReportTable *>(m_fixture->shell().topPage());
    QVERIFY(table);
    m_fixture->shell().navigator().pop();
    QTRY_VERIFY(!table);
    // The build ends on its thread and finds the screen gone.
    QThreadPool::globalInstance()->waitForDone();
    // With the worker done, its result may still be queued for this thread. The first round
    // delivers it, the second delivers whatever that delivery posted in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_fixture->shell().routeNames().last(), ShellFixture::kBaseRoute);
}

void TestReportTable::paymentModeFilterNarrowsTheGrid()
{
    ReportTable *table = openReport(orderReport(kSale, threeSalesJson()));
    QVERIFY(table);
    table->runMenuEntry(QStringLiteral("filter"));
    QPointer<QWidget> chooser = dialogNamed(table, QStringLiteral("filterChooserDialog"));
    QVERIFY(chooser);
    // With no filter set there is nothing to remove, so the button is absent. It is looked for
    // again at the end, when a filter is on.
    QVERIFY(!named<QAbstractButton>(chooser, QStringLiteral("removeFilterButton")));
    ScreenDriver::click(named<QAbstractButton>(chooser, QStringLiteral("paymentModeFilterCard")));

    QPointer<QWidget> modes = dialogNamed(table, QStringLiteral("paymentModeFilterDialog"));
    QVERIFY(modes);
    // Submitting before a mode is picked must give an error and leave the dialog open.
    ScreenDriver::click(named<QAbstractButton>(modes, QStringLiteral("submitButton")));
    QTRY_VERIFY(m_fixture->shell().shown(SnackBarKind::Error, QStringLiteral("Please select a payment mode")));
    QVERIFY(modes->isVisible());

    auto *field = named<CustomDropDownField>(modes, QStringLiteral("paymentModeField"));
    // What a pick from the open list does.
    const int upi = field->comboBox()->findText(QStringLiteral("UPI"));
    // Setting the index from code does not emit activated(), which QComboBox keeps for a choice
    // made by the user, so the signal is sent by hand with the same index.
    field->comboBox()->setCurrentIndex(upi);
    Q_EMIT field->comboBox()->activated(upi);
    // The grid follows the choice while the dialog is still open.
    QCOMPARE(table->filters().modeFilter, QStringLiteral("UPI"));
    // The two invoices paid in part by UPI, every line of them, and the summary row.
    QCOMPARE(table->model()->rowCount(), 4);
    // Picking a mode applies the filter but does not close the dialog; that takes the submit
    // button.
    QVERIFY(modes->isVisible());
    ScreenDriver::click(named<QAbstractButton>(modes, QStringLiteral("submitButton")));
    // A closed dialog may be hidden or already deleted, depending on when the check runs. The
    // QPointer makes both count as closed.
    QTRY_VERIFY(!modes || !modes->isVisible());

    table->runMenuEntry(QStringLiteral("filter"));
    chooser = dialogNamed(table, QStringLiteral("filterChooserDialog"));
    QVERIFY(chooser);
    ScreenDriver::click(named<QAbstractButton>(chooser, QStringLiteral("removeFilterButton")));
    QTRY_VERIFY(!chooser || !chooser->isVisible());
    // Back to the 9 rows of the unfiltered report, so removing the filter restores the lines it
    // had hidden.
    QCOMPARE(table->model()->rowCount(), 9);
}

void TestReportTable::saleReturnFiltersByPartyOnly()
{
    ReportTable *table = openReport(orderReport(QStringLiteral("ReportType.saleReturn"), threeSalesJson()));
    QVERIFY(table);
    table->runMenuEntry(QStringLiteral("filter"));
    QPointer<QWidget> chooser = dialogNamed(table, QStringLiteral("filterChooserDialog"));
    QVERIFY(chooser);
    QVERIFY(named<QAbstractButton>(chooser, QStringLiteral("partyFilterCard")));
    // The party card alone would not prove the point; the payment mode card has to be missing as
    // well.
    QVERIFY(!named<QAbstractButton>(chooser, QStringLiteral("paymentModeFilterCard")));
}

void TestReportTable::partyFilterFromTheCreditParties()
{
    // The credit customers come from this canned answer, so the popup's contents do not depend on
    // what the service has stored.
    m_fixture->service().faults().respond(QStringLiteral("/party/sale/credit"), 200, kCreditCustomers, "GET");
    ReportTable *table = openReport(orderReport(kSale, threeSalesJson()));
    QVERIFY(table);
    table->runMenuEntry(QStringLiteral("filter"));
    ScreenDriver::click(named<QAbstractButton>(dialogNamed(table, QStringLiteral("filterChooserDialog")),
                                               QStringLiteral("partyFilterCard")));
    QPointer<QWidget> dialog = dialogNamed(table, QStringLiteral("partyFilterDialog"));
    QVERIFY(dialog);
    auto *field = named<PartyField>(dialog, QStringLiteral("partyFilterField"));
    QVERIFY(field);

    // Any name shows every customer with credit.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("zz"));
    // "zz" occurs in neither name. The completer would show nothing if it filtered by the typed
    // text, so two rows mean that the whole answer is listed.
    QAbstractItemView *popup = field->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QTRY_COMPARE(popup->model()->rowCount(), 2);
    const QModelIndex meena = popup->model()->index(1, 0);
    // visualRect() is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the popup itself.
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(meena).center());
    // Unlike the payment mode dialog, this one closes on the pick, without a submit.
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(table->filters().partyFilter, QStringLiteral("Meena"));
    QCOMPARE(table->model()->rowCount(), 2); // her one line and the filter's total
    // The last cell of the last row is the total of the filtered lines, here Meena's single line
    // of 100.00.
    QCOMPARE(table->model()->grid().rows.last().last(), QStringLiteral("100.00"));

    // "clear" takes the filter off but the field keeps the name.
    table->runMenuEntry(QStringLiteral("filter"));
    ScreenDriver::click(named<QAbstractButton>(dialogNamed(table, QStringLiteral("filterChooserDialog")),
                                               QStringLiteral("partyFilterCard")));
    dialog = dialogNamed(table, QStringLiteral("partyFilterDialog"));
    QVERIFY(dialog);
    // Checked before "clear" is pressed: the dialog is a new opening, and the name picked earlier
    // is already in its field.
    QCOMPARE(named<PartyField>(dialog, QStringLiteral("partyFilterField"))->text(), QStringLiteral("Meena"));
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("clearButton")));
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(table->filters().partyFilter, QString());
    QCOMPARE(table->model()->rowCount(), 9);
}

void TestReportTable::partySuggestionsAskTheRightSide_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    // The path that should be asked, or empty when no request may be sent at all.
    QTest::addColumn<QString>("asked");
    QTest::newRow("sale name") << kSale << QStringLiteral("a") << QStringLiteral("/party/sale/credit");
    QTest::newRow("purchase name") << QStringLiteral("ReportType.purchase") << QStringLiteral("zz")
                                   << QStringLiteral("/party/purchase/credit");
    // A sale return looks among the customers, so it shares the sale side's path.
    QTest::newRow("sale return name") << QStringLiteral("ReportType.saleReturn") << QStringLiteral("Ra")
                                      << QStringLiteral("/party/sale/credit");
    // Text that reads as a number is not a name to search for. That includes a number with blanks
    // around it and one in hexadecimal form. The empty text also sends nothing.
    QTest::newRow("a number") << kSale << QStringLiteral("42") << QString();
    QTest::newRow("a number in blanks") << QStringLiteral("ReportType.purchase") << QStringLiteral(" 42 ") << QString();
    QTest::newRow("hexadecimal") << kSale << QStringLiteral("0x1F") << QString();
    QTest::newRow("empty") << kSale << QString() << QString();
}

void TestReportTable::partySuggestionsAskTheRightSide()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, asked);
    // Both sides answer with the same two parties, so the result alone can't tell which one was
    // asked. The check on the recorded path does that.
    m_fixture->service().faults().respond(QStringLiteral("/party/sale/credit"), 200, kCreditCustomers, "GET");
    m_fixture->service().faults().respond(QStringLiteral("/party/purchase/credit"), 200, kCreditCustomers, "GET");
    m_fixture->service().faults().clearRecorded();
    const QList<Party> parties = awaitTask(reportPartySuggestions(typed, kind));
    // Counting under the common prefix also catches a second request sent to the other side.
    QCOMPARE(requestsUnder(m_fixture->service(), QStringLiteral("/party/")), asked.isEmpty() ? 0 : 1);
    QCOMPARE(parties.size(), asked.isEmpty() ? 0 : 2);
    if (!asked.isEmpty())
        QCOMPARE(m_fixture->service().faults().requestsTo(asked).size(), 1);

    // A failed request gives no suggestions.
    m_fixture->service().faults().respond(QStringLiteral("/party/sale/credit"), 500, R"({"message":"down"})", "GET");
    m_fixture->service().faults().respond(QStringLiteral("/party/purchase/credit"), 500, R"({"message":"down"})",
                                          "GET");
    // For the rows that ask nothing the answer is empty in any case. For the others this shows
    // that a 500 ends in an empty list and not in an exception.
    QCOMPARE(awaitTask(reportPartySuggestions(typed, kind)).size(), 0);
}

// Builds a ticket, a held order and a sale that share one kotId, removes the held order, and then
// reads the ticket's history through the sale's number.
void TestReportTable::kotHistoryOfAStoredSale()
{
    const QString kotId = kotDateTimeText(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    const QDateTime at = QDateTime(QDate(2024, 3, 5), QTime(10, 1));
    Kot kot;
    kot.kotId = kotId;
    // Three entries one minute apart, at 10:01, 10:02 and 10:03: two teas ordered, a print mark
    // with quantity 0, and one tea taken back. The sheet is expected to keep all three, in this
    // order.
    kot.item = {Item{QStringLiteral("Masala Tea"), 2, at}, Item{QStringLiteral("Printed"), 0, at.addSecs(60)},
                Item{QStringLiteral("Masala Tea"), -1, at.addSecs(120)}};
    awaitTask(KOTService::createKot(kot));
    // The held order goes when its sale is stored; its ticket must stay readable.
    Order held;
    held.id = QStringLiteral("-1");
    held.kotId = kotId;
    held.tableNo = QStringLiteral("4");
    held.orderItems = {orderLine(product(), 1)};
    awaitTask(ApiV1Service::postRequest(QStringLiteral("/billingorder/new"), held.toMapForCopy()));
    // Giving the sale the same kotId is what ties it to the ticket; the number typed later leads
    // to the sale, and the sale to the ticket.
    const QString number = storeSale(QStringLiteral("21"), kotId);
    awaitTask(ApiV1Service::deleteRequest(QStringLiteral("/billingOrder/") + ApiV1Service::pathSegment(kotId)));

    // The report itself holds no orders, so the typed number can't be found in the grid and has to
    // be looked up on the service.
    ReportTable *table = openReport(orderReport(kSale, QStringLiteral("[]")));
    QVERIFY(table);
    table->runMenuEntry(QStringLiteral("Kot history"));
    // Taken before the submit, since afterwards the dialog may be gone and could no longer be
    // found by name.
    QPointer<QWidget> dialog = dialogNamed(table, QStringLiteral("kotInvoiceDialog"));
    submitNumber(table, QStringLiteral("kotInvoiceDialog"), number);
    QTRY_VERIFY(dialogNamed<KotHistorySheet>(table, QStringLiteral("kotHistorySheet")));
    QVERIFY(!dialog || !dialog->isVisible());
    KotHistorySheet *sheet = dialogNamed<KotHistorySheet>(table, QStringLiteral("kotHistorySheet"));
    QCOMPARE(sheet->model()->rowCount(), 3);
    // Row 2 is the tea taken back: the quantity -1 appears with its sign and one decimal, as
    // "-1.0". Row 1 is the print mark, recognised by its role and not by its text.
    QCOMPARE(sheet->model()->index(2, 0).data().toString(), QStringLiteral("Masala Tea x -1.0"));
    QVERIFY(sheet->model()->index(1, 0).data(KotHistoryModel::PrintedRole).toBool());
    QVERIFY(m_fixture->service().faults().requestsTo(QStringLiteral("/kot/") + kotId).size() >= 1);
    // The typed number keeps its text for the next opening.
    sheet->close();
    table->runMenuEntry(QStringLiteral("Kot history"));
    QTRY_VERIFY(dialogNamed(table, QStringLiteral("kotInvoiceDialog")));
    QCOMPARE(
        named<QLineEdit>(dialogNamed(table, QStringLiteral("kotInvoiceDialog")), QStringLiteral("documentNumberField"))
            ->text(),
        number);
}

void TestReportTable::saleWithoutTicketSaysSo()
{
    // Stored with an empty kotId, so the lookup itself succeeds and there is just no ticket to
    // show. That is why the message is Info and the dialog closes, unlike after a failed lookup.
    const QString number = storeSale(QStringLiteral("22"), QString());
    ReportTable *table = openReport(orderReport(kSale, QStringLiteral("[]")));
    QVERIFY(table);
    table->runMenuEntry(QStringLiteral("Kot history"));
    QPointer<QWidget> dialog = dialogNamed(table, QStringLiteral("kotInvoiceDialog"));
    submitNumber(table, QStringLiteral("kotInvoiceDialog"), number);
    QTRY_VERIFY(m_fixture->shell().shown(SnackBarKind::Info, QStringLiteral("kot id not available")));
    QTRY_VERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(m_fixture->shell().topPage(), table);
}

void TestReportTable::failedLookupKeepsTheDialog_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Two sorts of failure for each entry: the service refuses and its own message is shown, or it
    // answers 200 with a body that can't be read as a sale and the client supplies the message.
    QTest::newRow("kot: no such sale") << QStringLiteral("Kot history") << 404
                                       << QByteArray(R"({"message":"Sale not found"})")
                                       << QStringLiteral("Sale not found");
    QTest::newRow("kot: no sale object") << QStringLiteral("Kot history") << 200 << QByteArray(R"({"salesOrder":null})")
                                         << QStringLiteral("Could not read the sale");
    QTest::newRow("edit: no such sale") << QStringLiteral("edit") << 404
                                        << QByteArray(R"({"message":"Sale not found"})")
                                        << QStringLiteral("Sale not found");
    QTest::newRow("edit: broken sale") << QStringLiteral("edit") << 200
                                       << QByteArray(R"({"salesOrder":{"orderItems":"x"}})")
                                       << QStringLiteral("Could not read the document");
}

void TestReportTable::failedLookupKeepsTheDialog()
{
    QFETCH(QString, entry);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Answers for the one number the test types, so the lookup gets the row's status and body
    // whatever is stored.
    m_fixture->service().faults().respond(QStringLiteral("/salesOrder/77"), status, body, "GET");
    ReportTable *table = openReport(orderReport(kSale, QStringLiteral("[]")));
    QVERIFY(table);
    table->runMenuEntry(entry);
    const QString name = entry == QLatin1String("edit") ? QStringLiteral("goToDocumentDialog")
                                                        : QStringLiteral("kotInvoiceDialog");
    submitNumber(table, name, QStringLiteral("77"));
    QTRY_VERIFY(!m_fixture->shell().snackBars().isEmpty());
    // Nothing before the submit is expected to show a message, so the first one to arrive belongs
    // to the lookup.
    const auto shown = m_fixture->shell().snackBars().last();
    QCOMPARE(shown.first, SnackBarKind::Error);
    // Only the beginning is compared, which leaves room for details after the message. On failure
    // the whole text is printed.
    QVERIFY2(shown.second.startsWith(message), qPrintable(shown.second));
    // The dialog stays so that the number can be corrected and sent again.
    QVERIFY(dialogNamed(table, name));
    QCOMPARE(m_fixture->shell().topPage(), table);
    QVERIFY(!dialogNamed(table, QStringLiteral("kotHistorySheet")));
}

void TestReportTable::typedNumberMustBeWhole_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("comma") << QStringLiteral("12,5") << QStringLiteral("Please enter a whole number");
    QTest::newRow("fraction") << QStringLiteral("12.5") << QStringLiteral("Please enter a whole number");
    // Placed in a request path as typed, this would lead from "/salesOrder/../kot/1" to "/kot/1",
    // and the next row would add a query to the request. Both must stop at the dialog.
    QTest::newRow("path") << QStringLiteral("../kot/1") << QStringLiteral("Please enter a whole number");
    QTest::newRow("query") << QStringLiteral("7?type=report") << QStringLiteral("Please enter a whole number");
    // Even a single leading blank is refused; the text is not trimmed first.
    QTest::newRow("blank") << QStringLiteral(" 7") << QStringLiteral("Please enter a whole number");
    QTest::newRow("sign") << QStringLiteral("-7") << QStringLiteral("Please enter a whole number");
}

void TestReportTable::typedNumberMustBeWhole()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // The sale report offers both entries and the estimate report just "edit", so each row goes
    // through three dialogs.
    for (const QString &kind : {kSale, QStringLiteral("ReportType.estimate")}) {
        ReportTable *table = openReport(orderReport(kind, QStringLiteral("[]")));
        QVERIFY(table);
        // Cleared once the report is open, so the zero counts below speak of the dialogs alone.
        m_fixture->service().faults().clearRecorded();
        for (const QString &entry : {QStringLiteral("Kot history"), QStringLiteral("edit")}) {
            if (!table->menuEntries().contains(entry))
                continue;
            table->runMenuEntry(entry);
            const QString name = entry == QLatin1String("edit") ? QStringLiteral("goToDocumentDialog")
                                                                : QStringLiteral("kotInvoiceDialog");
            submitNumber(table, name, typed);
            // Looked up again after the submit: a refused number must leave the dialog open with
            // the error inside it. There is no wait, as the check needs no answer from the
            // service.
            QWidget *dialog = dialogNamed(table, name);
            QVERIFY(dialog);
            auto *error = named<QLabel>(dialog, QStringLiteral("documentNumberError"));
            QVERIFY(error->isVisible());
            QCOMPARE(error->text(), message);
            // Closes the dialog without submitting, and the wait makes sure it is gone before the
            // next entry is run.
            qobject_cast<QDialog *>(dialog)->reject();
            QTRY_VERIFY(!dialogNamed(table, name));
        }
        // Nothing was asked of the service.
        QCOMPARE(requestsUnder(m_fixture->service(), QStringLiteral("/salesOrder")), 0);
        QCOMPARE(requestsUnder(m_fixture->service(), QStringLiteral("/estimate")), 0);
        QCOMPARE(requestsUnder(m_fixture->service(), QStringLiteral("/kot")), 0);
        // Returns to the base page, so the second kind does not open on top of the first.
        m_fixture->shell().navigator().pop();
    }
}

void TestReportTable::goToSaleOpensCheckoutWithoutSave()
{
    const QString number = storeSale(QStringLiteral("23"), QString());
    ReportTable *table = openReport(orderReport(kSale, QStringLiteral("[]")));
    QVERIFY(table);
    table->runMenuEntry(QStringLiteral("edit"));
    QWidget *dialog = dialogNamed(table, QStringLiteral("goToDocumentDialog"));
    QVERIFY(dialog);
    QCOMPARE(named<QLabel>(dialog, QStringLiteral("dialogTitle"))->text(), QStringLiteral("Go to Sale"));
    submitNumber(table, QStringLiteral("goToDocumentDialog"), number);
    QTRY_COMPARE(m_fixture->shell().routeNames().last(), QStringLiteral("/checkout"));
    // any_cast throws when the held type differs, so this also checks that the route was given
    // exactly this argument type.
    const auto args = std::any_cast<CheckoutPageArgs>(m_fixture->shell().topArgument());
    QCOMPARE(args.orderType, OrderType::sale);
    // The value must be present and false; an unset option would not compare equal.
    QCOMPARE(args.canSave, std::optional<bool>(false));
    QCOMPARE(args.order->invoiceNum, std::optional<QString>(number));
    QCOMPARE(args.order->orderItems.size(), 1);
    // One request in total: the checkout page opens from the sale already fetched and does not ask
    // for it again.
    QCOMPARE(m_fixture->service().faults().requestsTo(QStringLiteral("/salesOrder/") + number).size(), 1);

    // Coming back shows the dialog again with the number still typed.
    m_fixture->shell().navigator().pop();
    QTRY_COMPARE(m_fixture->shell().topPage(), table);
    QTRY_VERIFY(dialogNamed(table, QStringLiteral("goToDocumentDialog")));
    QCOMPARE(named<QLineEdit>(dialogNamed(table, QStringLiteral("goToDocumentDialog")),
                              QStringLiteral("documentNumberField"))
                 ->text(),
             number);
}

void TestReportTable::goToEstimateOpensTheCartForEditing()
{
    Order estimate;
    estimate.id = QStringLiteral("-1");
    estimate.orderItems = {orderLine(product(), 3)};
    // Stored under the number that is typed below, and awaited so that the lookup can find it.
    awaitTask(EstimateService::createEstimateOrder(estimate, QStringLiteral("31")));

    ReportTable *table = openReport(orderReport(QStringLiteral("ReportType.estimate"), QStringLiteral("[]")));
    QVERIFY(table);
    table->runMenuEntry(QStringLiteral("edit"));
    QWidget *dialog = dialogNamed(table, QStringLiteral("goToDocumentDialog"));
    QVERIFY(dialog);
    QCOMPARE(named<QLabel>(dialog, QStringLiteral("dialogTitle"))->text(), QStringLiteral("Go to Estimate"));
    submitNumber(table, QStringLiteral("goToDocumentDialog"), QStringLiteral("31"));
    QTRY_COMPARE(m_fixture->shell().routeNames().last(), QStringLiteral("/create_estimate"));
    const auto args = std::any_cast<EstimateBillingPageArgs>(m_fixture->shell().topArgument());
    // Estimates go back to the cart in edit mode, whereas a sale goes to checkout with saving
    // turned off.
    QVERIFY(args.isEdit);
    QCOMPARE(args.estimate->estimateNum, QStringLiteral("31"));
    QCOMPARE(args.estimate->orderItems.size(), 1);
}

void TestReportTable::saleExportAnnouncesAndShares()
{
    ReportTable *table = openReport(orderReport(kSale, threeSalesJson()));
    QVERIFY(table);
    // Forgets anything opened so far, so the list compared below holds what this export opened.
    m_sandbox->clearOpened();
    table->runMenuEntry(QStringLiteral("share"));
    const QString path = m_sandbox->documentPath(QStringLiteral("Sale.xlsx"));
    QTRY_VERIFY(m_fixture->shell().shown(SnackBarKind::Info, QStringLiteral("Downloaded at ") + path));
    // Exactly one address is opened, and it is the folder, not the exported file.
    QTRY_COMPARE(m_sandbox->openedUrls(), QList<QUrl>{QUrl::fromLocalFile(m_sandbox->documentsFolder())});
    QVERIFY(QFile::exists(path));
    // A second export replaces the file and says so again.
    table->runMenuEntry(QStringLiteral("share"));
    // The message has the same text both times, so it has to be counted; looking for its presence
    // would already succeed after the first export.
    QTRY_COMPARE(m_fixture->shell().count(QStringLiteral("Downloaded at ") + path), 2);
}

void TestReportTable::failedExportShowsAnError()
{
    // A folder standing where the file should go makes the save fail without depending on access
    // rights. It has to exist before the export runs.
    QVERIFY(QDir().mkpath(m_sandbox->documentPath(QStringLiteral("Purchase.xlsx"))));
    ReportTable *table = openReport(orderReport(QStringLiteral("ReportType.purchase"), threeSalesJson()));
    QVERIFY(table);
    m_sandbox->clearOpened();
    table->runMenuEntry(QStringLiteral("share"));
    QTRY_VERIFY(!m_fixture->shell().snackBars().isEmpty());
    const auto shown = m_fixture->shell().snackBars().last();
    QCOMPARE(shown.first, SnackBarKind::Error);
    QVERIFY2(shown.second.startsWith(QStringLiteral("Could not save Purchase.xlsx")), qPrintable(shown.second));
    // The folder is opened after a successful save, so after a failed one nothing may have been
    // opened.
    QVERIFY(m_sandbox->openedUrls().isEmpty());
    QCOMPARE(m_fixture->shell().topPage(), table);
}

namespace {

// What a person sees at `point` of the window: the header text or the cell text there.
QString shownAt(QWidget *window, QPoint point)
{
    // childAt() gives the topmost visible child at that spot. For a table or a header this is its
    // viewport, so the view is the parent. Where the frozen column lies over the grid, the answer
    // therefore comes from the frozen column.
    QWidget *under = window->childAt(point);
    if (!under)
        return QString();
    if (auto *header = qobject_cast<QHeaderView *>(under->parentWidget())) {
        // The point is in window coordinates, while a header and a table look up positions in
        // their own viewport's, hence the mapping here and below. A spot without a cell gives an
        // invalid index and so an empty text.
        const int section = header->logicalIndexAt(header->viewport()->mapFrom(window, point));
        return header->model()->headerData(section, Qt::Horizontal).toString();
    }
    if (auto *view = qobject_cast<QTableView *>(under->parentWidget()))
        return view->indexAt(view->viewport()->mapFrom(window, point)).data().toString();
    return QString();
}

// Just inside the right edge of the grid, left of its vertical scroll bar, in the window's coordinates.
int gridRightEdge(ReportTable *table)
{
    // The search starts at the grid's parent, so the visible vertical bar is found whichever of
    // the views below it owns it.
    QWidget *area = table->view()->parentWidget();
    int bar = 0;
    for (const QScrollBar *scrollBar : area->findChildren<QScrollBar *>()) {
        if (scrollBar->orientation() == Qt::Vertical && scrollBar->isVisible())
            bar = scrollBar->width();
    }
    // One pixel leads to the last column of pixels inside, and 8 more keep clear of the border.
    // With an area 1000 wide and a bar of 16 the result is 975 from its left; without a bar it is
    // 991.
    return area->mapTo(table->window(), QPoint(area->width() - 1 - bar - 8, 0)).x();
}

} // namespace

void TestReportTable::totalStaysInViewOnALaptop()
{
    m_fixture->shell().app().resize(1366, 768);
    // Every optional column on, as with the name and GST report preferences.
    ReportTable *table = openReport(orderReport(kSale, threeSalesJson(), true, true));
    QVERIFY(table);
    QTableView *grid = table->view();
    QWidget *window = table->window();
    QTRY_VERIFY(grid->viewport()->width() > 0);
    // The test means something only if the columns don't fit; otherwise Total would be in view
    // without being frozen.
    QVERIFY2(grid->horizontalHeader()->length() > grid->viewport()->width(), "the grid fits without scrolling");
    // The last of the line totals is the report's own total, which the next check finds in the
    // bottom right cell of the model.
    const QString reportTotal = table->columns().lineTotals.last();
    const int lastRow = table->model()->rowCount() - 1;
    QCOMPARE(table->model()->index(lastRow, table->model()->columnCount() - 1).data().toString(), reportTotal);

    // At both ends of the sideways scroll, Total has to be at the same place on the right.
    for (const bool scrolledRight : {false, true}) {
        if (scrolledRight)
            grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
        grid->scrollToBottom();
        // Just inside the grid's right edge: the Total heading, and the report total in the last row.
        QTRY_VERIFY(table->totalView()->isVisible());
        const int x = gridRightEdge(table);
        // Four pixels below the grid's frame, which lies within the heading row.
        const QPoint heading(x, grid->mapTo(window, QPoint(0, grid->frameWidth() + 4)).y());
        QTRY_COMPARE(shownAt(window, heading), QStringLiteral("Total"));
        // The frozen heading is painted in the headings' font (a header paints on its viewport).
        auto *totalHeading = window->childAt(heading);
        QVERIFY(totalHeading);
        QCOMPARE(totalHeading->font(), grid->horizontalHeader()->viewport()->font());
        QVERIFY(totalHeading->font().bold());
        // The middle of the last row, in the viewport's coordinates: a row at 400 that is 30 high
        // gives 415. The next line maps it to the window.
        const int y = grid->rowViewportPosition(lastRow) + grid->rowHeight(lastRow) / 2;
        const QPoint total(x, grid->viewport()->mapTo(window, QPoint(0, y)).y());
        QCOMPARE(shownAt(window, total), reportTotal);
    }
}

namespace {

// Sales of the issue's kind: a short product name next to a two-digit total.
QString saltSalesJson()
{
    // Salt at 28 and two teas at 275 make 28 + 550 = 578, the amount paid on each order.
    const QString salt = productJson(QStringLiteral("Tata Salt 1kg"), 28, 24);
    const QString tea = productJson(QStringLiteral("Tata Tea Premium 500g"), 275, 246);
    const QString ravi = QStringLiteral(
        R"("party":{"_id":"c1","name":"Ravi Kumar","createdAt":"2024-01-01T00:00:00.000Z"})");
    QStringList orders;
    // Twelve orders of two lines each. The minutes run from 10 to 21, as 10 + i keeps them at two
    // digits and the time text valid. Odd orders are on credit, even ones in cash, and the invoice
    // numbers run from 1 to 12.
    for (int i = 0; i < 12; ++i) {
        orders.append(orderJson(QStringLiteral("2024-03-05T10:%1:00.000Z").arg(10 + i),
                                {lineJson(28, 1, salt), lineJson(275, 2, tea)},
                                QStringLiteral(R"([{"mode":"%1","amount":578,"_id":"s%2"}])")
                                    .arg(i % 2 ? QStringLiteral("Credit") : QStringLiteral("Cash"))
                                    .arg(i),
                                QStringLiteral(R"("invoiceNum":"%1",)").arg(i + 1) + ravi));
    }
    return QLatin1Char('[') + orders.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Lets the window carry out what a step asked for: the re-layouts it queued,
// then the layouts those post.
void settle()
{
    // sendPostedEvents() delivers what is already posted and does not wait for timers or the
    // window system, so callers that depend on more still need a retrying check.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
}

// Ctrl with the mouse wheel over the grid, one notch in (or out).
void zoomStep(QWidget *viewport, bool in)
{
    // The wheel turns over the middle of the view. An angle delta of 120 is one notch, and its
    // sign gives the direction. sendEvent() returns after the event is handled, so the new size
    // can be read right away.
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, in ? 120 : -120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

// Brings rectangles from different widgets into one coordinate system so they can be compared.
// Just the corner is mapped; the size stays the same.
QRect inWindow(const QWidget *widget, const QRect &rect)
{
    return QRect(widget->mapTo(widget->window(), rect.topLeft()), rect.size());
}

// Whether the report's Total column is wholly in view: frozen at the right, or
// the grid's own last column inside its view.
bool totalInView(ReportTable *table)
{
    QTableView *grid = table->view();
    const int last = table->model()->columnCount() - 1;
    // The frozen view holds this one column, so it is enough that the column is no wider than the
    // view.
    if (table->totalView()->isVisible())
        return table->totalView()->columnWidth(last) <= table->totalView()->viewport()->width();
    // The right edge decides: a column at 900 that is 100 wide just fits a viewport of 1000. A
    // hidden column does not count as in view.
    return !grid->isColumnHidden(last)
        && grid->columnViewportPosition(last) + grid->columnWidth(last) <= grid->viewport()->width();
}

// Where the frozen Total column covers a cell or a heading of another column,
// as the grid shows them; empty when it covers none.
QString coveredText(ReportTable *table)
{
    QTableView *frozen = table->totalView();
    if (!frozen->isVisible())
        return QString();
    // The whole widget is taken, with its heading and any scroll bar, since all of it would hide
    // what lies below.
    const QRect total = inWindow(frozen, frozen->rect());
    QTableView *grid = table->view();
    const QRect viewport = grid->viewport()->rect();
    const int last = table->model()->columnCount() - 1;
    // Stops before the last column, which is Total itself.
    for (int column = 0; column < last; ++column) {
        if (grid->isColumnHidden(column))
            continue;
        QHeaderView *header = grid->horizontalHeader();
        const QRect heading(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
        // Clipped to the visible part of the header, because a heading scrolled out of sight under
        // the frozen column is not covered text.
        const QRect shownHeading = inWindow(header->viewport(), heading & header->viewport()->rect());
        if (shownHeading.intersects(total))
            return QStringLiteral("heading %1").arg(header->model()->headerData(column, Qt::Horizontal).toString());
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, column);
            // Cells outside the view still have a rectangle. Clipping leaves it empty for them,
            // and the next line passes over it.
            const QRect shown = inWindow(grid->viewport(), grid->visualRect(index) & viewport);
            if (!shown.isEmpty() && shown.intersects(total))
                return QStringLiteral("row %1: %2").arg(row).arg(index.data().toString());
        }
    }
    return QString();
}

} // namespace

void TestReportTable::frozenTotalNeverCoversAColumn_data()
{
    QTest::addColumn<bool>("everyColumn");
    // The flag is used for both optional column settings of the report, so the two rows test the
    // narrowest and the widest grid.
    QTest::newRow("the columns of every report") << false;
    QTest::newRow("name and GST columns on") << true;
}

void TestReportTable::frozenTotalNeverCoversAColumn()
{
    QFETCH(bool, everyColumn);
    m_fixture->shell().app().resize(1366, 768);
    ReportTable *table = openReport(orderReport(kSale, saltSalesJson(), everyColumn, everyColumn));
    QVERIFY(table);
    QTableView *grid = table->view();
    QTableView *frozen = table->totalView();
    QTRY_VERIFY(grid->viewport()->width() > 0);
    const int last = table->model()->columnCount() - 1;
    const int lastRow = table->model()->rowCount() - 1;
    const QString reportTotal = table->columns().lineTotals.last();

    // Out to the smallest size, then in notch by notch to the largest.
    while (table->zoomedPixelSize() > 6)
        zoomStep(grid->viewport(), false);
    // Counts the positions at which the frozen column was really shown, for the check at the very
    // end.
    int frozenSteps = 0;
    // Step 0 tests the smallest size as it is; the other 17 steps zoom in by one notch first.
    for (int step = 0; step < 18; ++step) {
        if (step > 0) {
            const int before = table->zoomedPixelSize();
            zoomStep(grid->viewport(), true);
            // Not strictly greater: once the largest size is reached, a further notch leaves it
            // unchanged.
            QVERIFY(table->zoomedPixelSize() >= before);
        }
        // Kept in a named variable because the pointer taken on the next line refers to its data.
        const QByteArray size = "at " + QByteArray::number(table->zoomedPixelSize()) + " px";
        const char *at = size.constData();
        // Left end, middle and right end. When the columns fit, the maximum is 0 and all three are
        // the same position.
        for (const double scrolled : {0.0, 0.5, 1.0}) {
            QScrollBar *sideways = grid->horizontalScrollBar();
            sideways->setValue(qRound(sideways->maximum() * scrolled));
            settle();
            // Retried, as the layout may need more than the rounds in settle(). The failure text
            // names the size and the covered cell or heading.
            QTRY_VERIFY2(totalInView(table) && coveredText(table).isEmpty(),
                         qPrintable(QString::fromLatin1(at) + QStringLiteral(", covers ") + coveredText(table)));
            if (!frozen->isVisible())
                continue; // every column fits: the grid's own Total column is in view
            ++frozenSteps;
            // Total shows once, in the frozen column, its rows level with the grid's.
            QVERIFY2(grid->isColumnHidden(last), at);
            // The bottom row is the report total, and reaching it also moves the grid, so the next
            // lines can see whether the frozen column follows.
            grid->scrollToBottom();
            settle();
            QCOMPARE(frozen->verticalScrollBar()->value(), grid->verticalScrollBar()->value());
            // More rows than fit: the scroll bar is there, at the frozen column's right.
            QCOMPARE(frozen->verticalScrollBar()->isVisible(), grid->verticalScrollBar()->maximum() > 0);
            // The same row measured in both views. Column 0 may be scrolled out sideways, but its
            // rectangle still has the right top and height, so just those two are compared.
            const QRect gridRow = inWindow(grid->viewport(), grid->visualRect(table->model()->index(lastRow, 0)));
            const QRect frozenRow = inWindow(frozen->viewport(),
                                             frozen->visualRect(table->model()->index(lastRow, last)));
            QCOMPARE(frozenRow.top(), gridRow.top());
            QCOMPARE(frozenRow.height(), gridRow.height());
            QWidget *window = table->window();
            // The x comes from the frozen column and the y from the grid, so this fails if the two
            // views are not level or something else lies on top.
            QCOMPARE(shownAt(window, QPoint(frozenRow.center().x(), gridRow.center().y())), reportTotal);
            QHeaderView *header = grid->horizontalHeader();
            const int headingY = inWindow(header->viewport(), header->viewport()->rect()).center().y();
            QCOMPARE(shownAt(window, QPoint(frozenRow.center().x(), headingY)), QStringLiteral("Total"));
            // Back to the top, so the next sideways position starts from the same state.
            grid->scrollToTop();
        }
    }
    // The grid outgrew the laptop's screen on the way.
    QVERIFY(frozenSteps > 0);
}

QTEST_MAIN(TestReportTable)
#include "tst_reporttable.moc"
