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

} // namespace

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    return readIsoDateTime(QStringView(text).trimmed());
}

std::optional<QDateTime> parseIsoDateTime(std::string_view utf8)
{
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
