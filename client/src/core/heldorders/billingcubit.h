#pragma once

#include <QString>

#include <functional>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/net/apiresponse.h"
#include "core/heldorders/billingservice.h"
#include "core/heldorders/billingstate.h"
#include "core/support/cubit.h"

// Held orders and QR orders for the pending-orders board, and single calls
// for the hold step. Every operation but the search emits BillingLoading
// first; failures end the operation with their error after it.
class BillingCubit : public StateCubit<BillingState>
{
    Q_OBJECT

public:
    explicit BillingCubit(QObject *parent = nullptr);

    QCoro::Task<> getBillingOrders();
    // Emits BillingQrDialog only when at least one QR order waits.
    QCoro::Task<> getQrOrders();
    // Held orders whose trimmed table number equals the trimmed query, exactly.
    QCoro::Task<> searchByTableNo(QString query);
    QCoro::Task<ApiResponse> createBillingOrder(Order order);
    QCoro::Task<ApiResponse> updateBillingOrder(Order order, QString storeKey = {});
    // BillingService::changeBillingOrder: the change made over whatever another till stored meanwhile.
    QCoro::Task<ApiResponse> changeBillingOrder(Order order, std::function<void(Order &)> change);
    QCoro::Task<> deleteBillingOrder(QString kotId);
    QCoro::Task<> acceptQrOrder(QString id, Order order);
    QCoro::Task<> deleteQrOrder(QString id);

private:
    // BillingSuccess for a status of 300 or less, otherwise BillingError.
    void emitOutcome(const ApiResponse &reply);
    QCoro::Task<QList<Order>> readList(bool qr);

    const BillingService m_service{};
};
