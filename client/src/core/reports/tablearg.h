#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/models/expense.h"
#include "core/models/order.h"
#include "core/models/product.h"

// Argument of "/table_page": one fetched report. Exactly one list is set:
// orders for the sale, purchase, estimate and sale-return reports, expenses
// for the expense report, products for the stock report.
struct tableArg
{
    std::optional<QList<Order>> orders{};
    std::optional<QList<Expense>> expenses{};
    std::optional<QList<Product>> products{};
    // "ReportType.sale", "ReportType.saleReturn", ... (see reportTypeText).
    QString reportType{};
    bool showName = false;
    bool saleGst = false;
    bool purchaseGst = false;
};
