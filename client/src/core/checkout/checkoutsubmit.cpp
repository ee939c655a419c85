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

// The number the document goes out under.
QString documentNumber(const Order &order, const CheckoutRequest &request, const CheckoutCounters &counters)
{
    switch (request.orderType) {
    case OrderType::purchase:
        return nextNumber(*counters.purchasesNum);
    case OrderType::saleReturn:
        return request.ntpStamp;
    case OrderType::estimate:
        if (!hasEstimateNumber(order))
            return nextNumber(*counters.estimatesNum);
        return request.convertToSale ? nextNumber(*counters.salesNum) : order.estimateNum.value_or(QString());
    case OrderType::sale:
        return nextNumber(*counters.salesNum);
    case OrderType::none:
        break;
    }
    return {};
}

// Every store but an estimate's update numbers a new document.
bool takesNewNumber(const Order &order, const CheckoutRequest &request)
{
    return !(request.orderType == OrderType::estimate && hasEstimateNumber(order) && !request.convertToSale);
}

// Whether the document was stored, seen or not by the container's screen.
QCoro::Task<bool> storeDocument(CheckoutCubit &cubit, const Order &order, const CheckoutRequest &request,
                                QString number, const QString &grandTotal)
{
    bool stored = false;
    switch (request.orderType) {
    case OrderType::purchase:
        stored = co_await cubit.createPurchaseOrder(order, number);
        break;
    case OrderType::saleReturn:
        stored = co_await cubit.createSalesReturn(order, number, grandTotal);
        break;
    case OrderType::estimate:
        if (!hasEstimateNumber(order))
            stored = co_await cubit.createEstimateOrder(order, number);
        else if (request.convertToSale)
            stored = co_await cubit.convertEstimateToSales(order, number);
        else
            stored = co_await cubit.updateEstimateOrder(order);
        break;
    case OrderType::sale:
        stored = co_await cubit.createSalesOrder(order, number);
        break;
    case OrderType::none:
        break;
    }
    co_return stored;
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
    const QString number = documentNumber(*order, request, read);
    const bool stored = co_await storeDocument(cubit, *order, request, number, grandTotal);
    if (!stored)
        co_return SubmitOutcome::NotStored;

    // What was stored, whether or not its screen is still open: a sale stored
    // while the cashier left checkout still leaves the board.
    if (request.orderType == OrderType::sale || request.orderType == OrderType::saleReturn)
        order->invoiceNum = number; // a reprint shows the number stored, whatever the counter says later
    if (takesNewNumber(*order, request))
        counters.storedNumber = number;
    if (request.orderType == OrderType::sale && wasHeld(*order))
        fireAndForget(deleteHeldOrder(*order->kotId), QStringLiteral("Deleting the held order"));
    co_return SubmitOutcome::Stored;
}
