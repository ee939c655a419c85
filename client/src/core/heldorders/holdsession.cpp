#include "core/heldorders/holdsession.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QStringList>
#include <QUuid>

#include "core/models/orderiteminput.h"
#include "core/net/apierror.h"
#include "core/net/custominterceptor.h"
#include "core/heldorders/billingcubit.h"
#include "core/heldorders/billingservice.h"
#include "core/heldorders/orderrebase.h"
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

// A hold that stops short of done on its own account, not a request's.
class HoldStopped : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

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

// The service answered: the request did what the answer says, nothing more.
bool answered(const std::exception &error)
{
    return statusOf(error) != 0;
}

// A refusal that no try of the same request will get past: the order is
// gone, or holds what the service will not store.
bool refusedForGood(const std::exception &error)
{
    const int status = statusOf(error);
    return status == 400 || status == 404 || status == 409 || status == 422;
}

HoldOutcome failed(const std::exception &error)
{
    HoldOutcome outcome{.done = false, .message = failureText(error)};
    if (const auto *apiError = dynamic_cast<const ApiError *>(&error))
        outcome.shown = CustomInterceptor::showsMessageOf(*apiError);
    return outcome;
}

// The lines of `lines` that an order can hold: none at 0 or below.
QList<OrderItemInput> holdable(const QList<OrderItemInput> &lines)
{
    QList<OrderItemInput> kept;
    for (const OrderItemInput &line : lines) {
        if (!line.product || line.quantity > 0)
            kept.append(line);
    }
    return kept;
}

// Rounds one hold sends for changes made while it runs before it gives the
// rest to the next press: far more than a cashier makes while a hold waits.
constexpr int kMaxRounds = 20;
// Stores one hold makes against revisions other tills replace meanwhile.
constexpr int kMaxStaleStores = 5;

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
        QString key; // the batch's own identity, the same on every try
    };

    std::shared_ptr<Order> order;
    bool running = false;
    bool left = false; // the session and its cart are gone
    QString kotId;
    bool ticketExists = false;
    bool orderExists = false;
    // What the ticket's entries add up to, as far as this till knows: the held
    // order as stored, with this till's rounds not stored yet on top.
    QList<OrderItemInput> recorded;
    // The held order as last stored or read, and its revision.
    QList<OrderItemInput> storedLines;
    std::optional<QString> storedTable;
    std::optional<qint64> revision;
    bool orderPending = false; // the ticket is up to date, the order is not stored yet
    std::optional<Round> unanswered; // sent, and no answer came
    std::optional<Order> unansweredCreate; // a create of the held order had no answer
    // A store of the held order that had no answer, and its own identity.
    std::optional<Order> unansweredStore;
    QString unansweredStoreKey;

    static QCoro::Task<HoldOutcome> run(std::shared_ptr<State> state, bool newRounds);
    static QCoro::Task<> bringUpToDate(std::shared_ptr<State> state, bool newRounds);
    static QCoro::Task<> undo(std::shared_ptr<State> state);
    static QCoro::Task<> sendRound(Round round);
    static QCoro::Task<bool> storeOrder(std::shared_ptr<State> state);
    static QCoro::Task<> sendNewRound(std::shared_ptr<State> state);
    void recordRound();
    void rebaseOnto(const Order &current);
    void adopt(const Order &sent, const ApiResponse &reply);
    void forgetRefused(const std::exception &error);
    bool unfinished() const { return unanswered || orderPending || unansweredCreate || unansweredStore; }
    std::optional<Order> storedOrder() const;
};

QList<std::shared_ptr<HoldSession::State>> &HoldSession::leftHolds()
{
    static QList<std::shared_ptr<State>> holds;
    return holds;
}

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
        m_state->storedLines = prevOrder.orderItems;
        m_state->storedTable = prevOrder.tableNo;
        m_state->revision = prevOrder.revision;
    }
}

HoldSession::~HoldSession()
{
    m_state->left = true;
    // A running hold keeps its state and leaves it behind itself when it ends.
    if (!m_state->running && m_state->unfinished() && !m_state->kotId.isEmpty())
        leftHolds().append(m_state);
}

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
    return State::run(m_state, true);
}

bool HoldSession::hasLeftHold(const QString &kotId)
{
    for (const auto &state : std::as_const(leftHolds())) {
        if (state->kotId == kotId)
            return true;
    }
    return false;
}

