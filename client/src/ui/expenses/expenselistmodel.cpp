/*
 * Holds the expenses in the order given and answers each role with finished text, so that the
 * delegate needs no knowledge of Expense. The date, time, amount and payment texts come from
 * ExpenseCardHorizontal's static functions.
 */
#include "ui/expenses/expenselistmodel.h"

#include "ui/expenses/expensecardhorizontal.h"

ExpenseListModel::ExpenseListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

void ExpenseListModel::setExpenses(QList<Expense> expenses)
{
    // The swap must lie between the two reset calls, so that views drop their old indexes and read
    // the rows again.
    beginResetModel();
    m_expenses = std::move(expenses);
    endResetModel();
}

int ExpenseListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_expenses.size());
}

QVariant ExpenseListModel::data(const QModelIndex &index, int role) const
{
    // Past the last row, as in an empty list, the answer is an empty QVariant.
    if (!index.isValid() || index.row() >= m_expenses.size())
        return {};
    const Expense &expense = m_expenses.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case HeaderRole:
        return expense.header.value_or(QString());
    case DateRole:
        return ExpenseCardHorizontal::dateLine(expense);
    case TimeRole:
        return ExpenseCardHorizontal::timeLine(expense);
    case AmountRole:
        return ExpenseCardHorizontal::amountText(expense);
    case PaymentRole:
        return ExpenseCardHorizontal::paymentLine(expense);
    case DescriptionRole:
        return expense.description.value_or(QString());
    default:
        return {};
    }
}
