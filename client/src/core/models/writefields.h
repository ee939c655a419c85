/*
 * Lets writers turn an optional model field into a Json value without testing it first.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/support/datetimetext.h"
#include "core/support/json.h"

// Writers put a field as held, an unset one as JSON null.
namespace WriteFields {

inline Json orNull(const std::optional<QString> &text)
{
    // A text that is set but empty stays an empty JSON string; only an unset one gives null.
    return text ? Json(toStdString(*text)) : Json();
}

inline Json orNull(const std::optional<double> &number)
{
    return number ? Json(*number) : Json();
}

inline Json orNull(const std::optional<qint64> &number)
{
    return number ? Json(*number) : Json();
}

inline Json orNull(const std::optional<bool> &flag)
{
    return flag ? Json(*flag) : Json();
}

inline Json dateTimeOrNull(const std::optional<QDateTime> &value, DateTimeSeparator separator)
{
    return value ? Json(toStdString(dateTimeText(*value, separator))) : Json();
}

} // namespace WriteFields
