#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

class BodyWriter;

struct Reply
{
    int status = 200;
    Json body = Json::object();
    // JSON already written, sent as it is in place of `body`: a long list put
    // together from stored records without reading each one back into values.
    QByteArray wireBody;
    // JSON written while it is read, in place of both, for a body of any size (a
    // report over a long range): run on the worker after the handler returns,
    // with the handler's database connection. A body that fits one piece goes
    // out as any other; a longer one in pieces as they are written (chunked),
    // and one that fails after its first piece is cut short, so that the till
    // cannot take it for whole. Failing before that gives the usual error reply.
    std::function<void(BodyWriter &out)> streamBody;
    QList<QPair<QByteArray, QByteArray>> headers;

    static Reply ok(Json body);
    static Reply error(int status, const QString &message);
};

// Compact UTF-8 text of a JSON value; bad UTF-8 is replaced, never thrown on.
QByteArray toWire(const Json &value);

} // namespace svc