QCoro::Task<HoldOutcome> HoldSession::finishLeftHold(QString kotId)
{
    std::shared_ptr<State> state;
    for (const auto &left : std::as_const(leftHolds())) {
        if (left->kotId == kotId) {
            state = left;
            break;
        }
    }
    if (!state)
        co_return HoldOutcome{.done = true};
    if (state->running)
        co_return HoldOutcome{};
    // What the cart had not sent when it was left stays unsent.
    state->order->orderItems = holdable(state->unanswered ? state->unanswered->lines : state->recorded);
    HoldOutcome outcome = co_await State::run(state, false);
    if (!state->unfinished())
        leftHolds().removeAll(state);
    co_return outcome;
}

QCoro::Task<int> HoldSession::finishLeftHolds()
{
    QStringList kotIds;
    for (const auto &state : std::as_const(leftHolds()))
        kotIds.append(state->kotId);
    int done = 0;
    for (const QString &kotId : std::as_const(kotIds)) {
        const HoldOutcome outcome = co_await finishLeftHold(kotId);
        done += outcome.done ? 1 : 0;
    }
    co_return done;
}

void HoldSession::forgetLeftHolds()
{
    for (const auto &state : std::as_const(leftHolds()))
        qInfo() << "held order" << state->kotId << "left unfinished by its cart is forgotten with its account";
    leftHolds().clear();
}

QCoro::Task<> HoldSession::State::sendRound(Round round)
{
    const KotBatch batch{.key = round.key};
    if (round.create)
        co_await KOTService::createKot(round.kot, batch);
    else
        co_await KOTService::updateKot(round.kot, batch);
}

QCoro::Task<HoldOutcome> HoldSession::State::run(std::shared_ptr<State> state, bool newRounds)
{
    if (!state->order)
        co_return HoldOutcome{.done = false, .message = QStringLiteral("No order to hold")};
    if (state->running)
        co_return HoldOutcome{};
    if (state->kotId.isEmpty() && state->order->orderItems.isEmpty())
        co_return HoldOutcome{.done = false, .message = QStringLiteral("Please add items before continuing")};
    HoldOutcome outcome;
    {
        state->running = true;
        const RunningMark mark{&state->running};
        // The order outlives a closed cart, and so does this hold.
        const std::shared_ptr<Order> order = state->order;
        // A new order keeps the time of its first hold as its id, also on a retry.
        if (state->kotId.isEmpty())
            state->kotId = kotDateTimeText(QDateTime::currentDateTime());
        order->kotId = state->kotId;

        try {
            bool refusedOrder = false;
            try {
                co_await bringUpToDate(state, newRounds);
            } catch (const std::exception &error) {
                // A left cart's change the service will never store comes off the ticket again.
                if (newRounds || !refusedForGood(error) || state->unanswered)
                    throw;
                qInfo() << "held order" << state->kotId << "refused for good; taking its entries back:" << error.what();
                refusedOrder = true;
            }
            if (refusedOrder)
                co_await undo(state);
            outcome = HoldOutcome{.done = true, .stored = refusedOrder ? std::nullopt : state->storedOrder()};
        } catch (const std::exception &error) {
            qWarning() << "holding order" << order->kotId.value_or(QString()) << "failed:" << error.what();
            state->forgetRefused(error);
            outcome = failed(error);
        }
    }
    if (state->left && state->unfinished() && !leftHolds().contains(state))
        leftHolds().append(state);
    co_return outcome;
}

QCoro::Task<> HoldSession::State::bringUpToDate(std::shared_ptr<State> state, bool newRounds)
{
    // A round whose answer never came may be on the ticket: it goes again
    // exactly as it went, so the service can tell it is the same.
    if (state->unanswered) {
        state->unanswered->resent = true;
        co_await sendRound(*state->unanswered);
        state->recordRound();
    }
    // The cart stays open while the hold runs: what changes meanwhile gets a
    // round of its own before the hold ends, and the stored order never holds
    // a line the ticket does not. A press always sends a round, even an empty
    // one, unless its ticket is up to date already.
    bool pressed = newRounds;
    int rounds = 0;
    int staleStores = 0;
    for (;;) {
        const bool changed = !sameLines(state->order->orderItems, state->recorded);
        if (changed || (pressed && !state->orderPending)) {
            if (++rounds > kMaxRounds)
                throw HoldStopped("The order kept changing while it was held. Press Continue again to send the rest.");
            co_await sendNewRound(state);
            pressed = false;
            continue;
        }
        pressed = false;
        if (!state->orderPending)
            break;
        const bool stored = co_await storeOrder(state);
        if (!stored && ++staleStores >= kMaxStaleStores)
            throw HoldStopped("The order is being changed on another till. Press Continue again.");
    }
}

