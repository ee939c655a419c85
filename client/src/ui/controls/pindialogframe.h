#pragma once

#include <exception>

#include <QString>

class ModalDialog;
class PinField;
class QAbstractButton;
class QLabel;
class QWidget;

// The look shared by the dialogs that ask for the PIN: the title "Enter your
// pin" with a close icon that rejects the dialog, the six cells, the line that
// says why a check failed (hidden while empty), one action.
void layOutPinDialog(ModalDialog *dialog, PinField *field, QLabel *message, QAbstractButton *action);

// The line under the cells, for the dialog's own messages.
QLabel *pinDialogMessage(QWidget *parent);

// What the dialog says when the PIN could not be checked: the service's own
// words (a lock after wrong tries, "busy"), else what kept the answer away.
QString pinCheckFailure(const std::exception &error);
