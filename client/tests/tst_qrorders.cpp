/*
 * Runs the signed-in app shell against a local service and follows QR orders from a customer's
 * request to the dialogs on the held-orders board. One service and account serve the whole run,
 * while init() builds a new shell with platform doubles and empties the board for each test.
 * Orders come in through placeQrOrder(), openBoard() shows the screen, and the tests then press
 * dialog buttons and compare widgets, timers, alarm plays and recorded requests. Accepting makes a
 * kitchen ticket first and then sends the accept under the same kotId; many checks rest on that
 * order.
 */
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/models/ordertype.h"
#include "core/net/apiv1service.h"
#include "core/net/httpclient.h"
#include "core/heldorders/billingservice.h"
#include "core/kot/kot.h"
#include "core/kot/kotservice.h"
#include "core/products/productservice.h"
#include "core/session/authservice.h"
#include "signedinshell.h"
#include "ui/app/navigator.h"
#include "core/support/appconfig.h"
#include "core/support/preferences.h"
#include "platformdoubles.h"
#include "screendriver.h"
#include "store/orderingkeystore.h"
#include "testjson.h"
#include "testservice.h"
#include "ui/heldorders/billinglistscreen.h"
#include "ui/heldorders/heldorderlistmodel.h"
#include "ui/onlineorders/qrorderdialogs.h"
#include "ui/sale/createsale.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

const QString kEmail = QStringLiteral("qr@udupikitchen.test");
const QString kPassword = QStringLiteral("qr-board-pass-1");

// A product as the product form sends it, its sale parts worked out from its price at 5 %.
Json productBody(const QString &name, const QString &price)
{
    const double selling = price.toDouble();
    // The price includes 5 % tax, so the base is price * 100 / 105. For 60 that is 57.14, with
    // 2.86 of tax split into two halves of 1.43.
    const double base = selling * 100 / 105;
    // Each amount is rounded by itself, so the parts needn't add up: 27.5 gives a tax of 1.31 but
    // halves of 0.65 each.
    const auto two = [](double value) { return QString::number(value, 'f', 2); };
    // "%3" stands twice because both halves are equal. The multi-argument arg() fills all places
    // in one pass, so a "%" inside a name is not replaced again.
    return TestJson::parse(QStringLiteral(R"({"name":"%1","purchasePrice":"20","sellingPrice":"%2","barCode":null,
        "quantity":"99999","hsn":"996331","id":null,"GSTRate":"5","saleSGST":"%3","saleCGST":"%3",
        "saleIGST":"%4","purchaseSGST":"0.48","purchaseCGST":"0.48","purchaseIGST":"0.95","condition":true,
        "baseSellingPrice":"%5","basePurchasePrice":"19.05","sellerName":null,"available":true,
        "GSTincluded":true,"mrp":"100","subProducts":[]})")
                               .arg(name, price, two((selling - base) / 2), two(selling - base), two(base)));
}

// One ordered line as placeQrOrder() sends it: the customer names a product id and a quantity, no
// price.
struct Line
{
    QString productId;
    double quantity;
};

} // namespace

class TestQrOrders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void placedQrOrderComesUpOnTheBoard();
    void dialogShowsTableAndLines_data();
    void dialogShowsTableAndLines();
    void acceptHoldsTheOrderWithItsTicket();
    void rejectRemovesIt();
    void alarmReplaysUntilTheLastAnswer_data();
    void alarmReplaysUntilTheLastAnswer();
    void oneDialogPerWaitingOrder();
    void failedTicketKeepsItsDialog();
    void eachDialogClosesItself();
    void aCoveredBoardWatchesNothing();
    void dialogsFollowTheBoardOnScreen();
    void failedAcceptKeepsItsDialogAndItsTicket_data();
    void failedAcceptKeepsItsDialogAndItsTicket();
    void laterQrOrderComesUpWithAutoRefreshOff();
    void refreshIconFetchesBothLists();
    void listStaysUnderTheDialogsAndTheRefresh();

private:
    QString placeQrOrder(const QString &tableNo, const QList<Line> &lines);
    void holdOrder(const QString &kotId, const QString &tableNo, const QString &productId);
    BillingListScreen *openBoard();
    QList<QDialog *> openDialogs(const QWidget *board) const;
    QDialog *dialogOfTable(const QWidget *board, const QString &tableNo) const;
    QList<RecordedRequest> requestsStartingWith(const QByteArray &method, const QString &prefix) const;

    // Lives from initTestCase() to the end of the run, so whatever a test stores is still there
    // for the next one until init() deletes it.
    std::unique_ptr<TestService> m_service;
    // Rebuilt for each test, which gives every test its own window, navigator and boards.
    std::unique_ptr<SignedInShell> m_shell;
    // Records alarm plays and cancelled notifications. It is rebuilt for each test, so both counts
    // start at zero.
    std::unique_ptr<PlatformDoubles> m_doubles;
    std::unique_ptr<QNetworkAccessManager> m_phone; // the customer's
    QString m_businessId;
    // Sent with each customer request in place of a sign-in, as the customer has no session.
    QByteArray m_orderingKey;
    // The service's ids of the two products, filled in once by initTestCase().
    QString m_dosa;
    QString m_coffee;
};

