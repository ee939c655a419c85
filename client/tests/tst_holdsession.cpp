/*
 * Checks HoldSession against a local TestService whose FaultLayer records requests and can answer
 * them itself, lose a reply or run a callback when one arrives. A hold sends the ticket first,
 * then the order. With canned answers the tests judge the recorded requests; otherwise they read
 * the stored ticket and order back. Carts are written as texts such as "A:2,B:1". One service and
 * one account serve the whole run: init() clears faults and records, but stored orders stay, so
 * tests look up their own kotId.
 */
#include <chrono>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include "awaittask.h"
#include "core/models/order.h"
#include "core/net/httpclient.h"
#include "core/heldorders/billingservice.h"
#include "core/heldorders/holdsession.h"
#include "core/kot/kot.h"
#include "core/kot/kotservice.h"
#include "signedinclient.h"
#include "core/support/json.h"
#include "testjson.h"
#include "testservice.h"

using TestJson::bodyOf;

namespace {

const QString kEmail = QStringLiteral("waiter@table.test");
const QString kPassword = QStringLiteral("table-pass-1");
// Has the form of the ids that new orders take from the clock. No test stores a ticket under it,
// so tests that use it need canned answers for its paths.
const QString kHeldKotId = QStringLiteral("2024-03-05 14:07:09.123");

// The product a letter stands for; the shop's catalogue holds one for every letter.
Product productOf(const QString &letter)
{
    Product product;
    // The letter's code as four hex digits ends the id: 'A' is 0041, which makes
    // 65f0c0ffee00000000000041. The same letter thus gives the same product id each time, before
    // and after an edit.
    product.id = QStringLiteral("65f0c0ffee0000000000%1").arg(letter.at(0).unicode(), 4, 16, QLatin1Char('0'));
    product.name = letter;
    product.sellingPrice = 10;
    product.gstRate = QStringLiteral("18");
    // These are the parts of 10 with 18% in it: 10 / 1.18 = 8.47, the tax is 1.53, and half of the
    // unrounded 1.5254 is 0.76.
    product.baseSellingPrice = QStringLiteral("8.47");
    product.saleIGST = QStringLiteral("1.53");
    product.saleCGST = QStringLiteral("0.76");
    product.saleSGST = QStringLiteral("0.76");
    // A fixed time, so that two products made from one letter do not differ.
    product.createdAt = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    return product;
}

// "A:2,B:1.5" as cart lines; each letter is one product, its id and name.
QList<OrderItemInput> lines(const QString &text)
{
    QList<OrderItemInput> result;
    // An empty text gives no lines, which serves as "nothing held yet" or "every line removed".
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(':'));
        // Each part must have the form letter:quantity, as fields[1] is read without a check.
        result.append(OrderItemInput{.quantity = fields[1].toDouble(), .product = productOf(fields[0])});
    }
    return result;
}

// An empty kotId makes an order that is still to be created by its first hold; a filled one makes
// an edit of a held order.
std::shared_ptr<Order> order(const QString &kotId, const QString &text)
{
    return std::make_shared<Order>(
        Order{.id = QStringLiteral("-1"), .kotId = kotId, .orderItems = lines(text), .tableNo = QStringLiteral("4")});
}

// The entries of a ticket body as "name:quantity", the quantity as written.
QString entries(const Json &kotBody)
{
    QStringList result;
    // dump() shows the number as the JSON has it, so a quantity of two sent as a double reads
    // "2.0" here, while storedEntries() and linesText() give "2".
    for (const Json &item : kotBody.at("item"))
        result.append(toQString(item.at("name").get<std::string>()) + QLatin1Char(':')
                      + QString::fromStdString(item.at("quantity").dump()));
    return result.join(QLatin1Char(','));
}

// The service's ticket of `kotId` as "name:quantity" texts, oldest first.
QStringList storedEntries(const QString &kotId)
{
    QStringList result;
    const Kot ticket = Kot::fromMap(awaitTask(KOTService::getKot(kotId)).at("kot"));
    for (const Item &item : ticket.item)
        result.append(item.name + QLatin1Char(':') + QString::number(item.quantity));
    return result;
}

// What the entries of `kotId`'s ticket add up to, product by product ("name:quantity", by name).
QStringList ticketSums(const QString &kotId)
{
    // A QMap runs through its keys in order, which gives the sorting by name that the expected
    // lists rely on.
    QMap<QString, double> sums;
    const Kot ticket = Kot::fromMap(awaitTask(KOTService::getKot(kotId)).at("kot"));
    for (const Item &item : ticket.item) {
        // "Printed" is the marker that tests append to act as another till's printing; it is no
        // product.
        if (item.name != QLatin1String("Printed"))
            sums[item.name] += item.quantity;
    }
    QStringList result;
    for (auto sum = sums.cbegin(); sum != sums.cend(); ++sum) {
        // A product added and then taken off again sums to zero and is left out, just as it is
        // missing from the order.
        if (sum.value() != 0)
            result.append(sum.key() + QLatin1Char(':') + QString::number(sum.value()));
    }
    return result;
}

