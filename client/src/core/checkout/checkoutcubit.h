#pragma once

#include <optional>

#include <QString>

#include <QCoro/QCoroTask>

#include "core/checkout/checkoutstate.h"
#include "core/models/order.h"
#include "core/support/cubit.h"

// Stores a finished document through the document services and reads the
// three document counters. Every store operation emits CheckoutLoading at
// once, then CheckoutSuccess or CheckoutError; no failure escapes and none
// leaves the container loading. A failed request has already shown the
// service's message; any other failure (a malformed reply, a line that
// cannot be written) shows a message of its own. Each store operation
// yields whether the document was stored, also once the container has
// been closed or destroyed and its states are no longer seen.
class CheckoutCubit : public StateCubit<CheckoutState>
{
    Q_OBJECT

public:
    explicit CheckoutCubit(QObject *parent = nullptr);

    void loading();

    QCoro::Task<bool> createSalesOrder(Order order, QString invoiceNum);
    QCoro::Task<bool> createSalesReturn(Order order, QString invoiceNum, QString grandTotal);
    QCoro::Task<bool> createPurchaseOrder(Order order, QString invoiceNum);
    QCoro::Task<bool> createEstimateOrder(Order order, QString estimateNum);
    QCoro::Task<bool> updateEstimateOrder(Order order);
    // The estimate update first; the conversion is sent only after it succeeded.
    QCoro::Task<bool> convertEstimateToSales(Order order, QString invoiceNum);

    // The counter's value. Emits nothing on success; every failure (the
    // request, a reply without the counter or with one that is not a whole
    // number) emits CheckoutError and yields none.
    QCoro::Task<std::optional<qint64>> getSalesNum();
    QCoro::Task<std::optional<qint64>> getPurchasesNum();
    QCoro::Task<std::optional<qint64>> getEstimateNum();

private:
    // CheckoutSuccess or CheckoutError, with a message for a failure the
    // service did not report.
    void settle(bool succeeded, const std::optional<QString> &message);
};
