/*
 * Runs the online order list page inside a signed-in shell against a test service, and checks what
 * the page shows, which requests the service recorded and which status its store holds afterwards.
 * One service lasts for the whole run, while each test gets a new account and a new shell. A test
 * first puts orders into the store or sets a canned reply and only then opens the page, because
 * the page loads its orders on opening. After that it clicks and picks filters as a user would,
 * and waits with a time limit for whatever the event loop still has to deliver.
 */
#include <chrono>
#include <memory>
#include <stdexcept>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/onlineorders/orderservices.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "store/credentials.h"
#include "store/onlineorderstore.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/onlineorders/onlineorderlist.h"
#include "ui/onlineorders/onlineorderlistmodel.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

// Used both to create the account and to sign in to it, so the two always agree.
const QString kPassword = QStringLiteral("online-orders-1");

} // namespace

// Lets the data tables carry a part as a column, since QTest keeps table values as QVariant. The
// macro has to stand outside any namespace and before the first use of the type.
Q_DECLARE_METATYPE(OnlineOrderDelegate::Part)

class TestOnlineOrderList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsNewestFirst();
    void emptyListSaysNoDataFound();
    void statusChoiceFilters_data();
    void statusChoiceFilters();
    void answerTakesOutExactlyThatOrder_data();
    void answerTakesOutExactlyThatOrder();
    void failedAnswerKeepsTheOrder_data();
    void failedAnswerKeepsTheOrder();
    void failedLoadEndsTheSpinner_data();
    void failedLoadEndsTheSpinner();
    void pickedDaysFilterTheList();
    void emptyOrderIdIsRefusedBeforeSending_data();
    void emptyOrderIdIsRefusedBeforeSending();
    void orderWithoutIdIsSaidOnScreen_data();
    void orderWithoutIdIsSaidOnScreen();

private:
    // An order of this shop, as customers' orders are stored; gives its id.
    QString addOrder(const QString &createdAt, const QStringList &statuses, qint64 createdMs);
    OnlineOrderList *openList();
    QStringList shownIds(const OnlineOrderList *list) const;
    void choose(OnlineOrderList *list, const QString &status);
    void clickPart(OnlineOrderList *list, int row, OnlineOrderDelegate::Part part);
    bool pickDay(OnlineOrderList *list, const QString &box, const QDate &day, bool confirm);
    QString storedStatus(const QString &id);

    // Declared before m_shell, which is built on it, so that the service is destroyed last.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
    QString m_businessId;
    // Counts the accounts made so far, which keeps every e-mail address different: online1,
    // online2 and so on.
    int m_shops = 0;
    // Creation time in milliseconds for the store. Tests raise it by one per order, so an order
    // added later always counts as newer, and it runs on from test to test.
    qint64 m_clock = 0;
};

// Runs once before all tests. If the service doesn't start, the failed check here makes QTest skip
// every test, which is better than each of them failing for the same reason.
void TestOnlineOrderList::initTestCase()
{
    // Test mode sends the standard paths to separate folders, so a run leaves the user's own
    // settings and data alone. It has to be set before anything asks for a path.
    QStandardPaths::setTestModeEnabled(true);
    // An hour is far longer than a test takes, so whatever waits for this delay doesn't happen in
    // the middle of one.
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
}

// QTest calls this before each data row as well as before each plain test, so rows don't share
// orders or a shell either.
void TestOnlineOrderList::init()
{
    // Every test has a shop of its own, with no online order yet.
    const QString email = QStringLiteral("online%1@kiranastores.test").arg(++m_shops);
    // The id is kept because addOrder() files orders under it and storedStatus() looks them up
    // under it.
    m_businessId = m_service->createAccount(email, kPassword, QStringLiteral("Kirana Stores"));
    m_shell = std::make_unique<SignedInShell>(*m_service, email, kPassword);
    // A failed check in init() keeps QTest from running the test itself, so the tests can rely on
    // being signed in.
    QVERIFY(m_shell->isSignedIn());
}

// Runs after failed tests too. The pages go with the shell, so a list pointer must not be kept
// beyond its test.
void TestOnlineOrderList::cleanup()
{
    m_shell.reset();
}

