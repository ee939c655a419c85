#pragma once

#include <QList>
#include <QString>

#include <variant>

#include "core/models/expense.h"

// States of the expense container. They carry no equality: every emission
// reaches the listeners.
struct ExpenseInitial
{};
struct ExpenseLoading
{};
struct ExpenseCreated
{};
struct ExpenseError
{
    QString message;
    // The HTTP client's error interceptor has shown the service's message
    // already, so a screen need not show it a second time.
    bool reported = false;
};
struct ExpenseListRender
{
    QList<Expense> expenses; // in the order of the reply
};

using ExpenseState = std::variant<ExpenseInitial, ExpenseLoading, ExpenseCreated, ExpenseError, ExpenseListRender>;
