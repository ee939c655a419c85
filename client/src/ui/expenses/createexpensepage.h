#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include <QCoro/QCoroTask>

#include "core/expenses/expenseforminput.h"

class CustomButton;
class CustomDropDownField;
class CustomTextField;
class ExpenseCubit;
class QLabel;
class QPushButton;
class QVBoxLayout;

// "Create Expense": the form that records a new expense or, given an id,
// edits that expense. Closes with true once the service has stored it; a
// refused save shows the reason and keeps what was typed. An edit keeps the
// expense's date; a new expense is dated when it is saved.
class CreateExpensePage : public QWidget
{
    Q_OBJECT

public:
    explicit CreateExpensePage(std::optional<QString> id, QWidget *parent = nullptr);
    ~CreateExpensePage() override;

    const std::optional<QString> &id() const { return m_id; }
    const ExpenseFormInput &formInput() const { return m_formInput; }
    bool isSaving() const { return m_saving; }

private:
    enum class Load { None, Loading, Failed, Done };

    QCoro::Task<> fetchExpenseData();
    void showFormInput();
    void buildModeField();
    void showLoad(Load load);
    void save();
    void render();

    const std::optional<QString> m_id;
    ExpenseFormInput m_formInput;
    ExpenseCubit *m_expenseCubit;
    Load m_load = Load::None;
    bool m_saving = false;

    QWidget *m_form;
    QVBoxLayout *m_modeSlot;
    CustomTextField *m_header;
    CustomTextField *m_amount;
    CustomTextField *m_description;
    CustomDropDownField *m_mode = nullptr;
    QLabel *m_loadProblem;
    QPushButton *m_retry;
    CustomButton *m_save;
};
