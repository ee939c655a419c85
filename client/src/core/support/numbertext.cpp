#include "core/support/numbertext.h"

#include <charconv>
#include <limits>
#include <cmath>
#include <string_view>

#include <QLocale>
#include <QRegularExpression>

QString twoDecimals(double value)
{
    // Qt rounds from the exact binary value with ties away from zero, which is
    // the rule here; printf and to_chars round ties to even.
    QString text = QString::number(value, 'f', 2);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return text;
}

QString twoDecimalsText(const QString &text)
{
    const std::optional<double> value = parseDecimal(text);
    return value ? twoDecimals(*value) : text;
}

double roundedToTwoDecimals(double value)
{
    if (!std::isfinite(value))
        return value;
    return twoDecimals(value).toDouble();
}

namespace {

// Lays out the shortest round-trip digits the way the service's other
// clients print doubles: positional between 1e-7 and 1e21, exponent outside.
QString layoutDigits(bool negative, std::string_view digits, int exponent)
{
    const int count = int(digits.size());
    const int point = exponent + 1; // digits before the decimal point
    QString text;
    if (negative)
        text += QLatin1Char('-');
    const auto digitText = [&](int from, int length = -1) {
        return QString::fromLatin1(digits.substr(size_t(from), length < 0 ? std::string_view::npos : size_t(length)));
    };
    if (exponent >= -6 && exponent < 21) {
        if (point >= count) {
            text += digitText(0) + QString(point - count, QLatin1Char('0')) + QStringLiteral(".0");
        } else if (point > 0) {
            text += digitText(0, point) + QLatin1Char('.') + digitText(point);
        } else {
            text += QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + digitText(0);
        }
        return text;
    }
    text += digitText(0, 1);
    if (count > 1)
        text += QLatin1Char('.') + digitText(1);
    text += QLatin1Char('e') + QLatin1Char(exponent > 0 ? '+' : '-') + QString::number(std::abs(exponent));
    return text;
}

} // namespace

bool isWholePaise(double value)
{
    if (!std::isfinite(value))
        return false;
    const QString digits = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    return point < 0 || digits.size() - point - 1 <= 2;
}

QString plainNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view written(buffer, size_t(result.ptr - buffer));
    // Shortest scientific form: "d[.ddd]e[+-]xx".
    const auto e = written.find('e');
    std::string digits(written.substr(0, e));
    if (digits.size() > 1)
        digits.erase(1, 1); // the point
    int exponent = 0;
    std::from_chars(written.data() + e + 1 + (written[e + 1] == '+' ? 1 : 0), written.data() + written.size(),
                    exponent);
    return layoutDigits(value < 0, digits, exponent);
}

QString integerText(qint64 value)
{
    return QString::number(value);
}

QString integerText(double value)
{
    if (!std::isfinite(value))
        return plainNumberText(value);
    QString text = QString::number(std::trunc(value), 'f', 0);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

double roundToDecimalPlaces(double value, int places)
{
    if (!std::isfinite(value))
        return value;
    const double scale = std::pow(10.0, places);
    const double scaled = value * scale;
    if (!std::isfinite(scaled))
        return value; // already far coarser than the asked precision
    return std::round(scaled) / scale;
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

qsizetype skipDigits(QStringView text, qsizetype at)
{
    while (at < text.size() && isAsciiDigit(text[at]))
        ++at;
    return at;
}

// [+-]?(digits[.digits?] | .digits)([eE][+-]?digits)? and nothing else. Checked
// by hand: every price and tax text of a reply passes through here.
bool isDecimalSyntax(QStringView text)
{
    qsizetype at = 0;
    const auto isSign = [&](qsizetype i) { return i < text.size() && (text[i] == u'+' || text[i] == u'-'); };
    if (isSign(at))
        ++at;
    const qsizetype integerEnd = skipDigits(text, at);
    const bool integerDigits = integerEnd > at;
    at = integerEnd;
    bool fractionDigits = false;
    if (at < text.size() && text[at] == u'.') {
        const qsizetype fractionEnd = skipDigits(text, at + 1);
        fractionDigits = fractionEnd > at + 1;
        at = fractionEnd;
    }
    if (!integerDigits && !fractionDigits)
        return false;
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        if (isSign(at))
            ++at;
        const qsizetype exponentEnd = skipDigits(text, at);
        if (exponentEnd == at)
            return false;
        at = exponentEnd;
    }
    return at == text.size();
}

} // namespace

std::optional<double> parseDecimal(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (!isDecimalSyntax(trimmed))
        return std::nullopt;
    // toDouble reports an underflow to zero as a failure; the syntax check
    // already vouches for the text, so only a non-finite result is refused.
    const double value = trimmed.toDouble();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

namespace {

// The usual form of a decimal text, -?digits(.digits)?, as bytes; anything
// else goes the longer way.
bool isPlainDecimal(std::string_view text)
{
    std::size_t at = text.starts_with('-') ? 1 : 0;
    const auto digitsFrom = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        return end;
    };
    const std::size_t integerEnd = digitsFrom(at);
    if (integerEnd == at)
        return false;
    at = integerEnd;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fractionEnd = digitsFrom(at + 1);
        if (fractionEnd == at + 1)
            return false;
        at = fractionEnd;
    }
    return at == text.size();
}

} // namespace

std::optional<double> parseDecimal(std::string_view utf8)
{
    if (isPlainDecimal(utf8)) {
        // from_chars rounds correctly as toDouble does; a value out of its
        // range (an underflow) is left to toDouble's own reading.
        double value = 0;
        const auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), value);
        if (error == std::errc() && end == utf8.data() + utf8.size() && std::isfinite(value))
            return value;
    }
    return parseDecimal(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

bool readsAsWholeNumber(const QString &typed)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const auto match = pattern.match(typed.trimmed());
    if (!match.hasMatch())
        return false;
    const bool negative = match.captured(1) == QLatin1String("-");
    const bool hex = match.hasCaptured(2);
    bool ok = false;
    const quint64 magnitude = hex ? match.captured(2).toULongLong(&ok, 16) : match.captured(3).toULongLong(&ok, 10);
    if (!ok)
        return false;
    const quint64 largest = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    return magnitude <= largest;
}
