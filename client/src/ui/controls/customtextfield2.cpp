#include "ui/controls/customtextfield2.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/controls/fielddecoration.h"

CustomTextField2::CustomTextField2(TextController *controller, std::function<void(const QString &)> onChanged,
                                   QWidget *parent)
    : CustomTextField2(controller, std::move(onChanged), Options{}, parent)
{}

CustomTextField2::CustomTextField2(TextController *controller, std::function<void(const QString &)> onChanged,
                                   Options options, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onChanged(std::move(onChanged))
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
    m_edit->setMinimumHeight(FieldDecoration::kFieldHeight);
    if (m_options.hintText)
        m_edit->setPlaceholderText(*m_options.hintText);
    const bool filled = !m_options.prefixIcon.isNull();
    if (filled)
        m_edit->addAction(m_options.prefixIcon, QLineEdit::LeadingPosition);
    m_edit->setReadOnly(m_options.readonly);
    TextInput::applyKeyboardType(m_edit, m_options.inputType);
    m_edit->setStyleSheet(FieldDecoration::focusOutlineStyle(filled));
    layout->addWidget(m_edit);

    m_error->setObjectName(QStringLiteral("errorText"));
    FieldDecoration::styleError(m_error);
    layout->addWidget(m_error);

    if (m_controller) {
        m_edit->setText(m_controller->text());
        connect(m_controller, &TextController::textChanged, m_edit, [this](const QString &text) {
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

QString CustomTextField2::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

bool CustomTextField2::validate()
{
    const auto message = m_options.validator ? m_options.validator(m_edit->text()) : std::nullopt;
    if (!message) {
        m_error->hide();
        return true;
    }
    m_error->setText(*message);
    m_error->show();
    return false;
}
