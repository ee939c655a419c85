#pragma once

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/models/modelreaderror.h"
#include "core/support/json.h"

// The reading rules shared by the model readers. Each takes the object and a
// key and throws ModelReadError naming that key when the value is of the
// wrong kind, so a reader either reads a whole model or nothing.
namespace ReadFields {

// The object itself; anything else fails the read.
void requireObject(const Json &value);

// The value under `key`, or null when absent. A reader asks for each of its
// keys in turn: the search compares lengths before text, since most of an
// object's keys differ in length from the one asked for.
const Json &valueAt(const Json &object, std::string_view key);

// Absent or JSON null.
bool isMissing(const Json &object, std::string_view key);

// Text form: a text unchanged, a number as its decimal text, "true"/"false",
// and "null" for an absent key or JSON null.
QString textForm(const Json &object, std::string_view key);

// Must be a text, null or absent.
std::optional<QString> textOrNone(const Json &object, std::string_view key);

// Absent or null gives the empty text; otherwise must be a text.
QString textOrEmpty(const Json &object, std::string_view key);

// Must be a JSON integer, null or absent.
std::optional<qint64> integerOrNone(const Json &object, std::string_view key);

// Must be a JSON number (integer or fraction), null or absent.
std::optional<double> numberOrNone(const Json &object, std::string_view key);

// Absent or null gives `fallback`; otherwise the text form must read as a
// decimal number (a number or a numeric text).
double decimalOr(const Json &object, std::string_view key, double fallback);

// The text form must read as a decimal number; absent or null fails.
double requiredDecimal(const Json &object, std::string_view key);

// When present and not "null", the text form must read as a decimal number.
void validateDecimal(const Json &object, std::string_view key);

// Must be true, false, null or absent.
std::optional<bool> flagOrNone(const Json &object, std::string_view key);

// Must be a text holding an ISO-8601 date-time.
QDateTime requiredDateTime(const Json &object, std::string_view key);

// Reads a nested value with `read`, naming this key in any error from inside.
template<typename Read>
auto nested(const QString &key, Read &&read) -> decltype(read())
{
    try {
        return read();
    } catch (const ModelReadError &error) {
        throw error.within(key);
    }
}

// The same for the entry at `index` of the list under `listKey`: the key text
// "listKey[index]" is only made when the read fails, not once per entry.
template<typename Read>
auto nestedAt(const QString &listKey, std::size_t index, Read &&read) -> decltype(read())
{
    try {
        return read();
    } catch (const ModelReadError &error) {
        throw error.within(listKey + QLatin1Char('[') + QString::number(index) + QLatin1Char(']'));
    }
}

} // namespace ReadFields
