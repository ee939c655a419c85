#pragma once

#include <QAbstractListModel>
#include <QList>

#include "core/models/expense.h"

// The expenses of the expense page, one row an expense, each row giving the
// texts its card shows.
class ExpenseListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        HeaderRole = Qt::UserRole + 1, // empty without a header
        DateRole, // "Date : 02-05-2024", local date
        TimeRole, // "Time : 5:08 PM", local time
        AmountRole, // the amount, at least one decimal: "40.0"
        PaymentRole, // "Payment Method : Cash"
        DescriptionRole, // empty without a description
    };

    explicit ExpenseListModel(QObject *parent = nullptr);

    void setExpenses(QList<Expense> expenses);
    const QList<Expense> &expenses() const { return m_expenses; }
    const Expense &expenseAt(int row) const { return m_expenses.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<Expense> m_expenses;
};
