#pragma once

#include <optional>

#include <QString>

#include <QCoro/QCoroTask>

#include "core/checkout/checkoutstate.h"
#include "core/checkout/documentservices.h"
#include "core/models/order.h"
#include "core/support/cubit.h"

// How a store operation ended.
enum class StoreResult {
    Stored, // the document was stored
    NotStored, // refused or failed; the container settled in CheckoutError
    NumberTaken, // another till took the number first; nothing emitted or shown (TakenNumber::LeaveToCaller)
};

// What a store operation does when the service says its number is already used.
enum class TakenNumber {
    Settle, // as any refusal: CheckoutError and the service's message
    LeaveToCaller, // the caller numbers the document again: NumberTaken, nothing emitted or shown
};

// Stores a finished document through the document services and reads the
// three document counters. Every store operation emits CheckoutLoading at
// once, then CheckoutSuccess or CheckoutError (unless it leaves a taken number
// to its caller); no failure escapes and none leaves the container loading. A
// failed request has already shown the service's message, but for a taken
// number, whose message the container gives its screen (failureMessage) when
// it settles; any other failure (a malformed reply, a line that cannot be
// written) gives a message of its own the same way. Each store operation
// yields how it ended, also once the container has been closed or destroyed
// and its states are no longer seen.
class CheckoutCubit : public StateCubit<CheckoutState>
{
    Q_OBJECT

public:
    explicit CheckoutCubit(QObject *parent = nullptr);

    void loading();

    // `key` goes with the store (see DocumentKey): every try of one document sends the same.
    QCoro::Task<StoreResult> createSalesOrder(Order order, QString invoiceNum,
                                              TakenNumber onTaken = TakenNumber::Settle, DocumentKey key = {});
    QCoro::Task<StoreResult> createSalesReturn(Order order, QString invoiceNum, QString grandTotal,
                                               DocumentKey key = {});
    QCoro::Task<StoreResult> createPurchaseOrder(Order order, QString invoiceNum,
                                                 TakenNumber onTaken = TakenNumber::Settle, DocumentKey key = {});
    QCoro::Task<StoreResult> createEstimateOrder(Order order, QString estimateNum,
                                                 TakenNumber onTaken = TakenNumber::Settle, DocumentKey key = {});
    QCoro::Task<StoreResult> updateEstimateOrder(Order order);
    // The estimate update first; the conversion is sent only after it succeeded.
    QCoro::Task<StoreResult> convertEstimateToSales(Order order, QString invoiceNum,
                                                    TakenNumber onTaken = TakenNumber::Settle, DocumentKey key = {});

    // The counter's value. Emits nothing on success; every failure (the
    // request, a reply without the counter or with one that is not a whole
    // number) emits CheckoutError and yields none.
    QCoro::Task<std::optional<qint64>> getSalesNum();
    QCoro::Task<std::optional<qint64>> getPurchasesNum();
    QCoro::Task<std::optional<qint64>> getEstimateNum();

    // After a store that left a taken number to its caller: the counter the
    // refusal carried under `key` ("numSales", "numPurchases", "numEstimates"),
    // the highest number of its kind stored by then; none when it carried none.
    std::optional<qint64> refusedCounter(const char *key) const;
    // After a store that succeeded: the number the service's reply says the
    // document is stored under (a try the service had stored already is
    // answered with that document, numbered as it was then); none when the
    // reply does not say.
    const std::optional<QString> &storedNumber() const { return m_storedNumber; }

Q_SIGNALS:
    // Right after CheckoutError, for the screen to show: a message the service
    // did not show. Never once the container is closed.
    void failureMessage(const QString &message);

private:
    struct Outcome;

    // Awaits the store and settles by its outcome.
    QCoro::Task<StoreResult> store(QCoro::Task<ApiResponse> request, TakenNumber onTaken);
    // CheckoutSuccess or CheckoutError, with a message for a failure the
    // service did not report.
    void settle(bool succeeded, const std::optional<QString> &message);

    Json m_refusal; // the body of the last taken number left to the caller
    std::optional<QString> m_storedNumber;
};
