#pragma once

#include <QString>

#include "ui/controls/modaldialog.h"

class QLineEdit;

// Asks for the ten-digit mobile number the WhatsApp invoice goes to. It
// stays open after a send, so the same bill can go to a second number.
class WhatsAppNumberDialog : public ModalDialog
{
    Q_OBJECT

public:
    explicit WhatsAppNumberDialog(QWidget *parent);

    QLineEdit *field() const { return m_field; }

Q_SIGNALS:
    // A number that passed the check, without white space. "Yes" takes the
    // payment rows as they are on the screen; Enter sends the order's
    // payment list as it was last rebuilt.
    void send(const QString &number, bool rebuildPayments);

private:
    void onYes();
    void onEnter();

    QLineEdit *m_field;
};
