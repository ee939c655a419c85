#include "core/support/datetimetext.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// A hand-written reader of the few date-time forms the service sends: the
// readers meet one per product and line, and a regular expression per value
// was most of the time a product list took to read.
class Cursor
{
public:
    explicit Cursor(QStringView text)
        : m_text(text)
    {}

    bool atEnd() const { return m_at == m_text.size(); }
    char16_t peek() const { return atEnd() ? u'\0' : m_text[m_at].unicode(); }

    void skipOne() { ++m_at; }

    bool take(char16_t wanted)
    {
        if (atEnd() || peek() != wanted)
            return false;
        ++m_at;
        return true;
    }

    // Exactly `count` ASCII digits as a number, or -1.
    int digits(int count)
    {
        if (m_text.size() - m_at < count)
            return -1;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_at + i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        m_at += count;
        return value;
    }

    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // One or more digits: the first three as milliseconds (padded with zeros), or -1.
    int fraction()
    {
        if (!isDigit(peek()))
            return -1;
        int value = 0;
        int count = 0;
        while (!atEnd() && isDigit(peek())) {
            if (count < 3)
                value = value * 10 + (peek() - u'0');
            ++count;
            ++m_at;
        }
        for (; count < 3; ++count)
            value *= 10;
        return value;
    }

    // The white space a regular expression's \s matches.
    void skipBlanks()
    {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\v' && c != u'\f' && c != u'\r')
                return;
            ++m_at;
        }
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

std::optional<QDate> readDate(Cursor &cursor)
{
    const int year = cursor.digits(4);
    if (year < 0 || !cursor.take(u'-'))
        return std::nullopt;
    const int month = cursor.digits(2);
    if (month < 0 || !cursor.take(u'-'))
        return std::nullopt;
    const int day = cursor.digits(2);
    if (day < 0)
        return std::nullopt;
    return QDate(year, month, day);
}

// Local midnight of a day. Each one costs a time-zone lookup, and the C library
// checks the zone file on every lookup; a product list repeats a few expiry
// dates, so the days already seen are kept (until TZ changes).
QDateTime localMidnight(QDate date)
{
    struct Days
    {
        std::string zone;
        std::unordered_map<qint64, QDateTime> midnights;
    };
    thread_local Days days;
    const char *zone = std::getenv("TZ");
    const std::string_view currentZone = zone ? std::string_view(zone) : std::string_view("\0", 1);
    if (currentZone != days.zone || days.midnights.size() > 4096) {
        days.zone = std::string(currentZone);
        days.midnights.clear();
    }
    const auto [at, added] = days.midnights.try_emplace(date.toJulianDay());
    if (added)
        at->second = date.startOfDay();
    return at->second;
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    Cursor cursor(QStringView(text).trimmed());
    const auto date = readDate(cursor);
    if (!date)
        return std::nullopt;

    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
    enum class Zone { Local, Utc, Offset } zone = Zone::Local;
    int offsetSeconds = 0;
    if (!cursor.atEnd()) {
        if (!cursor.take(u'T') && !cursor.take(u' '))
            return std::nullopt;
        hours = cursor.digits(2);
        if (hours < 0 || !cursor.take(u':'))
            return std::nullopt;
        minutes = cursor.digits(2);
        if (minutes < 0)
            return std::nullopt;
        if (cursor.take(u':')) {
            seconds = cursor.digits(2);
            if (seconds < 0)
                return std::nullopt;
            if (cursor.take(u'.') || cursor.take(u',')) {
                milliseconds = cursor.fraction();
                if (milliseconds < 0)
                    return std::nullopt;
            }
        }
        cursor.skipBlanks();
        if (cursor.take(u'Z') || cursor.take(u'z')) {
            zone = Zone::Utc;
        } else if (cursor.peek() == u'+' || cursor.peek() == u'-') {
            const int sign = cursor.peek() == u'-' ? -1 : 1;
            cursor.skipOne();
            const int offsetHours = cursor.digits(2);
            if (offsetHours < 0)
                return std::nullopt;
            int offsetMinutes = 0;
            if (!cursor.atEnd()) {
                cursor.take(u':');
                offsetMinutes = cursor.digits(2);
                if (offsetMinutes < 0)
                    return std::nullopt;
            }
            if (offsetHours > 23 || offsetMinutes > 59)
                return std::nullopt;
            zone = Zone::Offset;
            offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        }
        if (!cursor.atEnd())
            return std::nullopt;
    }

    if (!date->isValid())
        return std::nullopt;
    const QTime time(hours, minutes, seconds, milliseconds);
    if (!time.isValid())
        return std::nullopt;
    switch (zone) {
    case Zone::Utc:
        return QDateTime(*date, time, Qt::UTC);
    case Zone::Offset:
        return QDateTime(*date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
    case Zone::Local:
        break;
    }
    const QDateTime local(*date, time);
    if (!local.isValid())
        return std::nullopt; // a wall-clock time skipped by a daylight-saving change
    return local;
}

std::optional<QDateTime> parseLocalDate(const QString &text)
{
    Cursor cursor(text);
    const auto date = readDate(cursor);
    if (!date || !cursor.atEnd() || !date->isValid())
        return std::nullopt;
    return localMidnight(*date);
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