// Writes straight into the store, without a request that could disturb the counts the tests make.
// Each status gives one line, in the same order, and an empty list gives an order with no lines.
// The day text inside the document and the store's own creation time are independent of each
// other.
QString TestOnlineOrderList::addOrder(const QString &createdAt, const QStringList &statuses, qint64 createdMs)
{
    // Starts as an array, so that an order without statuses still carries an empty list of lines
    // and not null.
    Json items = Json::array();
    // Goes up by one per line so that lines can be told apart. With a quantity of 2, a second line
    // comes to 2 x 101 = 202 where the first comes to 200.
    int price = 100;
    for (const QString &status : statuses) {
        items.push_back(Json{{"productId", "65f0aa0000000000000000c1"},
                             {"productName", "Tata Salt 1kg"},
                             {"productPrice", price++},
                             {"productImage", nullptr},
                             {"quantity", 2},
                             {"status", status.toStdString()},
                             {"sellerId", m_businessId.toStdString()},
                             {"sellerName", "Kirana Stores"},
                             {"_id", svc::credentials::newId().toStdString()}});
    }
    QString id = svc::credentials::newId();
    const Json order{{"_id", id.toStdString()},
                     {"items", items},
                     {"consumer", "Latha"},
                     {"createdAt", createdAt.toStdString()},
                     {"__v", 0}};
    // This is the store of the running service, so the page's next load finds the order. A page
    // that is already open doesn't show it until it loads again.
    svc::OnlineOrderStore(m_service->service().service().store()).insert(m_businessId, order, createdMs);
    return id;
}

// Opens the page by its route and waits until its first load has ended, well or badly. Gives null
// if another page is on top or if the page is still loading after kTryMs, so callers check the
// pointer before they go on.
OnlineOrderList *TestOnlineOrderList::openList()
{
    m_shell->open(QStringLiteral("/onlineorder_list"));
    auto *list = qobject_cast<OnlineOrderList *>(m_shell->topPage());
    // The wait keeps the event loop running, and without that the reply would never be handled.
    if (list && !QTest::qWaitFor([list] { return !list->isLoading(); }, kTryMs))
        return nullptr;
    return list;
}

// Reads the ids from the model row by row, so comparing the result checks the order of the rows as
// well as which orders the current filter lets through.
QStringList TestOnlineOrderList::shownIds(const OnlineOrderList *list) const
{
    QStringList ids;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids.append(list->model()->index(row).data(OnlineOrderListModel::IdRole).toString());
    return ids;
}

// Picks a status as a user would. The text has to be spelled as the box lists it, such as "ON THE
// WAY".
void TestOnlineOrderList::choose(OnlineOrderList *list, const QString &status)
{
    auto *box = named<QComboBox>(list, QStringLiteral("statusFilter"));
    box->setCurrentText(status);
    // Setting the text from code doesn't send textActivated, which Qt keeps for choices made by
    // the user, so it is sent by hand. This also makes choosing the same status twice count as two
    // choices.
    Q_EMIT box->textActivated(status);
}

// The answers are areas inside a row and not widgets of their own, so the click is aimed at the
// middle of the area the delegate gives for that row. Both rectangles are in viewport coordinates,
// so the row has to be scrolled into view.
void TestOnlineOrderList::clickPart(OnlineOrderList *list, int row, OnlineOrderDelegate::Part part)
{
    QListView *view = list->view();
    const QRect item = view->visualRect(list->model()->index(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, OnlineOrderDelegate::partRect(item, part).center());
}

// Opens the calendar from one of the two date boxes, picks a day and then confirms or cancels.
// Gives false if the dialog doesn't appear, opens on the wrong day or range, or isn't gone in
// time.
bool TestOnlineOrderList::pickDay(OnlineOrderList *list, const QString &box, const QDate &day, bool confirm)
{
    named<QAbstractButton>(list, box)->click();
    QDialog *dialog = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                // The pointer is set inside the condition, so once the wait succeeds it holds the
                // dialog that was found visible.
                return (dialog = list->findChild<QDialog *>(QStringLiteral("datePickerDialog"))) && dialog->isVisible();
            },
            kTryMs))
        return false;
    auto *calendar = named<QCalendarWidget>(dialog, QStringLiteral("datePickerCalendar"));
    // Opened on today, within 2000 to 2101.
    if (calendar->selectedDate() != QDate::currentDate() || calendar->minimumDate() != QDate(2000, 1, 1)
        || calendar->maximumDate() != QDate(2101, 1, 1))
        return false;
    calendar->setSelectedDate(day);
    named<QAbstractButton>(dialog, confirm ? QStringLiteral("datePickerOk") : QStringLiteral("datePickerCancel"))
        ->click();
    // Becomes null when the dialog is destroyed, not just hidden. Waiting for that keeps the next
    // call from finding the old dialog under the same name.
    QPointer gone(dialog);
    return QTest::qWaitFor([&] { return !gone; }, kTryMs);
}

