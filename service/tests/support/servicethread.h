#pragma once

#include <condition_variable>
#include <mutex>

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
    // The standard library's, not Qt's: ThreadSanitizer sees the port handed over.
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    bool m_ready = false;
    quint16 m_port = 0;
};

} // namespace svctest
