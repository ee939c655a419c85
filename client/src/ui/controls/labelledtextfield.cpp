/*
 * Lays out a caption, a line edit and a message line, and decides when the message shows. validate
 * runs the validator on the current text and goes through showError or clearError; errorText reads
 * the result back from the message label, which is the one place it is kept.
 */
#include "ui/controls/labelledtextfield.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/controls/fielddecoration.h"

LabelledTextField::LabelledTextField(const std::optional<QString> &label, const std::optional<QString> &hintText,
                                     FieldValidator validator, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_validator(std::move(validator))
    , m_error(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (label) {
        layout->addWidget(FieldDecoration::makeLabel(*label, this));
        layout->addSpacing(5);
    }

    m_edit->setObjectName(QStringLiteral("field"));
    m_edit->setMinimumHeight(FieldDecoration::kFieldHeight);
    if (hintText)
        m_edit->setPlaceholderText(*hintText);
    layout->addWidget(m_edit);

    m_error->setObjectName(QStringLiteral("errorText"));
    FieldDecoration::styleError(m_error);
    layout->addWidget(m_error);
}

QString LabelledTextField::errorText() const
{
    // isHidden looks at the label's own state, so a message counts even while the page around it
    // is not shown.
    return m_error->isHidden() ? QString() : m_error->text();
}

void LabelledTextField::clearError()
{
    m_error->clear();
    m_error->hide();
}

void LabelledTextField::showError(const QString &message)
{
    m_error->setText(message);
    m_error->show();
}

bool LabelledTextField::validate()
{
    // No validator means valid. An empty message is still a message, so it fails.
    const auto message = m_validator ? m_validator(m_edit->text()) : std::nullopt;
    if (!message) {
        clearError();
        return true;
    }
    showError(*message);
    return false;
}
