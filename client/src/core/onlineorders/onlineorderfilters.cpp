/*
 * Selects orders by status or creation day and adds up their amounts. Both filters copy the
 * matching orders into a new list in their original order. The date filter and the date text share
 * orderDate(), so an order is matched on the day it shows. Amounts saturate at the qint64 limits
 * instead of wrapping.
 */
#include "core/onlineorders/onlineorderfilters.h"

#include <limits>

#include <QtNumeric>

#include "core/support/datetimetext.h"

namespace OnlineOrderFilters {

namespace {

constexpr qint64 kMaxAmount = std::numeric_limits<qint64>::max();
constexpr qint64 kMinAmount = std::numeric_limits<qint64>::min();

std::optional<QDate> isoDate(const QString &text)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // The length test insists on the full ten characters; a date such as 2024-02-30 has the right
    // shape but is not valid.
    if (text.size() != 10 || !date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

QStringList statusNames()
{
    return {kAll,
            kPending,
            kConfirmed,
            QStringLiteral("ON THE WAY"),
            QStringLiteral("DELIVERED"),
            QStringLiteral("COMPLETED"),
            QStringLiteral("RETURNED"),
            QStringLiteral("REJECTED")};
}

QList<OnlineOrder> filterData(const QList<OnlineOrder> &orders, const QString &status)
{
    const QString wanted = status.toLower();
    QList<OnlineOrder> kept;
    for (const OnlineOrder &order : orders) {
        if (!order.items || order.items->isEmpty())
            continue;
        // An absent status equals no text, so such an order is left out.
        if (order.items->first().status == wanted)
            kept.append(order);
    }
    return kept;
}

QList<OnlineOrder> dateFilterData(const QList<OnlineOrder> &orders, const QString &startDate, const QString &endDate)
{
    const auto after = isoDate(startDate);
    const auto before = isoDate(endDate);
    QList<OnlineOrder> kept;
    if (!after || !before)
        return kept;
    for (const OnlineOrder &order : orders) {
        const auto date = orderDate(order);
        // Both ends are exclusive: 2024-03-01 to 2024-03-03 keeps only 2 March, and the same day
        // twice keeps nothing.
        if (date && *date > *after && *date < *before)
            kept.append(order);
    }
    return kept;
}

std::optional<QDate> orderDate(const OnlineOrder &order)
{
    if (!order.createdAt)
        return std::nullopt;
    // At UTC+5:30, 2024-03-01T19:00:00Z becomes 00:30 on 2 March, so the result is 2 March.
    if (const auto stamp = parseIsoDateTime(*order.createdAt))
        return stamp->toLocalTime().date();
    return isoDate(order.createdAt->left(10));
}

QString dateText(const OnlineOrder &order)
{
    if (const auto date = orderDate(order))
        return date->toString(QStringLiteral("yyyy-MM-dd"));
    return order.createdAt.value_or(QString()).left(10);
}

// Amounts beyond what a qint64 holds come only from a broken reply: they stop at the limit.
qint64 lineAmount(const Items &line)
{
    qint64 amount = 0;
    // An overflowing product has no zero factor, so differing signs mean it ran below the minimum
    // and equal signs above the maximum.
    if (qMulOverflow(line.quantity.value_or(0), line.productPrice.value_or(0), &amount))
        return (line.quantity.value_or(0) < 0) != (line.productPrice.value_or(0) < 0) ? kMinAmount : kMaxAmount;
    return amount;
}

qint64 orderTotal(const OnlineOrder &order)
{
    qint64 total = 0;
    if (!order.items)
        return total;
    for (const Items &line : *order.items) {
        const qint64 amount = lineAmount(line);
        // A sum can overflow only when both parts have the same sign, so the line's sign tells
        // which limit was passed. The remaining lines are then not added.
        if (qAddOverflow(total, amount, &total))
            return amount < 0 ? kMinAmount : kMaxAmount;
    }
    return total;
}

} // namespace OnlineOrderFilters
