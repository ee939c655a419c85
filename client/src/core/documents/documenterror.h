#pragma once

#include <QString>

#include <stdexcept>

// A document that could not be built or written. The message is meant for
// the user: "Could not save Invoice.pdf: <reason>".
class DocumentError : public std::runtime_error
{
public:
    explicit DocumentError(const QString &message);

    QString message() const { return m_message; }

private:
    QString m_message;
};
