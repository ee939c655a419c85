#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "core/expenses/expenseforminput.h"
#include "core/net/apiresponse.h"

// The five expense calls of the service. Stateless; one request per call;
// each gives the reply, and a failed request throws ApiError. Ids go into the
// path as one percent-encoded segment.
class ExpenseService
{
public:
    // The expenses under "allExpense", the latest date first.
    QCoro::Task<ApiResponse> getAllExpense() const;
    // The same, the reply's body kept as its document for reading in place.
    QCoro::Task<ApiResponse> getAllExpenseDocument() const;
    // The expense under "expense".
    QCoro::Task<ApiResponse> getExpenseById(QString id) const;
    QCoro::Task<ApiResponse> createExpense(ExpenseFormInput input) const;
    // Sent to the input's id.
    QCoro::Task<ApiResponse> updateExpense(ExpenseFormInput input) const;
    QCoro::Task<ApiResponse> deleteExpense(QString id) const;
};
