#pragma once

class QWidget;

// A control that takes part in its enclosing form: the page validates and
// saves every field below one widget in one go, the way a form does.
class FormField
{
public:
    virtual ~FormField() = default;

    // Shows the field's message under it and answers false when it fails.
    virtual bool validate() = 0;
    virtual void save() = 0;

    // Every field below `root` is validated, so each one shows its message,
    // not only the first failing one.
    static bool validateAll(const QWidget *root);
    static void saveAll(const QWidget *root);
};