void TestQrOrders::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // An hour is longer than any test, so the splash screen's delayed replacement can't come due
    // in the middle of one.
    SplashScreen::setReplacementDelay(1h);
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_businessId = m_service->createAccount(kEmail, kPassword, QStringLiteral("Udupi Kitchen"));
    // Issued directly in the service's store, without a request.
    m_orderingKey = svc::OrderingKeyStore(m_service->service().service().store()).issue(m_businessId);
    m_phone = std::make_unique<QNetworkAccessManager>();

    // Cookie handling has to be ready before signing in, because the product requests below depend
    // on the session that the sign-in opens.
    awaitTask(ApiV1Service::initCookiesManager());
    QVERIFY(awaitTask(AuthService().signInRequest(kEmail, kPassword)));
    // Each entry carries a pointer to the member that receives the id, so creating a product and
    // remembering it stay in one loop.
    for (auto [name, price, id] : {std::tuple{QStringLiteral("Masala Dosa"), QStringLiteral("60"), &m_dosa},
                                   std::tuple{QStringLiteral("Filter Coffee"), QStringLiteral("27.5"), &m_coffee}}) {
        const ApiResponse created = awaitTask(
            ApiV1Service::postRequest(QStringLiteral("/inventory/new"), productBody(name, price)));
        *id = QString::fromStdString(created.data["inventory"]["_id"].get<std::string>());
    }
}

void TestQrOrders::init()
{
    // These intervals are static and outlive a test. Without the reset, the 40 ms alarm or the 100
    // ms refresh of one test would speed up the next and upset its exact counts.
    BillingListScreen::setRefreshInterval(30s);
    QrOrderDialogs::setAlarmInterval(10s);
    QrOrderDialogs::setWatchInterval(30s);
    // Put in place before the shell, so that the shell finds the doubles from its start.
    m_doubles = std::make_unique<PlatformDoubles>();
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());

    // Every test starts on an empty board.
    const BillingService service;
    // Deletes what earlier tests left behind. Both loops go over lists already fetched, so
    // deleting doesn't disturb them.
    for (const Json &qr : awaitTask(service.getAllQrOrder()))
        awaitTask(service.deleteQrOrder(QString::fromStdString(qr["_id"].get<std::string>())));
    for (const Json &held : awaitTask(service.getAllBillingOrder()))
        awaitTask(service.deleteBillingOrder(QString::fromStdString(held["kotId"].get<std::string>())));
    // Signing in and emptying the board sent requests too; they must not count in the test.
    m_service->faults().clearRecorded();
}

void TestQrOrders::cleanup()
{
    // The reverse of the order in init(): the shell goes while the doubles it uses still exist.
    m_shell.reset();
    m_doubles.reset();
}

// Places an order as a customer's phone would, through its own network manager and with the
// ordering key as its only credential. Returns the new order's id, or an empty string after a
// warning on any failure, so callers check isEmpty() first.
QString TestQrOrders::placeQrOrder(const QString &tableNo, const QList<Line> &lines)
{
    Json items = Json::array();
    for (const Line &line : lines)
        items.push_back(Json{{"productId", line.productId.toStdString()}, {"quantity", line.quantity}});
    const Json body{{"tableNo", tableNo.toStdString()}, {"orderItems", items}};
    QNetworkRequest request(QUrl(m_service->origin().toString() + QStringLiteral("/api/v1/customer/qrOrder")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Ordering-Key", m_orderingKey);
    QNetworkReply *reply = m_phone->post(request, TestJson::bytes(body));
    // Waiting this way keeps the event loop running, without which the reply could never finish.
    // After a timeout there is no status yet; it reads as 0 and takes the failure path below.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kTryMs))
        qWarning("QR order not answered in time");
    const QByteArray answer = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Body and status have been read by now; the reply belongs to the caller and would otherwise
    // stay until the manager goes.
    reply->deleteLater();
    if (status != 201) {
        qWarning("QR order not placed: %d %s", status, answer.constData());
        return {};
    }
    return QString::fromStdString(TestJson::parse(QString::fromUtf8(answer))["qrOrder"]["_id"].get<std::string>());
}

// Creates a held order without going through a QR order. It needs two requests, the billing order
// and its kitchen ticket, tied together only by the kotId they share.
void TestQrOrders::holdOrder(const QString &kotId, const QString &tableNo, const QString &productId)
{
    // A held order carries the product itself and not just its id, so the full product is fetched
    // first.
    const Product product = Product::fromMap(awaitTask(ProductService().getProduct(productId)).data.at("inventory"));
    Json body = Json::object();
    body["kotId"] = kotId.toStdString();
    body["tableNo"] = tableNo.toStdString();
    body["orderItems"] = Json::array({Json{{"price", 0}, {"quantity", 1}, {"product", product.toMapForBilling()}}});
    awaitTask(ApiV1Service::postRequest(QStringLiteral("/billingorder/new"), body));
    awaitTask(KOTService::createKot(
        Kot{.kotId = kotId,
            .item = {Item{
                .name = product.name.value_or(QString()), .quantity = 1, .createdAt = QDateTime::currentDateTime()}}}));
}

// Each call pushes another board on top, even when one is already open. The result is null if a
// different page ended up on top, so callers verify it.
BillingListScreen *TestQrOrders::openBoard()
{
    m_shell->open(QStringLiteral("/billing-list"), OrderType::sale);
    return qobject_cast<BillingListScreen *>(m_shell->topPage());
}

// Counts what the user can see. A dialog that is closed but not yet deleted is still a child of
// the board, hence the visibility check; only dialogs parented under this board are found.
QList<QDialog *> TestQrOrders::openDialogs(const QWidget *board) const
{
    QList<QDialog *> open;
    for (QDialog *dialog : board->findChildren<QDialog *>(QStringLiteral("qrOrderDialog"))) {
        if (dialog->isVisible())
            open.append(dialog);
    }
    return open;
}

// Finds a dialog by its title, so the table numbers within a test must differ. Returns null when
// no visible dialog matches.
QDialog *TestQrOrders::dialogOfTable(const QWidget *board, const QString &tableNo) const
{
    for (QDialog *dialog : openDialogs(board)) {
        if (named<QLabel>(dialog, QStringLiteral("qrTitle"))->text() == QStringLiteral("Table No ") + tableNo)
            return dialog;
    }
    return nullptr;
}

// For paths that end in an order id: the prefix finds them for any id, where requestsTo() needs
// the full path. The requests are copied in the order in which they were recorded.
QList<RecordedRequest> TestQrOrders::requestsStartingWith(const QByteArray &method, const QString &prefix) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : m_service->faults().requests()) {
        if (request.method == method && request.path.startsWith(prefix))
            found.append(request);
    }
    return found;
}

