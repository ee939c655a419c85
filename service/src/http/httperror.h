#pragma once

#include <stdexcept>

#include <QString>

namespace svc {

// A 503's message: the service cannot take the request just now.
inline const QString kBusyMessage = QStringLiteral("The service is busy. Try again in a moment.");

// Thrown by handlers and helpers; the server turns it into a JSON {"message"} reply.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, const QString &message);

    int status() const { return m_status; }
    QString message() const { return m_message; }

private:
    int m_status;
    QString m_message;
};

class BadRequest : public HttpError
{
public:
    explicit BadRequest(const QString &message)
        : HttpError(400, message)
    {}
};

class Unauthorized : public HttpError
{
public:
    explicit Unauthorized(const QString &message)
        : HttpError(401, message)
    {}
};

class NotFound : public HttpError
{
public:
    explicit NotFound(const QString &message)
        : HttpError(404, message)
    {}
};

} // namespace svc
