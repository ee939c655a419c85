#include "ui/controls/customtextfield.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/controls/fielddecoration.h"
#include "ui/controls/uistyle.h"

CustomTextField::CustomTextField(QWidget *parent)
    : CustomTextField(Options{}, parent)
{}

CustomTextField::CustomTextField(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_edit(new QLineEdit(this))
    , m_error(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_options.label) {
        m_label = FieldDecoration::makeLabel(*m_options.label, this);
        layout->addWidget(m_label);
        layout->addSpacing(5);
    }

    m_edit->setObjectName(QStringLiteral("field"));
    m_edit->setMaximumWidth(kMaximumWidth);
    m_edit->setMinimumHeight(FieldDecoration::kFieldHeight);
    if (m_options.hintText)
        m_edit->setPlaceholderText(*m_options.hintText);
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
    layout->addWidget(m_edit);

    m_error->setObjectName(QStringLiteral("errorText"));
    FieldDecoration::styleError(m_error);
    layout->addWidget(m_error);

    applyStyle();
    showText();

    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_options.onChanged)
            m_options.onChanged(text);
        // A message shown under the field goes as soon as the field is right.
        if (!m_error->isHidden())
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
    m_options.value = std::move(value);
    showText();
}

QString CustomTextField::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void CustomTextField::clearError()
{
    m_error->clear();
    m_error->hide();
}

void CustomTextField::setDisabled(bool disabled)
{
    m_options.disabled = disabled;
    m_edit->setEnabled(!disabled);
}

bool CustomTextField::validate()
{
    const auto message = m_options.validator ? m_options.validator(m_edit->text()) : std::nullopt;
    if (!message) {
        clearError();
        return true;
    }
    showError(*message);
    return false;
}

void CustomTextField::showError(const QString &message)
{
    m_error->setText(message);
    m_error->show();
}

void CustomTextField::save()
{
    if (m_options.onSaved)
        m_options.onSaved(m_edit->text());
}

bool CustomTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::MouseButtonPress && m_edit->isEnabled() && m_options.onTap)
        m_options.onTap();
    return QWidget::eventFilter(watched, event);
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
