/*
 * Asks for the PIN in a dialog and reports the outcome to a waiting coroutine. runPinGuard() first
 * asks whether a PIN is set and only then calls showPinDialog(), which opens a PinDialog and waits
 * until it closes. The dialog runs the check itself: a failed request leaves it open for another
 * try, while a right or a wrong PIN stores the answer and closes it. Widgets may be destroyed
 * during a wait, so QPointers are tested after each one that a widget must outlive.
 */
#include "ui/controls/pinvalidation.h"

#include <exception>

#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QPointer>

#include "core/session/pinservice.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/dialogawait.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/pindialogframe.h"
#include "ui/controls/pinfield.h"

namespace {

class PinDialog : public ModalDialog
{
    Q_OBJECT

public:
    explicit PinDialog(QWidget *parent)
        : ModalDialog(parent, Backdrop::ignoresClicks)
        , m_field(new PinField(PinField::CellStyle::Underlined, this))
        , m_message(pinDialogMessage(this))
        , m_verify(new CustomButton(
              QStringLiteral("Verify"), [this] { fireAndForget(verify(), QStringLiteral("PIN check")); }, this))
    {
        setObjectName(QStringLiteral("pinDialog"));
        m_field->setObjectName(QStringLiteral("pinField"));
        m_verify->setObjectName(QStringLiteral("verifyButton"));
        layOutPinDialog(this, m_field, m_message, m_verify);
    }

    // Stays empty until a check finishes while the dialog is still open.
    std::optional<bool> answer() const { return m_answer; }

    // accept() and reject() both end here, so m_closed is set whichever way the dialog is closed.
    void done(int result) override
    {
        m_closed = true;
        ModalDialog::done(result);
    }

private:
    QCoro::Task<> verify()
    {
        // A second press during a check, or one after closing, must not start another request.
        if (m_busy || m_closed)
            co_return;
        const auto pin = m_field->pinNumber();
        if (!pin)
            co_return;

        m_busy = true;
        m_verify->setLoading(true);
        m_message->clear();
        m_message->hide();
        // The dialog can be destroyed while the request runs, so no member may be touched after
        // the wait before this is tested.
        QPointer guard(this);
        bool verified = false;
        try {
            verified = co_await m_service.verifyPin(*pin);
        } catch (const std::exception &error) {
            // Said here, whatever kept the answer away (a lock after wrong tries
            // too); the entry stays for another try once it has passed.
            qWarning().noquote() << "PIN check failed:" << error.what();
            if (guard) {
                settle();
                m_message->setText(pinCheckFailure(error));
                m_message->show();
                m_field->setFocus();
            }
            co_return;
        }
        if (!guard)
            co_return;
        settle();
        // Closed during the check: the result is discarded and the answer stays empty, even for a
        // right PIN.
        if (m_closed)
            co_return;

        // Stored before accept() or reject(), because showPinDialog() reads it once the dialog has
        // closed.
        m_answer = verified;
        if (verified) {
            accept();
            m_field->clear();
            co_return;
        }
        reject();
        m_field->clear();
        locator().globalServices().errorSnackBar(QStringLiteral("Incorrect pin"));
    }

    void settle()
    {
        m_busy = false;
        m_verify->setLoading(false);
    }

    PinField *m_field;
    QLabel *m_message;
    CustomButton *m_verify;
    PinService m_service;
    std::optional<bool> m_answer;
    bool m_busy = false;
    bool m_closed = false;
};

} // namespace

QCoro::Task<std::optional<bool>> PinValidation::showPinDialog(QWidget *context)
{
    // The window owns the dialog and may delete it during the wait; the QPointer then turns null
    // and the answer is none.
    QPointer<PinDialog> dialog = new PinDialog(context ? context->window() : nullptr);
    dialog->open();
    co_await dialogClosed(dialog);
    if (!dialog)
        co_return std::nullopt;
    const auto answer = dialog->answer();
    // Deletion waits for the event loop, so verify() can still clear the field after closing the
    // dialog.
    dialog->deleteLater();
    co_return answer;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): read before the first suspension
QCoro::Task<bool> runPinGuard(PinService &service, QWidget *context)
{
    QPointer<QWidget> guard(context);
    bool isSet = false;
    try {
        isSet = co_await service.pinStatus();
    } catch (const std::exception &error) {
        qWarning().noquote() << "PIN status failed:" << error.what();
        co_return false;
    }
    if (!isSet)
        co_return true;
    // The context may have gone during the status request. A null context also ends here, refused
    // once a PIN is set.
    if (!guard)
        co_return false;
    const auto answer = co_await PinValidation::showPinDialog(context);
    // A dialog closed without an answer counts as a refusal.
    co_return answer.value_or(false);
}

#include "pinvalidation.moc"
