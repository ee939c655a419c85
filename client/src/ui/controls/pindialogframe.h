#pragma once

class PinField;
class QDialog;
class QWidget;

// The look shared by the dialogs that ask for the PIN: the title "Enter your
// pin" with a close icon that rejects the dialog, the six cells, one action.
void layOutPinDialog(QDialog *dialog, PinField *field, QWidget *action);
