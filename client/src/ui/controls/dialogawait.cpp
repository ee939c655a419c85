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
    // Queued: the waiter resumes outside the dialog's done() and destructor.
    QObject::connect(dialog, &QDialog::finished, &outcome, &DialogOutcome::settled, Qt::QueuedConnection);
    QObject::connect(dialog, &QObject::destroyed, &outcome, &DialogOutcome::settled, Qt::QueuedConnection);
    co_await qCoro(&outcome, &DialogOutcome::settled);
}

#include "dialogawait.moc"
