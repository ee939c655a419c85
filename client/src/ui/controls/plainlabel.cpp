/*
 * Builds a label whose text format is fixed to plain text.
 */
#include "ui/controls/plainlabel.h"

#include <QLabel>

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
