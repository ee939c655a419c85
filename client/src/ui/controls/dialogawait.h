#pragma once

#include <QCoro/QCoroTask>

class QDialog;

// Completes, from the event loop, once the dialog has finished or has been
// destroyed with its window: a caller never waits on a dialog that is gone.
// The caller checks its own QPointer to the dialog afterwards.
QCoro::Task<> dialogClosed(QDialog *dialog);
