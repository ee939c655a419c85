#include "servicethread.h"

namespace svctest {

ServiceThread::ServiceThread(svc::ServiceOptions options)
    : m_options(std::move(options))
{}

ServiceThread::~ServiceThread()
{
    quit();
    wait();
}

quint16 ServiceThread::waitForPort()
{
    m_ready.acquire();
    m_ready.release();
    return m_port;
}

void ServiceThread::run()
{
    svc::Service service(m_options);
    QString error;
    if (service.open(&error))
        m_port = service.listen(QHostAddress::LocalHost, 0);
    else
        qWarning("Cannot open the service on its own thread: %s", qPrintable(error));
    m_ready.release();
    if (m_port != 0)
        exec();
}

} // namespace svctest
