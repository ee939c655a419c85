#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/expense.h"

class ExpenseCardHorizontal;
class ExpenseCubit;
class ExpenseListModel;
class LoadingPages;
class QLabel;
class QListView;

// "Expense": every expense of the shop as a grid of cards, two across, the
// latest date first. The green button records a new expense; a card's menu
// edits or deletes its expense behind the PIN. The list loads again after
// the form closes and after every delete.
class ExpensePage : public QWidget
{
    Q_OBJECT

public:
    explicit ExpensePage(QWidget *parent = nullptr);
    ~ExpensePage() override;

    ExpenseListModel *model() const { return m_model; }
    QListView *view() const { return m_view; }

    // Newest first by date, in place; equal dates keep their order.
    static void sortNewestFirst(QList<Expense> &expenses);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void layOutGrid();
    void showMenu(const QModelIndex &index, const QPoint &globalPosition);
    void reload();
    QCoro::Task<> openForm();
    QCoro::Task<> editExpense(Expense expense);
    QCoro::Task<> deleteExpense(Expense expense);

    ExpenseCubit *m_expenseCubit;
    ExpenseListModel *m_model;
    ExpenseCardHorizontal *m_card;
    LoadingPages *m_body;
    QWidget *m_listPage;
    QLabel *m_emptyText;
    QListView *m_view;
};
