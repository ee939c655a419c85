#include "serveprocess.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace svctest {

ServeProcess::ServeProcess(const QString &binary, const QStringList &arguments)
{
    m_process.start(binary, QStringList{QStringLiteral("serve")} + arguments);
    static const QRegularExpression listening(QStringLiteral("Listening on http://127\\.0\\.0\\.1:(\\d+)\\n"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000 && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(200);
        m_out += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(m_out));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return;
        }
    }
}

ServeProcess::~ServeProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

int ServeProcess::terminate()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        return -1;
    m_out += m_process.readAllStandardOutput();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace svctest
