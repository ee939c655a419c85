#include "core/orders/holdsession.h"

#include <QDebug>
#include <QPointer>

#include <exception>

#include "core/net/apierror.h"
#include "core/orders/billingcubit.h"
#include "core/orders/kot.h"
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
        const bool ticketDone = m_orderPending && sameLines(order->orderItems, m_recorded);
        if (!ticketDone) {
            Kot kot{.kotId = m_kotId, .item = kotDifference(order->orderItems, m_recorded, now)};
            if (m_ticketExists)
                co_await KOTService::updateKot(std::move(kot));
            else
                co_await KOTService::createKot(std::move(kot));
            if (!guard)
                co_return HoldOutcome{};
            m_ticketExists = true;
            m_recorded = order->orderItems;
            m_orderPending = true;
        }
        // A container for this one call; its states are not looked at.
        BillingCubit cubit;
        if (m_orderExists)
            co_await cubit.updateBillingOrder(*order);
        else
            co_await cubit.createBillingOrder(*order);
        if (!guard)
            co_return HoldOutcome{};
        m_orderExists = true;
        m_orderPending = false;
    } catch (const std::exception &error) {
        qWarning() << "holding order" << order->kotId.value_or(QString()) << "failed:" << error.what();
        co_return HoldOutcome{false, failureText(error)};
    }
    co_return HoldOutcome{true, QString()};
}
