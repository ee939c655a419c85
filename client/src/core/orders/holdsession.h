#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

#include "core/models/order.h"
#include "core/models/orderiteminput.h"
#include "core/orders/kot.h"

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
// service can tell the resend from new entries.
class HoldSession : public QObject
{
    Q_OBJECT

public:
    // `order` is the cart's own order; `prevOrder` what its ticket held when
    // the cart opened (no lines and no kotId for a new order).
    HoldSession(std::shared_ptr<Order> order, const Order &prevOrder, QObject *parent = nullptr);

    QCoro::Task<HoldOutcome> hold();

    // The order has a ticket and a held order on the service (or is being given them).
    bool isHeld() const { return !m_kotId.isEmpty(); }
    bool isRunning() const { return m_running; }

private:
    // One batch of ticket entries and the lines it brings the ticket to.
    struct Round
    {
        Kot kot;
        bool create = false; // the ticket's first round
        QList<OrderItemInput> lines;
        bool resent = false;
    };

    // False when the session went meanwhile.
    QCoro::Task<bool> sendRound(Round round);
    QCoro::Task<bool> storeOrder();
    void recordRound();
    void forgetRefused(const std::exception &error);

    std::shared_ptr<Order> m_order;
    bool m_running = false;
    QString m_kotId;
    bool m_ticketExists = false;
    bool m_orderExists = false;
    QList<OrderItemInput> m_recorded; // what the ticket holds
    bool m_orderPending = false;      // the ticket is up to date, the order is not stored yet
    std::optional<Round> m_unanswered; // sent, and no answer came
    bool m_createUnanswered = false;   // a create of the held order had no answer
};
