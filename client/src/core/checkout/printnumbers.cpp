/*
 * Reads counters through the caller's functions, stores each in the shared CheckoutCounters and
 * turns them into the printed number. forA4 and forReceipt share readSalesAndPurchases, which runs
 * readInto for one counter after the other; forA4 then reads the estimates as well. The text is
 * chosen last, from the values read and the storedNumber held in the same counters.
 */
#include "core/checkout/printnumbers.h"

#include <utility>

#include "core/checkout/checkoutcubit.h"
#include "core/documents/documentnumbers.h"

namespace PrintNumbers {

namespace {

using Kept = std::optional<qint64> CheckoutCounters::*;

// Before the document is stored it takes the number after the last one.
std::optional<qint64> counted(std::optional<qint64> value, bool stored)
{
    // A last number of 41 gives 42 before the store and stays 41 after it; no value stays no
    // value.
    return value && !stored ? std::optional<qint64>(*value + 1) : value;
}

// The coroutine holds its own share of the counters, so they outlive the wait for the read. A read
// that yields nothing is stored too and clears the number kept before.
QCoro::Task<std::optional<qint64>> readInto(CounterRead read, std::shared_ptr<CheckoutCounters> counters, Kept kept,
                                            bool stored)
{
    QCoro::Task<std::optional<qint64>> reading = read();
    const std::optional<qint64> value = co_await std::move(reading);
    (*counters).*kept = counted(value, stored);
    co_return (*counters).*kept;
}

struct SalesAndPurchases
{
    std::optional<qint64> sales;
    std::optional<qint64> purchases;
};

// The two counters every print needs; the purchases counter is not read
// when the sales counter yields nothing.
QCoro::Task<SalesAndPurchases> readSalesAndPurchases(CounterReads reads, std::shared_ptr<CheckoutCounters> counters,
                                                     bool stored)
{
    SalesAndPurchases read;
    QCoro::Task<std::optional<qint64>> sales = readInto(reads.sales, counters, &CheckoutCounters::salesNum, stored);
    read.sales = co_await std::move(sales);
    if (!read.sales)
        co_return read;
    QCoro::Task<std::optional<qint64>> purchases = readInto(reads.purchases, counters, &CheckoutCounters::purchasesNum,
                                                            stored);
    read.purchases = co_await std::move(purchases);
    co_return read;
}

} // namespace

CounterReads readsOf(const std::shared_ptr<CheckoutCubit> &cubit)
{
    // Each function holds its own share of the cubit, which therefore lives as long as the reads
    // do.
    return {[cubit] { return cubit->getSalesNum(); }, [cubit] { return cubit->getPurchasesNum(); },
            [cubit] { return cubit->getEstimateNum(); }};
}

QCoro::Task<std::optional<QString>> forA4(CounterReads reads, std::shared_ptr<CheckoutCounters> counters,
                                          NumberedDocument document)
{
    QCoro::Task<SalesAndPurchases> both = readSalesAndPurchases(reads, counters, document.stored);
    const SalesAndPurchases read = co_await std::move(both);
    if (!read.sales || !read.purchases)
        co_return std::nullopt;
    QCoro::Task<std::optional<qint64>> estimating = readInto(reads.estimates, counters, &CheckoutCounters::estimatesNum,
                                                             document.stored);
    const std::optional<qint64> estimates = co_await std::move(estimating);
    if (!estimates)
        co_return std::nullopt;
    // storedNumber is looked up here, after the last wait, so a number set while the counters were
    // being read still counts.
    co_return a4HeaderText(*document.order, document.type, document.convertToSale, read.sales, read.purchases,
                           estimates, counters->storedNumber);
}

QCoro::Task<std::optional<QString>> forReceipt(CounterReads reads, std::shared_ptr<CheckoutCounters> counters,
                                               NumberedDocument document)
{
    QCoro::Task<SalesAndPurchases> both = readSalesAndPurchases(reads, counters, document.stored);
    const SalesAndPurchases read = co_await std::move(both);
    if (!read.sales || !read.purchases)
        co_return std::nullopt;
    co_return receiptNumber(*document.order, document.type, read.sales, read.purchases, counters->storedNumber);
}

} // namespace PrintNumbers
