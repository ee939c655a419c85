#include "ui/controls/dialogawait.h"

#include <QDialog>
#include <QObject>

#include <QCoro/QCoroSignal>

namespace {

class DialogOutcome : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void settled();
};

} // namespace

QCoro::Task<> dialogClosed(QDialog *dialog)
{
    DialogOutcome outcome;
    // The wait below resumes through a queued call of its own, so the waiter runs
    // outside the dialog's done() and destructor, with the next events.
    QObject::connect(dialog, &QDialog::finished, &outcome, &DialogOutcome::settled);
    QObject::connect(dialog, &QObject::destroyed, &outcome, &DialogOutcome::settled);
    co_await qCoro(&outcome, &DialogOutcome::settled);
}

#include "dialogawait.moc"
