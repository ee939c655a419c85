#pragma once

#include "core/net/apiresponse.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

// The client's error: a reply outside 200-299, a timeout or a transport failure.
class ApiError : public std::exception
{
public:
    enum class Kind { Status, ConnectTimeout, ReceiveTimeout, Transport };

    static ApiError fromReply(ApiResponse reply);
    static ApiError transport(Kind kind, const QString &description);

    Kind kind() const { return m_kind; }
    // 0 when no reply arrived.
    int statusCode() const { return m_reply ? m_reply->statusCode : 0; }
    const std::optional<ApiResponse> &reply() const { return m_reply; }
    // The service's own "message" text, when the body is an object holding one.
    const std::optional<QString> &serviceMessage() const { return m_serviceMessage; }
    QString description() const;

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    ApiError() = default;

    Kind m_kind = Kind::Status;
    std::optional<ApiResponse> m_reply;
    std::optional<QString> m_serviceMessage;
    QString m_transportDescription;
    std::string m_what;
};
