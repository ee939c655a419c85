// The expense list in the real window against the real service: the order
// and texts of its cards, its empty and failed states, and the Edit and
// Delete entries behind the PIN.

#include <any>
#include <ctime>
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/expenses/expenseservice.h"
#include "core/session/pinservice.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "testservice.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/expenses/expensecardhorizontal.h"
#include "ui/expenses/expenselistmodel.h"
#include "ui/expenses/expensepage.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// The shop's clock: India, 5:30 ahead of UTC, so a UTC evening is the next local morning.
const bool kIndianClock = [] {
    // Runs while the file's constants are initialised, before main, so the zone is in place before
    // the application starts. In the POSIX form the sign is reversed: minus 5:30 means 5:30 ahead
    // of UTC. tzset() makes the C library read the new value.
    qputenv("TZ", "IST-5:30");
    ::tzset();
    return true;
}();

const QString kPassword = QStringLiteral("expense-list-1");
// Typed into the dialog through QString::number(), so a PIN with a leading zero would lose that
// digit here.
constexpr qint64 kPin = 482915;

// Out of date order on purpose; one dated in UTC, one with only its creation
// time, one without description or mode.
const QByteArray kReply = R"({"allExpense":[
 {"_id":"a1","header":"Diesel","amount":300,"description":"Van","modeOfPayment":"Cash","date":"2024-05-01T09:05:00.000"},
 {"_id":"a2","header":"Late tea","amount":40.5,"description":"Night shift","modeOfPayment":"Bank Transfer","date":"2024-05-02T20:45:00.000Z"},
 {"_id":"a3","header":"Rent","amount":4500,"createdAt":"2024-05-02T06:00:00.000Z"},
 {"_id":"a4","header":null,"amount":12.25,"description":"Stamps","modeOfPayment":"Cash","date":"2024-04-28T17:08:00.000"}]})";

} // namespace

// One service serves the entire run, while each test gets a new account and a new signed-in
// window. Most tests go through openList(), which starts a new request record, so listRequests()
// counts from the opening of the page.
class TestExpensePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cardsNewestFirstInLocalTime();
    void emptyListShowsTheGrid();
    void failedLoadOffersAnotherTry();
    void guardedEntries_data();
    void guardedEntries();
    void addButtonOpensTheFormAndReloads();
    void twoCardsAcross();

private:
    ExpensePage *openList();
    QString text(ExpensePage *page, int row, int role) const;
    QMenu *openMenu(ExpensePage *page, int row);
    QString addExpense(const char *header, const char *date);
    FaultLayer &faults() { return m_service->faults(); }
    // The cast gives QCOMPARE an int on both sides when a count is compared with an earlier one
    // plus one.
    int listRequests() { return int(faults().requestsTo(QStringLiteral("/expense/all")).size()); }

    // Members are destroyed in reverse order, so a shell that is still there goes before the
    // service it was built on. Keep them in this order.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
};

void TestExpensePage::initTestCase()
{
    // Reads the constant so that it is used; the zone was set when it was initialised.
    QVERIFY(kIndianClock);
    QStandardPaths::setTestModeEnabled(true);
    // An hour is far longer than the tests take, so the delayed replacement doesn't come due in
    // the middle of one.
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
}

void TestExpensePage::init()
{
    // A shop of its own for each test: no expense and no PIN from the one before.
    static int shop = 0;
    // init runs for each data row too, so the eight rows of guardedEntries get eight addresses,
    // and a PIN set in one row doesn't guard the next.
    const QString email = QStringLiteral("owner%1@expenselist.test").arg(++shop);
    m_service->createAccount(email, kPassword);
    m_shell = std::make_unique<SignedInShell>(*m_service, email, kPassword);
    QVERIFY(m_shell->isSignedIn());
}

void TestExpensePage::cleanup()
{
    // Only the window goes; the service stays up for the next test.
    m_shell.reset();
}

// Returns null when another page is on top or the list doesn't appear in time, so callers check
// the result before using it. The view also becomes visible for an empty list. A test of a failed
// load can't use this, as it would wait for a view that isn't shown.
ExpensePage *TestExpensePage::openList()
{
    // Cleared before the page opens, so the page's first load is already in the count.
    faults().clearRecorded();
    m_shell->open(QStringLiteral("/expense"));
    auto *page = qobject_cast<ExpensePage *>(m_shell->topPage());
    if (page && !QTest::qWaitFor([&] { return page->view()->isVisible(); }, kTryMs))
        return nullptr;
    return page;
}

