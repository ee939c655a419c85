/*
 * Runs the expense operations against the service and reports their results as states. Loading and
 * saving share one shape: emit ExpenseLoading, await the reply, store the result in a local
 * outcome and emit it once at the end. Deleting emits only failures itself and otherwise hands
 * over to getExpense, whose states follow. Each operation holds a QPointer to the cubit, because
 * the cubit may be destroyed while a reply is awaited.
 */
#include "core/expenses/expensecubit.h"

#include <exception>

#include <QDebug>
#include <QPointer>

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apierror.h"
#include "core/support/nulltext.h"

namespace {

// Shown for every failed load; the details go to the log.
const QString kLoadFailed = QStringLiteral("Failed to get expenses");

// The "message" of a refusing reply, else a plain word on its status.
QString refusalOf(const ApiResponse &reply)
{
    if (reply.data.is_object()) {
        const auto message = reply.data.find("message");
        if (message != reply.data.end() && message->is_string())
            return toQString(message->get<std::string>());
    }
    // Reached when the reply is no object or its "message" is missing or not a string.
    return QStringLiteral("The service refused the expense (HTTP %1)").arg(reply.statusOrBadRequest());
}

// An empty list is a valid result, but a reply without the list throws, which getExpense turns
// into ExpenseError.
QList<Expense> readExpenses(const ApiResponse &reply)
{
    const auto list = ReadFields::listUnder(reply.document.get(), "allExpense");
    if (!list)
        throw ModelReadError(QStringLiteral("allExpense"), QStringLiteral("a list is required"));
    return ReadFields::readEntries(*list, QStringLiteral("allExpense"),
                                   [](const ReadFields::Element &entry) { return Expense::fromElement(entry); });
}

} // namespace

ExpenseCubit::ExpenseCubit(QObject *parent)
    : StateCubit(parent)
{}

QCoro::Task<> ExpenseCubit::getExpense()
{
    emitState(ExpenseLoading{});
    // Taken before the await; it turns null if the cubit is destroyed meanwhile, and no member may
    // be touched after that.
    QPointer guard(this);
    ExpenseState outcome;
    try {
        const ApiResponse reply = co_await m_service.getAllExpenseDocument();
        if (reply.succeeded())
            outcome = ExpenseListRender{readExpenses(reply)};
        else
            outcome = ExpenseError{kLoadFailed};
    } catch (const ApiError &error) {
        qInfo().noquote() << "expenses: the list was not loaded:" << error.what();
        // The second value records whether the service sent a message of its own, even though the
        // text shown is the general one.
        outcome = ExpenseError{kLoadFailed, error.serviceMessage().has_value()};
    } catch (const std::exception &error) {
        qWarning().noquote() << "expenses: the list could not be read:" << error.what();
        outcome = ExpenseError{kLoadFailed};
    }
    // Every path above has set the outcome by now, so the loading state is followed by exactly one
    // result.
    if (guard)
        emitState(std::move(outcome));
}

QCoro::Task<> ExpenseCubit::createExpense(ExpenseFormInput input)
{
    emitState(ExpenseLoading{});
    QPointer guard(this);
    ExpenseState outcome;
    try {
        // Two plain awaits: GCC 12 miscompiles co_await inside a conditional expression.
        ApiResponse reply;
        // The id is tested before the input is moved into either call.
        if (input.id)
            reply = co_await m_service.updateExpense(std::move(input));
        else
            reply = co_await m_service.createExpense(std::move(input));
        if (reply.succeeded())
            outcome = ExpenseCreated{};
        else
            outcome = ExpenseError{refusalOf(reply)};
    } catch (const ApiError &error) {
        qInfo().noquote() << "expenses: the expense was not saved:" << error.what();
        // The service's own words come first, the error's description only when there are none.
        outcome = ExpenseError{error.serviceMessage().value_or(error.description()),
                               error.serviceMessage().has_value()};
    } catch (const std::exception &error) {
        qWarning().noquote() << "expenses: the expense was not saved:" << error.what();
        outcome = ExpenseError{QString::fromUtf8(error.what())};
    }
    if (guard)
        emitState(std::move(outcome));
}

// Emits no loading state of its own; that comes with the reload at the end.
QCoro::Task<> ExpenseCubit::deleteExpense(Expense expense)
{
    QPointer guard(this);
    try {
        const ApiResponse reply = co_await m_service.deleteExpense(textOrNull(expense.id));
        if (!reply.succeeded()) {
            // Returns without reloading, since the loading state would replace the refusal at
            // once.
            if (guard)
                emitState(ExpenseError{refusalOf(reply)});
            co_return;
        }
    } catch (const ApiError &error) {
        qInfo().noquote() << "expenses: the expense was not deleted:" << error.what();
        if (!guard)
            co_return;
        // Unlike a refusal in the reply, a thrown error goes on to the reload: the delete may have
        // reached the service even so.
        emitState(ExpenseError{error.description(), error.serviceMessage().has_value()});
    } catch (const std::exception &error) {
        qWarning().noquote() << "expenses: the expense was not deleted:" << error.what();
        if (!guard)
            co_return;
        emitState(ExpenseError{QString::fromUtf8(error.what())});
    }
    // Checked again after the emits above, since a listener may destroy the cubit in response to
    // an error state.
    if (!guard)
        co_return;
    // The list shows what the service holds now, whether the delete went through or not.
    co_await getExpense();
}
