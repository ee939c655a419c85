#pragma once

#include <QDateTime>
#include <QString>

#include "core/models/order.h"
#include "core/models/orderiteminput.h"
#include "core/kot/kot.h"

// What the pending-orders board does with a QR order besides showing it: the
// rows of its dialog and, once accepted, its first kitchen ticket.
namespace QrOrders {

// A row of the order's dialog: the quantity as a decimal number, "x   " and
// the product's name, e.g. "2.0x   Paneer Tikka".
QString lineText(const OrderItemInput &line);

// The first entries of the accepted order's ticket under its kotId, made at
// `now`: one per product, in line order, with the quantity of the product's
// first line rounded to four decimals; lines without a product, and
// quantities that round to 0 or below, give no entry.
Kot kitchenTicket(const Order &order, const QDateTime &now);

} // namespace QrOrders
