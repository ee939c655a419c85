// Slow readers of the service's longest reply beside a till paging products.
// A service on loopback with `--products` products (default 5,000; the stock
// report of them, every product in one reply, is about 3 MB) is asked for product
// pages by one till, back to back with a pause of 10 ms, first alone and then
// while `--readers` connections (default 500) have asked for the stock report and
// read it through a small receive buffer, 32 bytes a second each (as
// `slowhttptest -X` does). It prints the pages' latencies in both phases, how many
// readers were still open at the end, what their replies held in the service's
// spool, and the process's memory. Bounded: at most 900 readers and 300 seconds,
// and everything ends with the run.
//
//   bench_slowreaders [--readers N] [--seconds S] [--products P] [--db postgres://...]
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "benchshop.h"

namespace {

using bench::Json;
using Clock = std::chrono::steady_clock;

constexpr int kMaxReaders = 900;
constexpr int kMaxSeconds = 300;
constexpr int kReaderBufferBytes = 1024;
constexpr std::size_t kBytesPerRead = 32;
constexpr auto kReadEvery = std::chrono::seconds(1);
constexpr auto kTillPause = std::chrono::milliseconds(10);
constexpr auto kBaseline = std::chrono::seconds(5);
const std::string kStockReport = "/api/v1/report?type=report";

Json productBody(int i)
{
    return Json{{"name", "Basmati Rice Premium " + std::to_string(i)},
                {"purchasePrice", "95"},
                {"sellingPrice", "105"},
                {"barCode", "89012345" + std::to_string(100000 + i)},
                {"quantity", "500"},
                {"hsn", "1006"},
                {"id", nullptr},
                {"GSTRate", "5"},
                {"saleSGST", "2.50"},
                {"saleCGST", "2.50"},
                {"saleIGST", "5.00"},
                {"purchaseSGST", "2.26"},
                {"purchaseCGST", "2.26"},
                {"purchaseIGST", "4.52"},
                {"baseSellingPrice", "100.00"},
                {"basePurchasePrice", "90.48"},
                {"sellerName", "Sai Wholesale Traders"},
                {"available", true},
                {"GSTincluded", true},
                {"mrp", "120"},
                {"subProducts", Json::array()}};
}

// One slow reader: a small receive buffer, the request sent, then a few bytes now and then.
struct Reader
{
    int fd = -1;
    qint64 received = 0;
    bool closed = false;
};

int openReader(quint16 port, const std::string &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReaderBufferBytes, sizeof kReaderBufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Latencies
{
    std::vector<double> ms;
    int failed = 0;

    double at(double share) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(share * double(sorted.size())))];
    }
    void print(const char *phase) const
    {
        std::printf("%-26s %6zu pages, %d failed: p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms\n", phase,
                    ms.size(), failed, at(0.50), at(0.95), at(0.99), ms.empty() ? 0 : at(1.0));
    }
};

// Product pages one after another until `until`, pages 1 to 10 in turn.
Latencies pageUntil(bench::Till &till, Clock::time_point until)
{
    Latencies latencies;
    for (int n = 0; Clock::now() < until; ++n) {
        const std::string path = "/api/v1/inventory/me?page=" + std::to_string(1 + n % 10) + "&limit=20";
        const auto start = Clock::now();
        const auto [status, body] = till.exchange("GET", path);
        latencies.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (status != 200)
            ++latencies.failed;
        std::this_thread::sleep_for(kTillPause);
    }
    return latencies;
}

// Reads a few bytes from each reader once a second until `stop`.
void readSlowly(std::vector<Reader> &readers, const std::atomic<bool> &stop)
{
    std::vector<char> scratch(kBytesPerRead);
    while (!stop) {
        const auto next = Clock::now() + kReadEvery;
        for (Reader &reader : readers) {
            if (reader.closed)
                continue;
            const ssize_t read = ::recv(reader.fd, scratch.data(), scratch.size(), MSG_DONTWAIT);
            if (read > 0)
                reader.received += read;
            else if (read == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                reader.closed = true;
        }
        while (!stop && Clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

int option(const QStringList &arguments, const QString &name, int fallback, int most)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    return std::clamp(arguments.at(at + 1).toInt(), 1, most);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int readerCount = option(arguments, QStringLiteral("--readers"), 500, kMaxReaders);
    const int seconds = option(arguments, QStringLiteral("--seconds"), 30, kMaxSeconds);
    const int products = option(arguments, QStringLiteral("--products"), 5000, 100000);
    QTemporaryDir folder;
    const qsizetype dbAt = arguments.indexOf(QStringLiteral("--db"));
    const QString database = dbAt >= 0 && dbAt + 1 < arguments.size() ? arguments.at(dbAt + 1)
                                                                      : folder.filePath(QStringLiteral("shop.sqlite"));

    // Each reader is two descriptors in this process: its socket and the service's end.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    bench::BenchShop shop(database, products, productBody);
    bench::Till till(shop.port());
    qint64 reportBytes = 0;
    const int reportStatus = till.exchangeInto("GET", kStockReport, {},
                                               [&](std::string_view part) { reportBytes += qint64(part.size()); });
    std::printf("%d products on %s; the stock report: status %d, %.2f MB\n", products,
                database.startsWith(QLatin1String("postgres")) ? "PostgreSQL" : "SQLite", reportStatus,
                double(reportBytes) / 1e6);

    const Latencies alone = pageUntil(till, Clock::now() + kBaseline);
    alone.print("alone");

    const std::string request = "GET " + kStockReport + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + till.cookie()
        + "\r\n\r\n";
    std::vector<Reader> readers;
    for (int i = 0; i < readerCount; ++i) {
        const int fd = openReader(shop.port(), request);
        if (fd < 0) {
            std::printf("could open only %d readers\n", i);
            break;
        }
        readers.push_back(Reader{fd});
    }
    std::atomic<bool> stop{false};
    std::thread slowly([&] { readSlowly(readers, stop); });
    const Latencies beside = pageUntil(till, Clock::now() + std::chrono::seconds(seconds));
    const double spooledMb = double(shop.service().spooledReplyBytes()) / 1e6;
    const int inProgress = shop.service().requestsInProgress();
    const double memory = residentMb();
    stop = true;
    slowly.join();

    char phase[64];
    std::snprintf(phase, sizeof phase, "beside %zu slow readers", readers.size());
    beside.print(phase);
    const auto open = std::count_if(readers.cbegin(), readers.cend(), [](const Reader &r) { return !r.closed; });
    qint64 read = 0;
    for (const Reader &reader : readers)
        read += reader.received;
    std::printf("after %d s: %td readers still open, %.1f KB read by all; %d requests in progress, %.1f MB spooled;"
                " resident memory %.0f MB\n",
                seconds, open, double(read) / 1e3, inProgress, spooledMb, memory);
    for (const Reader &reader : readers)
        ::close(reader.fd);
    return 0;
}
