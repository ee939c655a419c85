/*
 * Keeps the message in two forms: UTF-8 for what() and QString for message().
 */
#include "core/documents/documenterror.h"

DocumentError::DocumentError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{}
