#include "core/checkout/checkoutsubmit.h"

#include <utility>

#include <QDateTime>
#include <QDebug>
#include <QPointer>

#include "core/checkout/checkoutcubit.h"
#include "core/heldorders/billingcubit.h"
#include "core/support/asynctask.h"
#include "core/platform/networktime.h"
#include "core/support/nulltext.h"

namespace {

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

// The kinds numbered from a counter, which another till may read at the same
// moment: when that till stores its document first, the number is taken.
bool numberedFromCounter(const Order &order, const CheckoutRequest &request)
{
    switch (request.orderType) {
    case OrderType::sale:
    case OrderType::purchase:
        return true;
    case OrderType::estimate:
        return !hasEstimateNumber(order) || request.convertToSale;
    case OrderType::saleReturn:
    case OrderType::none:
        return false;
    }
    return false;
}

// How the document was stored, seen or not by the container's screen. The
// caller keeps the container alive until the store is done.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<StoreResult> storeDocument(CheckoutCubit &cubit, Order order, CheckoutRequest request, QString number,
                                       QString grandTotal, TakenNumber onTaken, DocumentKey key)
{
    switch (request.orderType) {
    case OrderType::purchase:
        co_return co_await cubit.createPurchaseOrder(order, number, onTaken, key);
    case OrderType::saleReturn:
        co_return co_await cubit.createSalesReturn(order, number, grandTotal, key);
    case OrderType::estimate:
        if (!hasEstimateNumber(order))
            co_return co_await cubit.createEstimateOrder(order, number, onTaken, key);
        if (request.convertToSale)
            co_return co_await cubit.convertEstimateToSales(order, number, onTaken, key);
        co_return co_await cubit.updateEstimateOrder(order);
    case OrderType::sale:
        co_return co_await cubit.createSalesOrder(order, number, onTaken, key);
    case OrderType::none:
        break;
    }
    co_return StoreResult::NotStored;
}

// Reads the three counters one after the other into `counters`; false, with
// the container in CheckoutError, when one yields no number. The caller keeps
// the container and `counters` alive until it is done.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<bool> readCounters(CheckoutCubit &cubit, CheckoutCounters &counters)
{
    // The container lives no longer than the screen that holds `counters`.
    QPointer guard(&cubit);
    const std::optional<qint64> salesNum = co_await cubit.getSalesNum();
    if (!guard)
        co_return false;
    counters.salesNum = salesNum;
    if (!salesNum)
        co_return false;
    const std::optional<qint64> purchasesNum = co_await cubit.getPurchasesNum();
    if (!guard)
        co_return false;
    counters.purchasesNum = purchasesNum;
    if (!purchasesNum)
        co_return false;
    const std::optional<qint64> estimatesNum = co_await cubit.getEstimateNum();
    if (!guard)
        co_return false;
    counters.estimatesNum = estimatesNum;
    co_return estimatesNum.has_value();
}

// The counter a document numbered from a counter takes its number from, and
// its key in the counter's reply.
std::pair<const char *, std::optional<qint64> CheckoutCounters::*> counterOf(const Order &order,
                                                                             const CheckoutRequest &request)
{
    if (request.orderType == OrderType::purchase)
        return {"numPurchases", &CheckoutCounters::purchasesNum};
    if (request.orderType == OrderType::estimate && !hasEstimateNumber(order))
        return {"numEstimates", &CheckoutCounters::estimatesNum};
    return {"numSales", &CheckoutCounters::salesNum}; // a sale, or the sale a conversion makes
}

// The counter as the refusal of a taken number gave it, read in the refused
// write: the next number without asking the counter again. False when the
// refusal carried none.
bool takeRefusedCounter(const CheckoutCubit &cubit, const Order &order, const CheckoutRequest &request,
                        CheckoutCounters &counters)
{
    const auto [key, member] = counterOf(order, request);
    const std::optional<qint64> refused = cubit.refusedCounter(key);
    if (!refused)
        return false;
    counters.*member = refused;
    return true;
}

} // namespace

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): see the header.
QCoro::Task<SubmitOutcome> submitCheckout(CheckoutCubit &cubit, std::shared_ptr<Order> order, CheckoutRequest request,
                                          CheckoutCounters &counters, Renumbering renumbering)
// NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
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
    if (needsAmountCheck(request.orderType, *order, request.convertToSale) && !checkAmounts(request.rows, grandTotal))
        co_return SubmitOutcome::AmountMismatch;

    cubit.loading();
    QPointer guard(&cubit);
    // One document, one key, whatever number each try of it goes out under.
    const DocumentKey key = newDocumentKey();
    const bool renumbers = numberedFromCounter(*order, request);
    renumbering.start();
    if (!co_await readCounters(cubit, counters))
        co_return SubmitOutcome::NotStored;
    QString number;
    for (;;) {
        const CheckoutCounters read = counters;
        number = documentNumber(*order, request, read);
        // Another till may take the number between the counter and the store:
        // the document is numbered again, for a few seconds, before the refusal shows.
        const bool lastTry = !renumbers || renumbering.lastTry();
        const StoreResult stored = co_await storeDocument(cubit, *order, request, number, grandTotal,
                                                          lastTry ? TakenNumber::Settle : TakenNumber::LeaveToCaller,
                                                          key);
        if (stored == StoreResult::Stored) {
            // A try the service had stored already, or the held order's sale another
            // till stored first, comes back as the document stored then.
            if (guard && cubit.storedNumber())
                number = *cubit.storedNumber();
            break;
        }
        if (stored == StoreResult::NotStored || !guard)
            co_return SubmitOutcome::NotStored;
        qInfo().noquote() << "checkout: number" << number << "was taken meanwhile; numbering the document again";
        const bool counted = takeRefusedCounter(cubit, *order, request, counters);
        co_await renumbering.pauseAfterRefusal();
        if (!guard)
            co_return SubmitOutcome::NotStored;
        // A service that does not say where the counter stands is asked again.
        if (!counted && !co_await readCounters(cubit, counters))
            co_return SubmitOutcome::NotStored;
    }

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
