/*
 * Dresses the shared labelled line edit from one set of options and passes the edit's signals on
 * to the callbacks in them. The constructor does the set-up and shows the starting text; after
 * that, typing goes to onChanged and may validate again, a press goes to onTap, and save hands the
 * current text to onSaved. The options stay as the field's state, so setValue and setDisabled
 * change them together with the edit.
 */
#include "ui/controls/customtextfield.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>

#include "ui/controls/fielddecoration.h"

CustomTextField::CustomTextField(QWidget *parent)
    : CustomTextField(Options{}, parent)
{}

// The base is built before m_options, so it reads the label, hint and validator while options is
// still whole; the move comes after.
CustomTextField::CustomTextField(Options options, QWidget *parent)
    : LabelledTextField(options.label, options.hintText, options.validator, parent)
    , m_options(std::move(options))
{
    m_edit->setMaximumWidth(kMaximumWidth);
    if (!m_options.prefixIcon.isNull())
        m_edit->addAction(m_options.prefixIcon, QLineEdit::LeadingPosition);
    if (!m_options.suffixIcon.isNull()) {
        QAction *suffix = m_edit->addAction(m_options.suffixIcon, QLineEdit::TrailingPosition);
        connect(suffix, &QAction::triggered, this, [this] {
            if (m_options.onSuffixTap)
                m_options.onSuffixTap();
        });
    }
    if (m_options.obscureText)
        m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setReadOnly(m_options.readOnly);
    m_edit->setEnabled(!m_options.disabled);
    TextInput::applyKeyboardType(m_edit, m_options.keyboardType);
    if (!m_options.inputFormatters.empty())
        m_edit->setValidator(new FormatterValidator(m_options.inputFormatters, m_edit));
    m_edit->installEventFilter(this);

    applyStyle();
    showText();

    // textEdited comes from the user's typing and not from setText, so a value set by the page
    // does not call onChanged.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_options.onChanged)
            m_options.onChanged(text);
        // A message shown under the field goes as soon as the field is right.
        if (!errorText().isEmpty())
            validate();
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { FieldDecoration::focusNext(m_edit); });
}

QString CustomTextField::text() const
{
    return m_edit->text();
}

void CustomTextField::setValue(std::optional<QString> value)
{
    // An empty optional falls back to initialValue; without that either, the text on show stays.
    m_options.value = std::move(value);
    showText();
}

void CustomTextField::setDisabled(bool disabled)
{
    m_options.disabled = disabled;
    m_edit->setEnabled(!disabled);
}

void CustomTextField::save()
{
    if (m_options.onSaved)
        m_options.onSaved(m_edit->text());
}

bool CustomTextField::eventFilter(QObject *watched, QEvent *event)
{
    // Filters run even for a disabled edit, hence the isEnabled test. The press is not consumed,
    // so the edit still places its cursor.
    if (watched == m_edit && event->type() == QEvent::MouseButtonPress && m_edit->isEnabled() && m_options.onTap)
        m_options.onTap();
    return LabelledTextField::eventFilter(watched, event);
}

void CustomTextField::applyStyle()
{
    const bool filled = !m_options.prefixIcon.isNull();
    m_edit->setStyleSheet(filled ? FieldDecoration::filledStyle(10) : FieldDecoration::outlinedStyle(10, 1, 2));
}

void CustomTextField::showText()
{
    // Without a value the field belongs to the user; with one the page decides.
    if (!m_options.value && !m_options.initialValue)
        return;
    m_edit->setText(m_options.value ? *m_options.value : *m_options.initialValue);
}
