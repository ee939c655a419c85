#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/onlineorders/onlineorder.h"

// The online-orders screen's filters and amounts. An order without lines, or
// without a creation date that reads as one, is listed and counted but never
// matched by a filter.
namespace OnlineOrderFilters {

inline const QString kAll = QStringLiteral("ALL");
inline const QString kPending = QStringLiteral("PENDING");
inline const QString kConfirmed = QStringLiteral("CONFIRMED");

// The status drop-down's entries, in their order.
QStringList statusNames();

// The orders whose first line's status is `status` in lower case ("ON THE WAY"
// matches "on the way"); only the first line is looked at.
QList<OnlineOrder> filterData(const QList<OnlineOrder> &orders, const QString &status);

// The orders created strictly after `startDate` and strictly before
// `endDate`, both "yyyy-MM-dd"; none when either is not such a date.
QList<OnlineOrder> dateFilterData(const QList<OnlineOrder> &orders, const QString &startDate, const QString &endDate);

// The day the order was created, on this till's calendar: a time stamp with a
// zone (the service's UTC "Z") is taken to local time first, so an order
// placed just after midnight counts on the day it was placed; otherwise the
// first ten characters as "yyyy-MM-dd".
std::optional<QDate> orderDate(const OnlineOrder &order);
// The date a card shows: orderDate as "yyyy-MM-dd", else the first ten characters as they are.
QString dateText(const OnlineOrder &order);

// Quantity times unit price, whole rupees; an absent one counts as 0.
qint64 lineAmount(const Items &line);
qint64 orderTotal(const OnlineOrder &order);

} // namespace OnlineOrderFilters
