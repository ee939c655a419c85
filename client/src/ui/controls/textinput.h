#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QRegularExpression>
#include <QString>
#include <QValidator>

class QLineEdit;

// The kind of text a field expects; it sets the input-method hints.
enum class KeyboardType { text, number, numberDecimal, phone, emailAddress, url, datetime, name };

// A filter every edit of a field must pass; an edit that fails is refused and
// the field keeps its text.
class InputFormatter
{
public:
    static InputFormatter digitsOnly();
    static InputFormatter lengthLimit(int maxLength);
    // Text that matches the whole pattern; an empty field always passes.
    static InputFormatter allow(const QRegularExpression &pattern);

    bool accepts(const QString &text) const { return m_accepts(text); }

private:
    explicit InputFormatter(std::function<bool(const QString &)> accepts);
    std::function<bool(const QString &)> m_accepts;
};

using FieldValidator = std::function<std::optional<QString>(const QString &)>;

// Applies the filters of a field to each edit.
class FormatterValidator : public QValidator
{
    Q_OBJECT

public:
    FormatterValidator(std::vector<InputFormatter> formatters, QObject *parent);
    State validate(QString &input, int &pos) const override;

private:
    std::vector<InputFormatter> m_formatters;
};

namespace TextInput {

void applyKeyboardType(QLineEdit *edit, std::optional<KeyboardType> type);

} // namespace TextInput
