/*
 * Builds a bottom sheet that asks for one amount and passes it to an action supplied by the
 * caller. Return in the field and a press of the button both start confirm(), which checks the
 * text, locks the sheet through setBusy(), awaits the action and then unlocks it. Only a result of
 * true closes the sheet; false or an exception leaves it open for another try.
 */
#include "ui/parties/amountsheet.h"

#include <exception>

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/net/apiv1service.h"
#include "core/parties/partyledger.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/plainlabel.h"

AmountSheet::AmountSheet(Options options, Action action, QWidget *parent)
    : ModalDialog(parent, Backdrop::cancels)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("amountSheet"));
    setModal(true);
    dockAtBottom();

    auto *title = plainLabel(options.title, panel());
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(options.titlePointSize);
    font.setBold(true);
    title->setFont(font);

    m_field = new CustomTextField({.hintText = QStringLiteral("\u20B9"),
                                   .initialValue = options.initialText,
                                   .keyboardType = KeyboardType::numberDecimal},
                                  panel());
    m_field->setObjectName(QStringLiteral("amountField"));
    m_field->lineEdit()->setAlignment(Qt::AlignCenter);
    m_field->setFixedWidth(CustomButton::kMinimumWidth);
    connect(m_field->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { fireAndForget(confirm(), QStringLiteral("Amount")); });

    m_confirm = new CustomButton(
        QStringLiteral("Confirm"), [this] { fireAndForget(confirm(), QStringLiteral("Amount")); }, panel());
    m_confirm->setObjectName(QStringLiteral("confirmButton"));

    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(12);
    column->addWidget(title);
    column->addWidget(m_field, 0, Qt::AlignHCenter);
    column->addWidget(m_confirm, 0, Qt::AlignHCenter);
}

QCoro::Task<> AmountSheet::confirm()
{
    // Both triggers can fire while an action is awaited; without this test the same amount could
    // be sent twice.
    if (m_busy)
        co_return;
    const auto amount = PartyLedger::enteredAmount(m_field->text());
    if (!amount) {
        // Nothing is sent; the text stays for the user to mend.
        m_field->showError(PartyLedger::kAmountRequired);
        co_return;
    }
    m_field->clearError();
    setBusy(true);
    QPointer guard(this);
    // Stays false when the action throws, so both catch blocks fall through to the unlock without
    // closing the sheet.
    bool done = false;
    try {
        done = co_await m_action(*amount);
    } catch (const MissingIdError &error) {
        // Nothing was sent; the sheet keeps the amount.
        qWarning().noquote() << "The amount was not saved:" << error.what();
        locator().globalServices().errorSnackBar(error.text());
    } catch (const std::exception &error) {
        // The HTTP client has shown why; the sheet keeps the amount for another try.
        qWarning().noquote() << "The amount was not saved:" << error.what();
    }
    // The sheet may have been destroyed during the await. Its members are gone then, so nothing
    // below may run.
    if (!guard)
        co_return;
    setBusy(false);
    if (done)
        accept();
}

void AmountSheet::setBusy(bool busy)
{
    // The flag is what turns a second confirm() away; the loading button and the disabled field
    // show the lock to the user.
    m_busy = busy;
    m_confirm->setLoading(busy);
    m_field->setDisabled(busy);
}
