#include "ui/controls/pindialogframe.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/controls/appbar.h"
#include "ui/controls/icons.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/pinfield.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/uistyle.h"

void layOutPinDialog(ModalDialog *dialog, PinField *field, QAbstractButton *action)
{
    dialog->setWindowTitle(QStringLiteral("Enter your pin"));
    dialog->setModal(true);

    auto *title = plainLabel(QStringLiteral("Enter your pin"), dialog);
    title->setObjectName(QStringLiteral("pinDialogTitle"));
    title->setFont(UiStyle::largeTitleFont());

    auto *close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(AppBar::blackIcon(Icons::close));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title, 1);
    titleRow->addWidget(close);

    dialog->setMainButton(action);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 16, 16, 8);
    layout->addLayout(titleRow);
    layout->addSpacing(12);
    layout->addWidget(field, 0, Qt::AlignHCenter);
    layout->addWidget(action, 0, Qt::AlignHCenter);
    field->setFocus();
}
