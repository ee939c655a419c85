// A flood of sign-ins from one address beside a till signing in from another.
// A service on loopback at the real password-hashing cost is sent, from
// 127.0.0.2, `--flood` sign-ins at once (default 60), each for an e-mail no
// account has and each connection sending its next one as soon as it has its
// answer, for `--seconds` (default 20); meanwhile a till at 127.0.0.3 signs in
// with its right password every 250 ms. It prints the flood's answers by status
// and the till's sign-in times, alone first and then during the flood. Bounded:
// at most 200 flood connections and 300 seconds, and everything ends with the run.
//
//   bench_signinflood [--flood N] [--seconds S] [--db postgres://...]
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "service.h"
#include "store/accountstore.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

constexpr int kMaxFlood = 200;
constexpr int kMaxSeconds = 300;
constexpr auto kTillEvery = std::chrono::milliseconds(250);
// Each of these sign-ins is followed by a 250 ms sleep, so the quiet phase lasts at least 2.5 s
// before the flood starts.
constexpr int kTillAlone = 10;
const std::string kEmail = "till@ashastores.in";
const std::string kPassword = "the-till-password";

// One keep-alive connection from `source` that sends sign-ins and reads their answers.
class SignInConnection
{
public:
    SignInConnection(const char *source, quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0
            || ::connect(m_fd, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) != 0)
            qFatal("Cannot connect from %s", source);
        // Without Nagle's algorithm a short request is not held back for an earlier
        // acknowledgement, which would otherwise show up in the measured times.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~SignInConnection() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close the same number twice.
    SignInConnection(const SignInConnection &) = delete;
    SignInConnection &operator=(const SignInConnection &) = delete;

    // The answer's status; 0 when the connection failed.
    int signIn(const std::string &email, const std::string &password)
    {
        const std::string body = Json{{"email", email}, {"password", password}}.dump();
        const std::string request = "POST /api/v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                    "application/json\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n\r\n" + body;
        // MSG_NOSIGNAL turns a connection the peer has closed into an error return instead of a
        // SIGPIPE that would end the process. A partial send counts as a failure too.
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return 0;
        // The buffer starts empty on each call, which works because one request is outstanding at
        // a time and its whole reply is consumed before the next is sent.
        std::string received;
        char buffer[4096];
        for (;;) {
            // The reply may arrive in pieces, so the test for completeness is repeated after each
            // read, before blocking in the next one.
            const std::size_t headEnd = received.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // Header names are case-insensitive, so the search runs on a lower-cased copy of
                // the head; the body stays as received.
                std::string head = received.substr(0, headEnd);
                std::transform(head.begin(), head.end(), head.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                const std::size_t at = head.find("content-length:");
                // The name with its colon is 15 characters long; stoul skips the space after it
                // and stops at the line's end. Without the header the reply is taken to end at the
                // blank line.
                const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
                // With the blank line at offset 120 and a length of 30, the reply is complete at
                // 120 + 4 + 30 = 154 bytes. The status is the three digits after the nine
                // characters of "HTTP/1.1 ".
                if (received.size() >= headEnd + 4 + length)
                    return std::stoi(received.substr(9, 3));
            }
            const ssize_t read = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Zero means the peer closed and a negative value an error; either way a half-received
            // reply is dropped.
            if (read <= 0)
                return 0;
            received.append(buffer, std::size_t(read));
        }
    }

private:
    int m_fd = -1;
};

