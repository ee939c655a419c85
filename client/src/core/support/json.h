#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The wire format: keeps key order, tells 2 from 2.0, writes a whole double as 2.0.
using Json = nlohmann::ordered_json;

inline QString toQString(const std::string &text)
{
    return QString::fromStdString(text);
}

inline std::string toStdString(const QString &text)
{
    return text.toStdString();
}

// Parses a reply or request body; gives none for anything that is not JSON.
std::optional<Json> parseJson(const QByteArray &bytes);

inline QByteArray dumpJson(const Json &value)
{
    // Replace invalid UTF-8 instead of throwing: text typed by the user is UTF-8 already.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
