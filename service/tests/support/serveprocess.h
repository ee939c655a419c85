#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace svctest {

// A running `pos-service serve` (the real executable at `binary`), killed when
// it goes unless terminate() stopped it first.
class ServeProcess
{
public:
    ServeProcess(const QString &binary, const QStringList &arguments);
    ~ServeProcess();
    ServeProcess(const ServeProcess &) = delete;
    ServeProcess &operator=(const ServeProcess &) = delete;

    // The port it said it listens on, or 0 when it did not say so within 15 s.
    quint16 port() const { return m_port; }
    QByteArray out() const { return m_out; }
    QByteArray err() { return m_process.readAllStandardError(); }

    // Exit code after SIGTERM, or -1 when it did not end cleanly.
    int terminate();

private:
    QProcess m_process;
    QByteArray m_out;
    quint16 m_port = 0;
};

} // namespace svctest
