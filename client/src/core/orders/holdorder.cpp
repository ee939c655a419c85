#include "core/orders/holdorder.h"

#include <QDebug>
#include <QList>

#include <exception>
#include <vector>

#include "core/net/apierror.h"
#include "core/orders/billingcubit.h"
#include "core/orders/kot.h"
#include "core/orders/kotdifference.h"
#include "core/orders/kotservice.h"
#include "core/support/datetimetext.h"
#include "core/support/nulltext.h"

namespace {

// What one cart's order has already reached on the service. Kept across
// presses of "Continue" so that a second press, or a retry after a failure,
// sends only what the service does not have yet.
struct HoldProgress
{
    std::weak_ptr<Order> order;
    bool running = false;
    QString kotId;
    bool ticketExists = false;
    bool orderExists = false;
    QList<OrderItemInput> recorded; // what the ticket holds
    bool orderPending = false;      // this round's entries are on the ticket, the order is not stored yet
};

std::vector<std::shared_ptr<HoldProgress>> &progressTable()
{
    static std::vector<std::shared_ptr<HoldProgress>> table;
    return table;
}

bool isNewOrder(const Order &order)
{
    return isEmptyOrNullText(order.kotId);
}

std::shared_ptr<HoldProgress> progressFor(const std::shared_ptr<Order> &order,
                                          const std::shared_ptr<Order> &prevOrder)
{
    auto &table = progressTable();
    std::erase_if(table, [](const auto &entry) { return entry->order.expired(); });
    for (const auto &entry : table) {
        if (entry->order.lock() == order)
            return entry;
    }
    auto progress = std::make_shared<HoldProgress>();
    progress->order = order;
    if (!isNewOrder(*order)) {
        progress->kotId = *order->kotId;
        progress->ticketExists = true;
        progress->orderExists = true;
    }
    if (prevOrder)
        progress->recorded = prevOrder->orderItems;
    table.push_back(progress);
    return progress;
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

// Lets the next press run once this one ends, however it ends.
struct RunningMark
{
    std::shared_ptr<HoldProgress> progress;
    ~RunningMark() { progress->running = false; }
};

} // namespace

QCoro::Task<HoldOutcome> holdOrder(std::shared_ptr<Order> order, std::shared_ptr<Order> prevOrder)
{
    if (!order)
        co_return HoldOutcome{false, QStringLiteral("No order to hold")};
    const std::shared_ptr<HoldProgress> progress = progressFor(order, prevOrder);
    if (progress->running)
        co_return HoldOutcome{false, QString()};
    if (progress->kotId.isEmpty() && order->orderItems.isEmpty())
        co_return HoldOutcome{false, QStringLiteral("Please add items before continuing")};
    progress->running = true;
    const RunningMark mark{progress};

    const auto now = [] { return QDateTime::currentDateTime(); };
    // A new order keeps the time of its first hold as its id, also on a retry.
    if (progress->kotId.isEmpty())
        progress->kotId = kotDateTimeText(now());
    order->kotId = progress->kotId;

    try {
        const bool ticketDone = progress->orderPending && sameLines(order->orderItems, progress->recorded);
        if (!ticketDone) {
            Kot kot{.kotId = progress->kotId, .item = kotDifference(order->orderItems, progress->recorded, now)};
            if (progress->ticketExists)
                co_await KOTService::updateKot(std::move(kot));
            else
                co_await KOTService::createKot(std::move(kot));
            progress->ticketExists = true;
            progress->recorded = order->orderItems;
            progress->orderPending = true;
        }
        // A container for this one call; its states are not looked at.
        BillingCubit cubit;
        if (progress->orderExists)
            co_await cubit.updateBillingOrder(*order);
        else
            co_await cubit.createBillingOrder(*order);
        progress->orderExists = true;
        progress->orderPending = false;
    } catch (const std::exception &error) {
        qWarning() << "holding order" << progress->kotId << "failed:" << error.what();
        co_return HoldOutcome{false, failureText(error)};
    }
    co_return HoldOutcome{true, QString()};
}
