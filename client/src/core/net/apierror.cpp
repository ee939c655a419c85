/*
 * Builds errors either from a reply or from a failure that brought none. Both factories fill in
 * the kind and its details first and store description() in m_what last, so that what() can hand
 * out a pointer to text the error itself owns.
 */
#include "core/net/apierror.h"

ApiError ApiError::fromReply(ApiResponse reply)
{
    ApiError error;
    error.m_kind = Kind::Status;
    if (reply.isJson && reply.data.is_object()) {
        const auto message = reply.data.find("message");
        if (message != reply.data.end() && message->is_string())
            error.m_serviceMessage = toQString(message->get<std::string>());
    }
    // Moved only once the message has been read from it, yet before description(), which takes the
    // status code from m_reply and would otherwise say "HTTP 0".
    error.m_reply = std::move(reply);
    error.m_what = error.description().toStdString();
    return error;
}

ApiError ApiError::transport(Kind kind, const QString &description)
{
    ApiError error;
    error.m_kind = kind;
    error.m_transportDescription = description;
    error.m_what = error.description().toStdString();
    return error;
}

QString ApiError::description() const
{
    switch (m_kind) {
    case Kind::Status:
        if (m_serviceMessage)
            return QStringLiteral("HTTP %1: %2").arg(statusCode()).arg(*m_serviceMessage);
        return QStringLiteral("HTTP %1").arg(statusCode());
    case Kind::ConnectTimeout:
        return QStringLiteral("The service did not answer the connection in time");
    case Kind::ReceiveTimeout:
        return QStringLiteral("The service stopped answering");
    case Kind::Transport:
        return QStringLiteral("Could not reach the service: %1").arg(m_transportDescription);
    }
    return {};
}
