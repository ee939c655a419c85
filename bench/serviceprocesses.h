#pragma once

// `pos-service serve` processes on one database, each on a free loopback port,
// started for a bench and stopped with it.
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <thread>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QTcpServer>

namespace bench {

class ServiceProcesses
{
public:
    ServiceProcesses(const QString &service, const QString &database, int count)
    {
        for (int i = 0; i < count; ++i) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            const quint16 port = probe.serverPort();
            probe.close();
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // A bench that stops on a failed check takes its services with it.
            process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            process->start(service,
                           {QStringLiteral("serve"), QStringLiteral("--db"), database, QStringLiteral("--port"),
                            QString::number(port), QStringLiteral("--host"), QStringLiteral("127.0.0.1")});
            if (!process->waitForStarted(10000))
                qFatal("Cannot start %s", qPrintable(service));
            waitUntilServing(port);
            m_ports.push_back(port);
            m_processes.push_back(std::move(process));
        }
    }
    ~ServiceProcesses()
    {
        for (auto &process : m_processes) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
        }
    }

    const std::vector<quint16> &ports() const { return m_ports; }

    // CPU seconds (user and system) the service processes have used so far: with
    // the request counts they give the cost of a request whatever else the
    // machine is running.
    double cpuSeconds() const
    {
        double total = 0;
        for (const auto &process : m_processes) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(process->processId()));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                total += (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
        }
        return total;
    }

    // Memory of each process, in MB: its own (anonymous: heap, stacks), its
    // proportional share (PSS) and the resident set with its peak. The resident
    // set counts the pages of SQLite's mapped database file once for every
    // connection's map, and those pages are the system's file cache, not the
    // service's own.
    void printMemory(const char *when) const
    {
        for (const auto &process : m_processes) {
            const QString folder = QStringLiteral("/proc/%1/").arg(process->processId());
            const double rss = fieldMb(folder + QStringLiteral("status"), "VmRSS:");
            const double hwm = fieldMb(folder + QStringLiteral("status"), "VmHWM:");
            const double anonymous = fieldMb(folder + QStringLiteral("status"), "RssAnon:");
            const double pss = fieldMb(folder + QStringLiteral("smaps_rollup"), "Pss:");
            std::printf("  service %lld %s: own (anonymous) %.1f MB, PSS %.1f MB, resident %.1f MB, peak resident "
                        "%.1f MB\n",
                        qlonglong(process->processId()), when, anonymous, pss, rss, hwm);
        }
    }

private:
    // A "Name: value kB" line of a /proc file, in MB.
    static double fieldMb(const QString &path, const char *name)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == name)
                return parts[1].toDouble() / 1024;
        }
        return 0;
    }

    static void waitUntilServing(quint16 port)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
            ::close(fd);
            if (up)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        qFatal("The service on port %d did not come up", port);
    }

    std::vector<quint16> m_ports;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace bench