// An unset value turns into an empty text, so a missing description compares equal to QString().
QString TestExpensePage::text(ExpensePage *page, int row, int role) const
{
    return page->model()->data(page->model()->index(row), role).toString();
}

// The menu button is an area within the card, so the click goes to the view's viewport at the
// place the card's geometry gives. visualRect() uses viewport coordinates, which fits. Null means
// that no menu opened in time.
QMenu *TestExpensePage::openMenu(ExpensePage *page, int row)
{
    QListView *view = page->view();
    const QRect cell = view->visualRect(page->model()->index(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, ExpenseCardHorizontal::geometry(cell).menuButton.center());
    QMenu *menu = nullptr;
    // The menu is looked up anew on each try, because it may not exist yet when the click returns.
    if (!QTest::qWaitFor(
            [&] { return (menu = page->findChild<QMenu *>(QStringLiteral("expenseCardMenu"))) && menu->isVisible(); },
            kTryMs))
        return nullptr;
    return menu;
}

// A date without a zone is read as local time, here the Indian clock. The amount is always 40, so
// tests tell these expenses apart by header or id.
QString TestExpensePage::addExpense(const char *header, const char *date)
{
    const ExpenseFormInput input{.header = QString::fromUtf8(header),
                                 .amount = QStringLiteral("40"),
                                 .description = QString(),
                                 .modeOfPayment = QStringLiteral("Cash"),
                                 .date = QDateTime::fromString(QString::fromLatin1(date), Qt::ISODateWithMs)};
    const ApiResponse reply = awaitTask(ExpenseService().createExpense(input));
    return toQString(reply.data["expense"]["_id"].get<std::string>());
}

void TestExpensePage::cardsNewestFirstInLocalTime()
{
    // The fault layer gives the prepared reply, as the service would not hand out a list out of
    // date order.
    faults().respond(QStringLiteral("/expense/all"), 200, kReply, "GET");
    ExpensePage *page = openList();
    QVERIFY(page);
    QCOMPARE(page->model()->rowCount(), 4);
    // In local time the four are 3 May 2:15, 2 May 11:30, 1 May 9:05 and 28 April 17:08. The reply
    // starts with Diesel, so keeping its order would fail here.
    QCOMPARE(text(page, 0, ExpenseListModel::HeaderRole), QStringLiteral("Late tea"));
    QCOMPARE(text(page, 1, ExpenseListModel::HeaderRole), QStringLiteral("Rent"));
    QCOMPARE(text(page, 2, ExpenseListModel::HeaderRole), QStringLiteral("Diesel"));
    QCOMPARE(text(page, 3, ExpenseListModel::HeaderRole), QString());

    // 20:45 UTC is 2:15 the next morning in India: date and time both local.
    QCOMPARE(text(page, 0, ExpenseListModel::DateRole), QStringLiteral("Date : 03-05-2024"));
    QCOMPARE(text(page, 0, ExpenseListModel::TimeRole), QStringLiteral("Time : 2:15 AM"));
    // Amounts get two decimals: 40.5 shows as 40.50, and 4500 below as 4500.00.
    QCOMPARE(text(page, 0, ExpenseListModel::AmountRole), QStringLiteral("40.50"));
    QCOMPARE(text(page, 0, ExpenseListModel::PaymentRole), QStringLiteral("Payment Method : Bank Transfer"));
    QCOMPARE(text(page, 0, ExpenseListModel::DescriptionRole), QStringLiteral("Night shift"));
    // Dated by its creation; no description or mode shows empty, not "null".
    QCOMPARE(text(page, 1, ExpenseListModel::DateRole), QStringLiteral("Date : 02-05-2024"));
    // The creation time 06:00 UTC plus 5:30 gives 11:30.
    QCOMPARE(text(page, 1, ExpenseListModel::TimeRole), QStringLiteral("Time : 11:30 AM"));
    QCOMPARE(text(page, 1, ExpenseListModel::AmountRole), QStringLiteral("4500.00"));
    QCOMPARE(text(page, 1, ExpenseListModel::PaymentRole), QStringLiteral("Payment Method : "));
    QCOMPARE(text(page, 1, ExpenseListModel::DescriptionRole), QString());
    QCOMPARE(text(page, 3, ExpenseListModel::TimeRole), QStringLiteral("Time : 5:08 PM"));
    QVERIFY(!named<QLabel>(page, QStringLiteral("noExpensesLabel"))->isVisible());
    // Draws the visible cards at once, so the drawing code also runs for cards with missing texts.
    // What they look like isn't compared.
    page->view()->viewport()->repaint();
}

// An empty list is a finished load, not a failure: openList() still finds the view visible, with
// the label on the page as well.
void TestExpensePage::emptyListShowsTheGrid()
{
    ExpensePage *page = openList();
    QVERIFY(page);
    QCOMPARE(page->model()->rowCount(), 0);
    QVERIFY(!named(page, QStringLiteral("loadingIndicator"))->isVisible());
    QVERIFY(named<QLabel>(page, QStringLiteral("noExpensesLabel"))->isVisible());
}

void TestExpensePage::failedLoadOffersAnotherTry()
{
    addExpense("Rent", "2024-05-02T10:00:00.000");
    faults().respond(QStringLiteral("/expense/all"), 503, "{}", "GET");
    // Opened directly, because openList() would wait for the list itself, which shows only after
    // the retry below.
    m_shell->open(QStringLiteral("/expense"));
    auto *page = qobject_cast<ExpensePage *>(m_shell->topPage());
    QVERIFY(page);
    QLabel *problem = named<QLabel>(page, QStringLiteral("loadErrorText"));
    // No spinner left turning: the page says what went wrong.
    QTRY_VERIFY_WITH_TIMEOUT(problem->isVisible(), kTryMs);
    QCOMPARE(problem->text(), QStringLiteral("Failed to get expenses"));
    QVERIFY(!named(page, QStringLiteral("loadingIndicator"))->isVisible());

    // The fault has to go before the click, or the second request would meet the same 503.
    faults().clearFaults();
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("retryButton")));
    QTRY_VERIFY_WITH_TIMEOUT(page->view()->isVisible(), kTryMs);
    QCOMPARE(page->model()->rowCount(), 1);
    QCOMPARE(text(page, 0, ExpenseListModel::HeaderRole), QStringLiteral("Rent"));
}

