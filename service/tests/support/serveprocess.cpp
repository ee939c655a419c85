/*
 * Starts the service executable, learns its port from what it prints, and stops it again. The
 * constructor blocks until the listening line appears, the process ends or the time is up.
 */
#include "serveprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include "servicefixture.h"

namespace svctest {

ServeProcess::ServeProcess(const QString &binary, const QStringList &arguments)
{
    m_process.start(binary, QStringList{QStringLiteral("serve")} + arguments);
    static const QRegularExpression listening(QStringLiteral("Listening on http://127\\.0\\.0\\.1:(\\d+)\\n"));
    // Until it says where it listens, or ends; the bound only stops a hung start.
    const QDeadlineTimer hung(kHungMs);
    while (!hung.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(int(hung.remainingTime()));
        m_out += m_process.readAllStandardOutput();
        // Output can arrive in pieces, so all of it is searched each time. The newline in the
        // pattern keeps a port from being read half-written, such as 80 out of 8080.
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
    if (!m_process.waitForFinished(kHungMs))
        return -1;
    m_out += m_process.readAllStandardOutput();
    // A crash also counts as -1.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace svctest
