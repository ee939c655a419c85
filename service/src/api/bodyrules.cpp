/*
 * Decides whether the numbers and texts of a request body keep within limits, and reads amounts
 * and date-times out of text. The functions ending in Problem return the second half of a message,
 * or nothing when the value passes; the check functions turn that into a thrown BadRequest through
 * reject. The text readers first match a pattern for the shape, then let Qt's number, date and
 * time types refuse what has the shape but no real value.
 */
#include "api/bodyrules.h"

#include <algorithm>
#include <cmath>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include "http/httperror.h"

namespace svc::bodyrules {

namespace {

QString numberText(double value)
{
    // Ten significant digits keep a limit such as 1.0e9 readable as 1000000000; Qt's default of
    // six would print it as 1e+09.
    return QString::number(value, 'g', 10);
}

} // namespace

std::optional<QString> textProblem(const QString &text, int maxLength)
{
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    if (text.size() > maxLength)
        return QStringLiteral("must be at most %1 characters").arg(maxLength);
    // Tabs and line breaks are control characters too and are refused.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("must not contain control characters");
    }
    return std::nullopt;
}

std::optional<QString> rangeProblem(double value, double low, double high)
{
    // This has to come first: NaN compares false with both bounds and would pass as in range. The
    // bounds themselves are allowed.
    if (!std::isfinite(value))
        return QStringLiteral("must be a finite number");
    if (value < low)
        return low == 0 ? QStringLiteral("must not be negative")
                        : QStringLiteral("must be at least ") + numberText(low);
    if (value > high)
        return QStringLiteral("must be at most ") + numberText(high);
    return std::nullopt;
}

qint64 paiseOf(double amount)
{
    // Beyond this the paise would not fit: such an amount counts as the largest, with its sign.
    constexpr double kLargestAmount = 9.0e16;
    // A hundred times kLargestAmount, still below the largest qint64 of about 9.22e18.
    constexpr qint64 kLargestPaise = 9'000'000'000'000'000'000;
    // Written as a negated "less than" so that NaN is caught as well; it counts as the largest
    // positive amount.
    if (!(std::fabs(amount) < kLargestAmount))
        return amount < 0 ? -kLargestPaise : kLargestPaise;
    // Qt's fixed form rounds from the exact binary value, ties away from zero: the tills' rounding.
    QString digits = QString::number(amount, 'f', 2);
    // Dropping the point from a two-decimal text multiplies by 100: "12.30" becomes 1230 and
    // "-0.05" becomes "-005", which reads as -5.
    digits.remove(QLatin1Char('.'));
    return digits.toLongLong();
}

std::optional<QString> amountProblem(double value, double high)
{
    // paiseOf turns NaN and infinity into large amounts, so they are refused before it is called.
    if (!std::isfinite(value))
        return QStringLiteral("must be a finite number");
    // Below a rupee below zero the paise decide; beyond it the sign does.
    if (value < 0 && paiseOf(std::max(value, -1.0)) < 0)
        return QStringLiteral("must not be negative");
    // Anything from -1 down was refused above, so what is left to fail here is `high`. For
    // example, -0.004 rounds to 0 paise and passes, while -0.01 is -1 paisa and does not.
    return rangeProblem(value, -1.0, high);
}

bool isWholePaise(double amount)
{
    // Infinity and NaN print without a point and would otherwise count as whole.
    if (!std::isfinite(amount))
        return false;
    // The shortest text that reads back as the same number: what was typed or sent.
    const QString digits = QString::number(amount, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    // Counts the digits after the point: "12.345" has 3 and fails, "12.5" has 1 and passes. A
    // computed 0.1 + 0.2 reads 0.30000000000000004 and fails.
    return point < 0 || digits.size() - point - 1 <= 2;
}

std::optional<QString> paiseProblem(double value, double high)
{
    // Stricter than amountProblem: -0.004 is refused here as negative, although it rounds to zero.
    if (const auto problem = rangeProblem(value, 0, high))
        return problem;
    if (!isWholePaise(value))
        return QStringLiteral("must be in whole paise (at most two decimals)");
    return std::nullopt;
}

QString amountText(double amount)
{
    return QString::number(amount, 'f', 2);
}

// The problem must read on from the name: "total" with "must not be negative" gives "total" in
// quotes followed by those words.
void reject(const QString &name, const QString &problem)
{
    throw BadRequest(QLatin1Char('"') + name + QStringLiteral("\" ") + problem);
}

void checkText(const QString &text, const QString &name, int maxLength)
{
    if (const auto problem = textProblem(text, maxLength))
        reject(name, *problem);
}

void checkRange(double value, const QString &name, double low, double high)
{
    if (const auto problem = rangeProblem(value, low, high))
        reject(name, *problem);
}

void checkAmount(double value, const QString &name, double high)
{
    if (const auto problem = amountProblem(value, high))
        reject(name, *problem);
}

void checkPaise(double value, const QString &name, double high)
{
    if (const auto problem = paiseProblem(value, high))
        reject(name, *problem);
}

std::optional<double> decimalOf(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // A text such as "1e999" has the right shape but overflows a double, so it gives none.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isDecimalText(const QString &text)
{
    return decimalOf(text).has_value();
}

// Compared as it stands, without trimming or folding case: "NULL" does not count.
bool isNoValueText(const QString &text)
{
    return text.isEmpty() || text == QLatin1String("null");
}

bool isDateTimeText(const QString &text)
{
    // The pattern leaves the fraction open; no till writes one this long.
    if (text.size() > kMaxCodeLength)
        return false;
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"
                       "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
                       "\\s*(?:[zZ]|[+-]([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    if (!QDate(number(1), number(2), number(3)).isValid())
        return false;
    // Groups that did not match read as 0, so a date alone is checked as midnight and passes.
    if (!QTime(number(4), number(5), number(6)).isValid())
        return false;
    // "+05:30" gives 5 and 30; with "Z" or no offset both are 0.
    return number(8) <= 23 && number(9) <= 59;
}

std::optional<qint64> instantOf(const QString &text, const QTimeZone &localZone)
{
    if (text.size() > kMaxCodeLength)
        return std::nullopt;
    // Narrower than isDateTimeText: no surrounding blanks, none before the offset, and only a
    // capital "Z". A text that passes there can still give none here.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"
                       "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
                       "(?:(Z)|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Milliseconds are what the service keeps; further digits are dropped.
    const int ms = match.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    // The fraction is padded on the right before it is cut: "5" is 500 ms, "123456" is 123 ms, and
    // no fraction is 0.
    const QTime time(number(4), number(5), number(6), ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime instant;
    if (match.hasCaptured(8)) {
        instant = QDateTime(date, time, QTimeZone::utc());
    } else if (match.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int sign = match.capturedView(9) == QLatin1String("-") ? -1 : 1;
        // "2024-03-05 14:07+05:30" has an offset of 19800 seconds and names 08:37 UTC.
        instant = QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    } else {
        instant = QDateTime(date, time, localZone);
    }
    // An offset beyond what QTimeZone takes leaves the instant invalid and gives none.
    if (!instant.isValid())
        return std::nullopt;
    return instant.toMSecsSinceEpoch();
}

bool isKotIdText(const QString &text)
{
    // The fraction has three digits or six; four or five do not match.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})\\.[0-9]{3}(?:[0-9]{3})?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    // The pattern alone would let "2024-02-30 10:00:00.000" through; QDate refuses the day, as
    // QTime does an hour of 24.
    return QDate(number(1), number(2), number(3)).isValid() && QTime(number(4), number(5), number(6)).isValid();
}

} // namespace svc::bodyrules
