#include "core/heldorders/holdsession.h"

#include <exception>
#include <optional>

#include <QDateTime>
#include <QDebug>
#include <QList>

#include "core/models/orderiteminput.h"
#include "core/net/apierror.h"
#include "core/heldorders/billingcubit.h"
#include "core/kot/kot.h"
#include "core/kot/kotdifference.h"
#include "core/kot/kotservice.h"
#include "core/support/datetimetext.h"
#include "core/support/nulltext.h"

namespace {

bool isNewOrder(const Order &order)
{
    return isEmptyOrNullText(order.kotId);
}

bool sameLines(const QList<OrderItemInput> &lines, const QList<OrderItemInput> &recorded)
{
    if (lines.size() != recorded.size())
        return false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const OrderItemInput &now = lines[index];
        const OrderItemInput &then = recorded[index];
        if (now.quantity != then.quantity || now.product.has_value() != then.product.has_value())
            return false;
        if (now.product && now.product->id != then.product->id)
            return false;
    }
    return true;
}

QString failureText(const std::exception &error)
{
    if (const auto *apiError = dynamic_cast<const ApiError *>(&error))
        return apiError->serviceMessage().value_or(apiError->description());
    return QString::fromUtf8(error.what());
}

int statusOf(const std::exception &error)
{
    const auto *apiError = dynamic_cast<const ApiError *>(&error);
    return apiError && apiError->kind() == ApiError::Kind::Status ? apiError->statusCode() : 0;
}

// The service answered and stored nothing: a request it refused as such.
bool refused(const std::exception &error)
{
    const int status = statusOf(error);
    return status >= 400 && status < 500;
}

bool sameEntry(const Item &stored, const Item &sent)
{
    return stored.name == sent.name && stored.quantity == sent.quantity
        && kotDateTimeText(stored.createdAt) == kotDateTimeText(sent.createdAt);
}

// Whether the ticket under `kot`'s id already begins with exactly its entries.
QCoro::Task<bool> ticketBeginsWith(Kot kot)
{
    const Kot stored = co_await KOTService::getTicket(kot.kotId.value_or(QString()));
    if (stored.item.size() < kot.item.size())
        co_return false;
    for (qsizetype index = 0; index < kot.item.size(); ++index) {
        if (!sameEntry(stored.item[index], kot.item[index]))
            co_return false;
    }
    co_return true;
}

// Rounds one hold sends for changes made while it runs; a cart changed
// faster than that is brought up to date by its next press.
constexpr int kMaxRounds = 3;

// Lets the next press run once this one ends, however it ends.
struct RunningMark
{
    bool *running;
    ~RunningMark() { *running = false; }
};

} // namespace

// What the session remembers of the service between holds. A running hold
// holds it too, so the hold can finish after its cart and session have gone.
struct HoldSession::State
{
    // One batch of ticket entries and the lines it brings the ticket to.
    struct Round
    {
        Kot kot;
        bool create = false; // the ticket's first round
        QList<OrderItemInput> lines;
        bool resent = false;
    };

    std::shared_ptr<Order> order;
    bool running = false;
    QString kotId;
    bool ticketExists = false;
    bool orderExists = false;
    QList<OrderItemInput> recorded; // what the ticket holds
    bool orderPending = false; // the ticket is up to date, the order is not stored yet
    std::optional<Round> unanswered; // sent, and no answer came
    bool createUnanswered = false; // a create of the held order had no answer

    static QCoro::Task<HoldOutcome> hold(std::shared_ptr<State> state);
    static QCoro::Task<> sendRound(Round round);
    static QCoro::Task<> storeOrder(std::shared_ptr<State> state);
    void recordRound();
    void forgetRefused(const std::exception &error);
};

HoldSession::HoldSession(std::shared_ptr<Order> order, const Order &prevOrder, QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->order = std::move(order);
    m_state->recorded = prevOrder.orderItems;
    if (m_state->order && !isNewOrder(*m_state->order)) {
        m_state->kotId = *m_state->order->kotId;
        m_state->ticketExists = true;
        m_state->orderExists = true;
    }
}

HoldSession::~HoldSession() = default;

bool HoldSession::isHeld() const
{
    return !m_state->kotId.isEmpty();
}

bool HoldSession::isRunning() const
{
    return m_state->running;
}

QCoro::Task<HoldOutcome> HoldSession::hold()
{
    return State::hold(m_state);
}

