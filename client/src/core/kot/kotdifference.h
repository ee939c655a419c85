#pragma once

#include <QDateTime>
#include <QList>

#include <functional>

#include "core/models/orderiteminput.h"
#include "core/kot/kot.h"

// The ticket entries that take a ticket holding `recorded` to `lines`, lines
// matched by their product's id: first the decreases (current line order),
// then the removals (recorded line order), then the additions and increases
// rounded to four decimals. Each line's product gets in `quantityToBeSold`
// the amount added (increase or new line, rounded) or else its quantity.
// A line without a product has nothing to send to the kitchen and is skipped.
QList<Item> kotDifference(QList<OrderItemInput> &lines, const QList<OrderItemInput> &recorded,
                          const std::function<QDateTime()> &now);
