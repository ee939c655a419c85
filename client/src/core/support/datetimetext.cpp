#include "core/support/datetimetext.h"

#include <QRegularExpression>

namespace {

int number(const QRegularExpressionMatch &match, int group)
{
    return match.capturedView(group).toInt();
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
        "\\s*(?:([zZ])|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;

    const QDate date(number(match, 1), number(match, 2), number(match, 3));
    if (!date.isValid())
        return std::nullopt;
    int milliseconds = 0;
    if (match.hasCaptured(7))
        milliseconds = match.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    const QTime time(number(match, 4), number(match, 5), number(match, 6), milliseconds);
    if (!time.isValid())
        return std::nullopt;

    if (match.hasCaptured(8))
        return QDateTime(date, time, Qt::UTC);
    if (match.hasCaptured(9)) {
        const int hours = number(match, 10);
        const int minutes = number(match, 11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int sign = match.captured(9) == QLatin1String("-") ? -1 : 1;
        const QDateTime withOffset(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
        return withOffset.toUTC();
    }
    const QDateTime local(date, time);
    if (!local.isValid())
        return std::nullopt; // a wall-clock time skipped by a daylight-saving change
    return local;
}

std::optional<QDateTime> parseLocalDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(number(match, 1), number(match, 2), number(match, 3));
    if (!date.isValid())
        return std::nullopt;
    return date.startOfDay();
}

QString dateTimeText(const QDateTime &value, DateTimeSeparator separator)
{
    const bool utc = value.timeSpec() != Qt::LocalTime;
    const QDateTime shown = utc ? value.toUTC() : value;
    const QString pattern = separator == DateTimeSeparator::T ? QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")
                                                               : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    QString text = shown.toString(pattern);
    if (utc)
        text += QLatin1Char('Z');
    return text;
}

QString kotDateTimeText(const QDateTime &value)
{
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
