#include "core/models/readfields.h"

#include <cstddef>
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

QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

[[noreturn]] void fail(std::string_view key, const QString &problem)
{
    throw ModelReadError(keyText(key), problem);
}

} // namespace

void requireObject(const Json &value)
{
    if (!value.is_object())
        throw ModelReadError(QString(), QStringLiteral("not an object"));
}

const Json &valueAt(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullJson();
    // Readers mostly ask for an object's keys in the order the service sends
    // them: the search starts after the key found last in the same object.
    thread_local const void *lastObject = nullptr;
    thread_local std::size_t nextIndex = 0;
    const auto &members = object.get_ref<const Json::object_t &>();
    const std::size_t count = members.size();
    std::size_t at = lastObject == &members && nextIndex < count ? nextIndex : 0;
    for (std::size_t seen = 0; seen < count; ++seen, at = at + 1 == count ? 0 : at + 1) {
        const auto &[name, value] = *(members.begin() + std::ptrdiff_t(at));
        if (name.size() == key.size() && name == key) {
            lastObject = &members;
            nextIndex = at + 1;
            return value;
        }
    }
    return nullJson();
}

bool isMissing(const Json &object, std::string_view key)
{
    return valueAt(object, key).is_null();
}

QString textForm(const Json &object, std::string_view key)
{
    return jsonTextForm(valueAt(object, key));
}

std::optional<QString> textOrNone(const Json &object, std::string_view key)
{
    const Json &value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        fail(key, QStringLiteral("not a text"));
    return toQString(value.get_ref<const std::string &>());
}

QString textOrEmpty(const Json &object, std::string_view key)
{
    return textOrNone(object, key).value_or(QString());
}

std::optional<qint64> integerOrNone(const Json &object, std::string_view key)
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

std::optional<double> numberOrNone(const Json &object, std::string_view key)
{
    const Json &value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        fail(key, QStringLiteral("not a number"));
    return value.get<double>();
}

double decimalOr(const Json &object, std::string_view key, double fallback)
{
    if (isMissing(object, key))
        return fallback;
    return requiredDecimal(object, key);
}

double requiredDecimal(const Json &object, std::string_view key)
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

void validateDecimal(const Json &object, std::string_view key)
{
    const QString text = textForm(object, key);
    if (!isNullText(text) && !parseDecimal(text))
        fail(key, QStringLiteral("not a decimal number"));
}

std::optional<bool> flagOrNone(const Json &object, std::string_view key)
{
    const Json &value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_boolean())
        fail(key, QStringLiteral("not true or false"));
    return value.get<bool>();
}

QDateTime requiredDateTime(const Json &object, std::string_view key)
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