QCoro::Task<> HoldSession::State::sendNewRound(std::shared_ptr<State> state)
{
    const auto now = [] { return QDateTime::currentDateTime(); };
    state->unanswered = Round{
        .kot = Kot{.kotId = state->kotId, .item = kotDifference(state->order->orderItems, state->recorded, now)},
        .create = !state->ticketExists,
        .lines = state->order->orderItems,
        .key = KOTService::newBatchKey()};
    co_await sendRound(*state->unanswered);
    state->recordRound();
}

QCoro::Task<> HoldSession::State::undo(std::shared_ptr<State> state)
{
    // The ticket is brought back to the order as the service holds it.
    state->order->orderItems = state->storedLines;
    state->unansweredCreate.reset();
    state->unansweredStore.reset();
    if (!sameLines(state->order->orderItems, state->recorded))
        co_await sendNewRound(state);
    state->orderPending = false;
}

void HoldSession::State::recordRound()
{
    recorded = unanswered->lines;
    ticketExists = true;
    orderPending = true;
    unanswered.reset();
}

QCoro::Task<bool> HoldSession::State::storeOrder(std::shared_ptr<State> state)
{
    // The order as the ticket describes it.
    Order order = *state->order;
    order.orderItems = state->recorded;
    // A container for this one call; its states are not looked at.
    BillingCubit cubit;
    if (!state->orderExists) {
        // A create whose answer was lost goes again as it went: the service
        // answers it with the order it stored.
        if (!state->unansweredCreate)
            state->unansweredCreate = order;
        const Order sent = *state->unansweredCreate;
        ApiResponse reply;
        try {
            reply = co_await cubit.createBillingOrder(sent);
        } catch (const std::exception &error) {
            if (answered(error))
                state->unansweredCreate.reset();
            throw;
        }
        state->unansweredCreate.reset();
        state->orderExists = true;
        state->adopt(sent, reply);
        co_return true;
    }
    // A store whose answer was lost goes again as it went, under the same
    // identity: when it went through, the service answers it with the order as
    // it stands, and another till's store is never taken for this one's.
    if (!state->unansweredStore) {
        order.revision = state->revision;
        state->unansweredStore = order;
        state->unansweredStoreKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    const Order sent = *state->unansweredStore;
    ApiResponse reply;
    std::optional<Order> current;
    try {
        reply = co_await cubit.updateBillingOrder(sent, state->unansweredStoreKey);
    } catch (const std::exception &error) {
        current = BillingService::currentOrder(error);
        // Any answer of the service says what became of the store; only a
        // store that got none may have gone through.
        if (current || answered(error))
            state->unansweredStore.reset();
        if (!current)
            throw;
    }
    if (current) {
        qInfo() << "held order" << state->kotId << "was stored by another till; holding this change over revision"
                << current->revision.value_or(-1);
        state->rebaseOnto(*current);
        co_return false;
    }
    state->unansweredStore.reset();
    state->adopt(sent, reply);
    co_return true;
}

void HoldSession::State::rebaseOnto(const Order &current)
{
    // What other tills stored since goes under this till's own change, in the
    // cart as on the ticket; a quantity both took off below nothing is put
    // right on the ticket by the next round.
    rebaseLines(order->orderItems, storedLines, current.orderItems, RebaseFloor::dropAtZero);
    rebaseLines(recorded, storedLines, current.orderItems, RebaseFloor::keepBelowZero);
    if (order->tableNo == storedTable && !isNullText(current.tableNo))
        order->tableNo = current.tableNo;
    storedLines = current.orderItems;
    storedTable = current.tableNo;
    revision = current.revision;
    orderPending = true;
}

void HoldSession::State::adopt(const Order &sent, const ApiResponse &reply)
{
    storedLines = sent.orderItems;
    storedTable = sent.tableNo;
    revision.reset();
    // Another till may have stored the order since this store was first sent
    // (a create answered again): its change goes under this one's.
    if (const auto stored = BillingService::storedOrder(reply))
        rebaseOnto(*stored);
    orderPending = !sameLines(recorded, storedLines);
}

std::optional<Order> HoldSession::State::storedOrder() const
{
    if (!orderExists || !order)
        return std::nullopt;
    Order stored = *order;
    stored.orderItems = storedLines;
    stored.tableNo = storedTable;
    stored.revision = revision;
    return stored;
}

void HoldSession::State::forgetRefused(const std::exception &error)
{
    if (!unanswered || !refused(error))
        return;
    // Nothing of a refused round was stored: the next press builds its round
    // anew from the lines it then has. A new order whose id another order
    // took gets a new one.
    if (unanswered->create && statusOf(error) == 409)
        kotId.clear();
    unanswered.reset();
}
