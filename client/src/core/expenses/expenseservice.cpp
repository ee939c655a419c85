/*
 * Builds the path, and where needed the body, of each expense request and returns the reply of
 * ApiV1Service unchanged. Ids and inputs are taken by value so that the coroutine frame owns them
 * while the request is awaited.
 */
#include "core/expenses/expenseservice.h"

#include "core/net/apiv1service.h"

QCoro::Task<ApiResponse> ExpenseService::getAllExpense() const
{
    co_return co_await ApiV1Service::getRequest(QStringLiteral("/expense/all"));
}

QCoro::Task<ApiResponse> ExpenseService::getAllExpenseDocument() const
{
    co_return co_await ApiV1Service::getDocument(QStringLiteral("/expense/all"));
}

QCoro::Task<ApiResponse> ExpenseService::getExpenseById(QString id) const
{
    co_return co_await ApiV1Service::getRequest(QStringLiteral("/expense/") + ApiV1Service::pathSegment(id));
}

QCoro::Task<ApiResponse> ExpenseService::createExpense(ExpenseFormInput input) const
{
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/add/expense"), input.toMap());
}

QCoro::Task<ApiResponse> ExpenseService::updateExpense(ExpenseFormInput input) const
{
    // The id goes out twice: as the last part of this path and as "id" in the body toMap builds.
    const QString path = QStringLiteral("/update/expense/") + ApiV1Service::pathSegment(input.id.value_or(QString()));
    co_return co_await ApiV1Service::putRequest(path, input.toMap());
}

QCoro::Task<ApiResponse> ExpenseService::deleteExpense(QString id) const
{
    co_return co_await ApiV1Service::deleteRequest(QStringLiteral("/del/expense/") + ApiV1Service::pathSegment(id));
}
