#include "core/models/readfields.h"

#include <limits>

#include "core/support/datetimetext.h"
#include "core/support/jsontext.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace ReadFields {

namespace {

const Json &nullJson()
{
    static const Json value;
    return value;
}

QString keyText(const char *key)
{
    return QString::fromLatin1(key);
}

[[noreturn]] void fail(const char *key, const QString &problem)
{
    throw ModelReadError(keyText(key), problem);
}

} // namespace

void requireObject(const Json &value)
{
    if (!value.is_object())
        throw ModelReadError(QString(), QStringLiteral("not an object"));
}

const Json &valueAt(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullJson() : *found;
}

bool isMissing(const Json &object, const char *key)
{
    return valueAt(object, key).is_null();
}

QString textForm(const Json &object, const char *key)
{
    return jsonTextForm(valueAt(object, key));
}

std::optional<QString> textOrNone(const Json &object, const char *key)
{
    const Json &value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        fail(key, QStringLiteral("not a text"));
    return toQString(value.get_ref<const std::string &>());
}

QString textOrEmpty(const Json &object, const char *key)
{
    return textOrNone(object, key).value_or(QString());
}

std::optional<qint64> integerOrNone(const Json &object, const char *key)
{
    const Json &value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (value.is_number_unsigned()) {
        if (value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            fail(key, QStringLiteral("integer out of range"));
        return qint64(value.get<quint64>());
    }
    if (!value.is_number_integer())
        fail(key, QStringLiteral("not an integer"));
    return value.get<qint64>();
}

std::optional<double> numberOrNone(const Json &object, const char *key)
{
    const Json &value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        fail(key, QStringLiteral("not a number"));
    return value.get<double>();
}

double decimalOr(const Json &object, const char *key, double fallback)
{
    if (isMissing(object, key))
        return fallback;
    return requiredDecimal(object, key);
}

double requiredDecimal(const Json &object, const char *key)
{
    const Json &value = valueAt(object, key);
    if (value.is_null())
        fail(key, QStringLiteral("missing"));
    if (value.is_number())
        return value.get<double>();
    const auto number = value.is_string() ? parseDecimal(toQString(value.get_ref<const std::string &>())) : std::nullopt;
    if (!number)
        fail(key, QStringLiteral("not a decimal number"));
    return *number;
}

void validateDecimal(const Json &object, const char *key)
{
    const QString text = textForm(object, key);
    if (!isNullText(text) && !parseDecimal(text))
        fail(key, QStringLiteral("not a decimal number"));
}

std::optional<bool> flagOrNone(const Json &object, const char *key)
{
    const Json &value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_boolean())
        fail(key, QStringLiteral("not true or false"));
    return value.get<bool>();
}

QDateTime requiredDateTime(const Json &object, const char *key)
{
    const Json &value = valueAt(object, key);
    if (value.is_null())
        fail(key, QStringLiteral("missing"));
    if (!value.is_string())
        fail(key, QStringLiteral("not a text"));
    const auto parsed = parseIsoDateTime(toQString(value.get_ref<const std::string &>()));
    if (!parsed)
        fail(key, QStringLiteral("not a date-time"));
    return *parsed;
}

} // namespace ReadFields