// Lines as "name:quantity", by name.
QStringList linesText(const QList<OrderItemInput> &lines)
{
    QStringList result;
    for (const OrderItemInput &line : lines)
        result.append(line.product->name.value_or(QString()) + QLatin1Char(':') + QString::number(line.quantity));
    // Sorted so that a comparison does not depend on the order of the lines in a cart or on a
    // bill.
    result.sort();
    return result;
}

// The held orders the service lists under `kotId`.
QList<Order> storedOrders(const QString &kotId)
{
    // A list and not a single order, so that a test can show that a resent request has made no
    // second one.
    QList<Order> result;
    for (const Json &map : awaitTask(BillingService().getAllBillingOrder())) {
        Order order = Order::fromMap(map);
        if (order.kotId == kotId)
            result.append(order);
    }
    return result;
}

} // namespace

class TestHoldSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void recordsTheChangeSinceTheLastHold_data();
    void recordsTheChangeSinceTheLastHold();
    void newOrderTakesItsIdFromTheClock();
    void heldIdIsOnePathSegment();
    void secondPressWhileHoldingSendsNothing();
    void pressAfterAHoldSendsOnlyTheChange();
    void failedStoreIsRetriedAlone();
    void failedTicketIsRetriedWithTheSameEntries();
    void changeAfterAFailedStoreSendsOnlyThatChange();
    void lostReplyIsResentUnchanged_data();
    void lostReplyIsResentUnchanged();
    void changeWhileHoldingReachesTicketAndOrder_data();
    void changeWhileHoldingReachesTicketAndOrder();
    void everyRoundOfChangesIsSentBeforeDone();
    void twoTillsOnOneOrder_data();
    void twoTillsOnOneOrder();
    void leftHoldIsFinishedBeforeTheNextEdit();

private:
    void answerEverything();
    int count(const QString &path, const QByteArray &method) const;

    // Made once in initTestCase() and shared, with its stored orders, by all tests.
    std::unique_ptr<TestService> m_service;
};

void TestHoldSession::initTestCase()
{
    // Comes before the service and the sign-in, so that files placed through QStandardPaths go to
    // test locations from the beginning.
    QStandardPaths::setTestModeEnabled(true);
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    const User user = signInNewAccount(*m_service, kEmail, kPassword);
    // Puts all 26 letters in the account's catalogue, so a new test can use any of them without
    // more set-up.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        m_service->addProduct(*user.id, productOf(QString(QLatin1Char(letter))));
}

void TestHoldSession::cleanupTestCase()
{
    m_service.reset();
}

// Later faults win, so a test adds its own after these.
void TestHoldSession::answerEverything()
{
    // Covers the requests of a hold for a new order and for kHeldKotId. A later edit of a new
    // order goes to the paths of its own id, for which the test must add answers itself.
    FaultLayer &faults = m_service->faults();
    faults.respond(QStringLiteral("/kot/new"), 201, "{\"kot\":{}}", "POST");
    faults.respond(QStringLiteral("/kot/") + kHeldKotId, 200, "{\"kot\":{}}", "PUT");
    faults.respond(QStringLiteral("/billingorder/new"), 201, "{\"success\":true}", "POST");
    faults.respond(QStringLiteral("/billingorder/") + kHeldKotId, 200, "{\"success\":true}", "PUT");
}

void TestHoldSession::init()
{
    // A fault left over from the test before would answer requests of the next one, and old
    // records would spoil its counts.
    m_service->faults().clearFaults();
    m_service->faults().clearRecorded();
}

int TestHoldSession::count(const QString &path, const QByteArray &method) const
{
    int result = 0;
    // requestsTo() is asked by path alone, so the method is compared here.
    for (const RecordedRequest &request : m_service->faults().requestsTo(path))
        result += request.method == method ? 1 : 0;
    return result;
}

// "before" is the state last held, "after" the cart now, and "expected" the ticket entries in the
// order they are sent: reductions and removals first, then increases and new lines as they stand
// in the cart.
void TestHoldSession::recordsTheChangeSinceTheLastHold_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("expected");

    QTest::newRow("new order") << false << ""
                               << "A:2,B:1"
                               << "A:2.0,B:1.0";
    // B from 3 to 1 gives -2 and C, now gone, gives -1; then A from 2 to 3 gives 1 and D is new
    // with 2.
    QTest::newRow("increases, decreases, removals, additions") << true << "A:2,B:3,C:1"
                                                               << "A:3,B:1,D:2"
                                                               << "B:-2.0,C:-1.0,A:1.0,D:2.0";
    // The list of entries is empty, but the test still expects both requests to be sent.
    QTest::newRow("unchanged edit") << true << "A:2,B:1"
                                    << "A:2,B:1"
                                    << "";
    QTest::newRow("fractional decrease") << true << "A:2.5"
                                         << "A:1"
                                         << "A:-1.5";
    // The increase of 0.00004 rounds to zero at four decimals, so no entry is made for it.
    QTest::newRow("increase below the fourth decimal") << true << "A:1"
                                                       << "A:1.00004"
                                                       << "";
    QTest::newRow("new line rounded to four decimals") << true << "A:1"
                                                       << "A:1,B:0.66666"
                                                       << "B:0.6667";
    // 1.25006 - 1 leaves 0.25006, which rounds up to 0.2501.
    QTest::newRow("increase rounded to four decimals") << true << "A:1"
                                                       << "A:1.25006"
                                                       << "A:0.2501";
    // Lines are matched by product and not by position: A has moved behind B and grown from 2 to
    // 3, which gives one entry of 1 and not -2 followed by 3.
    QTest::newRow("removed and added again") << true << "A:2,B:1"
                                             << "B:1,A:3"
                                             << "A:1.0";
    QTest::newRow("every line removed") << true << "A:2,B:1"
                                        << ""
                                        << "A:-2.0,B:-1.0";
}

