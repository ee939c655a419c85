#pragma once

#include <QCoro/QCoroTask>

#include "core/expenses/expenseforminput.h"
#include "core/expenses/expenseservice.h"
#include "core/expenses/expensestate.h"
#include "core/models/expense.h"
#include "core/support/cubit.h"

// Loads, saves and deletes expenses for the two expense screens. No failure
// escapes an operation and none leaves the container loading: each ends in
// ExpenseListRender, ExpenseCreated or ExpenseError. Operations are not
// serialised; states follow the order in which the replies arrive.
class ExpenseCubit : public StateCubit<ExpenseState>
{
    Q_OBJECT

public:
    explicit ExpenseCubit(QObject *parent = nullptr);

    // ExpenseLoading, then every expense or ExpenseError.
    QCoro::Task<> getExpense();
    // ExpenseLoading, then ExpenseCreated or ExpenseError. An input without
    // an id is created, one with an id updated.
    QCoro::Task<> createExpense(ExpenseFormInput input);
    // ExpenseError when the service refused, then the list loads again
    // (unless the reply itself said why it refused).
    QCoro::Task<> deleteExpense(Expense expense);

private:
    const ExpenseService m_service{};
};
