/*
 * Turns a field's rules into what a Qt line edit understands. The factories wrap each rule in a
 * predicate over the whole text, FormatterValidator runs the predicates at each edit, and
 * applyKeyboardType picks the input-method hints. A rule sees the text as the edit would leave it,
 * so it has to let half-typed text through.
 */
#include "ui/controls/textinput.h"

#include <QLineEdit>

InputFormatter::InputFormatter(std::function<bool(const QString &)> accepts)
    : m_accepts(std::move(accepts))
{}

InputFormatter InputFormatter::digitsOnly()
{
    return InputFormatter([](const QString &text) {
        // True for an empty text as well, since all_of holds over no characters. Digits of other
        // scripts are refused.
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    });
}

InputFormatter InputFormatter::lengthLimit(int maxLength)
{
    // size() counts UTF-16 units, so a character such as an emoji can use up two of the limit.
    return InputFormatter([maxLength](const QString &text) { return text.size() <= maxLength; });
}

InputFormatter InputFormatter::allow(const QRegularExpression &pattern)
{
    // Anchored so that a match inside a longer text is not enough: with \d+ the text 12a is
    // refused. The options are passed on because the pattern string does not carry them.
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern.pattern()), pattern.patternOptions());
    return InputFormatter([whole](const QString &text) { return text.isEmpty() || whole.match(text).hasMatch(); });
}

FormatterValidator::FormatterValidator(std::vector<InputFormatter> formatters, QObject *parent)
    : QValidator(parent)
    , m_formatters(std::move(formatters))
{}

QValidator::State FormatterValidator::validate(QString &input, int &) const
{
    for (const auto &formatter : m_formatters) {
        // Intermediate is not used: one refusal rejects the edit outright.
        if (!formatter.accepts(input))
            return Invalid;
    }
    return Acceptable;
}

namespace TextInput {

void applyKeyboardType(QLineEdit *edit, std::optional<KeyboardType> type)
{
    // Without a type the edit keeps the hints it has.
    if (!type)
        return;
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (*type) {
    case KeyboardType::text:
    case KeyboardType::name:
        break;
    case KeyboardType::number:
        hints = Qt::ImhDigitsOnly;
        break;
    case KeyboardType::numberDecimal:
        hints = Qt::ImhFormattedNumbersOnly;
        break;
    case KeyboardType::phone:
        hints = Qt::ImhDialableCharactersOnly;
        break;
    case KeyboardType::emailAddress:
        hints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
        break;
    case KeyboardType::url:
        hints = Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase;
        break;
    case KeyboardType::datetime:
        hints = Qt::ImhDate | Qt::ImhTime;
        break;
    }
    edit->setInputMethodHints(hints);
}

} // namespace TextInput
