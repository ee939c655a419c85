#pragma once

#include <QString>

#include "core/models/order.h"

// The totals on a held order's card, each as a text with two decimals. A
// line without a product counts as empty: it adds nothing.
namespace BillTotals {

// Quantity times base price (the selling price when there is none), rounded once.
QString totalbasePrice(const Order &order);
// Quantity times the sale IGST, the running sum rounded at every line.
QString totalgstPrice(const Order &order);
// The lines' discounts, for information: the prices already carry them.
QString totalDiscount(const Order &order);
// Quantity times selling price, rounded once.
QString totalPrice(const Order &order);

// Who took the order: its sub-user, else its user name, else the embedded
// user's business name, else empty.
QString takenBy(const Order &order);

} // namespace BillTotals
