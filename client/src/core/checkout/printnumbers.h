#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include <QCoro/QCoroTask>

#include "core/checkout/checkoutsubmit.h"
#include "core/models/order.h"
#include "core/models/ordertype.h"

class CheckoutCubit;

// The number a print puts on the checkout's document. The counters are read
// one after the other (sales, purchases and, for the A4 invoice, estimates),
// each taken plus one while the document is not stored yet, and kept in the
// checkout's counters as taken; the first one that yields nothing stops the
// reading, and the print gets no number. The number chosen from them is
// documentnumbers.h's, the one the document was stored under first of all.
namespace PrintNumbers {

// Reads one counter; none when it could not be read (the reader has said why).
using CounterRead = std::function<QCoro::Task<std::optional<qint64>>()>;

struct CounterReads
{
    CounterRead sales;
    CounterRead purchases;
    CounterRead estimates;
};

// The checkout container's reads of the service's counters.
CounterReads readsOf(const std::shared_ptr<CheckoutCubit> &cubit);

// What is numbered.
struct NumberedDocument
{
    std::shared_ptr<const Order> order;
    OrderType type = OrderType::sale;
    bool convertToSale = false; // an estimate being converted to a sale
    bool stored = false; // printed after the store: the counters count it already
};

// The text at the top left of the A4 invoice.
QCoro::Task<std::optional<QString>> forA4(CounterReads reads, std::shared_ptr<CheckoutCounters> counters,
                                          NumberedDocument document);
// The number after "Invoice No:" on a roll receipt.
QCoro::Task<std::optional<QString>> forReceipt(CounterReads reads, std::shared_ptr<CheckoutCounters> counters,
                                               NumberedDocument document);

} // namespace PrintNumbers
