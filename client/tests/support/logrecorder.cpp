/*
 * Qt takes a plain function as its message handler, so the static handle() finds the live recorder
 * and the handler it replaced through two function-local statics.
 */
#include "logrecorder.h"

#include <QMutexLocker>

namespace {

LogRecorder *&current()
{
    static LogRecorder *recorder = nullptr;
    return recorder;
}

QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

} // namespace

LogRecorder::LogRecorder()
{
    Q_ASSERT(!current());
    // Set before the handler is installed, so the first message that reaches handle() already
    // finds its recorder.
    current() = this;
    m_previous = qInstallMessageHandler(&LogRecorder::handle);
    previousHandler() = m_previous;
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(m_previous);
    current() = nullptr;
}

QStringList LogRecorder::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

bool LogRecorder::contains(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    for (const QString &message : m_messages) {
        if (message.contains(text))
            return true;
    }
    return false;
}

void LogRecorder::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogRecorder *recorder = current()) {
        QMutexLocker lock(&recorder->m_mutex);
        recorder->m_messages.append(message);
    }
    // The lock has been released by now, so a slow previous handler doesn't hold up messages() or
    // contains().
    if (QtMessageHandler previous = previousHandler())
        previous(type, context, message);
}