// Reads the store and not the screen, so it shows what the service really kept. Only the first
// line's status is looked at, so the order needs at least one line. An unknown order gives an
// empty text.
QString TestOnlineOrderList::storedStatus(const QString &id)
{
    const auto order = svc::OnlineOrderStore(m_service->service().service().store()).order(m_businessId, id);
    return order ? QString::fromStdString((*order)["items"][0]["status"].get<std::string>()) : QString();
}

void TestOnlineOrderList::listsNewestFirst()
{
    // The orders are added oldest first, the reverse of what the page has to show, so a list left
    // in the order of adding would fail.
    const QString a = addOrder(QStringLiteral("2025-03-01T09:00:00.000Z"), {"delivered"}, ++m_clock);
    const QString b = addOrder(QStringLiteral("2025-03-02T09:00:00.000Z"), {"pending", "pending"}, ++m_clock);
    const QString c = addOrder(QStringLiteral("2025-03-03T09:00:00.000Z"), {"confirmed"}, ++m_clock);
    OnlineOrderList *list = openList();
    QVERIFY(list);
    QCOMPARE(shownIds(list), (QStringList{c, b, a}));
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/myorders")).size(), 1);

    const QModelIndex second = list->model()->index(1);
    QCOMPARE(second.data(OnlineOrderListModel::NumberRole).toString(), QStringLiteral("#") + b);
    // Only the length is compared: ten characters, as in 2025-03-02.
    QCOMPARE(second.data(OnlineOrderListModel::DateRole).toString().size(), 10);
    // The price shown is for the whole line: 100 x 2 = 200 and 101 x 2 = 202, which add up to the
    // total of 402 checked below.
    QCOMPARE(second.data(OnlineOrderListModel::LinePricesRole).toStringList(),
             (QStringList{"Price: ₹200.00", "Price: ₹202.00"}));
    QCOMPARE(second.data(OnlineOrderListModel::LineQuantitiesRole).toStringList(), (QStringList{"qty: 2", "qty: 2"}));
    QCOMPARE(second.data(OnlineOrderListModel::TotalRole).toString(), QStringLiteral("Total price: ₹402.00"));
    // "ALL" offers no answers, even on a pending order.
    QVERIFY(!second.data(OnlineOrderListModel::ActionsRole).toBool());
    QCOMPARE(named<QAbstractButton>(list, QStringLiteral("startDateBox"))->text(), QStringLiteral("Start date"));
    QCOMPARE(named<QAbstractButton>(list, QStringLiteral("endDateBox"))->text(), QStringLiteral("End date"));
    QVERIFY(named(list, QStringLiteral("startDateBox"))->isVisible());
    QCOMPARE(named<QComboBox>(list, QStringLiteral("statusFilter"))->currentText(), QStringLiteral("ALL"));
    // Paints at once, so that the delegate's drawing code runs within the test.
    list->view()->viewport()->repaint();
}

void TestOnlineOrderList::emptyListSaysNoDataFound()
{
    OnlineOrderList *list = openList();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(named<QLabel>(list, QStringLiteral("emptyLabel"))->isVisible(), kTryMs);
    QCOMPARE(named<QLabel>(list, QStringLiteral("emptyLabel"))->text(), QStringLiteral("No data found!"));
    // The filters have to stay on screen with nothing listed, or the user couldn't get back from
    // an empty choice.
    QVERIFY(named(list, QStringLiteral("statusFilter"))->isVisible());
    QVERIFY(named(list, QStringLiteral("endDateBox"))->isVisible());
}

