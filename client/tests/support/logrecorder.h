#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <QtGlobal>

// Keeps every message logged while it lives (from any thread), and still
// passes them on to the handler that was installed before it. One at a time.
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();

    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QStringList messages() const;
    // Whether any message so far contains the text.
    bool contains(const QString &text) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};
