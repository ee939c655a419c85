#include "ui/controls/formfield.h"

#include <QWidget>

bool FormField::validateAll(const QWidget *root)
{
    bool valid = true;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (auto *field = dynamic_cast<FormField *>(child))
            valid = field->validate() && valid;
    }
    return valid;
}

void FormField::saveAll(const QWidget *root)
{
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (auto *field = dynamic_cast<FormField *>(child))
            field->save();
    }
}