void TestOnlineOrderList::statusChoiceFilters_data()
{
    QTest::addColumn<QString>("status");
    // Whether the date boxes stay visible under this status. They are hidden for pending and
    // confirmed orders.
    QTest::addColumn<bool>("dateRow");
    QTest::addColumn<QStringList>("kept"); // by first status, newest first
    QTest::addColumn<bool>("answers");

    QTest::newRow("pending") << "PENDING" << false << QStringList{"pending", "pending"} << true;
    QTest::newRow("confirmed") << "CONFIRMED" << false << QStringList{"confirmed"} << false;
    QTest::newRow("on the way") << "ON THE WAY" << true << QStringList{"on the way"} << false;
    QTest::newRow("delivered") << "DELIVERED" << true << QStringList{"delivered"} << false;
    // None of the orders added has "returned" as its first status, so this row covers a filter
    // that matches nothing and the label shown for it.
    QTest::newRow("returned") << "RETURNED" << true << QStringList{} << false;
}

void TestOnlineOrderList::statusChoiceFilters()
{
    QFETCH(QString, status);
    QFETCH(bool, dateRow);
    QFETCH(QStringList, kept);
    QFETCH(bool, answers);
    // The lines have mixed statuses because only the first one decides: the order with
    // "delivered", "on the way" belongs under DELIVERED alone. The order without lines fits no
    // status, but still counts among the six shown under "ALL".
    addOrder(QStringLiteral("2025-03-01T09:00:00.000Z"), {"pending"}, ++m_clock);
    addOrder(QStringLiteral("2025-03-01T10:00:00.000Z"), {"delivered", "on the way"}, ++m_clock);
    addOrder(QStringLiteral("2025-03-01T11:00:00.000Z"), {"on the way", "delivered"}, ++m_clock);
    addOrder(QStringLiteral("2025-03-01T12:00:00.000Z"), {"confirmed"}, ++m_clock);
    addOrder(QStringLiteral("2025-03-01T13:00:00.000Z"), {}, ++m_clock); // no lines
    addOrder(QStringLiteral("2025-03-01T14:00:00.000Z"), {"pending", "confirmed"}, ++m_clock);
    OnlineOrderList *list = openList();
    QVERIFY(list);
    QCOMPARE(list->model()->rowCount(), 6);

    choose(list, status);
    QStringList firstStatuses;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const OnlineOrder &order = list->model()->orderAt(row);
        // Taking the first line relies on the filter, which must never let through the order
        // without lines.
        firstStatuses.append(order.items->first().status.value_or(QString()));
        QCOMPARE(list->model()->index(row).data(OnlineOrderListModel::ActionsRole).toBool(), answers);
    }
    QCOMPARE(firstStatuses, kept);
    QCOMPARE(named(list, QStringLiteral("startDateBox"))->isVisible(), dateRow);
    QCOMPARE(named(list, QStringLiteral("emptyLabel"))->isVisible(), kept.isEmpty());
    // Filtering asks the service nothing; "ALL" loads again and shows everything.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/myorders")).size(), 1);
    choose(list, QStringLiteral("ALL"));
    // The second request is awaited before the end of loading. Otherwise the loading check could
    // pass on the first load, which ended long ago.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/myorders")).size(), 2, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), kTryMs);
    QCOMPARE(list->model()->rowCount(), 6);
    QVERIFY(named(list, QStringLiteral("startDateBox"))->isVisible());
    list->view()->viewport()->repaint();
}

void TestOnlineOrderList::answerTakesOutExactlyThatOrder_data()
{
    QTest::addColumn<OnlineOrderDelegate::Part>("part");
    // Start of the request path; the order's id is added to it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stored");

    QTest::newRow("accept") << OnlineOrderDelegate::Part::Accept << "/myorders/acceptall/"
                            << "confirmed";
    QTest::newRow("reject") << OnlineOrderDelegate::Part::Reject << "/myorders/rejectall/"
                            << "rejected";
}

