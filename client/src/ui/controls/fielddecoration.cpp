/*
 * Gives the fields their shared look and their step to the next field. The style functions return
 * style sheet text for the caller to set, while makeLabel and styleError set up labels directly.
 * Nothing is kept between calls.
 */
#include "ui/controls/fielddecoration.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>

#include "ui/controls/plainlabel.h"
#include "ui/controls/uistyle.h"

namespace FieldDecoration {

QLabel *makeLabel(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setObjectName(QStringLiteral("label"));
    label->setFont(UiStyle::largeTitleFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

void styleError(QLabel *label)
{
    // Plain text keeps markup in a message from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(12, 4, 0, 0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, UiStyle::kFieldError);
    label->setPalette(palette);
    label->hide();
}

QString outlinedStyle(int radius, double width, double focusedWidth)
{
    // The numbers follow the markers, not the parameters: outlinedStyle(10, 1, 2) gives a 1px
    // border, a 10px radius and a 2px border while focused.
    return QStringLiteral("QLineEdit { background: transparent; border: %1px solid #9E9E9E; border-radius: %2px;"
                          " padding: 4px 10px; font-size: 16px; }"
                          "QLineEdit:focus { border: %3px solid #0047FF; }"
                          "QLineEdit:disabled { color: #9E9E9E; border-color: #E0E0E0; }")
        .arg(width)
        .arg(radius)
        .arg(focusedWidth);
}

QString filledStyle(int radius)
{
    // The transparent border still takes its space, so the text sits where a 1px outline would put
    // it.
    return QStringLiteral("QLineEdit { background: #EAEAEA; border: 1px solid transparent; border-radius: %1px;"
                          " padding: 4px 10px; font-size: 16px; }"
                          "QLineEdit:disabled { color: #9E9E9E; }")
        .arg(radius);
}

QString focusOutlineStyle(bool filled)
{
    return QStringLiteral("QLineEdit { background: %1; border: 1.5px solid #9E9E9E; border-radius: 10px;"
                          " padding: 4px 10px; font-size: 16px; }"
                          "QLineEdit:focus { border: 2px solid #2196F3; }")
        .arg(filled ? QStringLiteral("#EAEAEA") : QStringLiteral("transparent"));
}

void focusNext(QWidget *from)
{
    // A Tab the field does not handle itself moves the focus the usual way.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // sendEvent delivers at once and does not take the event, so it can live on the stack. Inside
    // a hosted ModalDialog the request climbs to the dialog's focusNextPrevChild.
    QApplication::sendEvent(from, &tab);
}

} // namespace FieldDecoration
