/*
 * Checks two process-wide objects, Billing with its sales and purchase bills and KotCubit with its
 * list state, for what they hold and when they signal a change. Both outlive a single test, so
 * state carries over: cleanup() empties Billing, but nothing resets KotCubit. Qt Test runs the
 * slots in the order of their declaration, and the last one closes KotCubit, so a test that sets
 * its state belongs before it.
 */
#include <QSignalSpy>
#include <QTest>

#include "core/heldorders/billing.h"
#include "core/kot/kotcubit.h"

namespace {

Order heldOrder(const QString &kotId)
{
    return Order{.id = QStringLiteral("-1"), .kotId = kotId, .tableNo = QStringLiteral("-1")};
}

// Keeps the order of the bills, so comparing the result checks their order as well as which keys
// are there.
QStringList keys(const Billing::Bills &bills)
{
    QStringList result;
    for (const auto &entry : bills)
        result.append(entry.first);
    return result;
}

} // namespace

class TestBilling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function. It emits changed() too, so no connection to a test's local
    // variables may be left by then.
    void cleanup() { Billing::instance().removeAll(); }

    void oneBillingForTheProcess()
    {
        QVERIFY(Billing::instance().salesBilling().empty());
        QVERIFY(Billing::instance().purchaseBilling().empty());
        // What one caller puts in, every later caller reads and hears about.
        QSignalSpy spy(&Billing::instance(), &Billing::changed);
        Billing::instance().putSalesBill(QStringLiteral("k1"), heldOrder(QStringLiteral("k1")));
        Billing::instance().putPurchaseBill(QStringLiteral("p1"), heldOrder(QStringLiteral("p1")));
        // One signal for each put, whichever of the two maps it goes to.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(keys(Billing::instance().salesBilling()), QStringList{QStringLiteral("k1")});
        QCOMPARE(keys(Billing::instance().purchaseBilling()), QStringList{QStringLiteral("p1")});
    }

    void removeAllEmptiesBothMapsThenNotifies()
    {
        Billing &billing = Billing::instance();
        billing.putSalesBill(QStringLiteral("k1"), heldOrder(QStringLiteral("k1")));
        billing.putPurchaseBill(QStringLiteral("p1"), heldOrder(QStringLiteral("p1")));
        bool emptyWhenNotified = false;
        QSignalSpy spy(&billing, &Billing::changed);
        // Looks at the maps while the signal is being delivered; checking after removeAll()
        // returns could not tell whether listeners were told too early.
        connect(&billing, &Billing::changed, this,
                [&] { emptyWhenNotified = billing.salesBilling().empty() && billing.purchaseBilling().empty(); });
        billing.removeAll();
        QCOMPARE(spy.count(), 1);
        QVERIFY(emptyWhenNotified);
        // Emptying what is already empty still tells the listeners.
        billing.removeAll();
        QCOMPARE(spy.count(), 2);
        // The lambda refers to locals of this function, and cleanup() would call it again after
        // they are gone.
        disconnect(&billing, nullptr, this, nullptr);
    }

    void purchaseBillingIsAnOrderedCopy()
    {
        Billing &billing = Billing::instance();
        billing.putPurchaseBill(QStringLiteral("b"), heldOrder(QStringLiteral("b")));
        billing.putPurchaseBill(QStringLiteral("a"), heldOrder(QStringLiteral("a")));
        // The key "b" is put a second time: the bill is replaced but keeps its first place, giving
        // b, a. Sorted keys would give a, b.
        billing.putPurchaseBill(QStringLiteral("b"), heldOrder(QStringLiteral("b2")));
        Billing::Bills copy = billing.purchaseBilling();
        QCOMPARE(keys(copy), QStringList({QStringLiteral("b"), QStringLiteral("a")}));
        QCOMPARE(copy.front().second.kotId, std::optional<QString>(QStringLiteral("b2")));
        copy.clear();
        // Clearing the copy leaves both bills in place.
        QCOMPARE(billing.purchaseBilling().size(), size_t(2));
    }

    void kotCubitIsOneEmptyContainer()
    {
        QVERIFY(KotCubit::instance().state().isEmpty());
        // One container for the process: a state set through one reading is
        // the state of every later one, and its listeners hear of it.
        QSignalSpy spy(&KotCubit::instance(), &KotCubit::changed);
        KotCubit::instance().emitState({KotModel{}, KotModel{}});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(KotCubit::instance().state().size(), 2);
        // Leaves the shared container empty again for whatever runs next.
        KotCubit::instance().emitState({});
        QVERIFY(KotCubit::instance().state().isEmpty());
    }

    void kotCubitDropsStatesAfterClose()
    {
        KotCubit &cubit = KotCubit::instance();
        QSignalSpy spy(&cubit, &KotCubit::changed);
        cubit.emitState({KotModel{}});
        cubit.emitState({KotModel{}});
        QCOMPARE(spy.count(), 2); // equal states are still delivered
        cubit.close();
        // After close() the empty list is neither announced nor stored: the count stays at 2 and
        // the state keeps its one entry.
        cubit.emitState({});
        QCOMPARE(spy.count(), 2);
        QCOMPARE(cubit.state().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestBilling)
#include "tst_billing.moc"
