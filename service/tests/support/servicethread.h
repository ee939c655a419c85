#pragma once

#include <QSemaphore>
#include <QThread>

#include "service.h"

namespace svctest {

// A service on a thread of its own, with its own database connection: another
// till's shop server on the same database file, writing at the very same time.
class ServiceThread : public QThread
{
public:
    explicit ServiceThread(svc::ServiceOptions options);
    ~ServiceThread() override;

    // The port it listens on once open, or 0 when it could not open or listen.
    quint16 waitForPort();

protected:
    void run() override;

private:
    svc::ServiceOptions m_options;
    QSemaphore m_ready;
    quint16 m_port = 0;
};

} // namespace svctest
