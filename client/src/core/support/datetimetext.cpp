#include "core/support/datetimetext.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace {

// A hand-written reader of the few date-time forms the service sends: the
// readers meet one per product and line, and a regular expression per value
// was most of the time a product list took to read.
// The same reading runs on UTF-16 and on UTF-8 bytes: it takes ASCII only.
template<typename View>
class Cursor
{
public:
    explicit Cursor(View text)
        : m_text(text)
    {}

    bool atEnd() const { return m_at == qsizetype(m_text.size()); }
    char16_t peek() const { return atEnd() ? u'\0' : unitAt(m_at); }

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
        if (qsizetype(m_text.size()) - m_at < count)
            return -1;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = unitAt(m_at + i);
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
    char16_t unitAt(qsizetype at) const
    {
        if constexpr (std::is_same_v<View, std::string_view>)
            return char16_t(static_cast<unsigned char>(m_text[std::size_t(at)]));
        else
            return m_text[at].unicode();
    }

    View m_text;
    qsizetype m_at = 0;
};

template<typename View>
std::optional<QDate> readDate(Cursor<View> &cursor)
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

namespace {

template<typename View>
std::optional<QDateTime> readIsoDateTime(View text)
{
    Cursor cursor(text);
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

template<typename View>
std::optional<QDateTime> readLocalDate(View text)
{
    Cursor cursor(text);
    const auto date = readDate(cursor);
    if (!date || !cursor.atEnd() || !date->isValid())
        return std::nullopt;
    return localMidnight(*date);
}

// A UTF-8 text that QString's trimming leaves as it is: ASCII at both ends
// and no white space there. Inside, any byte above 0x7F fails the reading as
// its character does.
bool trimsToItself(std::string_view text)
{
    const auto plainEnd = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && byte != ' ' && (byte < '\t' || byte > '\r');
    };
    return !text.empty() && plainEnd(text.front()) && plainEnd(text.back());
}

// The days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

constexpr int daysInMonth(int year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The form the service writes its times in, "2025-06-30T18:30:00.000Z" (or
// with a blank for the T), worked out from its figures with no calendar
// lookup; none for any other text, or a figure out of its range, which the
// general reading then judges.
std::optional<QDateTime> readServiceUtcTime(std::string_view text)
{
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':'
        || text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hours = number(11, 2);
    const int minutes = number(14, 2);
    const int seconds = number(17, 2);
    const int milliseconds = number(20, 3);
    if (year < 1 || month < 1 || month > 12 || day < 1 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59
        || seconds < 0 || seconds > 59 || milliseconds < 0 || day > daysInMonth(year, month))
        return std::nullopt;
    const qint64 msecs = ((daysFromCivil(year, month, day) * 24 + hours) * 60 + minutes) * 60000LL + seconds * 1000LL
        + milliseconds;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    return readIsoDateTime(QStringView(text).trimmed());
}

std::optional<QDateTime> parseIsoDateTime(std::string_view utf8)
{
    if (auto time = readServiceUtcTime(utf8))
        return time;
    if (!trimsToItself(utf8))
        return parseIsoDateTime(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    return readIsoDateTime(utf8);
}

std::optional<QDateTime> parseLocalDate(const QString &text)
{
    return readLocalDate(QStringView(text));
}

std::optional<QDateTime> parseLocalDate(std::string_view utf8)
{
    return readLocalDate(utf8);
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