void TestOnlineOrderList::answerTakesOutExactlyThatOrder()
{
    QFETCH(OnlineOrderDelegate::Part, part);
    QFETCH(QString, path);
    QFETCH(QString, stored);
    // The order in the middle is the one answered, so taking out the wrong row shows whichever
    // neighbour goes.
    const QString first = addOrder(QStringLiteral("2025-03-01T09:00:00.000Z"), {"pending"}, ++m_clock);
    const QString second = addOrder(QStringLiteral("2025-03-02T09:00:00.000Z"), {"pending"}, ++m_clock);
    const QString third = addOrder(QStringLiteral("2025-03-03T09:00:00.000Z"), {"pending"}, ++m_clock);
    OnlineOrderList *list = openList();
    QVERIFY(list);
    choose(list, QStringLiteral("PENDING"));
    QCOMPARE(shownIds(list), (QStringList{third, second, first}));

    // Row 1 is the second order, as the list runs third, second, first.
    clickPart(list, 1, part);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(path + second).size(), 1, kTryMs);
    QCOMPARE(m_service->faults().requestsTo(path + second).first().method, QByteArray("GET"));
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), kTryMs);
    QCOMPARE(shownIds(list), (QStringList{third, first}));
    QCOMPARE(storedStatus(second), stored);
    // An order that wasn't answered has to stay pending in the store too, not just on the screen.
    QCOMPARE(storedStatus(first), QStringLiteral("pending"));
    // Not loaded again; choosing "PENDING" again no longer lists it.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/myorders")).size(), 1);
    choose(list, QStringLiteral("PENDING"));
    QCOMPARE(shownIds(list), (QStringList{third, first}));
}

void TestOnlineOrderList::failedAnswerKeepsTheOrder_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    QTest::newRow("refused") << 409 << QByteArray(R"({"message":"This order has no pending items"})")
                             << "This order has no pending items";
    QTest::newRow("service down") << 503 << QByteArray(R"({"message":"Service unavailable"})") << "Service unavailable";
    // A status of 200 isn't enough: a reply of the wrong shape has to count as a failed answer as
    // well.
    QTest::newRow("a reply that is no list") << 200 << QByteArray(R"({"orders":[]})")
                                             << "Could not read the online orders: the reply is not a list of orders";
}

void TestOnlineOrderList::failedAnswerKeepsTheOrder()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    const QString id = addOrder(QStringLiteral("2025-03-01T09:00:00.000Z"), {"pending"}, ++m_clock);
    // Only the accept path of this one order gets the canned reply, so the list itself still loads
    // as usual.
    m_service->faults().respond(QStringLiteral("/myorders/acceptall/") + id, status, body, "GET");
    OnlineOrderList *list = openList();
    QVERIFY(list);
    choose(list, QStringLiteral("PENDING"));

    clickPart(list, 0, OnlineOrderDelegate::Part::Accept);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/myorders/acceptall/") + id).size(), 1,
                              kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, message), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), kTryMs);
    QVERIFY(named(list, QStringLiteral("ordersView"))->isVisible());
    // The order has to stay listed and, as checked next, still offer its answers, so that the user
    // can try again.
    QCOMPARE(shownIds(list), QStringList{id});
    QVERIFY(list->model()->index(0).data(OnlineOrderListModel::ActionsRole).toBool());
}

void TestOnlineOrderList::failedLoadEndsTheSpinner_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    QTest::newRow("refused") << 500 << QByteArray(R"({"message":"Database is busy"})") << "Database is busy";
    // The price is a number but not a whole one. The message names its place in the reply,
    // counting from 0.
    QTest::newRow("a price of 12.5")
        << 200 << QByteArray(R"([{"_id":"a","items":[{"productPrice":12.5}]}])")
        << "Could not read the online orders: \"[0].items[0].productPrice\": not an integer";
    // Text that isn't JSON gives the same message as JSON that isn't a list.
    QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>")
                              << "Could not read the online orders: the reply is not a list of orders";
}

void TestOnlineOrderList::failedLoadEndsTheSpinner()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // The content type follows the first character, so the HTML body also arrives labelled as
    // HTML.
    m_service->faults().respond(QStringLiteral("/myorders"), status, body, "GET",
                                body.startsWith('<') ? QByteArray("text/html") : QByteArray("application/json"));
    OnlineOrderList *list = openList();
    // This already checks the spinner, because openList() gives null while the page is still
    // loading.
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, message), kTryMs);
    QVERIFY(!list->isLoading());
    QVERIFY(named<QLabel>(list, QStringLiteral("emptyLabel"))->isVisible());
    QVERIFY(named(list, QStringLiteral("statusFilter"))->isVisible());
}

