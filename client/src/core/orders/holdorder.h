#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

#include "core/models/order.h"

// What the cart does after "Continue": done opens the pending-orders board;
// otherwise `message` says why not. It is empty when a hold of this order is
// already running (nothing to show). A refused request's own message has
// already been shown by the HTTP client's error snack bar.
struct HoldOutcome
{
    bool done = false;
    QString message;
};

// Holds `order` as a table order: gives a new order its kotId, records on its
// kitchen ticket what changed since `prevOrder` (null or empty for a new
// order), then stores the order. Runs one hold at a time per order; a retry
// after a failure only repeats the step that did not complete, so the ticket
// never gets the same entries twice and a new order is stored only once.
QCoro::Task<HoldOutcome> holdOrder(std::shared_ptr<Order> order, std::shared_ptr<Order> prevOrder);
