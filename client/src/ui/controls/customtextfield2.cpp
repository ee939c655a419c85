/*
 * Keeps a line edit and the caller's TextController showing the same text, in both directions.
 * Typing goes to the controller first and then to m_onChanged; a change in the controller comes
 * back through textChanged. The controller may be null or go away, and the field then works with
 * its own text.
 */
#include "ui/controls/customtextfield2.h"

#include <QLineEdit>

#include "ui/controls/fielddecoration.h"

CustomTextField2::CustomTextField2(TextController *controller, std::function<void(const QString &)> onChanged,
                                   QWidget *parent)
    : CustomTextField2(controller, std::move(onChanged), Options{}, parent)
{}

CustomTextField2::CustomTextField2(TextController *controller, std::function<void(const QString &)> onChanged,
                                   Options options, QWidget *parent)
    : LabelledTextField(options.label, options.hintText, options.validator, parent)
    , m_controller(controller)
    , m_onChanged(std::move(onChanged))
    , m_options(std::move(options))
{
    const bool filled = !m_options.prefixIcon.isNull();
    if (filled)
        m_edit->addAction(m_options.prefixIcon, QLineEdit::LeadingPosition);
    m_edit->setReadOnly(m_options.readonly);
    TextInput::applyKeyboardType(m_edit, m_options.inputType);
    m_edit->setStyleSheet(FieldDecoration::focusOutlineStyle(filled));

    if (m_controller) {
        m_edit->setText(m_controller->text());
        connect(m_controller, &TextController::textChanged, m_edit, [this](const QString &text) {
            // Typing can come back here through the controller; setting an equal text again would
            // move the cursor to the end.
            if (m_edit->text() != text)
                m_edit->setText(text);
        });
    }
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setText(text);
        if (m_onChanged)
            m_onChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        // The callback gets the text before the focus leaves the field.
        if (m_options.onsubmitted)
            m_options.onsubmitted(m_edit->text());
        FieldDecoration::focusNext(m_edit);
    });
}

void CustomTextField2::setReadOnly(bool readOnly)
{
    m_options.readonly = readOnly;
    m_edit->setReadOnly(readOnly);
}