void TestHoldSession::recordsTheChangeSinceTheLastHold()
{
    QFETCH(bool, edit);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, expected);
    answerEverything();

    // With an empty id the session creates ticket and order by POST; with an id it appends to the
    // one and updates the other by PUT.
    const QString kotId = edit ? kHeldKotId : QString();
    // Shared with the session, which writes the id of a new order into it; the last check reads
    // that id.
    auto current = order(kotId, after);
    HoldSession session(current, *order(kotId, before));
    const HoldOutcome outcome = awaitTask(session.hold());
    QVERIFY2(outcome.done, qPrintable(outcome.message));

    const QList<RecordedRequest> sent = m_service->faults().requests();
    // A hold without changes on its way makes exactly two requests, and their order matters: the
    // ticket, then the order.
    QCOMPARE(sent.size(), 2);
    const QString ticketPath = edit ? QStringLiteral("/kot/") + kHeldKotId : QStringLiteral("/kot/new");
    const QString orderPath = edit ? QStringLiteral("/billingorder/") + kHeldKotId
                                   : QStringLiteral("/billingorder/new");
    const QByteArray method = edit ? "PUT" : "POST";
    QCOMPARE(sent[0].method, method);
    QCOMPARE(sent[0].path, ticketPath);
    QCOMPARE(entries(bodyOf(sent[0])), expected);
    // An append carries the entries only; a new ticket also its id.
    QCOMPARE(bodyOf(sent[0]).contains("kotId"), !edit);
    QCOMPARE(sent[1].method, method);
    QCOMPARE(sent[1].path, orderPath);

    // The stored order is the whole current order, emptied or not.
    const Json stored = bodyOf(sent[1]);
    QCOMPARE(static_cast<int>(stored.at("orderItems").size()), static_cast<int>(current->orderItems.size()));
    QCOMPARE(toQString(stored.at("kotId").get<std::string>()), *current->kotId);
}

void TestHoldSession::newOrderTakesItsIdFromTheClock()
{
    answerEverything();
    auto current = order(QString(), QStringLiteral("A:2"));
    HoldSession session(current, *order(QString(), QString()));
    QVERIFY(awaitTask(session.hold()).done);

    const QString kotId = current->kotId.value_or(QString());
    // Year first, milliseconds last and a fixed width for each part, as in kHeldKotId, so ids sort
    // as texts in the order of their times.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                 .match(kotId)
                 .hasMatch(),
             qPrintable(kotId));
    // Both requests must carry the same id, since it is what ties the held order to its ticket.
    const auto sent = m_service->faults().requests();
    QCOMPARE(toQString(bodyOf(sent[0]).at("kotId").get<std::string>()), kotId);
    QCOMPARE(toQString(bodyOf(sent[1]).at("kotId").get<std::string>()), kotId);
    // Every entry is made at or after the moment that named the order.
    const QString createdAt = toQString(bodyOf(sent[0]).at("item")[0].at("createdAt").get<std::string>());
    QVERIFY2(createdAt >= kotId, qPrintable(createdAt));
}

void TestHoldSession::heldIdIsOnePathSegment()
{
    // Sent as it is, the slash would split the path, the question mark would begin a query and the
    // hash a fragment.
    const QString kotId = QStringLiteral("2024/03 05:07?x=1#y");
    FaultLayer &faults = m_service->faults();
    faults.respond(QStringLiteral("/kot/") + kotId, 200, "{}", "PUT");
    faults.respond(QStringLiteral("/billingorder/") + kotId, 200, "{}", "PUT");
    HoldSession session(order(kotId, QStringLiteral("A:2")), *order(kotId, QStringLiteral("A:1")));
    QVERIFY(awaitTask(session.hold()).done);

    const auto sent = m_service->faults().requests();
    QCOMPARE(sent.size(), 2);
    // The raw path shows the escapes, such as %2F for the slash and %23 for the hash. Faults are
    // matched by the decoded path, which is why respond() was given the plain id.
    QCOMPARE(sent[0].rawPath, QByteArray("/api/v1/kot/2024%2F03%2005%3A07%3Fx%3D1%23y"));
    QCOMPARE(sent[1].rawPath, QByteArray("/api/v1/billingorder/2024%2F03%2005%3A07%3Fx%3D1%23y"));
}

