/*
 * Builds the page that sets, changes or removes a PIN lock, and the dialog that confirms a
 * removal. setPin() checks the entries on the spot, sends them through the page's PinService and
 * closes the page on success. deleteFlow() opens the dialog through _showPinDialog(), waits for it
 * to close and leaves the page only if the lock was removed. The requests are coroutines during
 * which the user may leave, so they hold a QPointer to their widget and test it after waiting,
 * before they touch a member. Results are told through the global services, which are reached
 * without the page.
 */
#include "ui/session/setpinpage.h"

#include <exception>

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/dialogawait.h"
#include "ui/controls/icons.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/pindialogframe.h"
#include "ui/controls/pinfield.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/uistyle.h"

namespace {

const QString kInvalidPin = QStringLiteral("Invalid pin");

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(22);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Needs no widget, so a coroutine can still report its result after its page or dialog is gone.
GlobalServices &services()
{
    return locator().globalServices();
}

// The delete dialog: the PIN is checked, then the lock removed. Its close icon
// lets the user leave when the service cannot be reached.
class DeletePinDialog : public ModalDialog
{
    Q_OBJECT

public:
    // The button starts remove() as a detached task. Two flags steer that task: m_busy turns away
    // a second press while a request runs, and m_closed stops the work once the dialog has closed.
    DeletePinDialog(const PinService &service, QWidget *parent)
        : ModalDialog(parent, Backdrop::ignoresClicks)
        , m_service(service)
        , m_field(new PinField(PinField::CellStyle::Underlined, this))
        , m_message(pinDialogMessage(this))
        , m_delete(new CustomButton(
              QStringLiteral("Delete"), [this] { fireAndForget(remove(), QStringLiteral("PIN removal")); }, this))
    {
        setObjectName(QStringLiteral("deletePinDialog"));
        m_field->setObjectName(QStringLiteral("deletePinField"));
        m_delete->setObjectName(QStringLiteral("deleteButton"));
        layOutPinDialog(this, m_field, m_message, m_delete);
    }

    // True only after the service has deleted the lock while the dialog was still open;
    // _showPinDialog() reads it once the dialog has closed.
    bool removed() const { return m_removed; }

    // accept() and reject() both end here. The flag is set for a remove() that is still waiting: a
    // closed dialog can exist for a while longer, so a QPointer alone would not tell the task to
    // stop. The PIN is wiped from the field on the way out.
    void done(int result) override
    {
        m_closed = true;
        m_field->clear();
        ModalDialog::done(result);
    }

private:
    // Works in two steps, verifyPin() and then deletePin() with the same number. A failed check
    // keeps the dialog open with its entry, a wrong PIN closes it, and a failed removal is
    // reported and frees the button again.
    QCoro::Task<> remove()
    {
        if (m_busy || m_closed)
            co_return;
        // The number is taken once, before the first wait, because done() may clear the field
        // while the check runs.
        const auto pin = m_field->pinNumber();
        if (!pin)
            co_return;

        setBusy(true);
        m_message->clear();
        m_message->hide();
        // Turns null if the dialog is destroyed during a wait; from then on only locals and the
        // global services may be used.
        QPointer guard(this);
        PinService &service = m_service;
        bool verified = false;
        try {
            verified = co_await service.verifyPin(*pin);
        } catch (const std::exception &error) {
            // Said here; the dialog stays with the entry for another try.
            qWarning().noquote() << "PIN check before removal failed:" << error.what();
            if (guard) {
                setBusy(false);
                m_message->setText(pinCheckFailure(error));
                m_message->show();
            }
            co_return;
        }
        if (!guard)
            co_return;
        // Closing the dialog during the check calls the removal off, as deletePin() has not been
        // sent yet.
        if (m_closed) {
            setBusy(false);
            co_return;
        }
        // reject() leaves m_removed false, so deleteFlow() keeps the page open after a wrong PIN.
        if (!verified) {
            setBusy(false);
            reject();
            services().errorSnackBar(QStringLiteral("Incorrect pin"));
            co_return;
        }

        try {
            co_await service.deletePin(*pin);
        } catch (const std::exception &error) {
            qWarning().noquote() << "PIN removal failed:" << error.what();
            services().errorSnackBar(QStringLiteral("pin is not deleted"));
            if (guard)
                setBusy(false);
            co_return;
        }
        // The lock is gone at the service whether or not the dialog is still open.
        services().snackBar(QStringLiteral("Pin lock has deleted."));
        if (!guard)
            co_return;
        setBusy(false);
        if (m_closed)
            co_return;
        // Set before accept(), because closing the dialog lets _showPinDialog() go on and read
        // removed().
        m_removed = true;
        accept();
    }