void TestQrOrders::placedQrOrderComesUpOnTheBoard()
{
    // Both preferences are off by default, and they are set before the board opens so that its
    // first fetch already works under them.
    Preferences::setBool(PreferenceKeys::buzzerQrOrder, true);
    Preferences::setBool(PreferenceKeys::refreshPendingOrders, true);
    QVERIFY(!placeQrOrder(QStringLiteral("9"), {{m_dosa, 2}, {m_coffee, 1}}).isEmpty());

    BillingListScreen *board = openBoard();
    QVERIFY(board);
    // Opening the board only starts the fetch. The macro keeps the event loop running and asks
    // again until the dialog is there or kTryMs is over.
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    QDialog *dialog = openDialogs(board).first();
    QCOMPARE(named<QLabel>(dialog, QStringLiteral("qrTitle"))->text(), QStringLiteral("Table No 9"));
    const QAbstractItemModel *rows = named<QListView>(dialog, QStringLiteral("qrLines"))->model();
    QCOMPARE(rows->rowCount(), 2);
    // Quantities show at least one decimal, so 2 appears as "2.0x"; the rows keep the order in
    // which the customer sent the lines.
    QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("2.0x   Masala Dosa"));
    QCOMPARE(rows->index(1, 0).data().toString(), QStringLiteral("1.0x   Filter Coffee"));
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 1);
    // The alarm sounds once at once; its first replay is 10 s away.
    QCOMPARE(m_doubles->alarm->plays, QList<QUrl>{AppConfig::current().alarmSoundUrl});
    QVERIFY(board->qrOrderDialogs()->alarmRunning());
    // No further fetch while the dialog waits, though auto-refresh is on.
    QVERIFY(!board->refreshTimerRunning());
    // Only its own buttons answer it: a click outside and Escape leave it open.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    m_service->settle();
    QVERIFY(dialog->isVisible());
    // Still the one play from the start: neither the key nor the click set the alarm off again.
    QCOMPARE(m_doubles->alarm->plays.size(), 1);
}

void TestQrOrders::dialogShowsTableAndLines_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");

    // A product fragment shared by two rows. It is pasted into the order text, so it must remain a
    // complete JSON object.
    const QByteArray paneer =
        R"({"_id":"p1","name":"Paneer Tikka","sellingPrice":220,"createdAt":"2024-03-01T10:00:00.000Z"})";
    // 1.25 keeps both of its decimals while 2 is shown as "2.0".
    QTest::newRow("a table and two lines") << QByteArray(
        R"({"_id":"65f0aa0000000000000000e1","tableNo":"12","orderItems":[{"price":220,"quantity":2,"product":)"
        + paneer
        + R"(},{"price":40,"quantity":1.25,"product":{"_id":"p2","name":"Butter Naan","sellingPrice":40,"createdAt":"2024-03-01T10:00:00.000Z"}}]})")
                                           << QStringLiteral("Table No 12")
                                           << QStringList{"2.0x   Paneer Tikka", "1.25x   Butter Naan"};
    // Without a table number the title shows the word "null"; the dialog still comes up, so the
    // order can be answered.
    QTest::newRow("no table sent") << QByteArray(
        R"({"_id":"65f0aa0000000000000000e2","orderItems":[{"price":220,"quantity":1,"product":)" + paneer + "}]}")
                                   << QStringLiteral("Table No null") << QStringList{"1.0x   Paneer Tikka"};
    // A table sent as a JSON number is shown like a text one, and an order without lines still
    // gets its dialog.
    QTest::newRow("a table as a number") << QByteArray(
        R"({"_id":"65f0aa0000000000000000e3","tableNo":4,"orderItems":[]})")
                                         << QStringLiteral("Table No 4") << QStringList{};
}

void TestQrOrders::dialogShowsTableAndLines()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    // The row's order is wrapped in the list the service would send, so the board fetches and
    // reads it in the usual way.
    m_service->faults().respond(QStringLiteral("/qrOrder/all"), 200, R"({"allQrOrder":[)" + order + "]}", "GET");

    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    QDialog *dialog = openDialogs(board).first();
    QCOMPARE(named<QLabel>(dialog, QStringLiteral("qrTitle"))->text(), title);
    const QAbstractItemModel *model = named<QListView>(dialog, QStringLiteral("qrLines"))->model();
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown.append(model->index(row, 0).data().toString());
    QCOMPARE(shown, rows);
    // Off by default: no alarm.
    QVERIFY(m_doubles->alarm->plays.isEmpty());
}

