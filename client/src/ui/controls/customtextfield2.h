#pragma once

#include <functional>
#include <optional>

#include <QIcon>
#include <QPointer>
#include <QString>

#include "ui/controls/labelledtextfield.h"
#include "ui/controls/textcontroller.h"
#include "ui/controls/textinput.h"

// A labelled single-line field over a text holder the caller owns: the field
// keeps the holder it was made with and never deletes it. Saving the form
// does nothing here; the caller reads the holder.
class CustomTextField2 : public LabelledTextField
{
    Q_OBJECT

public:
    // Fields in this order for designated initialisers.
    struct Options
    {
        std::optional<QString> label;
        std::optional<QString> hintText;
        std::optional<KeyboardType> inputType;
        QIcon prefixIcon; // also fills the field light grey
        bool readonly = false;
        std::function<void(const QString &)> onsubmitted; // Enter in the field
        FieldValidator validator;
    };

    CustomTextField2(TextController *controller, std::function<void(const QString &)> onChanged, Options options,
                     QWidget *parent = nullptr);
    CustomTextField2(TextController *controller, std::function<void(const QString &)> onChanged,
                     QWidget *parent = nullptr);

    TextController *controller() const { return m_controller; }
    void setReadOnly(bool readOnly);

    void save() override {}

private:
    QPointer<TextController> m_controller;
    std::function<void(const QString &)> m_onChanged;
    Options m_options;
};