    void setBusy(bool busy)
    {
        m_busy = busy;
        m_delete->setLoading(busy);
    }

    PinService m_service;
    PinField *m_field;
    QLabel *m_message;
    CustomButton *m_delete;
    bool m_busy = false;
    bool m_closed = false;
    bool m_removed = false;
};

} // namespace

SetPinPage::SetPinPage(bool change, QWidget *parent)
    : QWidget(parent)
    , m_change(change)
{
    setObjectName(QStringLiteral("setPinPage"));
    setAutoFillBackground(true);

    // The desktop has no system back gesture: a back arrow (Escape presses it) leaves the page.
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(AppBar::blackIcon(Icons::arrowBack));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, &SetPinPage::closePage);

    auto *content = new QWidget;
    // _pinfield() finds both the parent of its widgets and the place to add them through m_column,
    // so the column has to exist before the first field.
    m_column = new QVBoxLayout(content);
    m_column->setAlignment(Qt::AlignHCenter);
    m_column->addStretch(1);
    // In set mode m_old keeps its null pointers and m_deleteButton stays null; later code tests
    // m_change or the pointer before using them.
    if (m_change) {
        m_column->addWidget(heading(QStringLiteral("Enter old pin"), content));
        m_old = _pinfield(QStringLiteral("oldPin"));
    }
    m_column->addWidget(heading(QStringLiteral("Enter your new pin"), content));
    m_new = _pinfield(QStringLiteral("newPin"));
    m_column->addWidget(heading(QStringLiteral("Re-enter your pin"), content));
    m_repeated = _pinfield(QStringLiteral("repeatedPin"));

    m_setButton = new CustomButton(
        m_change ? QStringLiteral("CHANGE PIN") : QStringLiteral("SET PIN"),
        [this] { fireAndForget(setPin(), QStringLiteral("PIN lock")); }, content);
    m_setButton->setObjectName(QStringLiteral("setPinButton"));
    m_column->addWidget(m_setButton, 0, Qt::AlignHCenter);

    if (m_change) {
        auto *orLabel = new QLabel(QStringLiteral("or"), content);
        orLabel->setAlignment(Qt::AlignCenter);
        m_column->addWidget(orLabel);
        m_deleteButton = new QPushButton(QStringLiteral("DELETE PIN"), content);
        m_deleteButton->setObjectName(QStringLiteral("deletePinButton"));
        m_deleteButton->setCursor(Qt::PointingHandCursor);
        m_deleteButton->setMinimumHeight(CustomButton::kMinimumHeight);
        m_deleteButton->setStyleSheet(
            QStringLiteral("QPushButton { background: #F44336; color: white; font-weight: bold; font-size: 22px;"
                           " border: none; border-radius: 10px; padding: 10px; }"
                           "QPushButton:pressed { background: #C62828; }"));
        connect(m_deleteButton, &QPushButton::clicked, this,
                [this] { fireAndForget(deleteFlow(), QStringLiteral("PIN removal")); });
        m_column->addWidget(m_deleteButton, 0, Qt::AlignHCenter);
    }
    m_column->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of content, which was made without a parent.
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 0);
    top->addWidget(back);
    top->addStretch(1);
    layout->addLayout(top);
    layout->addWidget(scroll, 1);
}

// Adds a PIN field and its hidden error label at the end of the column, so the order of the calls
// is the order on screen. Object names are built from the given one: "newPin" gives "newPinField"
// and "newPinError".
SetPinPage::Entry SetPinPage::_pinfield(const QString &name)
{
    QWidget *content = m_column->parentWidget();
    Entry entry;
    entry.field = new PinField(PinField::CellStyle::Boxed, content);
    entry.field->setObjectName(name + QStringLiteral("Field"));
    entry.error = new QLabel(kInvalidPin, content);
    entry.error->setObjectName(name + QStringLiteral("Error"));
    entry.error->setAlignment(Qt::AlignCenter);
    QPalette red = entry.error->palette();
    red.setColor(QPalette::WindowText, UiStyle::kFieldError);
    entry.error->setPalette(red);
    entry.error->hide();
    // The message only informs; it appears once the user has typed in the field.
    connect(entry.field, &QLineEdit::textEdited, entry.error, [error = entry.error](const QString &text) {
        // Spaces at either end do not count, and the message goes away once kLength characters are
        // there.
        error->setVisible(text.trimmed().size() < PinField::kLength);
    });
    m_column->addWidget(entry.field, 0, Qt::AlignHCenter);
    m_column->addWidget(entry.error);
    return entry;
}