void TestHoldSession::secondPressWhileHoldingSendsNothing()
{
    answerEverything();
    auto current = order(QString(), QStringLiteral("A:2,B:1"));
    HoldSession session(current, *order(QString(), QString()));
    // A QCoro task starts running when it is created, so the first hold is already waiting for its
    // reply when the second press comes.
    QCoro::Task<HoldOutcome> first = session.hold();
    const HoldOutcome second = awaitTask(session.hold());
    QVERIFY(!second.done);
    // Not done, yet without a message: the extra press is ignored and not reported to the user as
    // an error.
    QVERIFY(second.message.isEmpty());
    QVERIFY(awaitTask(std::move(first)).done);

    QCOMPARE(count(QStringLiteral("/kot/new"), "POST"), 1);
    QCOMPARE(count(QStringLiteral("/billingorder/new"), "POST"), 1);
    QCOMPARE(m_service->faults().requests().size(), 2);
}

void TestHoldSession::pressAfterAHoldSendsOnlyTheChange()
{
    auto current = order(QString(), QStringLiteral("A:2"));
    HoldSession session(current, *order(QString(), QString()));
    answerEverything();
    QVERIFY(awaitTask(session.hold()).done);
    const QString kotId = *current->kotId;
    // The id is not known until the first hold has named the order, so the answers for its PUT
    // paths cannot be set up earlier.
    m_service->faults().respond(QStringLiteral("/kot/") + kotId, 200, "{}", "PUT");
    m_service->faults().respond(QStringLiteral("/billingorder/") + kotId, 200, "{}", "PUT");
    // Forgets the two POSTs, so the records below hold the second press alone.
    m_service->faults().clearRecorded();

    current->orderItems = lines(QStringLiteral("A:3"));
    QVERIFY(awaitTask(session.hold()).done);

    // The same ticket and the same held order, only the one added unit.
    QCOMPARE(*current->kotId, kotId);
    const auto sent = m_service->faults().requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].method, QByteArray("PUT"));
    QCOMPARE(sent[0].path, QStringLiteral("/kot/") + kotId);
    // The change is measured from the A:2 of the first hold. Measured from the empty order the
    // session was opened with, it would be 3.
    QCOMPARE(entries(bodyOf(sent[0])), QStringLiteral("A:1.0"));
    QCOMPARE(sent[1].method, QByteArray("PUT"));
    QCOMPARE(sent[1].path, QStringLiteral("/billingorder/") + kotId);
}

void TestHoldSession::failedStoreIsRetriedAlone()
{
    answerEverything();
    // Fails the first store alone. This fault is asked before the one from answerEverything(),
    // which takes over once it is used up.
    m_service->faults().respondTimes(QStringLiteral("/billingorder/new"), 1, 500, "{\"message\":\"Store is busy\"}",
                                     "POST");
    auto current = order(QString(), QStringLiteral("A:2,B:1"));
    HoldSession session(current, *order(QString(), QString()));

    const HoldOutcome failed = awaitTask(session.hold());
    QVERIFY(!failed.done);
    QCOMPARE(failed.message, QStringLiteral("Store is busy"));
    // The order has its id although the hold failed, because the ticket was created before the
    // store was tried.
    const QString kotId = *current->kotId;

    const HoldOutcome retried = awaitTask(session.hold());
    QVERIFY2(retried.done, qPrintable(retried.message));
    QCOMPARE(*current->kotId, kotId);
    // The ticket went through in the first round, so neither another POST nor an append may
    // follow, or the kitchen would get the entries twice.
    QCOMPARE(count(QStringLiteral("/kot/new"), "POST"), 1);
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/kot/") + kotId).size(), 0);
    const auto stores = m_service->faults().requestsTo(QStringLiteral("/billingorder/new"));
    QCOMPARE(stores.size(), 2);
    QCOMPARE(toQString(bodyOf(stores[1]).at("kotId").get<std::string>()), kotId);
}