// Four PIN cases for each of the two entries make eight rows. Without a PIN the entry runs
// straight away; with one, only the right digits let it through.
void TestExpensePage::guardedEntries_data()
{
    QTest::addColumn<QString>("entry"); // "editAction" or "deleteAction"
    QTest::addColumn<QString>("pin"); // "none", "right", "wrong" or "closed"
    QTest::addColumn<bool>("runs");

    for (const char *entry : {"editAction", "deleteAction"}) {
        QTest::addRow("%s, no PIN", entry) << entry << "none" << true;
        QTest::addRow("%s, right PIN", entry) << entry << "right" << true;
        QTest::addRow("%s, wrong PIN", entry) << entry << "wrong" << false;
        QTest::addRow("%s, PIN dialog closed", entry) << entry << "closed" << false;
    }
}

void TestExpensePage::guardedEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, pin);
    QFETCH(bool, runs);
    // The older expense ends up in row 1, below Tea. The test acts on that row, so an entry that
    // took the first row instead would give the wrong id.
    const QString older = addExpense("Rent", "2024-05-01T10:00:00.000");
    addExpense("Tea", "2024-05-02T10:00:00.000");
    if (pin != QLatin1String("none"))
        awaitTask(PinService().setPin(kPin));
    ExpensePage *page = openList();
    QVERIFY(page);
    QCOMPARE(page->model()->rowCount(), 2);
    QCOMPARE(text(page, 1, ExpenseListModel::HeaderRole), QStringLiteral("Rent"));

    QMenu *menu = openMenu(page, 1);
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Edit"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Delete"));
    // The action is triggered in code and not clicked, which leaves the menu open, so it is closed
    // by hand before the dialog is used.
    menu->findChild<QAction *>(entry)->trigger();
    menu->close();

    if (pin != QLatin1String("none")) {
        QDialog *dialog = nullptr;
        // The lookup is repeated until the dialog exists and is visible, since it may open some
        // time after the action.
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"))) && dialog->isVisible(), kTryMs);
        if (pin == QLatin1String("closed")) {
            ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("closeButton")));
        } else {
            QWidget *field = named(dialog, QStringLiteral("pinField"));
            field->setFocus();
            // The named field may be a container whose inner widget takes the keys. If it has such
            // a focus widget the digits go there, otherwise to the field itself.
            QTest::keyClicks(field->focusWidget() ? field->focusWidget() : field,
                             pin == QLatin1String("right") ? QString::number(kPin) : QStringLiteral("111111"));
            ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("verifyButton")));
        }
    }

    const QString deletePath = QStringLiteral("/del/expense/") + older;
    if (entry == QLatin1String("editAction")) {
        if (!runs) {
            // That nothing happened can only be judged once pending work is done; checked at once,
            // a page that opened late would go unnoticed.
            m_service->settle();
            QCOMPARE(m_shell->topPage(), page);
            return;
        }
        // The form opens on this expense; the list loads again when it closes.
        QTRY_VERIFY_WITH_TIMEOUT(m_shell->topPage() != page, kTryMs);
        QCOMPARE(m_shell->routeNames().last(), QStringLiteral("/create_expense"));
        const std::any argument = m_shell->topArgument();
        // The pointer form gives null for another type and fails the test here, where the cast on
        // the next line would throw.
        QVERIFY(std::any_cast<QString>(&argument));
        QCOMPARE(std::any_cast<QString>(argument), older);
        // Counted while the form is open, so the one further request must come from closing it.
        const int before = listRequests();
        m_shell->navigator().pop();
        QTRY_COMPARE_WITH_TIMEOUT(listRequests(), before + 1, kTryMs);
        return;
    }
    if (!runs) {
        m_service->settle();
        // Both sides are checked: no delete was sent, and the page still shows both cards.
        QVERIFY(faults().requestsTo(deletePath).isEmpty());
        QCOMPARE(page->model()->rowCount(), 2);
        return;
    }
    // No question asked once the guard lets it through; the list shows what is left.
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 1, kTryMs);
    QCOMPARE(faults().requestsTo(deletePath).size(), 1);
    QCOMPARE(text(page, 0, ExpenseListModel::HeaderRole), QStringLiteral("Tea"));
}