// At 1200 by 720 the spacing is 720 / 60 = 12, the set button is 1200 / 1.1 cut to 1090 wide and
// the delete button 1050. Under a height of 420 the spacing stays at 6.
void SetPinPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_column->setSpacing(std::max(6, height() / 60));
    const int buttonWidth = static_cast<int>(width() / 1.1);
    m_setButton->setFixedWidth(buttonWidth);
    if (m_deleteButton)
        m_deleteButton->setFixedWidth(buttonWidth - 2 * 20);
}

// Sends nothing unless the new PIN and its repetition are long enough and equal. In change mode
// the old PIN must not be empty either; whether it is the right one is not checked here.
QCoro::Task<> SetPinPage::setPin()
{
    if (m_busy)
        co_return;
    const QString oldEntry = m_change ? m_old.field->text().trimmed() : QString();
    const QString newEntry = m_new.field->text().trimmed();
    const QString repeated = m_repeated.field->text().trimmed();
    if (newEntry.size() < PinField::kLength || repeated.size() < PinField::kLength
        || (m_change && oldEntry.isEmpty())) {
        services().errorSnackBar(kInvalidPin);
        co_return;
    }
    if (newEntry != repeated) {
        services().errorSnackBar(QStringLiteral("Pin does not match"));
        co_return;
    }
    const auto newPin = PinField::pinNumber(newEntry);
    // In set mode the 0 only lets the test below pass; it is not sent.
    const auto oldPin = m_change ? PinField::pinNumber(oldEntry) : std::optional<qint64>(0);
    if (!newPin || !oldPin)
        co_return;

    m_busy = true;
    m_setButton->setLoading(true);
    // Copied because the success message is chosen after the wait, when the page and its members
    // may be gone.
    const bool change = m_change;
    QPointer guard(this);
    try {
        if (change)
            co_await m_pinService.changePin(*oldPin, *newPin);
        else
            co_await m_pinService.setPin(*newPin);
    } catch (const std::exception &error) {
        // The HTTP client has reported it; the entries stay for another try.
        qWarning().noquote() << "PIN lock could not be saved:" << error.what();
        if (guard) {
            m_busy = false;
            m_setButton->setLoading(false);
        }
        co_return;
    }
    // Said before the guard is tested, since the lock is saved even if the page no longer exists.
    services().snackBar(change ? QStringLiteral("Pin lock has changed.") : QStringLiteral("Pin lock has activated."));
    if (!guard)
        co_return;
    m_busy = false;
    m_setButton->setLoading(false);
    closePage();
}

// m_deleteOpen keeps a second press from opening a second dialog, and m_busy keeps a removal from
// starting while setPin() waits for the service.
QCoro::Task<> SetPinPage::deleteFlow()
{
    if (m_deleteOpen || m_busy)
        co_return;
    m_deleteOpen = true;
    QPointer guard(this);
    const auto answer = co_await _showPinDialog();
    if (!guard)
        co_return;
    m_deleteOpen = false;
    // An empty answer means that the dialog was dismissed, the PIN was wrong or the dialog was
    // destroyed; the page then stays.
    if (answer.value_or(false))
        closePage();
}

// The dialog belongs to the window, not to this page, and can be destroyed with it during the
// wait; the QPointer is then null and the answer empty. Otherwise the dialog is deleted here,
// after removed() has been read.
QCoro::Task<std::optional<bool>> SetPinPage::_showPinDialog()
{
    QPointer<DeletePinDialog> dialog = new DeletePinDialog(m_pinService, window());
    dialog->open();
    co_await dialogClosed(dialog);
    if (!dialog)
        co_return std::nullopt;
    const bool removed = dialog->removed();
    dialog->deleteLater();
    co_return removed ? std::optional<bool>(true) : std::nullopt;
}

// Pops only while this page is on top; otherwise pop() would take away a page opened over it.
void SetPinPage::closePage()
{
    auto *navigator = Navigator::of(services());
    if (navigator && navigator->topPage() == this)
        navigator->pop();
}

#include "setpinpage.moc"