void TestHoldSession::failedTicketIsRetriedWithTheSameEntries()
{
    answerEverything();
    m_service->faults().respondTimes(QStringLiteral("/kot/") + kHeldKotId, 1, 500, "{\"message\":\"Kitchen offline\"}",
                                     "PUT");
    auto current = order(kHeldKotId, QStringLiteral("A:1,C:2"));
    HoldSession session(current, *order(kHeldKotId, QStringLiteral("A:2")));

    QVERIFY(!awaitTask(session.hold()).done);
    // A failed ticket ends the round: the order is not stored, so the bill does not get ahead of
    // the kitchen.
    QCOMPARE(count(QStringLiteral("/billingorder/") + kHeldKotId, "PUT"), 0);
    QVERIFY(awaitTask(session.hold()).done);

    const auto tickets = m_service->faults().requestsTo(QStringLiteral("/kot/") + kHeldKotId);
    QCOMPARE(tickets.size(), 2);
    QCOMPARE(entries(bodyOf(tickets[0])), QStringLiteral("A:-1.0,C:2.0"));
    // Entries count as sent once the ticket request has succeeded. It had not, so the retry
    // carries the same two: A from 2 to 1 gives -1, and C is new with 2.
    QCOMPARE(entries(bodyOf(tickets[1])), QStringLiteral("A:-1.0,C:2.0"));
    QCOMPARE(count(QStringLiteral("/billingorder/") + kHeldKotId, "PUT"), 1);
}

void TestHoldSession::changeAfterAFailedStoreSendsOnlyThatChange()
{
    answerEverything();
    m_service->faults().respondTimes(QStringLiteral("/billingorder/") + kHeldKotId, 1, 503, "{\"message\":\"Later\"}",
                                     "PUT");
    auto current = order(kHeldKotId, QStringLiteral("A:3"));
    HoldSession session(current, *order(kHeldKotId, QStringLiteral("A:2")));
    QVERIFY(!awaitTask(session.hold()).done);

    // The ticket already took A:1 in the round whose store failed, so B alone is left for it,
    // while the order has to go again as a whole.
    current->orderItems = lines(QStringLiteral("A:3,B:1"));
    QVERIFY(awaitTask(session.hold()).done);

    const auto tickets = m_service->faults().requestsTo(QStringLiteral("/kot/") + kHeldKotId);
    QCOMPARE(tickets.size(), 2);
    QCOMPARE(entries(bodyOf(tickets[0])), QStringLiteral("A:1.0"));
    QCOMPARE(entries(bodyOf(tickets[1])), QStringLiteral("B:1.0"));
    const auto stores = m_service->faults().requestsTo(QStringLiteral("/billingorder/") + kHeldKotId);
    QCOMPARE(stores.size(), 2);
    // The order is sent complete, with the line that the failed store was to save and the one
    // added since.
    QCOMPARE(static_cast<int>(bodyOf(stores[1]).at("orderItems").size()), 2);
}

void TestHoldSession::lostReplyIsResentUnchanged_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("path"); // "<kotId>" stands for the order's kotId
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("printedMeanwhile"); // a kitchen ticket printed before the retry
    QTest::addColumn<QStringList>("ticket");

    // Expected tickets at the end of the test, oldest entry first. An entry stored twice by the
    // retry would make the list longer.
    const QStringList created{QStringLiteral("A:2"), QStringLiteral("B:1")};
    // The marker comes last, because it is added after the service has stored the lost round.
    const QStringList printed = created + QStringList{QStringLiteral("Printed:0")};
    // The order is held with A:2 and then edited to A:3,B:1, so the append adds A:1 and B:1.
    const QStringList appended{QStringLiteral("A:2"), QStringLiteral("A:1"), QStringLiteral("B:1")};
    QTest::newRow("new ticket") << false << "/kot/new" << QByteArray("POST") << false << created;
    QTest::newRow("new ticket grown meanwhile") << false << "/kot/new" << QByteArray("POST") << true << printed;
    QTest::newRow("new held order") << false << "/billingorder/new" << QByteArray("POST") << false << created;
    QTest::newRow("ticket append") << true << "/kot/<kotId>" << QByteArray("PUT") << false << appended;
    QTest::newRow("ticket append grown meanwhile")
        << true << "/kot/<kotId>" << QByteArray("PUT") << true << appended + QStringList{QStringLiteral("Printed:0")};
    QTest::newRow("held order update") << true << "/billingorder/<kotId>" << QByteArray("PUT") << false << appended;
}

