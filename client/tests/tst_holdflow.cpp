// The whole road of a table order through the real service: the demo shop's
// held orders and products read back, a new order held, edited and held again,
// and the ticket holding exactly the changes.
#include <QTest>

#include "awaittask.h"
#include "core/models/order.h"
#include "core/heldorders/billingservice.h"
#include "core/heldorders/holdsession.h"
#include "core/kot/kot.h"
#include "core/kot/kotservice.h"
#include "core/products/searchproductservices.h"
#include "core/session/authservice.h"
#include "seed/demoseed.h"
#include "testservice.h"

namespace {

// QString::number() drops needless decimals, so a quantity of 2.0 reads ":2" and 1.5 reads ":1.5".
QStringList entryTexts(const QList<Item> &items)
{
    QStringList texts;
    for (const auto &item : items)
        texts.append(item.name + QLatin1Char(':') + QString::number(item.quantity));
    return texts;
}

// Asks the service on each call, so the tests compare what is stored and not what the client still
// holds.
Kot ticketOf(const QString &kotId)
{
    const Json body = awaitTask(KOTService::getKot(kotId));
    return Kot::fromMap(body.at("kot"));
}

QList<Order> heldOrders()
{
    QList<Order> orders;
    for (const Json &map : awaitTask(BillingService().getAllBillingOrder()))
        orders.append(Order::fromMap(map));
    return orders;
}

} // namespace

// Each test has a service of its own, newly seeded and signed in, because a hold adds orders and
// ticket entries while demoHeldOrdersReadBack() counts on exactly three orders.
class TestHoldFlow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;
    // The first catalogue page, read in init(); tests pick products from it by index.
    QList<Product> m_products;

private Q_SLOTS:
    void init()
    {
        // The steps depend on each other: the service must run before its store is seeded, the
        // seeding yields the password for the sign-in, and the products are asked for once signed
        // in.
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        QString error;
        const auto seeded = svc::seedDemo(m_service->service().store(), &error);
        QVERIFY2(seeded && seeded->created, qPrintable(error));
        QVERIFY(awaitTask(AuthService().signInRequest(svc::kDemoEmail, seeded->password)));
        m_products = awaitTask(SearchProductServices().allproduct(1));
        QCOMPARE(m_products.size(), 20);
    }

    void cleanup() { m_service.reset(); }

    void demoHeldOrdersReadBack()
    {
        const auto orders = heldOrders();
        QCOMPARE(orders.size(), 3);
        for (const auto &order : orders) {
            QVERIFY(order.kotId && !order.kotId->isEmpty());
            QVERIFY(!order.orderItems.isEmpty());
            // Every demo ticket reads back and belongs to its order.
            const Kot ticket = ticketOf(*order.kotId);
            QCOMPARE(ticket.kotId, order.kotId);
            QVERIFY(!ticket.item.isEmpty());
        }
    }

    void holdEditAndHoldAgain()
    {
        // Without a kotId the first hold creates the ticket and writes the new id into this shared
        // order.
        auto order = std::make_shared<Order>(Order{.id = QStringLiteral("-1"), .tableNo = QStringLiteral("12")});
        order->orderItems = {OrderItemInput{.quantity = 2, .product = m_products[0]},
                             OrderItemInput{.quantity = 1.5, .product = m_products[1]}};
        // The second argument is the state last held. It is empty here, so both lines count as
        // new.
        HoldSession session(order, Order{});
        const HoldOutcome first = awaitTask(session.hold());
        QVERIFY2(first.done, qPrintable(first.message));
        QVERIFY(order->kotId && !order->kotId->isEmpty());
        const QString kotId = *order->kotId;
        const QString a = *m_products[0].name;
        const QString b = *m_products[1].name;
        const QString c = *m_products[2].name;
        QCOMPARE(entryTexts(ticketOf(kotId).item), QStringList({a + ":2", b + ":1.5"}));

        // Edit: one more of A, B removed, C added.
        order->orderItems = {OrderItemInput{.quantity = 3, .product = m_products[0]},
                             OrderItemInput{.quantity = 1, .product = m_products[2]}};
        // The session compares with what the first hold sent: A from 2 to 3 gives 1, B from 1.5 to
        // nothing gives -1.5, and C is new with 1.
        const HoldOutcome second = awaitTask(session.hold());
        QVERIFY2(second.done, qPrintable(second.message));
        QCOMPARE(order->kotId, kotId);

        const QStringList entries = entryTexts(ticketOf(kotId).item);
        // A ticket grows at its end: the two first entries stay as they were and the changes
        // follow them. The order of the changes is left open, hence the set.
        QCOMPARE(entries.mid(0, 2), QStringList({a + ":2", b + ":1.5"}));
        QCOMPARE(QSet<QString>(entries.begin() + 2, entries.end()), QSet<QString>({b + ":-1.5", c + ":1", a + ":1"}));

        // The held order is stored as last sent.
        const auto orders = heldOrders();
        const auto held = std::find_if(orders.begin(), orders.end(), [&](const Order &o) { return o.kotId == kotId; });
        QVERIFY(held != orders.end());
        QCOMPARE(held->tableNo, QStringLiteral("12"));
        QCOMPARE(held->orderItems.size(), 2);
        QCOMPARE(held->orderItems[0].quantity, 3.0);
        QCOMPARE(held->orderItems[1].product->id, m_products[2].id);

        // An unchanged hold adds nothing to the ticket.
        const HoldOutcome third = awaitTask(session.hold());
        QVERIFY(third.done);
        // The count is that of the second hold; a ticket that took the whole cart again would be
        // longer.
        QCOMPARE(ticketOf(kotId).item.size(), entries.size());
    }
};

// The HTTP traffic needs an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestHoldFlow)
#include "tst_holdflow.moc"
