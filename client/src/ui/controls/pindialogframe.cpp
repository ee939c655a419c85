/*
 * Builds the parts that PIN dialogs have in common and words their failures. The caller makes the
 * dialog, the field and the action button, gets the message line from pinDialogMessage(), and
 * hands them all to layOutPinDialog(), which arranges them on the dialog's panel. When a check
 * throws, pinCheckFailure() turns the exception into the text for that line.
 */
#include "ui/controls/pindialogframe.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/net/apierror.h"
#include "ui/controls/appbar.h"
#include "ui/controls/fielddecoration.h"
#include "ui/controls/icons.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/pinfield.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/uistyle.h"

void layOutPinDialog(ModalDialog *dialog, PinField *field, QLabel *message, QAbstractButton *action)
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
    // The layout belongs to the panel, so the widgets added here become its children, though title
    // and close button were made as children of the dialog.
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 16, 16, 8);
    layout->addLayout(titleRow);
    layout->addSpacing(12);
    layout->addWidget(field, 0, Qt::AlignHCenter);
    layout->addWidget(message);
    layout->addWidget(action, 0, Qt::AlignHCenter);
    field->setFocus();
}

QLabel *pinDialogMessage(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("pinMessage"));
    FieldDecoration::styleError(label);
    label->setContentsMargins(0, 4, 0, 4);
    label->setAlignment(Qt::AlignCenter);
    // As wide as the panel is without it: a long message wraps, the dialog keeps its size.
    label->setMinimumWidth(240);
    // With Ignored the layout disregards the width the text asks for, leaving the minimum width as
    // the label's only demand.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QString pinCheckFailure(const std::exception &error)
{
    const auto *api = dynamic_cast<const ApiError *>(&error);
    // A message of nothing but spaces counts as none; any other is returned as it came, untrimmed.
    if (api && api->serviceMessage() && !api->serviceMessage()->trimmed().isEmpty())
        return *api->serviceMessage();
    // This reason stands when the exception is not an ApiError.
    QString reason = QStringLiteral("The service's answer could not be read");
    // Status 503, for example, gives a second line reading "The service answered with status 503".
    if (api && api->kind() == ApiError::Kind::Status)
        reason = QStringLiteral("The service answered with status %1").arg(api->statusCode());
    else if (api)
        reason = api->description();
    return QStringLiteral("The PIN could not be checked.\n") + reason;
}
