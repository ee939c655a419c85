/*
 * Runs the held-order and QR-order calls of BillingService and turns what comes back into states
 * for the listeners. List calls go through readList and emit the orders they read; single calls
 * pass their reply to emitOutcome. Each operation takes a QPointer to the container before it
 * waits and checks it before it emits, because the container can be destroyed during the request.
 * Nothing is caught here, so a thrown failure passes on to whoever awaits the operation.
 */
#include "core/heldorders/billingcubit.h"

#include <QPointer>

BillingCubit::BillingCubit(QObject *parent)
    : StateCubit(parent)
{}

void BillingCubit::emitOutcome(const ApiResponse &reply)
{
    // BillingError stands only for a reply that came back unsuccessful; a call that throws ends at
    // its co_await and does not get this far.
    if (reply.succeeded())
        emitState(BillingSuccess{});
    else
        emitState(BillingError{});
}

QCoro::Task<QList<Order>> BillingCubit::readList(bool qr)
{
    // Only locals after the wait: the container may be gone by then.
    // Two plain awaits: GCC 12 miscompiles co_await inside a conditional expression.
    if (qr)
        co_return co_await m_service.readAllQrOrder();
    co_return co_await m_service.readAllBillingOrder();
}

QCoro::Task<> BillingCubit::getBillingOrders()
{
    emitState(BillingLoading{});
    QPointer guard(this);
    QList<Order> bills = co_await readList(false);
    if (!guard)
        co_return;
    emitState(BillingListRender{std::move(bills)});
}

QCoro::Task<> BillingCubit::getQrOrders()
{
    emitState(BillingLoading{});
    QPointer guard(this);
    QList<Order> qrOrders = co_await readList(true);
    // An empty list emits nothing more, so BillingLoading is then the last state this call
    // emitted.
    if (!guard || qrOrders.isEmpty())
        co_return;
    emitState(BillingQrDialog{std::move(qrOrders)});
}

QCoro::Task<> BillingCubit::searchByTableNo(QString query)
{
    QPointer guard(this);
    const QList<Order> bills = co_await readList(false);
    if (!guard)
        co_return;
    const QString wanted = query.trimmed();
    QList<Order> matching;
    for (const Order &bill : bills) {
        // An order without a table number compares as the text "null". The query "12" finds " 12 "
        // but not "112".
        if (bill.tableNo.value_or(QStringLiteral("null")).trimmed() == wanted)
            matching.append(bill);
    }
    emitState(BillingListRender{std::move(matching)});
}

QCoro::Task<ApiResponse> BillingCubit::createBillingOrder(Order order)
{
    emitState(BillingLoading{});
    QPointer guard(this);
    ApiResponse reply = co_await m_service.createBillingOrder(std::move(order));
    // Only the emission depends on the container; the reply goes back to the caller even when the
    // container has gone.
    if (guard)
        emitOutcome(reply);
    co_return reply;
}

QCoro::Task<ApiResponse> BillingCubit::updateBillingOrder(Order order, QString storeKey)
{
    emitState(BillingLoading{});
    QPointer guard(this);
    ApiResponse reply = co_await m_service.updateBillingOrder(std::move(order), std::move(storeKey));
    if (guard)
        emitOutcome(reply);
    co_return reply;
}

QCoro::Task<ApiResponse> BillingCubit::changeBillingOrder(Order order, std::function<void(Order &)> change)
{
    emitState(BillingLoading{});
    QPointer guard(this);
    ApiResponse reply = co_await m_service.changeBillingOrder(std::move(order), std::move(change));
    if (guard)
        emitOutcome(reply);
    co_return reply;
}

QCoro::Task<> BillingCubit::deleteBillingOrder(QString kotId)
{
    emitState(BillingLoading{});
    QPointer guard(this);
    const ApiResponse reply = co_await m_service.deleteBillingOrder(std::move(kotId));
    if (guard)
        emitOutcome(reply);
}

QCoro::Task<> BillingCubit::acceptQrOrder(QString id, Order order)
{
    emitState(BillingLoading{});
    QPointer guard(this);
    const ApiResponse reply = co_await m_service.acceptAddQrOrder(std::move(id), std::move(order));
    if (guard)
        emitOutcome(reply);
}

QCoro::Task<> BillingCubit::deleteQrOrder(QString id)
{
    emitState(BillingLoading{});
    QPointer guard(this);
    // The list is not read again after the delete; a caller that wants it without this order calls
    // getQrOrders.
    const ApiResponse reply = co_await m_service.deleteQrOrder(std::move(id));
    if (guard)
        emitOutcome(reply);
}
