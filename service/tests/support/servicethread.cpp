/*
 * Runs a service inside run() and hands its port, under a mutex, to waitForPort(), which blocks
 * until then and so needs start() called first.
 */
#include "servicethread.h"

namespace svctest {

ServiceThread::ServiceThread(svc::ServiceOptions options)
    : m_options(std::move(options))
{}

ServiceThread::~ServiceThread()
{
    quit();
    // run() uses the members, so it must return before they are destroyed.
    wait();
}

quint16 ServiceThread::waitForPort()
{
    std::unique_lock lock(m_mutex);
    m_readyChanged.wait(lock, [this] { return m_ready; });
    return m_port;
}

void ServiceThread::run()
{
    svc::Service service(m_options);
    QString error;
    quint16 port = 0;
    if (service.open(&error))
        port = service.listen(QHostAddress::LocalHost, 0);
    else
        qWarning("Cannot open the service on its own thread: %s", qPrintable(error));
    {
        std::lock_guard lock(m_mutex);
        m_port = port;
        // Set on failure too, with port 0, so that waitForPort() returns.
        m_ready = true;
    }
    m_readyChanged.notify_all();
    if (port != 0)
        exec();
}

} // namespace svctest