// The service stores the request but its reply never arrives; the next press
// must neither be refused for ever nor record the entries twice.
void TestHoldSession::lostReplyIsResentUnchanged()
{
    using namespace std::chrono_literals;
    QFETCH(bool, edit);
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    QFETCH(bool, printedMeanwhile);
    QFETCH(QStringList, ticket);

    HttpClient &client = HttpClient::instance();
    const auto connectTimeout = client.connectTimeout();
    const auto receiveTimeout = client.receiveTimeout();
    // The HttpClient is shared by the whole process. The guard puts the timeouts back even when a
    // failing check leaves the function early.
    const auto restore = qScopeGuard([&] { client.setTimeouts(connectTimeout, receiveTimeout); });

    auto current = order(QString(), edit ? QStringLiteral("A:2") : QStringLiteral("A:2,B:1"));
    HoldSession session(current, *order(QString(), QString()));
    // Edit rows hold the order once without faults, so the round that loses its reply is an append
    // to an existing ticket.
    if (edit) {
        QVERIFY(awaitTask(session.hold()).done);
        current->orderItems = lines(QStringLiteral("A:3,B:1"));
    }
    // A new order has no id yet, and the rows for it have no "<kotId>" in their path to replace.
    const QString kotId = edit ? *current->kotId : QString();
    const QString faulted = QString(path).replace(QStringLiteral("<kotId>"), kotId);
    FaultLayer &faults = m_service->faults();
    faults.clearRecorded();
    // Read beforehand because the wait below looks for one more drop, whatever earlier tests have
    // added to the count.
    const int handedOn = faults.droppedReplies();
    faults.storeThenDrop(faulted, method);

    // A short receive timeout for the round whose reply is lost, long enough
    // for the replies of that round that do arrive on a busy machine; the usual
    // one for everything after it.
    client.setTimeouts(connectTimeout, 3s);
    // The hold fails for want of a reply within three seconds, although the service stores what it
    // was sent.
    QVERIFY(!awaitTask(session.hold()).done);
    client.setTimeouts(connectTimeout, receiveTimeout);
    // The request must have been handled before the test goes on; otherwise the marker or the
    // retry could get to the service ahead of it.
    QTRY_COMPARE_WITH_TIMEOUT(faults.droppedReplies(), handedOn + 1, kTryMs);
    if (printedMeanwhile) {
        const Item marker{.name = QStringLiteral("Printed"), .quantity = 0, .createdAt = QDateTime::currentDateTime()};
        // Goes through KOTService and past the session, so on the retry the ticket has an entry
        // that the session knows nothing of.
        awaitTask(KOTService::updateKot(Kot{.kotId = current->kotId, .item = {marker}}));
        // Drops the marker's own request and the lost round from the records, which leaves the
        // retry as the one ticket request to be counted.
        faults.clearRecorded();
    }
    const HoldOutcome retried = awaitTask(session.hold());
    QVERIFY2(retried.done, qPrintable(retried.message));
    QVERIFY(!session.isRunning());

    // The retry carries the very entries of the lost round, times and all.
    const QString ticketPath = edit ? QStringLiteral("/kot/") + *current->kotId : QStringLiteral("/kot/new");
    const QList<RecordedRequest> rounds = faults.requestsTo(ticketPath);
    QVERIFY(!rounds.isEmpty());
    for (const RecordedRequest &round : rounds)
        QCOMPARE(round.body, rounds.first().body);
    // Two ticket requests are expected, the lost one and its retry, or one where the records were
    // cleared after the printing.
    if (faulted == ticketPath)
        QCOMPARE(rounds.size(), printedMeanwhile ? 1 : 2);

    const QList<Order> held = storedOrders(*current->kotId);
    // A second order here would mean that the resent request was taken for a new one.
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.first().orderItems.size(), current->orderItems.size());
    QCOMPARE(storedEntries(*current->kotId), ticket);
}

void TestHoldSession::changeWhileHoldingReachesTicketAndOrder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("while the ticket is sent") << "/kot/new" << QByteArray("POST");
    QTest::newRow("while the order is stored") << "/billingorder/new" << QByteArray("POST");
}

// "+" pressed on the cart while its hold waits for the service: the kitchen
// hears of the second unit too, and the held order is what the ticket says.
void TestHoldSession::changeWhileHoldingReachesTicketAndOrder()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    auto current = order(QString(), QStringLiteral("A:1,B:1"));
    HoldSession session(current, *order(QString(), QString()));
    // Runs when the request arrives, when the session has already built it, so the second unit
    // cannot be part of that round.
    m_service->faults().whenRequested(path, method, [current] { current->orderItems[0].quantity = 2; });

    const HoldOutcome outcome = awaitTask(session.hold());
    QVERIFY2(outcome.done, qPrintable(outcome.message));
    QVERIFY(!session.isRunning());
    const QString kotId = *current->kotId;
    // The first round carried A:1 and B:1. The added unit follows as an entry of its own, before
    // hold() reports that it is done.
    QCOMPARE(storedEntries(kotId), (QStringList{QStringLiteral("A:1"), QStringLiteral("B:1"), QStringLiteral("A:1")}));
    const QList<Order> held = storedOrders(kotId);
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.first().orderItems.size(), 2);
    QCOMPARE(held.first().orderItems.at(0).quantity, 2.0);
    QCOMPARE(held.first().orderItems.at(1).quantity, 1.0);

    // The next press has nothing new for the kitchen.
    m_service->faults().clearRecorded();
    QVERIFY(awaitTask(session.hold()).done);
    const auto rounds = m_service->faults().requestsTo(QStringLiteral("/kot/") + kotId);
    // A press without changes still sends one append, with no entries in it.
    QCOMPARE(rounds.size(), 1);
    QCOMPARE(entries(bodyOf(rounds.first())), QString());
}

