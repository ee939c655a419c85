/*
 * Builds plain and error replies and serializes JSON values to bytes.
 */
#include "http/reply.h"

namespace svc {

Reply Reply::ok(Json body)
{
    Reply reply;
    reply.body = std::move(body);
    return reply;
}

Reply Reply::error(int status, const QString &message)
{
    Reply reply;
    reply.status = status;
    reply.body = Json{{"message", message.toStdString()}};
    return reply;
}

QByteArray toWire(const Json &value)
{
    // An indent of -1 puts everything on one line without spaces between tokens.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace svc
