#include "ui/controls/formfield.h"

#include <QWidget>

namespace {

// A field made of other fields (the date field holds a text field) answers
// for them: its parts are not validated or saved on their own.
bool isPartOfAnotherField(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *above = widget->parentWidget(); above && above != root; above = above->parentWidget()) {
        if (dynamic_cast<const FormField *>(above))
            return true;
    }
    return false;
}

} // namespace

bool FormField::validateAll(const QWidget *root)
{
    bool valid = true;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (auto *field = dynamic_cast<FormField *>(child); field && !isPartOfAnotherField(child, root))
            valid = field->validate() && valid;
    }
    return valid;
}

void FormField::saveAll(const QWidget *root)
{
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (auto *field = dynamic_cast<FormField *>(child); field && !isPartOfAnotherField(child, root))
            field->save();
    }
}
