#pragma once

#include <optional>
#include <variant>

#include <QList>
#include <QString>

#include "core/models/expense.h"
#include "core/models/order.h"
#include "core/models/product.h"

// States of the report container. They carry no equality: every emission
// reaches the listeners.
struct ReportInitial
{};
struct ReportLoading
{};
// A report has arrived: exactly one list is set, in the order of the reply.
struct ReportsView
{
    std::optional<QList<Expense>> expenses{};
    std::optional<QList<Order>> orders{};
    std::optional<QList<Product>> products{};
};
// The report did not arrive or could not be read; the screen leaves its
// loading page on it.
struct ReportError
{
    QString message;
    // The HTTP client's error interceptor has shown the service's message
    // already, so a screen need not show it a second time.
    bool reported = false;
};

using ReportState = std::variant<ReportInitial, ReportLoading, ReportsView, ReportError>;
