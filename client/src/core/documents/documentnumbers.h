#pragma once

#include <QString>

#include <optional>

#include "core/models/order.h"
#include "core/models/ordertype.h"

// The numbers the print paths put on a document. Counters are the ones just
// fetched (plus one while the document is not stored yet); a counter that
// could not be fetched is none, and a number that needs it is none too.
// `stored` is the number a document was stored under: once there is one it
// stands where a counter would, so a stored document never takes the number
// of one that another till stored after it.

// The number after "Invoice No:" on a roll receipt: a sale's own invoice
// number, else the sales counter; a sale return's own number (empty before it
// is stored); the purchases counter for the other kinds.
std::optional<QString> receiptNumber(const Order &order, OrderType type, std::optional<qint64> salesNum,
                                     std::optional<qint64> purchasesNum,
                                     const std::optional<QString> &stored = std::nullopt);

// The text at the top left of the A4 invoice: "Invoice No: " or "Estimate
// No: " and the number; empty for a sale return.
std::optional<QString> a4HeaderText(const Order &order, OrderType type, bool convertToSale,
                                    std::optional<qint64> salesNum, std::optional<qint64> purchasesNum,
                                    std::optional<qint64> estimatesNum,
                                    const std::optional<QString> &stored = std::nullopt);
