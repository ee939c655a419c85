#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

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

// One cart's holds of its order as a table order: gives a new order its
// kotId, records on its kitchen ticket what changed since the ticket was last
// brought up to date, then stores the order. Runs one hold at a time and
// remembers what the service already has, so a second press, or a retry
// after a failure, sends only what is missing. A round of ticket entries is
// built once: when its answer is lost it goes again byte for byte, so the
// service can tell the resend from new entries. A change made to the order
// while a hold runs goes to the ticket before the hold ends, and the order
// stored is always the one the ticket describes. A hold that has started
// finishes storing even when the session goes with its cart meanwhile: the
// kitchen must never have a ticket for an order the board does not list.
class HoldSession : public QObject
{
    Q_OBJECT

public:
    // `order` is the cart's own order; `prevOrder` what its ticket held when
    // the cart opened (no lines and no kotId for a new order).
    HoldSession(std::shared_ptr<Order> order, const Order &prevOrder, QObject *parent = nullptr);
    ~HoldSession() override;

    QCoro::Task<HoldOutcome> hold();

    // The order has a ticket and a held order on the service (or is being given them).
    bool isHeld() const;
    bool isRunning() const;

private:
    // What the session knows of the service, shared with a hold that outlives it.
    struct State;

    std::shared_ptr<State> m_state;
};