// The cashier goes on pressing "+" while each round of the hold is on its way:
// the hold is done only once the ticket and the order hold the last of it.
void TestHoldSession::everyRoundOfChangesIsSentBeforeDone()
{
    auto current = order(QString(), QStringLiteral("A:1"));
    HoldSession session(current, *order(QString(), QString()));
    FaultLayer &faults = m_service->faults();
    int presses = 0;
    // Sets itself up again for the next append, which takes a named std::function. It runs on the
    // POST and then on four PUTs, five presses in all, so A goes from 1 to 6. The order has its id
    // by the time the POST arrives, which the PUT path needs.
    std::function<void()> press = [&] {
        current->orderItems[0].quantity += 1;
        if (++presses < 5)
            faults.whenRequested(QStringLiteral("/kot/") + *current->kotId, "PUT", press);
    };
    faults.whenRequested(QStringLiteral("/kot/new"), "POST", press);

    const HoldOutcome outcome = awaitTask(session.hold());
    QVERIFY2(outcome.done, qPrintable(outcome.message));
    QCOMPARE(presses, 5);
    const QString kotId = *current->kotId;
    QCOMPARE(ticketSums(kotId), QStringList{QStringLiteral("A:6")});
    const QList<Order> held = storedOrders(kotId);
    QCOMPARE(held.size(), 1);
    QCOMPARE(linesText(held.first().orderItems), QStringList{QStringLiteral("A:6")});
    // The cart must still show the last press, and not be set back to what an earlier round had
    // sent.
    QCOMPARE(linesText(current->orderItems), QStringList{QStringLiteral("A:6")});
}

void TestHoldSession::twoTillsOnOneOrder_data()
{
    QTest::addColumn<QString>("interleaving");
    QTest::newRow("one after the other") << "sequential";
    QTest::newRow("the second holds while the first stores") << "during store";
    QTest::newRow("the second stores between the first's ticket and store") << "inside store";
    QTest::newRow("both at once") << "together";
}

// Two tills open the board's copy of [A:2, B:1]; one takes A to 3, the other
// A to 4 and adds C. However the requests interleave, the kitchen hears of
// each change once and the bill holds both: A:5, B:1, C:1.
void TestHoldSession::twoTillsOnOneOrder()
{
    QFETCH(QString, interleaving);
    auto made = order(QString(), QStringLiteral("A:2,B:1"));
    {
        // Makes the held order that both tills open. This session ends with the block and takes no
        // part in what follows.
        HoldSession first(made, *order(QString(), QString()));
        QVERIFY(awaitTask(first.hold()).done);
    }
    const QString kotId = *made->kotId;
    const QList<Order> board = storedOrders(kotId);
    QCOMPARE(board.size(), 1);
    // A newly stored order comes back with revision 0, so both tills start from the same state.
    QCOMPARE(board.first().revision, std::optional<qint64>(0));

    // Each till's cart is a copy of the board's order, changed.
    const auto cartOf = [&](const QString &text) {
        // Copied by way of its map, so that each till has an order object of its own and does not
        // see the other's changes.
        auto cart = std::make_shared<Order>(Order::fromMap(board.first().toMapForCopy()));
        cart->orderItems = lines(text);
        return cart;
    };
    // Against the held A:2,B:1 this till adds 1 of A, and the other adds 2 of A and 1 of C.
    // Together that makes 2 + 1 + 2 = 5 of A, where the later cart simply replacing the earlier
    // would leave 3 or 4.
    auto cart1 = cartOf(QStringLiteral("A:3,B:1"));
    auto cart2 = cartOf(QStringLiteral("A:4,B:1,C:1"));
    HoldSession till1(cart1, board.first());
    HoldSession till2(cart2, board.first());
    const QString orderPath = QStringLiteral("/billingorder/") + kotId;
    FaultLayer &faults = m_service->faults();

    HoldOutcome first;
    HoldOutcome second;
    if (interleaving == QLatin1String("sequential")) {
        first = awaitTask(till1.hold());
        second = awaitTask(till2.hold());
    } else if (interleaving == QLatin1String("during store")) {
        std::optional<QCoro::Task<HoldOutcome>> running;
        // Starts the second hold when the first till's store arrives and returns at once, so both
        // go on side by side. The optional keeps the task until it can be awaited.
        faults.whenRequested(orderPath, "PUT", [&] { running.emplace(till2.hold()); });
        first = awaitTask(till1.hold());
        // Fails the test if the callback did not run, before the empty optional is read.
        QVERIFY(running);
        second = awaitTask(std::move(*running));
    } else if (interleaving == QLatin1String("inside store")) {
        // Awaits the whole second hold inside the callback, so the other till's ticket and store
        // are through while the first till's store is still being handled. The first till thus
        // meets an order that has changed since it was read.
        faults.whenRequested(orderPath, "PUT", [&] { second = awaitTask(till2.hold()); });
        first = awaitTask(till1.hold());
    } else {
        // Both holds are started before either is awaited, so the order of the two awaits does not
        // settle which request comes first.
        QCoro::Task<HoldOutcome> one = till1.hold();
        QCoro::Task<HoldOutcome> two = till2.hold();
        first = awaitTask(std::move(one));
        second = awaitTask(std::move(two));
    }
    QVERIFY2(first.done, qPrintable(first.message));
    QVERIFY2(second.done, qPrintable(second.message));

    const QStringList both{QStringLiteral("A:5"), QStringLiteral("B:1"), QStringLiteral("C:1")};
    const QList<Order> held = storedOrders(kotId);
    QCOMPARE(held.size(), 1);
    QCOMPARE(linesText(held.first().orderItems), both);
    QCOMPARE(ticketSums(kotId), both);
    // The till that stored last shows what the bill holds.
    const bool secondLast = linesText(cart2->orderItems) == both;
    QVERIFY(secondLast || linesText(cart1->orderItems) == both);
}