void TestQrOrders::acceptHoldsTheOrderWithItsTicket()
{
    const QString id = placeQrOrder(QStringLiteral("9"), {{m_dosa, 2}, {m_coffee, 1}});
    QVERIFY(!id.isEmpty());
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    // A guarded pointer turns null when the dialog is deleted, which is how the test sees later
    // that the dialog is really gone and not just hidden.
    QPointer<QDialog> dialog = openDialogs(board).first();
    // With the dialog waiting, the refresh rests; it must be running again at the end of the test.
    QVERIFY(!board->refreshTimerRunning());

    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("acceptButton")));
    QTRY_COMPARE_WITH_TIMEOUT(requestsStartingWith("POST", QStringLiteral("/qrOrder/accept/")).size(), 1, kTryMs);
    const RecordedRequest accept = requestsStartingWith("POST", QStringLiteral("/qrOrder/accept/")).first();
    QCOMPARE(accept.path, QStringLiteral("/qrOrder/accept/") + id);
    // The client makes up the kotId, so the test takes it from the accept request and checks
    // everything else against it.
    const QString kotId = QString::fromStdString(TestJson::bodyOf(accept)["kotId"].get<std::string>());
    // The kotId is a local timestamp with three decimals or, optionally, six: both "2024-03-05
    // 14:07:09.123" and the same with ".123456" match.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"))
                 .match(kotId)
                 .hasMatch(),
             qPrintable(kotId));

    // The ticket first, under the same kotId, then the accept.
    const QList<RecordedRequest> all = m_service->faults().requests();
    // Gives the position of the first POST to a path, or -1 if there is none.
    const auto at = [&](const QString &path) {
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).method == "POST" && all.at(i).path == path)
                return i;
        }
        return -1;
    };
    // Needed before the comparison below: a missing ticket gives -1, which would count as earlier
    // than the accept.
    QVERIFY(at(QStringLiteral("/kot/new")) >= 0);
    QVERIFY(at(QStringLiteral("/kot/new")) < at(accept.path));
    COMPARE_JSON(TestJson::bodyOf(m_service->faults().requestsTo(QStringLiteral("/kot/new")).first())["kotId"],
                 kotId.toStdString());
    // Read back from the service, to show that the ticket holds both lines with their names and
    // quantities and not only the right kotId.
    const Kot kot = Kot::fromMap(awaitTask(KOTService::getKot(kotId))["kot"]);
    QCOMPARE(kot.item.size(), 2);
    QCOMPARE(kot.item.at(0).name, QStringLiteral("Masala Dosa"));
    QCOMPARE(kot.item.at(0).quantity, 2.0);
    QCOMPARE(kot.item.at(1).name, QStringLiteral("Filter Coffee"));
    QCOMPARE(kot.item.at(1).quantity, 1.0);

    // The dialog is gone, the order is held under that kotId, the service lists it no more.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 1, kTryMs);
    QCOMPARE(board->model()->data(board->model()->index(0), HeldOrderListModel::KotIdRole).toString(), kotId);
    QCOMPARE(board->model()->data(board->model()->index(0), HeldOrderListModel::TableNoRole).toString(),
             QStringLiteral("9"));
    // The size is unsigned, and QCOMPARE wants both sides to have the same type, hence size_t(0).
    QCOMPARE(awaitTask(BillingService().getAllQrOrder()).size(), size_t(0));
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 0);
    // The board looks for new orders again, though its auto-refresh is off.
    QVERIFY(board->refreshTimerRunning());
}

void TestQrOrders::rejectRemovesIt()
{
    const QString id = placeQrOrder(QStringLiteral("4"), {{m_coffee, 3}});
    QVERIFY(!id.isEmpty());
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    QPointer<QDialog> dialog = openDialogs(board).first();

    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("rejectButton")));
    // The dialog goes as soon as the reject is pressed; the request may still be on its way, so it
    // is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/qrOrder/reject/") + id).size(), 1,
                              kTryMs);
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/qrOrder/reject/") + id).first().method,
             QByteArray("DELETE"));
    QTRY_VERIFY_WITH_TIMEOUT(named(board, QStringLiteral("emptyLabel"))->isVisible(), kTryMs);
    // The board shows its list while the reject is under way: the service has
    // the order gone once the reject's answer is in.
    QTRY_COMPARE_WITH_TIMEOUT(awaitTask(BillingService().getAllQrOrder()).size(), size_t(0), kTryMs);
    // Rejecting must leave nothing behind: no held order here, and no ticket or accept request
    // below.
    QCOMPARE(awaitTask(BillingService().getAllBillingOrder()).size(), size_t(0));
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/kot/new")).isEmpty());
    QVERIFY(requestsStartingWith("POST", QStringLiteral("/qrOrder/accept/")).isEmpty());
    QVERIFY(board->refreshTimerRunning());
}

void TestQrOrders::alarmReplaysUntilTheLastAnswer_data()
{
    QTest::addColumn<bool>("buzzer");
    QTest::newRow("notification on") << true;
    QTest::newRow("notification off") << false;
}