// Takes its own copy because it sorts. For ten values a share of 0.5 picks index 5, 0.9 picks
// index 9, and 1.0 gives 10, which is cut back to 9, the maximum.
double at(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

void printTimes(const char *phase, const std::vector<double> &ms, int failed)
{
    std::printf("%-22s %4zu sign-ins, %d not 200: median %.0f ms, p90 %.0f ms, max %.0f ms\n", phase, ms.size(), failed,
                at(ms, 0.5), at(ms, 0.9), at(ms, 1.0));
}

int option(const QStringList &arguments, const QString &name, int fallback, int most)
{
    const qsizetype index = arguments.indexOf(name);
    if (index < 0 || index + 1 >= arguments.size())
        return fallback;
    // Text that is not a number converts to 0 and is raised to 1, so it does not select the
    // fallback.
    return std::clamp(arguments.at(index + 1).toInt(), 1, most);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int floodCount = option(arguments, QStringLiteral("--flood"), 60, kMaxFlood);
    const int seconds = option(arguments, QStringLiteral("--seconds"), 20, kMaxSeconds);
    // Declared before the service so that it is destroyed after it, once the database file is no
    // longer in use.
    QTemporaryDir folder;
    const qsizetype dbAt = arguments.indexOf(QStringLiteral("--db"));

    svc::ServiceOptions options;
    options.database = dbAt >= 0 && dbAt + 1 < arguments.size() ? arguments.at(dbAt + 1)
                                                                : folder.filePath(QStringLiteral("shop.sqlite"));
    svc::Service service(options);
    QString error;
    if (!service.open(&error))
        qFatal("Cannot open %s: %s", qPrintable(options.database), qPrintable(error));
    svc::NewAccount account;
    account.email = QString::fromStdString(kEmail);
    account.password = QString::fromStdString(kPassword);
    account.businessName = QStringLiteral("Asha General Store");
    if (!svc::AccountStore(service.store()).createAccount(account, &error))
        qFatal("Cannot create the account: %s", qPrintable(error));
    // Port 0 asks the system for a free port, and the one chosen is what the clients connect to.
    const quint16 port = service.listen(QHostAddress::LocalHost, 0);
    if (port == 0)
        qFatal("Cannot listen");

    // The till alone, one sign-in at a time.
    std::vector<double> alone;
    int aloneFailed = 0;
    for (int i = 0; i < kTillAlone; ++i) {
        // The connection is made before the clock starts, so the figure covers the sign-in
        // exchange but not the connect.
        SignInConnection till("127.0.0.3", port);
        const auto start = Clock::now();
        aloneFailed += till.signIn(kEmail, kPassword) != 200;
        alone.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(kTillEvery);
    }
    printTimes("till alone", alone, aloneFailed);

    // The flood threads use these by reference, so they must stay alive until the joins below.
    std::atomic<bool> stop{false};
    std::atomic<int> nextEmail{0};
    std::mutex statusesMutex;
    std::map<int, int> statuses;
    std::vector<std::thread> flood;
    for (int i = 0; i < floodCount; ++i) {
        flood.emplace_back([&] {
            SignInConnection connection("127.0.0.2", port);
            while (!stop) {
                // The shared counter gives each attempt its own address (guess0, guess1 and so
                // on), whichever thread sends it.
                const int status = connection.signIn("guess" + std::to_string(nextEmail++) + "@nowhere.in", "guess");
                std::lock_guard lock(statusesMutex);
                ++statuses[status];
                // A failed connection is counted once under status 0 and its thread ends, leaving
                // the flood one connection smaller.
                if (status == 0)
                    break;
            }
        });
    }
    std::vector<double> during;
    int duringFailed = 0;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    // The deadline is tested between sign-ins, so a slow last one can run past it.
    while (Clock::now() < until) {
        SignInConnection till("127.0.0.3", port);
        const auto start = Clock::now();
        duringFailed += till.signIn(kEmail, kPassword) != 200;
        during.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(kTillEvery);
    }
    // Threads look at the flag between sign-ins, so each join waits for the answer in flight.
    // After the joins the tally can be read without its lock.
    stop = true;
    for (std::thread &thread : flood)
        thread.join();

    printTimes("till during the flood", during, duringFailed);
    int total = 0;
    for (const auto &[status, count] : statuses)
        total += count;
    std::printf("the flood: %d connections, %d sign-ins in %d s:", floodCount, total, seconds);
    for (const auto &[status, count] : statuses)
        std::printf(" %d × %d", count, status);
    std::printf("\n");
    return 0;
}