void TestExpensePage::addButtonOpensTheFormAndReloads()
{
    ExpensePage *page = openList();
    QVERIFY(page);
    const int before = listRequests();
    ScreenDriver::click(named<QAbstractButton>(page, QStringLiteral("addExpenseButton")));
    QTRY_COMPARE_WITH_TIMEOUT(m_shell->routeNames().last(), QStringLiteral("/create_expense"), kTryMs);
    // No argument means a new expense; the Edit entry passes the expense's id to the same route.
    QVERIFY(!m_shell->topArgument().has_value());
    // Stored through the service behind the page's back while the form is on top, so the card can
    // appear only if the list loads again.
    addExpense("Tea", "2024-05-02T10:00:00.000");
    m_shell->navigator().pop();
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 1, kTryMs);
    QCOMPARE(listRequests(), before + 1);
}

void TestExpensePage::twoCardsAcross()
{
    // The day is put after a fixed zero, so the loop must stay below ten for the dates to be
    // valid.
    for (int day = 1; day <= 5; ++day)
        addExpense("Tea", QStringLiteral("2024-05-0%1T10:00:00.000").arg(day).toLatin1().constData());
    ExpensePage *page = openList();
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 5, kTryMs);
    QListView *view = page->view();
    const QRect first = view->visualRect(page->model()->index(0));
    const QRect second = view->visualRect(page->model()->index(1));
    const QRect third = view->visualRect(page->model()->index(2));
    QCOMPARE(first.height(), ExpenseCardHorizontal::kCellHeight);
    QCOMPARE(second.top(), first.top());
    QVERIFY(second.left() > first.left());
    // QRect::bottom() is top plus height minus one, so a rectangle from 0 with height 100 ends at
    // 99 and the next row starts at 100. The third card thus begins the second row with no gap.
    QCOMPARE(third.top(), first.bottom() + 1);
    // The second card must fit in the visible width, or the pair would need sideways scrolling.
    QVERIFY(second.right() <= view->viewport()->width());
}

// The page is made of widgets, so this test needs the full application object and not the one
// without a GUI.
QTEST_MAIN(TestExpensePage)
#include "tst_expensepage.moc"