QCoro::Task<> HoldSession::State::sendRound(Round round)
{
    std::exception_ptr failure;
    int status = 0;
    try {
        if (round.create)
            co_await KOTService::createKot(round.kot);
        else
            co_await KOTService::updateKot(round.kot);
    } catch (const std::exception &error) {
        failure = std::current_exception();
        status = statusOf(error);
    }
    if (!failure)
        co_return;
    // An identical resend of a lost create is answered as done. A ticket that
    // has grown since is refused as taken: the round is on it all the same
    // when the ticket starts with it.
    if (!round.create || !round.resent || status != 409)
        std::rethrow_exception(failure);
    qInfo() << "ticket" << round.kot.kotId.value_or(QString()) << "already exists; checking it holds this round";
    const bool stored = co_await ticketBeginsWith(round.kot);
    if (!stored)
        std::rethrow_exception(failure);
}

QCoro::Task<HoldOutcome> HoldSession::State::hold(std::shared_ptr<State> state)
{
    if (!state->order)
        co_return HoldOutcome{false, QStringLiteral("No order to hold")};
    if (state->running)
        co_return HoldOutcome{false, QString()};
    if (state->kotId.isEmpty() && state->order->orderItems.isEmpty())
        co_return HoldOutcome{false, QStringLiteral("Please add items before continuing")};
    state->running = true;
    const RunningMark mark{&state->running};
    // The order outlives a closed cart, and so does this hold.
    const std::shared_ptr<Order> order = state->order;

    const auto now = [] { return QDateTime::currentDateTime(); };
    // A new order keeps the time of its first hold as its id, also on a retry.
    if (state->kotId.isEmpty())
        state->kotId = kotDateTimeText(now());
    order->kotId = state->kotId;

    try {
        // A round whose answer never came may be on the ticket: it goes again
        // exactly as it went, so the service can tell it is the same.
        if (state->unanswered) {
            state->unanswered->resent = true;
            co_await sendRound(*state->unanswered);
            state->recordRound();
        }
        // The cart stays open while the hold runs: what changes meanwhile gets
        // a round of its own before the hold ends, and the stored order never
        // holds a line the ticket does not.
        int rounds = 0;
        for (;;) {
            if (!(state->orderPending && sameLines(order->orderItems, state->recorded))) {
                state->unanswered = Round{
                    .kot = Kot{.kotId = state->kotId, .item = kotDifference(order->orderItems, state->recorded, now)},
                    .create = !state->ticketExists,
                    .lines = order->orderItems};
                ++rounds;
                co_await sendRound(*state->unanswered);
                state->recordRound();
            }
            if (!sameLines(order->orderItems, state->recorded) && rounds < kMaxRounds)
                continue;
            co_await storeOrder(state);
            if (sameLines(order->orderItems, state->recorded) || rounds >= kMaxRounds)
                break;
        }
    } catch (const std::exception &error) {
        qWarning() << "holding order" << order->kotId.value_or(QString()) << "failed:" << error.what();
        state->forgetRefused(error);
        co_return HoldOutcome{false, failureText(error)};
    }
    co_return HoldOutcome{true, QString()};
}

void HoldSession::State::recordRound()
{
    recorded = unanswered->lines;
    ticketExists = true;
    orderPending = true;
    unanswered.reset();
}

QCoro::Task<> HoldSession::State::storeOrder(std::shared_ptr<State> state)
{
    // Taken as the request goes: the order as the ticket describes it.
    Order order = *state->order;
    if (!sameLines(order.orderItems, state->recorded))
        order.orderItems = state->recorded;
    // A container for this one call; its states are not looked at.
    BillingCubit cubit;
    bool replace = state->orderExists;
    if (!replace) {
        const bool resent = state->createUnanswered;
        state->createUnanswered = true;
        try {
            co_await cubit.createBillingOrder(order);
        } catch (const std::exception &error) {
            if (refused(error))
                state->createUnanswered = false;
            // The create whose answer was lost stored the order: replace it.
            if (!resent || statusOf(error) != 409)
                throw;
            replace = true;
        }
    }
    if (replace)
        co_await cubit.updateBillingOrder(order);
    state->createUnanswered = false;
    state->orderExists = true;
    state->orderPending = false;
}

void HoldSession::State::forgetRefused(const std::exception &error)
{
    if (!unanswered || !refused(error))
        return;
    // Nothing of a refused round was stored: the next press builds its round
    // anew from the lines it then has. A new order whose id another order
    // took gets a new one.
    if (unanswered->create && !unanswered->resent && statusOf(error) == 409)
        kotId.clear();
    unanswered.reset();
}
