#pragma once

class ModalDialog;
class PinField;
class QAbstractButton;
class QWidget;

// The look shared by the dialogs that ask for the PIN: the title "Enter your
// pin" with a close icon that rejects the dialog, the six cells, one action.
void layOutPinDialog(ModalDialog *dialog, PinField *field, QAbstractButton *action);
