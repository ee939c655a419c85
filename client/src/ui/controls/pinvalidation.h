#pragma once

#include <optional>

#include <QCoro/QCoroTask>

class PinService;
class QWidget;

// The modal dialog that asks for the PIN and checks it with the service.
class PinValidation
{
public:
    // True for the right PIN, false for a wrong one (after "Incorrect pin"),
    // none when the dialog was closed with its close icon or went with its window.
    static QCoro::Task<std::optional<bool>> showPinDialog(QWidget *context);
};

// Asks the PIN status anew and, with a PIN set, the PIN dialog. True when the
// guarded action may run: no PIN set, or the dialog answered true. A failed
// status request, a wrong PIN and the close icon all answer false.
QCoro::Task<bool> runPinGuard(PinService &service, QWidget *context);
