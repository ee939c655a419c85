#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/order.h"

// What the cart does after "Continue": done opens the pending-orders board;
// otherwise `message` says why not. It is empty when a hold of this order is
// already running (nothing to show). `shown` says the HTTP client's error
// snack bar has shown the message already, as it does a refusal's own.
struct HoldOutcome
{
    bool done = false;
    QString message;
    bool shown = false;
    // The held order as the service stored it, when its answer said.
    std::optional<Order> stored{};
};

// One cart's holds of its order as a table order: gives a new order its
// kotId, records on its kitchen ticket what changed since the ticket was last
// brought up to date, then stores the order. Runs one hold at a time and
// remembers what the service already has, so a second press, or a retry
// after a failure, sends only what is missing. A round of ticket entries is
// built once, with an identity of its own: when its answer is lost it goes
// again byte for byte and under the same identity, so the service knows it
// wherever it stands in the ticket by then. A change made to the order while
// a hold runs goes to the ticket before the hold ends, the order stored is
// always the one the ticket describes, and the hold is done only once the
// ticket and the held order hold what the cart shows. A store refused because
// another till stored the order since (412) puts that till's change under the
// cart's own and stores again over the order as it is now: the kitchen hears
// of each till's change once, and the bill holds them all. A hold that has
// started finishes storing even when the session goes with its cart
// meanwhile: the kitchen must never have a ticket for an order the board does
// not list; and a hold the cart left unfinished stays with the process until
// it is finished (or taken back off the ticket), before the order is edited again.
class HoldSession : public QObject
{
    Q_OBJECT

public:
    // `order` is the cart's own order; `prevOrder` what its ticket held when
    // the cart opened (no lines and no kotId for a new order), with the
    // revision of the held order it was read at, when known.
    HoldSession(std::shared_ptr<Order> order, const Order &prevOrder, QObject *parent = nullptr);
    ~HoldSession() override;

    QCoro::Task<HoldOutcome> hold();

    // The order has a ticket and a held order on the service (or is being given them).
    bool isHeld() const;
    bool isRunning() const;

    // Whether a cart of `kotId` was left with its hold unfinished: a round of
    // entries or a store whose answer never came, or a ticket brought up to
    // date before its order was stored.
    static bool hasLeftHold(const QString &kotId);
    // Finishes such a hold as it stood when its cart was left (changes the
    // cart never sent stay unsent); when the service refuses its order for
    // good, takes its entries back off the ticket instead. Done when nothing
    // of it is owed any more, with the held order as stored when the service
    // said. Not done, with an empty message, while it is being finished.
    static QCoro::Task<HoldOutcome> finishLeftHold(QString kotId);
    // finishLeftHold for every one; gives how many are done.
    static QCoro::Task<int> finishLeftHolds();
    // Drops them unfinished: they belong to the account that made them (sign-out, account switch).
    static void forgetLeftHolds();

private:
    // What the session knows of the service, shared with a hold that outlives it.
    struct State;
    // Holds whose carts were left before they were done, until they are.
    static QList<std::shared_ptr<State>> &leftHolds();

    std::shared_ptr<State> m_state;
};