void TestQrOrders::alarmReplaysUntilTheLastAnswer()
{
    QFETCH(bool, buzzer);
    Preferences::setBool(PreferenceKeys::buzzerQrOrder, buzzer);
    // Set before the dialogs open. With the 10 s from init() the replays would come too late to be
    // counted.
    QrOrderDialogs::setAlarmInterval(40ms);
    QVERIFY(!placeQrOrder(QStringLiteral("1"), {{m_dosa, 1}}).isEmpty());
    QVERIFY(!placeQrOrder(QStringLiteral("2"), {{m_coffee, 1}}).isEmpty());
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 2, kTryMs);
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 2);
    // A reference to the live list, so that each size() below sees plays added since; a copy would
    // stay at its first count.
    const QList<QUrl> &plays = m_doubles->alarm->plays;

    if (buzzer) {
        // Three plays are the immediate one and at least two replays, so the timer is shown to
        // repeat and not to fire just once.
        QTRY_VERIFY_WITH_TIMEOUT(plays.size() >= 3, kTryMs);
        for (const QUrl &url : plays)
            QCOMPARE(url, AppConfig::current().alarmSoundUrl);
    }
    // The first answer leaves the alarm going.
    ScreenDriver::click(
        named<QAbstractButton>(dialogOfTable(board, QStringLiteral("2")), QStringLiteral("rejectButton")));
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 1);
    // Growth beyond this count proves that the alarm goes on for the order still waiting.
    const qsizetype afterFirst = plays.size();
    if (buzzer)
        QTRY_VERIFY_WITH_TIMEOUT(plays.size() > afterFirst, kTryMs);
    // Notifications are cancelled only with the last answer, so after the first of two the count
    // must still be 0.
    QCOMPARE(*m_doubles->cancels, 0);
    QVERIFY(!board->refreshTimerRunning());

    // The last answer stops it and cancels the pending notifications once.
    ScreenDriver::click(
        named<QAbstractButton>(dialogOfTable(board, QStringLiteral("1")), QStringLiteral("rejectButton")));
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 0, kTryMs);
    // With the buzzer preference off there is nothing to cancel, so the count stays 0.
    QTRY_COMPARE_WITH_TIMEOUT(*m_doubles->cancels, buzzer ? 1 : 0, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!board->qrOrderDialogs()->alarmRunning(), kTryMs);
    // After settle() the count has to be the same; a replay timer still running at 40 ms would
    // have added to it.
    const qsizetype afterLast = plays.size();
    m_service->settle();
    QCOMPARE(plays.size(), afterLast);
    QVERIFY(!board->qrOrderDialogs()->alarmRunning());
    QCOMPARE(*m_doubles->cancels, buzzer ? 1 : 0);
    if (!buzzer)
        QVERIFY(plays.isEmpty());
    // The refresh runs after the last answer whatever the auto-refresh preference says.
    QVERIFY(board->refreshTimerRunning());
}

void TestQrOrders::oneDialogPerWaitingOrder()
{
    Preferences::setBool(PreferenceKeys::buzzerQrOrder, true);
    QVERIFY(!placeQrOrder(QStringLiteral("6"), {{m_dosa, 1}}).isEmpty());
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);

    // Fetches that overlap list the same waiting order again.
    QList<Order> waiting;
    // Read from the service, so the list holds the very order, with the same id, that the open
    // dialog already shows.
    for (const Json &qr : awaitTask(BillingService().getAllQrOrder()))
        waiting.append(Order::fromMap(qr));
    board->qrOrderDialogs()->show(waiting);
    board->qrOrderDialogs()->show(waiting);
    m_service->settle();
    QCOMPARE(openDialogs(board).size(), 1);
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 1);
    // show() ran again twice, yet there is one play: a repeated order doesn't restart the alarm,
    // and the first replay is 10 s away.
    QCOMPARE(m_doubles->alarm->plays.size(), 1);

    // Answered once, however often its buttons are pressed.
    QPointer<QDialog> dialog = openDialogs(board).first();
    auto *reject = named<QAbstractButton>(dialog, QStringLiteral("rejectButton"));
    // The second press is made only if the dialog outlived the first, since the button is deleted
    // along with it. Two presses must still count as one answer, so the dialog count reaches 0 and
    // cancels stays at 1.
    reject->click();
    if (dialog)
        reject->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 0);
    QCOMPARE(*m_doubles->cancels, 1);

    // An order still listed after its dialog closed (its reject failed) comes up again.
    board->qrOrderDialogs()->show(waiting);
    // Orders are matched against the open dialogs only, not against past answers. Otherwise an
    // order whose reject failed would never come up again.
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 1);
    QVERIFY(!board->refreshTimerRunning());
}

void TestQrOrders::failedTicketKeepsItsDialog()
{
    const QString id = placeQrOrder(QStringLiteral("3"), {{m_dosa, 1}});
    QVERIFY(!id.isEmpty());
    // Only the first ticket request gets the error; the second press reaches the service and
    // succeeds.
    m_service->faults().respondTimes(QStringLiteral("/kot/new"), 1, 500, R"({"message":"Kitchen printer offline"})",
                                     "POST");
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    QPointer<QDialog> dialog = openDialogs(board).first();
    auto *accept = named<QAbstractButton>(dialog, QStringLiteral("acceptButton"));

    ScreenDriver::click(accept);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/kot/new")).size(), 1, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Kitchen printer offline")), kTryMs);
    // The dialog is disabled while its answer is under way. Being enabled again shows that the
    // failure was handled and the buttons can be used for another try.
    QTRY_VERIFY_WITH_TIMEOUT(dialog && dialog->isEnabled(), kTryMs);
    QVERIFY(dialog->isVisible());
    // The accept follows the ticket, so without a ticket it must not have been sent.
    QVERIFY(requestsStartingWith("POST", QStringLiteral("/qrOrder/accept/")).isEmpty());
    // Counted as answered: the alarm is off and the board refreshes again.
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 0);
    QVERIFY(board->refreshTimerRunning());

    // A new millisecond, a new kotId.
    const qint64 firstTry = QDateTime::currentMSecsSinceEpoch();
    // The kotId comes from the clock in milliseconds. Waiting until the clock has moved on makes
    // sure that the second try can't get the same one by chance.
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > firstTry, kTryMs);
    ScreenDriver::click(accept);
    QTRY_COMPARE_WITH_TIMEOUT(requestsStartingWith("POST", QStringLiteral("/qrOrder/accept/")).size(), 1, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    const QList<RecordedRequest> tickets = m_service->faults().requestsTo(QStringLiteral("/kot/new"));
    QCOMPARE(tickets.size(), 2);
    const Json first = TestJson::bodyOf(tickets.at(0))["kotId"];
    const Json second = TestJson::bodyOf(tickets.at(1))["kotId"];
    // As the first ticket was never made, its kotId is given up; the accept has to carry the
    // second one.
    QVERIFY(first != second);
    COMPARE_JSON(TestJson::bodyOf(requestsStartingWith("POST", QStringLiteral("/qrOrder/accept/")).first())["kotId"],
                 second);
    // The order was already counted as answered after the failed try, so accepting it now leaves
    // the count at 0.
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 1, kTryMs);
}

