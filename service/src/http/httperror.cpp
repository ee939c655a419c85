/*
 * Keeps the message both as what() text and as QString.
 */
#include "http/httperror.h"

namespace svc {

HttpError::HttpError(int status, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_status(status)
    , m_message(message)
{}

} // namespace svc
