#pragma once

#include <QList>

#include "core/models/orderiteminput.h"

// How far a product's quantity may go when other tills' changes are put under it.
enum class RebaseFloor {
    // A line that goes to 0 or below leaves the list: a cart's lines.
    dropAtZero,
    // A line may go below 0 and leaves the list only at 0: what a ticket's
    // entries add up to when two tills took the same product off at once.
    keepBelowZero,
};

// Puts the change that took a held order's lines from `from` to `to` (other
// tills' stores) under `lines`, which were made from `from`, product by
// product: a product the lines still hold as `from` had it becomes `to`'s line
// (or leaves with it); a product the lines changed keeps its own line with the
// other change added to its quantity (four decimals); a product new in `to`
// that the lines lack is added after them. Lines without a product stay as
// they are.
void rebaseLines(QList<OrderItemInput> &lines, const QList<OrderItemInput> &from, const QList<OrderItemInput> &to,
                 RebaseFloor floor);