void TestQrOrders::eachDialogClosesItself()
{
    const QString older = placeQrOrder(QStringLiteral("1"), {{m_dosa, 1}});
    const QString newer = placeQrOrder(QStringLiteral("2"), {{m_coffee, 2}});
    QVERIFY(!older.isEmpty() && !newer.isEmpty());
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 2, kTryMs);
    // The later order lies on top, so the two dialogs are told apart by table number and not by
    // their position in the list.
    QPointer<QDialog> bottom = dialogOfTable(board, QStringLiteral("1"));
    QPointer<QDialog> top = dialogOfTable(board, QStringLiteral("2"));
    QVERIFY(bottom && top);

    // While the top order's ticket is being made, the bottom order is rejected.
    bool bottomClosedByItsAnswer = false;
    bool topStillOpen = false;
    // Runs when the ticket request for the top order comes in, so its accept is caught halfway.
    // The results go into flags because a failed QVERIFY in here would leave only the lambda and
    // not the test.
    m_service->faults().whenRequested(QStringLiteral("/kot/new"), "POST", [&] {
        named<QAbstractButton>(bottom, QStringLiteral("rejectButton"))->click();
        // Gives the bottom dialog the chance to close before the flags are read.
        QCoreApplication::processEvents();
        bottomClosedByItsAnswer = !bottom || !bottom->isVisible();
        topStillOpen = top && top->isVisible();
    });
    ScreenDriver::click(named<QAbstractButton>(top, QStringLiteral("acceptButton")));
    // Waits for both dialogs to go, by which time the callback has run; it refers to local
    // variables of this test.
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 0, kTryMs);
    QVERIFY(bottomClosedByItsAnswer);
    QVERIFY(topStillOpen);

    QTRY_COMPARE_WITH_TIMEOUT(requestsStartingWith("POST", QStringLiteral("/qrOrder/accept/")).size(), 1, kTryMs);
    // The ids prove that each answer went to its own order: table 2 was accepted, table 1
    // rejected.
    QCOMPARE(requestsStartingWith("POST", QStringLiteral("/qrOrder/accept/")).first().path,
             QStringLiteral("/qrOrder/accept/") + newer);
    QTRY_COMPARE_WITH_TIMEOUT(requestsStartingWith("DELETE", QStringLiteral("/qrOrder/reject/")).size(), 1, kTryMs);
    QCOMPARE(requestsStartingWith("DELETE", QStringLiteral("/qrOrder/reject/")).first().path,
             QStringLiteral("/qrOrder/reject/") + older);
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 1, kTryMs);
    QCOMPARE(board->model()->data(board->model()->index(0), HeldOrderListModel::TableNoRole).toString(),
             QStringLiteral("2"));
    QCOMPARE(board->qrOrderDialogs()->dialogCount(), 0);
}

