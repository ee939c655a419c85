#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

// Date-time texts exchanged with the service and shown on tickets.

// Reads an ISO-8601 date-time: a date, optionally a time after "T" or a blank
// (hours and minutes, optional seconds and fraction) and an optional "Z" or
// offset. With a zone the result is in UTC, without one it is local time.
// Sub-millisecond digits are dropped: QDateTime keeps milliseconds only.
std::optional<QDateTime> parseIsoDateTime(const QString &text);
// The same reading of a text's UTF-8 bytes, with no text made for it.
std::optional<QDateTime> parseIsoDateTime(std::string_view utf8);

// Reads the calendar date "yyyy-MM-dd" as local midnight.
std::optional<QDateTime> parseLocalDate(const QString &text);
std::optional<QDateTime> parseLocalDate(std::string_view utf8);

enum class DateTimeSeparator { Blank, T };

// "yyyy-MM-dd HH:mm:ss.zzz" (or with "T"), with a trailing "Z" for a UTC value.
QString dateTimeText(const QDateTime &value, DateTimeSeparator separator);

// Identity of a held order and time of a KOT entry: local time, blank
// separator, milliseconds, no zone.
QString kotDateTimeText(const QDateTime &value);
