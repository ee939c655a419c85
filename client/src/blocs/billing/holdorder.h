#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "models/order.h"

// What the cart shows after "Continue": done opens the pending-orders board,
// otherwise message is the reason to show.
struct HoldOutcome
{
    bool done = false;
    QString message;
};

// Holds `order` as a table order: gives a new order its kotId, records on its
// kitchen ticket what changed since `prevOrder` (null or empty for a new
// order), then stores the order. Runs one hold at a time per order; a retry
// after a failure only repeats the step that did not complete.
QCoro::Task<HoldOutcome> holdOrder(std::shared_ptr<Order> order, std::shared_ptr<Order> prevOrder);