// Board, Edit, Continue: a second board over the cart over the first. Only
// the board on screen fetches and shows QR orders, with one alarm.
void TestQrOrders::aCoveredBoardWatchesNothing()
{
    Preferences::setBool(PreferenceKeys::buzzerQrOrder, true);
    Preferences::setBool(PreferenceKeys::refreshPendingOrders, true);
    // So short that a covered board still fetching would soon show the QR order as well.
    BillingListScreen::setRefreshInterval(100ms);
    // Provides the card whose Edit button leads to the cart; the fixed kotId only has to be unique
    // on an empty board.
    holdOrder(QStringLiteral("2024-03-05 14:07:09.123"), QStringLiteral("3"), m_dosa);
    QPointer<BillingListScreen> first = openBoard();
    QVERIFY(first);
    QTRY_COMPARE_WITH_TIMEOUT(first->model()->rowCount(), 1, kTryMs);
    QVERIFY(first->refreshTimerRunning());

    // The card's buttons are painted by the delegate and are not widgets, so the click goes to the
    // viewport at the place partRect() gives for Edit.
    const QRect card = first->view()->visualRect(first->model()->index(0));
    QTest::mouseClick(first->view()->viewport(), Qt::LeftButton, {},
                      HeldOrderDelegate::partRect(card, HeldOrderDelegate::Part::Edit).center());
    CreateSale *cart = nullptr;
    // The assignment sits inside the condition so that each poll looks at the top page again; the
    // cast gives null until the cart is there.
    QTRY_VERIFY_WITH_TIMEOUT((cart = qobject_cast<CreateSale *>(m_shell->topPage())), kTryMs);
    QVERIFY(!first->refreshTimerRunning());
    ScreenDriver::click(named<QAbstractButton>(cart, QStringLiteral("continueButton")));
    BillingListScreen *second = nullptr;
    // It must be a different board from the first, not the first one uncovered again.
    QTRY_VERIFY_WITH_TIMEOUT((second = qobject_cast<BillingListScreen *>(m_shell->topPage())) && second != first,
                             kTryMs);
    QVERIFY(second->refreshTimerRunning());
    QVERIFY(!first->refreshTimerRunning());

    QVERIFY(!placeQrOrder(QStringLiteral("9"), {{m_coffee, 1}}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(second).size(), 1, kTryMs);
    QCOMPARE(second->qrOrderDialogs()->dialogCount(), 1);
    // Searches hidden dialogs too, so the covered board must not even own one.
    QVERIFY(first->findChildren<QDialog *>(QStringLiteral("qrOrderDialog")).isEmpty());
    QCOMPARE(m_doubles->alarm->plays.size(), 1);
    QVERIFY(!first->refreshTimerRunning());
    // Neither board refreshes now: the first because it is covered, the second because a dialog is
    // waiting on it.
    QVERIFY(!second->refreshTimerRunning());

    // Answered on the board on screen: silence, and that board looks again.
    ScreenDriver::click(named<QAbstractButton>(openDialogs(second).first(), QStringLiteral("rejectButton")));
    QTRY_COMPARE_WITH_TIMEOUT(second->qrOrderDialogs()->dialogCount(), 0, kTryMs);
    QVERIFY(!second->qrOrderDialogs()->alarmRunning());
    QCOMPARE(*m_doubles->cancels, 1);
    QVERIFY(second->refreshTimerRunning());
    QVERIFY(!first->refreshTimerRunning());
    QVERIFY(first->findChildren<QDialog *>(QStringLiteral("qrOrderDialog")).isEmpty());
}

// A board opened over one with waiting dialogs takes them over, and gives
// them back when it closes; with no board left they go with the alarm.
void TestQrOrders::dialogsFollowTheBoardOnScreen()
{
    Preferences::setBool(PreferenceKeys::buzzerQrOrder, true);
    QVERIFY(!placeQrOrder(QStringLiteral("5"), {{m_dosa, 1}}).isEmpty());
    QPointer<BillingListScreen> first = openBoard();
    QVERIFY(first);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(first).size(), 1, kTryMs);

    // Clears the first board's fetch, so that the single request counted below is the second
    // board's own.
    m_service->faults().clearRecorded();
    QPointer<BillingListScreen> second = openBoard();
    QVERIFY(second && second != first);
    // Checked without waiting: the dialog has to move over while the board opens, before that
    // board's own fetch can answer.
    QCOMPARE(openDialogs(second).size(), 1);
    // Its own fetch lists the same order again: still one dialog, one alarm.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/qrOrder/all")).size(), 1, kTryMs);
    m_service->settle();
    QCOMPARE(openDialogs(second).size(), 1);
    QCOMPARE(second->findChildren<QDialog *>(QStringLiteral("qrOrderDialog")).size(), 1);
    QVERIFY(first->findChildren<QDialog *>(QStringLiteral("qrOrderDialog")).isEmpty());
    QCOMPARE(second->qrOrderDialogs()->dialogCount(), 1);
    // Moving the dialog must not sound the alarm again.
    QCOMPARE(m_doubles->alarm->plays.size(), 1);
    QVERIFY(!second->refreshTimerRunning());

    m_shell->navigator().pop();
    QTRY_VERIFY_WITH_TIMEOUT(!second, kTryMs);
    // The dialog is back on the first board, with its alarm still running and the refresh still at
    // rest.
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(first).size(), 1, kTryMs);
    QCOMPARE(first->qrOrderDialogs()->dialogCount(), 1);
    QVERIFY(first->qrOrderDialogs()->alarmRunning());
    QVERIFY(!first->refreshTimerRunning());

    // The predicate accepts no page, so every page is popped, the first board included.
    m_shell->navigator().popUntil([](const RouteEntryInfo &) { return false; });
    QTRY_VERIFY_WITH_TIMEOUT(!first, kTryMs);
    // There is no board left to ask, so the shared instance is read directly.
    QCOMPARE(QrOrderDialogs::instance().dialogCount(), 0);
    QVERIFY(!QrOrderDialogs::instance().alarmRunning());
}

void TestQrOrders::failedAcceptKeepsItsDialogAndItsTicket_data()
{
    QTest::addColumn<bool>("answered"); // the service refused it; else its answer was lost
    QTest::newRow("refused") << true;
    QTest::newRow("answer lost") << false;
}

// Exactly one ticket and one held order, however the first accept failed.
void TestQrOrders::failedAcceptKeepsItsDialogAndItsTicket()
{
    using namespace std::chrono_literals;
    QFETCH(bool, answered);
    // Two lines, so that the ticket read back at the end can be checked for completeness.
    const QString id = placeQrOrder(QStringLiteral("8"), {{m_dosa, 2}, {m_coffee, 1}});
    QVERIFY(!id.isEmpty());
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    QPointer<QDialog> dialog = openDialogs(board).first();
    auto *accept = named<QAbstractButton>(dialog, QStringLiteral("acceptButton"));
    auto *message = named<QLabel>(dialog, QStringLiteral("qrMessage"));
    QVERIFY(!message->isVisible());

    FaultLayer &faults = m_service->faults();
    const QString acceptPath = QStringLiteral("/qrOrder/accept/") + id;
    HttpClient &client = HttpClient::instance();
    // The client is shared by the whole run. The old timeouts are kept here, and the guard puts
    // them back even when a failed check leaves the test early.
    const auto connectTimeout = client.connectTimeout();
    const auto receiveTimeout = client.receiveTimeout();
    const auto restore = qScopeGuard([&] { client.setTimeouts(connectTimeout, receiveTimeout); });
    // The counter may already stand above zero, so the check below expects one more than this and
    // not a fixed number.
    const int handedOn = faults.droppedReplies();
    if (answered) {
        // Answered in the service's place, and only once: the order is still waiting when accept
        // is pressed again.
        faults.respondTimes(acceptPath, 1, 409, R"({"message":"Table 8 is being served"})", "POST");
    } else {
        // The service accepts the order but its answer never arrives, so the client learns of it
        // only through the receive timeout, cut to 3 s here to end the wait early.
        faults.storeThenDrop(acceptPath, "POST");
        client.setTimeouts(connectTimeout, 3s);
    }
    ScreenDriver::click(accept);
    QTRY_VERIFY_WITH_TIMEOUT(dialog && dialog->isEnabled(), kTryMs);
    // Put back before the second press, which should get the usual time for its answer.
    client.setTimeouts(connectTimeout, receiveTimeout);
    QVERIFY(dialog->isVisible());
    QVERIFY(message->isVisible());
    if (answered)
        QCOMPARE(message->text(), QStringLiteral("Table 8 is being served"));
    else
        QVERIFY(!message->text().isEmpty());
    if (!answered)
        QTRY_COMPARE_WITH_TIMEOUT(faults.droppedReplies(), handedOn + 1, kTryMs);
    // The ticket was made before the accept failed, so it exists already and mustn't be made
    // again.
    QCOMPARE(faults.requestsTo(QStringLiteral("/kot/new")).size(), 1);

    // In the lost-answer row the service has already accepted this order. The repeat still has to
    // succeed and mustn't hold the order a second time.
    ScreenDriver::click(accept);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, kTryMs);
    // One ticket, made once, and the order held under its kotId.
    const QList<RecordedRequest> tickets = faults.requestsTo(QStringLiteral("/kot/new"));
    // Unlike a failed ticket, which gets a new kotId, a finished ticket is kept: the second accept
    // goes out under the same kotId as the first.
    QCOMPARE(tickets.size(), 1);
    const Json kotId = TestJson::bodyOf(tickets.first())["kotId"];
    const QList<RecordedRequest> accepts = faults.requestsTo(acceptPath);
    QCOMPARE(accepts.size(), 2);
    for (const RecordedRequest &sent : accepts)
        COMPARE_JSON(TestJson::bodyOf(sent)["kotId"], kotId);
    const QString kot = QString::fromStdString(kotId.get<std::string>());
    QCOMPARE(Kot::fromMap(awaitTask(KOTService::getKot(kot))["kot"]).item.size(), 2);
    const auto held = awaitTask(BillingService().getAllBillingOrder());
    // One held order in both rows, though in the lost-answer row the accept reached the service
    // twice.
    QCOMPARE(held.size(), size_t(1));
    COMPARE_JSON(held.at(0)["kotId"], kotId);
    QCOMPARE(awaitTask(BillingService().getAllQrOrder()).size(), size_t(0));
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 1, kTryMs);
}