void TestOnlineOrderList::pickedDaysFilterTheList()
{
    // These times carry no Z. With one, a change to local time could move the order at midnight or
    // the one at 23:59:59 to a neighbouring day.
    const QString d9 = addOrder(QStringLiteral("2025-03-09T10:00:00.000"), {"delivered"}, ++m_clock);
    const QString d10 = addOrder(QStringLiteral("2025-03-10T00:00:00.000"), {"pending"}, ++m_clock);
    const QString d11 = addOrder(QStringLiteral("2025-03-11T12:00:00.000"), {"delivered"}, ++m_clock);
    const QString d12 = addOrder(QStringLiteral("2025-03-12T23:59:59.000"), {"returned"}, ++m_clock);
    const QString d13 = addOrder(QStringLiteral("2025-03-13T08:00:00.000"), {"delivered"}, ++m_clock);
    // A month without a day can't be placed in a range of days, so this order shows under "ALL"
    // and under its status but never between two dates.
    const QString undated = addOrder(QStringLiteral("2025-03"), {"delivered"}, ++m_clock);
    OnlineOrderList *list = openList();
    QVERIFY(list);
    // Newest first goes by the order of adding, so the undated order, added last, comes first.
    const QStringList all{undated, d13, d12, d11, d10, d9};
    QCOMPARE(shownIds(list), all);

    // Cancelling changes nothing; one picked day alone filters nothing.
    QVERIFY(pickDay(list, QStringLiteral("startDateBox"), QDate(2025, 3, 1), false));
    QCOMPARE(list->startDate(), QStringLiteral("Start date"));
    // The start box shows the day before the picked one and the end box the day after. Picking the
    // 10th and the 12th gives 9 and 13, and only days strictly between them are listed, so both
    // picked days are included in full.
    QVERIFY(pickDay(list, QStringLiteral("startDateBox"), QDate(2025, 3, 10), true));
    QTRY_COMPARE_WITH_TIMEOUT(named<QAbstractButton>(list, QStringLiteral("startDateBox"))->text(),
                              QStringLiteral("2025-03-09"), kTryMs);
    QCOMPARE(shownIds(list), all);
    QVERIFY(pickDay(list, QStringLiteral("endDateBox"), QDate(2025, 3, 12), true));
    QTRY_COMPARE_WITH_TIMEOUT(named<QAbstractButton>(list, QStringLiteral("endDateBox"))->text(),
                              QStringLiteral("2025-03-13"), kTryMs);
    QCOMPARE(shownIds(list), (QStringList{d12, d11, d10}));

    // Each filter picks from all loaded orders: a status after the dates forgets them.
    choose(list, QStringLiteral("DELIVERED"));
    QCOMPARE(shownIds(list), (QStringList{undated, d13, d11, d9}));
    // The end box moves to the 12th while the start stays at the 9th, which leaves the 10th and
    // 11th. d10 is pending and comes back, so the dates replace the status filter even though the
    // box still says DELIVERED.
    QVERIFY(pickDay(list, QStringLiteral("endDateBox"), QDate(2025, 3, 11), true));
    QCOMPARE(shownIds(list), (QStringList{d11, d10}));
    QCOMPARE(named<QComboBox>(list, QStringLiteral("statusFilter"))->currentText(), QStringLiteral("DELIVERED"));

    // "ALL" loads everything again; the boxes keep their days.
    choose(list, QStringLiteral("ALL"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/myorders")).size(), 2, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), kTryMs);
    QCOMPARE(shownIds(list), all);
    QTRY_COMPARE_WITH_TIMEOUT(named<QAbstractButton>(list, QStringLiteral("startDateBox"))->text(),
                              QStringLiteral("2025-03-09"), kTryMs);
    QCOMPARE(named<QAbstractButton>(list, QStringLiteral("endDateBox"))->text(), QStringLiteral("2025-03-12"));
}

void TestOnlineOrderList::emptyOrderIdIsRefusedBeforeSending_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("id");
    for (const bool accept : {true, false}) {
        // The text "null" is refused like an empty id. With two answers and three ids the table
        // has six rows.
        for (const char *id : {"", " ", "null"})
            QTest::addRow("%s, id \"%s\"", accept ? "accept" : "reject", id) << accept << id;
    }
}

void TestOnlineOrderList::emptyOrderIdIsRefusedBeforeSending()
{
    QFETCH(bool, accept);
    QFETCH(QString, id);
    // Signing in has sent requests of its own, so the record is emptied before the call under
    // test.
    m_service->faults().clearRecorded();
    const OrderStatus status;
    QString refusal;
    try {
        // Calls the service class directly, so no check in the screen can hide a missing one here.
        // The call and the wait are both inside the try, so it doesn't matter which of them
        // throws.
        awaitTask(accept ? status.orderAcceptAll(id) : status.orderRejectAll(id));
    } catch (const std::invalid_argument &error) {
        refusal = QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        // The added words make the comparison below fail with a text that says what came instead.
        // If nothing is thrown, the text stays empty and fails too.
        refusal = QStringLiteral("sent, answered: ") + QString::fromUtf8(error.what());
    }
    QCOMPARE(refusal, QStringLiteral("an online order id is required"));
    m_service->settle();
    // The right exception doesn't prove that nothing was sent, so the recorded requests are
    // searched as well.
    for (const RecordedRequest &request : m_service->faults().requests())
        QVERIFY2(!request.path.startsWith(QStringLiteral("/myorders")), qPrintable(request.path));
}

void TestOnlineOrderList::orderWithoutIdIsSaidOnScreen_data()
{
    QTest::addColumn<OnlineOrderDelegate::Part>("part");
    // Ends with a comma because it is put in front of "items" in the reply.
    QTest::addColumn<QByteArray>("idMember"); // as the list's reply carries it
    // An order without any id, or with null, is offered neither answer; these are.
    for (const auto part : {OnlineOrderDelegate::Part::Accept, OnlineOrderDelegate::Part::Reject}) {
        const char *answer = part == OnlineOrderDelegate::Part::Accept ? "accept" : "reject";
        QTest::addRow("%s, id blank", answer) << part << QByteArray(R"("_id":"  ",)");
        QTest::addRow("%s, id the text null", answer) << part << QByteArray(R"("_id":"null",)");
    }
}

void TestOnlineOrderList::orderWithoutIdIsSaidOnScreen()
{
    QFETCH(OnlineOrderDelegate::Part, part);
    QFETCH(QByteArray, idMember);
    // The reply is written by hand because addOrder() always gives an order a proper id.
    const QByteArray item =
        R"({"productId":"65f0aa0000000000000000c1","productName":"Tata Salt 1kg","productPrice":100,)"
        R"("productImage":null,"quantity":2,"status":"pending","sellerId":")"
        + m_businessId.toUtf8() + R"(","sellerName":"Kirana Stores","_id":"65f0aa0000000000000000d1"})";
    m_service->faults().respond(QStringLiteral("/myorders"), 200,
                                "[{" + idMember + R"("items":[)" + item
                                    + R"(],"consumer":"Latha","createdAt":"2025-03-01T09:00:00.000Z","__v":0}])",
                                "GET");
    OnlineOrderList *list = openList();
    QVERIFY(list);
    choose(list, QStringLiteral("PENDING"));
    QCOMPARE(list->model()->rowCount(), 1);
    // Emptied after the list has loaded, so that only what the click causes is left to look at.
    m_service->faults().clearRecorded();

    clickPart(list, 0, part);
    // The same refusal as in the test above, but shown to the user with a capital letter.
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("An online order id is required")),
                             kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), kTryMs);
    QVERIFY(named(list, QStringLiteral("ordersView"))->isVisible());
    QCOMPARE(list->model()->rowCount(), 1);
    m_service->settle();
    // The slash at the end matters: it matches the paths of the answers but not the list's own
    // path.
    for (const RecordedRequest &request : m_service->faults().requests())
        QVERIFY2(!request.path.startsWith(QStringLiteral("/myorders/")), qPrintable(request.path));
}

// The pages are widgets, so this needs the main function that sets up a full QApplication.
QTEST_MAIN(TestOnlineOrderList)
#include "tst_onlineorderlist.moc"