// A round whose answer was lost is on the ticket; the cart is left, another
// till prints, and the order is edited again from the board: the left hold is
// finished first, and the kitchen hears of its change once.
void TestHoldSession::leftHoldIsFinishedBeforeTheNextEdit()
{
    using namespace std::chrono_literals;
    HttpClient &client = HttpClient::instance();
    const auto connectTimeout = client.connectTimeout();
    const auto receiveTimeout = client.receiveTimeout();
    const auto restore = qScopeGuard([&] { client.setTimeouts(connectTimeout, receiveTimeout); });

    auto made = order(QString(), QStringLiteral("A:2"));
    HoldSession first(made, *order(QString(), QString()));
    QVERIFY(awaitTask(first.hold()).done);
    const QString kotId = *made->kotId;
    // The held order before the edit, as a till would read it from the board; the left cart is
    // copied from it and compared with it.
    const Order board = storedOrders(kotId).first();

    FaultLayer &faults = m_service->faults();
    const int handedOn = faults.droppedReplies();
    faults.storeThenDrop(QStringLiteral("/kot/") + kotId, "PUT");
    {
        auto cart = std::make_shared<Order>(Order::fromMap(board.toMapForCopy()));
        cart->orderItems = lines(QStringLiteral("A:3,B:1"));
        // Ends with this block while its append is still unanswered, which is what leaves an
        // unfinished hold behind for the kotId.
        HoldSession left(cart, board);
        client.setTimeouts(connectTimeout, 3s);
        QVERIFY(!awaitTask(left.hold()).done);
        client.setTimeouts(connectTimeout, receiveTimeout);
        // A change the cart never sent before it was left.
        cart->orderItems = lines(QStringLiteral("A:3,B:1,C:7"));
    }
    // The lost append must be on the ticket before the marker is added, as the expected entries
    // have it ahead of "Printed:0".
    QTRY_COMPARE_WITH_TIMEOUT(faults.droppedReplies(), handedOn + 1, kTryMs);
    const Item marker{.name = QStringLiteral("Printed"), .quantity = 0, .createdAt = QDateTime::currentDateTime()};
    awaitTask(KOTService::updateKot(Kot{.kotId = kotId, .item = {marker}}));

    // The session object is gone by now, so the unfinished hold is looked up by kotId through
    // static functions.
    QVERIFY(HoldSession::hasLeftHold(kotId));
    const HoldOutcome finished = awaitTask(HoldSession::finishLeftHold(kotId));
    QVERIFY2(finished.done, qPrintable(finished.message));
    QVERIFY(!HoldSession::hasLeftHold(kotId));
    // C:7 is missing on purpose: finishing completes the round that was sent, not what was changed
    // in the cart after it.
    const QStringList held{QStringLiteral("A:3"), QStringLiteral("B:1")};
    // A:1 and B:1 stand here once, although the client never got the reply that would have told it
    // that they were stored.
    QCOMPARE(storedEntries(kotId),
             (QStringList{QStringLiteral("A:2"), QStringLiteral("A:1"), QStringLiteral("B:1"),
                          QStringLiteral("Printed:0")}));
    QCOMPARE(linesText(storedOrders(kotId).first().orderItems), held);
    // The outcome hands back the stored order, which the next edit must start from. Compared with
    // the older copy from the board, A:1 and B:1 would count as new again.
    QVERIFY(finished.stored);
    QCOMPARE(linesText(finished.stored->orderItems), held);

    // Edited again from what the finished hold stored: only the new change goes.
    auto cart = std::make_shared<Order>(Order::fromMap(finished.stored->toMapForCopy()));
    // Against the stored A:3,B:1 this is one more of B, so the append should hold that unit alone.
    cart->orderItems = lines(QStringLiteral("A:3,B:2"));
    HoldSession again(cart, *finished.stored);
    QVERIFY(awaitTask(again.hold()).done);
    // The sums agree with the order stored below; a change told to the kitchen twice would show
    // here as A:4 or B:3.
    QCOMPARE(ticketSums(kotId), (QStringList{QStringLiteral("A:3"), QStringLiteral("B:2")}));
    QCOMPARE(linesText(storedOrders(kotId).first().orderItems),
             (QStringList{QStringLiteral("A:3"), QStringLiteral("B:2")}));
}

QTEST_GUILESS_MAIN(TestHoldSession)
#include "tst_holdsession.moc"
