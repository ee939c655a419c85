#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

struct Reply {
    int status = 200;
    Json body = Json::object();
    // JSON already written, sent as it is in place of `body`: a long list put
    // together from stored records without reading each one back into values.
    QByteArray wireBody;
    QList<QPair<QByteArray, QByteArray>> headers;

    static Reply ok(Json body);
    static Reply error(int status, const QString &message);
};

// Compact UTF-8 text of a JSON value; bad UTF-8 is replaced, never thrown on.
QByteArray toWire(const Json &value);

} // namespace svc
