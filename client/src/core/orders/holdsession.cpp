#include "core/orders/holdsession.h"

#include <QDebug>
#include <QPointer>

#include <exception>

#include "core/net/apierror.h"
#include "core/orders/billingcubit.h"
#include "core/orders/kotdifference.h"
#include "core/orders/kotservice.h"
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
    const Json body = co_await KOTService::getKot(kot.kotId.value_or(QString()));
    const Kot stored = Kot::fromMap(body.at("kot"));
    if (stored.item.size() < kot.item.size())
        co_return false;
    for (qsizetype index = 0; index < kot.item.size(); ++index) {
        if (!sameEntry(stored.item[index], kot.item[index]))
            co_return false;
    }
    co_return true;
}

// Lets the next press run once this one ends, however it ends, unless the
// session went with its cart meanwhile.
struct RunningMark
{
    QPointer<QObject> owner;
    bool *running;
    ~RunningMark()
    {
        if (owner)
            *running = false;
    }
};

} // namespace

HoldSession::HoldSession(std::shared_ptr<Order> order, const Order &prevOrder, QObject *parent)
    : QObject(parent)
    , m_order(std::move(order))
    , m_recorded(prevOrder.orderItems)
{
    if (m_order && !isNewOrder(*m_order)) {
        m_kotId = *m_order->kotId;
        m_ticketExists = true;
        m_orderExists = true;
    }
}

QCoro::Task<bool> HoldSession::sendRound(Round round)
{
    QPointer guard(this);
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
        co_return !guard.isNull();
    // An identical resend of a lost create is answered as done. A ticket that
    // has grown since is refused as taken: the round is on it all the same
    // when the ticket starts with it.
    if (!guard || !round.create || !round.resent || status != 409)
        std::rethrow_exception(failure);
    qInfo() << "ticket" << round.kot.kotId.value_or(QString()) << "already exists; checking it holds this round";
    const bool stored = co_await ticketBeginsWith(round.kot);
    if (!stored)
        std::rethrow_exception(failure);
    co_return !guard.isNull();
}

QCoro::Task<HoldOutcome> HoldSession::hold()
{
    if (!m_order)
        co_return HoldOutcome{false, QStringLiteral("No order to hold")};
    if (m_running)
        co_return HoldOutcome{false, QString()};
    if (m_kotId.isEmpty() && m_order->orderItems.isEmpty())
        co_return HoldOutcome{false, QStringLiteral("Please add items before continuing")};
    m_running = true;
    // The order outlives a closed cart; the session does not.
    const std::shared_ptr<Order> order = m_order;
    QPointer guard(this);
    const RunningMark mark{this, &m_running};

    const auto now = [] { return QDateTime::currentDateTime(); };
    // A new order keeps the time of its first hold as its id, also on a retry.
    if (m_kotId.isEmpty())
        m_kotId = kotDateTimeText(now());
    order->kotId = m_kotId;

    try {
        // A round whose answer never came may be on the ticket: it goes again
        // exactly as it went, so the service can tell it is the same.
        if (m_unanswered) {
            m_unanswered->resent = true;
            const bool alive = co_await sendRound(*m_unanswered);
            if (!alive)
                co_return HoldOutcome{};
            recordRound();
        }
        if (!(m_orderPending && sameLines(order->orderItems, m_recorded))) {
            m_unanswered = Round{.kot = Kot{.kotId = m_kotId, .item = kotDifference(order->orderItems, m_recorded, now)},
                                 .create = !m_ticketExists,
                                 .lines = order->orderItems};
            const bool alive = co_await sendRound(*m_unanswered);
            if (!alive)
                co_return HoldOutcome{};
            recordRound();
        }
        const bool alive = co_await storeOrder();
        if (!alive)
            co_return HoldOutcome{};
    } catch (const std::exception &error) {
        qWarning() << "holding order" << order->kotId.value_or(QString()) << "failed:" << error.what();
        if (guard)
            forgetRefused(error);
        co_return HoldOutcome{false, failureText(error)};
    }
    co_return HoldOutcome{true, QString()};
}

void HoldSession::recordRound()
{
    m_recorded = m_unanswered->lines;
    m_ticketExists = true;
    m_orderPending = true;
    m_unanswered.reset();
}

QCoro::Task<bool> HoldSession::storeOrder()
{
    QPointer guard(this);
    const std::shared_ptr<Order> order = m_order;
    // A container for this one call; its states are not looked at.
    BillingCubit cubit;
    bool replace = m_orderExists;
    if (!replace) {
        const bool resent = m_createUnanswered;
        m_createUnanswered = true;
        try {
            co_await cubit.createBillingOrder(*order);
        } catch (const std::exception &error) {
            if (!guard)
                throw;
            if (refused(error))
                m_createUnanswered = false;
            // The create whose answer was lost stored the order: replace it.
            if (!resent || statusOf(error) != 409)
                throw;
            replace = true;
        }
        if (!guard)
            co_return false;
    }
    if (replace)
        co_await cubit.updateBillingOrder(*order);
    if (!guard)
        co_return false;
    m_createUnanswered = false;
    m_orderExists = true;
    m_orderPending = false;
    co_return true;
}

void HoldSession::forgetRefused(const std::exception &error)
{
    if (!m_unanswered || !refused(error))
        return;
    // Nothing of a refused round was stored: the next press builds its round
    // anew from the lines it then has. A new order whose id another order
    // took gets a new one.
    if (m_unanswered->create && !m_unanswered->resent && statusOf(error) == 409)
        m_kotId.clear();
    m_unanswered.reset();
}
