/*
 * Builds a readable text of a JSON value by recursion: lists and objects join the texts of their
 * items, and scalars end the descent.
 */
#include "core/support/jsontext.h"

#include <QStringList>

#include "core/support/numbertext.h"

QString jsonTextForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        // No quotes or escapes are added at any depth, so the result can't be parsed back: ["a,
        // b"] and ["a","b"] both give [a, b].
        return toQString(value.get_ref<const std::string &>());
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    // Read apart from signed numbers so that values above the qint64 maximum are not turned
    // negative.
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return plainNumberText(value.get<double>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::object: {
        QStringList pairs;
        for (const auto &[key, item] : value.items())
            pairs.append(toQString(key) + QStringLiteral(": ") + jsonTextForm(item));
        return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Json::value_t::array: {
        QStringList items;
        for (const auto &item : value)
            items.append(jsonTextForm(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
    case Json::value_t::null:
        break;
    }
    return QStringLiteral("null");
}
