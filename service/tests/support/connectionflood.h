#pragma once

#include <optional>

#include <QByteArray>
#include <QProcess>

namespace svctest {

// Many connections to a service, opened and kept by another process (the test
// program started again as a flood), so that their descriptors do not count
// against the test's own limit, which the service's side of them needs.
class ConnectionFlood
{
public:
    struct Closed
    {
        int count = 0; // connections the service has ended
        bool first = false; // the first one opened among them
    };

    // `count` connections to 127.0.0.1:port, opened in turn, in batches smaller than an
    // accept queue; the first `idle` of them each send one request and read its reply,
    // the others send nothing.
    ConnectionFlood(quint16 port, int count, int idle);
    ~ConnectionFlood();
    ConnectionFlood(const ConnectionFlood &) = delete;
    ConnectionFlood &operator=(const ConnectionFlood &) = delete;

    // The connections opened so far, once a batch of them is: the flood opens the next
    // batch on openMore(). None when it failed or timeoutMs passed.
    std::optional<int> opened(int timeoutMs);
    void openMore();
    std::optional<Closed> closed(int timeoutMs);

    // In main() before anything else: when the program was started as a flood, runs
    // it and gives its exit code.
    static std::optional<int> runIfAsked(int argc, char **argv);
    // Raises this process's descriptor limit as far as it may go; the new soft limit.
    static int raiseDescriptorLimit();

private:
    std::optional<QByteArray> line(int timeoutMs);

    QProcess m_process;
};

} // namespace svctest
