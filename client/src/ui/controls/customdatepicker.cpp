/*
 * Shows a date in a read-only text field and opens a calendar dialog on a left press. The press
 * starts the coroutine pickDate(), which waits for the dialog to close and hands an accepted date
 * to onChanged. The pick is not stored here, so the text changes only when the page calls
 * setValue(). Both validate() and save() work on that stored value.
 */
#include "ui/controls/customdatepicker.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/support/asynctask.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/datepickerdialog.h"
#include "ui/controls/dialogawait.h"
#include "ui/controls/modaldialog.h"

namespace {

constexpr qint64 kDefaultRangeSeconds = 365LL * 24 * 60 * 60;

} // namespace

CustomDatePicker::CustomDatePicker(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_field(new CustomTextField(CustomTextField::Options{.label = m_options.label,
                                                           .hintText = m_options.hint,
                                                           .value = dateText(m_options.value),
                                                           .readOnly = true},
                                  this))
{
    // The text takes no pointer input: a tap anywhere opens the picker.
    m_field->lineEdit()->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_field->lineEdit()->setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
}

QString CustomDatePicker::dateText(const std::optional<QDateTime> &value)
{
    return value ? value->date().toString(QStringLiteral("d/M/yyyy")) : QString();
}

void CustomDatePicker::setValue(std::optional<QDateTime> value)
{
    m_options.value = std::move(value);
    m_field->setValue(dateText(m_options.value));
    revalidate();
}

// A visible message means the field was checked before. A field without one stays quiet when its
// value is set, even if that value would fail.
void CustomDatePicker::revalidate()
{
    if (!m_field->errorText().isEmpty())
        validate();
}

bool CustomDatePicker::validate()
{
    // Without a validator any value passes, including no date at all.
    const auto message = m_options.validator ? m_options.validator(m_options.value) : std::nullopt;
    if (!message) {
        m_field->clearError();
        return true;
    }
    m_field->showError(*message);
    return false;
}

void CustomDatePicker::save()
{
    if (m_options.onSave)
        m_options.onSave(m_options.value);
}

void CustomDatePicker::mousePressEvent(QMouseEvent *event)
{
    // m_dialog is set while a picker is open, so a second press cannot open another one over it.
    if (event->button() != Qt::LeftButton || m_dialog)
        return;
    fireAndForget(pickDate(), QStringLiteral("date picker"));
}

QCoro::Task<> CustomDatePicker::pickDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate initial = (m_options.value ? *m_options.value : now).date();
    // Missing limits are worked out at each opening, so a page left open overnight offers the new
    // day. At noon on 10 March 2024 the first date is 11 March 2023, as the leap day counts among
    // the 365.
    const QDate first = m_options.firstDate.value_or(now.addSecs(-kDefaultRangeSeconds)).date();
    const QDate last = m_options.lastDate.value_or(now).date();

    QPointer<QDialog> dialog = makeDatePickerDialog(initial, first, last, this);
    m_dialog = dialog;
    dialog->open();

    // The field can be deleted during the wait. After it no member may be touched until this guard
    // has been checked.
    QPointer guard(this);
    // Also ends when the dialog goes with this field, so no wait is left behind.
    co_await dialogClosed(dialog);
    if (!guard || !dialog)
        co_return;
    // Result and date are copied out before the dialog is given up. Clearing m_dialog at once lets
    // a new press open a picker even before the old one is really deleted.
    const int result = dialog->result();
    const QDate picked = dialog->findChild<QCalendarWidget *>()->selectedDate();
    dialog->deleteLater();
    m_dialog = nullptr;
    if (result != QDialog::Accepted)
        co_return;
    // Reported as midnight local time, whatever time the earlier value carried. It comes last,
    // when the dialog state is already cleared, so the handler can call setValue() freely.
    if (m_options.onChanged)
        m_options.onChanged(QDateTime(picked, QTime(0, 0)));
}
