/*
 * Builds a calendar dialog and, for coroutine callers, opens it and waits for the day.
 * makeDatePickerDialog sets up the widgets and routes OK, Cancel and a day's activation to accept
 * or reject. pickDate opens such a dialog, stores the selected day when it finishes with Accepted,
 * and resumes once dialogClosed completes. The result lives outside the dialog, which may be gone
 * by then.
 */
#include "ui/controls/datepickerdialog.h"

#include <memory>

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/controls/dialogawait.h"
#include "ui/controls/modaldialog.h"

QDialog *makeDatePickerDialog(const QDate &initial, const QDate &first, const QDate &last, QWidget *parent)
{
    auto *dialog = new ModalDialog(parent);
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    dialog->setWindowTitle(QStringLiteral("Select date"));
    dialog->setModal(true);

    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(first, last);
    // A day outside the range is moved to its nearer end: with 1 to 31 May, 3 June selects 31 May.
    calendar->setSelectedDate(initial);
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: #0047FF; }"
                       "QCalendarWidget QToolButton { color: white; font-weight: bold; }"
                       "QCalendarWidget QAbstractItemView:enabled { selection-background-color: #0047FF;"
                       " selection-color: white; }"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("datePickerOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("datePickerCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // An Enter key that reaches the dialog itself clicks OK.
    dialog->setMainButton(buttons->button(QDialogButtonBox::Ok));

    // The layout belongs to the panel, so the calendar and buttons move from the dialog into it.
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->addWidget(calendar);
    layout->addWidget(buttons);
    return dialog;
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, QDate initial, QDate first, QDate last)
{
    QPointer<QDialog> dialog = makeDatePickerDialog(initial, first, last, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // parent must not be null: the guard would be null from the start and the answer none,
    // whatever was picked.
    QPointer<QWidget> guard(parent);
    // Taken as the dialog finishes: it deletes itself on closing.
    auto picked = std::make_shared<std::optional<QDate>>();
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog = dialog.data(), picked](int result) {
        // The calendar is read here because it still exists while finished is emitted; after the
        // wait it may not.
        if (result == QDialog::Accepted)
            *picked = dialog->findChild<QCalendarWidget *>()->selectedDate();
    });
    // Also ends when the dialog goes with its parent, so no wait is left behind.
    co_await dialogClosed(dialog.data());
    if (!guard)
        co_return std::nullopt;
    co_return *picked;
}