// Auto refresh is off by default: the QR orders are watched all the same.
void TestQrOrders::laterQrOrderComesUpWithAutoRefreshOff()
{
    Preferences::setBool(PreferenceKeys::buzzerQrOrder, true);
    // Watching for QR orders has its own interval, apart from the refresh timer, and takes the
    // short value before the board opens.
    QrOrderDialogs::setWatchInterval(100ms);
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    // The empty label means the first fetch is done, so an order placed after it can only be found
    // by a later one.
    QTRY_VERIFY_WITH_TIMEOUT(named(board, QStringLiteral("emptyLabel"))->isVisible(), kTryMs);
    // The refresh timer is off, which leaves the watch as the only way for the order to come up.
    QVERIFY(!board->refreshTimerRunning());

    QVERIFY(!placeQrOrder(QStringLiteral("11"), {{m_dosa, 1}}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    QVERIFY(dialogOfTable(board, QStringLiteral("11")));
    QCOMPARE(m_doubles->alarm->plays.size(), 1);
}

void TestQrOrders::refreshIconFetchesBothLists()
{
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    // Waits for the opening fetch to finish; otherwise it could be counted as the icon's or find
    // the order by itself.
    QTRY_VERIFY_WITH_TIMEOUT(named(board, QStringLiteral("emptyLabel"))->isVisible(), kTryMs);
    QVERIFY(!placeQrOrder(QStringLiteral("12"), {{m_coffee, 2}}).isEmpty());
    m_service->faults().clearRecorded();

    ScreenDriver::click(named<QAbstractButton>(board, QStringLiteral("refreshButton")));
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    // Exactly one fetch belongs to the click, as the watch interval of 30 s from init() keeps
    // others out.
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/qrOrder/all")).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/billingOrder/all")).size(), 1, kTryMs);
}

// The held orders stay on screen under a QR order's dialog, and while they
// are fetched again.
void TestQrOrders::listStaysUnderTheDialogsAndTheRefresh()
{
    holdOrder(QStringLiteral("2024-03-06 19:30:00.000"), QStringLiteral("3"), m_dosa);
    QVERIFY(!placeQrOrder(QStringLiteral("6"), {{m_coffee, 1}}).isEmpty());
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(board).size(), 1, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(board->model()->rowCount(), 1, kTryMs);
    QWidget *list = named(board, QStringLiteral("billsView"));
    // The list has to be visible before the refresh starts, or the flag below would say nothing
    // about it staying.
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), kTryMs);

    bool shownWhileLoading = false;
    // Looks at the list while the fetch is still unanswered. The flag starts as false, so it also
    // fails the test if the request never comes.
    m_service->faults().whenRequested(QStringLiteral("/billingOrder/all"), "GET",
                                      [&] { shownWhileLoading = list->isVisible(); });
    m_service->faults().clearRecorded();
    ScreenDriver::click(named<QAbstractButton>(board, QStringLiteral("refreshButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, QStringLiteral("Bills Refreshed")), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/qrOrder/all")).size(), 1, kTryMs);
    m_service->settle();
    // Read only after the refresh has been announced and things have settled, when the callback
    // has had its chance to run.
    QVERIFY(shownWhileLoading);
    QVERIFY(list->isVisible());
    QCOMPARE(board->model()->rowCount(), 1);
    // The refresh listed the same QR order again, and its dialog must not have been doubled.
    QCOMPARE(openDialogs(board).size(), 1);
}

// The class with Q_OBJECT stands in this .cpp, so its moc output is included below it and not
// compiled separately.
QTEST_MAIN(TestQrOrders)
#include "tst_qrorders.moc"
