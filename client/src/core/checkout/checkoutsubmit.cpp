#include "core/checkout/checkoutsubmit.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>

#include "core/checkout/checkoutcubit.h"
#include "core/orders/billingcubit.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/support/networktime.h"
#include "core/support/nulltext.h"

namespace {

const QString kAmountMismatch = QStringLiteral("Payment amount mismatch. Check grand total.");

bool hasEstimateNumber(const Order &order)
{
    return !isEmptyOrNullText(order.estimateNum);
}

// The kinds whose several payment rows must add up to the grand total.
bool needsAmountCheck(OrderType type, const Order &order, bool convertToSale)
{
    switch (type) {
    case OrderType::sale:
    case OrderType::purchase:
        return true;
    case OrderType::estimate:
        return hasEstimateNumber(order) && convertToSale;
    case OrderType::saleReturn:
    case OrderType::none:
        return false;
    }
    return false;
}

QString nextNumber(qint64 counter)
{
    return QString::number(counter + 1);
}

// Only an order that was held has a held order to take off the board.
bool wasHeld(const Order &order)
{
    return !isEmptyOrNullText(order.kotId);
}

QCoro::Task<> deleteHeldOrder(QString kotId)
{
    // Kept alive for the call: nobody watches this container's states.
    auto billing = std::make_unique<BillingCubit>();
    co_await billing->deleteBillingOrder(std::move(kotId));
}

QCoro::Task<> storeDocument(CheckoutCubit &cubit, const Order &order, const CheckoutRequest &request,
                            const CheckoutCounters &counters, const QString &grandTotal)
{
    switch (request.orderType) {
    case OrderType::purchase:
        co_await cubit.createPurchaseOrder(order, nextNumber(*counters.purchasesNum));
        break;
    case OrderType::saleReturn:
        co_await cubit.createSalesReturn(order, request.ntpStamp, grandTotal);
        break;
    case OrderType::estimate:
        if (!hasEstimateNumber(order))
            co_await cubit.createEstimateOrder(order, nextNumber(*counters.estimatesNum));
        else if (request.convertToSale)
            co_await cubit.convertEstimateToSales(order, nextNumber(*counters.salesNum));
        else
            co_await cubit.updateEstimateOrder(order);
        break;
    case OrderType::sale:
        co_await cubit.createSalesOrder(order, nextNumber(*counters.salesNum));
        break;
    case OrderType::none:
        break;
    }
}

} // namespace

QCoro::Task<SubmitOutcome> submitCheckout(CheckoutCubit &cubit, std::shared_ptr<Order> order,
                                          CheckoutRequest request, CheckoutCounters &counters)
{
    if (request.orderType == OrderType::none) {
        qWarning() << "checkout: no document kind to store";
        co_return SubmitOutcome::NotStored;
    }
    // A sale return's number is never empty: until a network-time stamp has
    // arrived the local clock at the press stands in.
    if (request.orderType == OrderType::saleReturn && request.ntpStamp.isEmpty())
        request.ntpStamp = NetworkTime::stamp(QDateTime::currentDateTime());
    const QString grandTotal = checkoutTotals(*order, request.orderType).totalPrice;
    order->modeOfPayment = paymentList(request.rows, grandTotal);
    if (needsAmountCheck(request.orderType, *order, request.convertToSale) && !checkAmounts(request.rows, grandTotal)) {
        locator().globalServices().errorSnackBar(kAmountMismatch);
        co_return SubmitOutcome::AmountMismatch;
    }

    cubit.loading();
    // The container lives no longer than the screen that holds `counters`.
    QPointer guard(&cubit);
    const std::optional<qint64> salesNum = co_await cubit.getSalesNum();
    if (!guard)
        co_return SubmitOutcome::NotStored;
    counters.salesNum = salesNum;
    if (!salesNum)
        co_return SubmitOutcome::NotStored;
    const std::optional<qint64> purchasesNum = co_await cubit.getPurchasesNum();
    if (!guard)
        co_return SubmitOutcome::NotStored;
    counters.purchasesNum = purchasesNum;
    if (!purchasesNum)
        co_return SubmitOutcome::NotStored;
    const std::optional<qint64> estimatesNum = co_await cubit.getEstimateNum();
    if (!guard)
        co_return SubmitOutcome::NotStored;
    counters.estimatesNum = estimatesNum;
    if (!estimatesNum)
        co_return SubmitOutcome::NotStored;

    const CheckoutCounters read = counters;
    co_await storeDocument(cubit, *order, request, read, grandTotal);
    // A closed container keeps the state it had: only a live success counts.
    if (!guard || cubit.isClosed() || !std::holds_alternative<CheckoutSuccess>(cubit.state()))
        co_return SubmitOutcome::NotStored;

    if (request.orderType == OrderType::sale && wasHeld(*order))
        fireAndForget(deleteHeldOrder(*order->kotId), QStringLiteral("Deleting the held order"));
    co_return SubmitOutcome::Stored;
}
