#pragma once

#include <functional>

#include <QString>

#include <QCoro/QCoroTask>

#include "ui/controls/modaldialog.h"

class CustomButton;
class CustomTextField;

// "Add Amount" and "Enter Amount": a sheet at the bottom of the ledger with
// one amount field and "Confirm". Confirm takes only an amount the ledger
// accepts (PartyLedger::enteredAmount) and then runs the sheet's action; while it runs, further presses wait
// for it. The sheet closes once the action reports success and otherwise
// stays with what was typed.
class AmountSheet : public ModalDialog
{
    Q_OBJECT

public:
    using Action = std::function<QCoro::Task<bool>(double amount)>;

    struct Options
    {
        QString title;
        int titlePointSize = 20;
        QString initialText;
    };

    AmountSheet(Options options, Action action, QWidget *parent);

    CustomTextField *amountField() const { return m_field; }
    CustomButton *confirmButton() const { return m_confirm; }
    bool isBusy() const { return m_busy; }

private:
    QCoro::Task<> confirm();
    void setBusy(bool busy);

    Action m_action;
    CustomTextField *m_field;
    CustomButton *m_confirm;
    bool m_busy = false;
};
