/*
 * Opens many loopback connections from a second process and reports on them over a line protocol
 * on stdin and stdout. The constructor starts the test program again with a marker option, and
 * runIfAsked() in that child hands over to flood(). The child opens a batch, says "opened N" and
 * waits for a line before the next one; once the last batch is open, each further line asks for a
 * "closed N first" report. The parent's opened(), openMore() and closed() are the other end of
 * that talk and must follow the same order. End of input tells the child to finish.
 */
#include "connectionflood.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace svctest {

namespace {

constexpr char kFloodOption[] = "--connection-flood";
// Well below an accept queue (SOMAXCONN is 4096): a connection the kernel accepts
// while the service's queue is full can be lost to it, yet seem made to the client.
constexpr std::size_t kBatch = 1000;
constexpr char kRequest[] = "GET /api/v1/version/latest/korvanPos HTTP/1.1\r\nHost: shop\r\n\r\n";

// --- the flood's own process: plain system calls, no Qt ---

bool waitFor(int fd, short events, int timeoutMs)
{
    // poll also returns 1 for an error or a hang-up, so true means "something happened", and
    // callers must still look at SO_ERROR or at what recv gives.
    pollfd ready{fd, events, 0};
    return ::poll(&ready, 1, timeoutMs) == 1;
}

int startConnection(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On a non-blocking socket EINPROGRESS only means the handshake is under way. The outcome is
    // known once poll reports the socket, through isConnected().
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isConnected(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// One request and its whole reply (the version reply is small: its head and body
// come within a few reads).
bool askOnce(int fd)
{
    if (!waitFor(fd, POLLOUT, 60000) || !isConnected(fd))
        return false;
    // One send is enough for so short a request on a fresh connection, and a partial one counts as
    // a failure. The -1 leaves out the literal's closing NUL, and MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the flood.
    if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != ssize_t(sizeof kRequest - 1))
        return false;
    std::string reply;
    char chunk[4096];
    for (;;) {
        const std::size_t head = reply.find("\r\n\r\n");
        if (head != std::string::npos) {
            const std::size_t length = reply.find("Content-Length: ");
            // 16 is the length of "Content-Length: ", and stoul stops at the line's end. With the
            // blank line found at offset 80 and a length of 20, the reply is whole at 80 + 4 + 20
            // = 104 bytes.
            const std::size_t body = length == std::string::npos ? 0 : std::stoul(reply.substr(length + 16));
            if (reply.size() >= head + 4 + body)
                return reply.compare(0, 12, "HTTP/1.1 200") == 0;
        }
        if (!waitFor(fd, POLLIN, 60000))
            return false;
        const ssize_t read = ::recv(fd, chunk, sizeof chunk, 0);
        if (read <= 0)
            return false;
        reply.append(chunk, std::size_t(read));
    }
}

// Polls the whole batch against one shared deadline, and keeps for the next round just the sockets
// that have reported nothing yet.
bool allConnected(const std::vector<int> &fds, int timeoutMs)
{
    std::vector<pollfd> pending;
    pending.reserve(fds.size());
    for (const int fd : fds)
        pending.push_back(pollfd{fd, POLLOUT, 0});
    const QDeadlineTimer deadline(timeoutMs);
    while (!pending.empty()) {
        if (::poll(pending.data(), nfds_t(pending.size()), int(std::max<qint64>(1, deadline.remainingTime()))) < 0
            || deadline.hasExpired())
            return false;
        std::vector<pollfd> still;
        for (const pollfd &entry : pending) {
            if (entry.revents == 0)
                still.push_back(entry);
            else if (!isConnected(entry.fd) && (entry.revents & POLLHUP) == 0)
                return false;
        }
        pending.swap(still);
    }
    return true;
}

// Ended by the service: an orderly end or a reset waiting to be read.
bool endedByPeer(int fd)
{
    pollfd ready{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&ready, 1, 0) != 1)
        return false;
    char byte;
    // Peeking leaves reply bytes in place, so a connection can be asked about again in a later
    // report. Unread data gives 1 and counts as still open.
    const ssize_t read = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

void say(const std::string &text)
{
    std::fputs((text + "\n").c_str(), stdout);
    // stdout is a pipe here and therefore buffered in full: without the flush the parent would
    // wait for a line that has not left this process.
    std::fflush(stdout);
}

// Runs in the child until its input ends; exit code 1 means that a connection failed or the input
// ended before all were open. With count 2500 it says "opened 1000", "opened 2000" and "opened
// 2500", waiting for a line after the first two only. The count must be at least 1, as a report
// looks at the first descriptor.
int flood(quint16 port, int count, int idle)
{
    ConnectionFlood::raiseDescriptorLimit();
    std::vector<int> fds;
    fds.reserve(std::size_t(count));
    char command[64];
    while (int(fds.size()) < count) {
        const std::size_t batchStart = fds.size();
        while (int(fds.size()) < count && fds.size() - batchStart < kBatch) {
            const int fd = startConnection(port);
            // The first `idle` connections finish their exchange here, one at a time, before the
            // next is started; the rest are only begun here and checked together by
            // allConnected().
            if (fd < 0 || (int(fds.size()) < idle && !askOnce(fd))) {
                say("failed " + std::to_string(fds.size()) + " " + std::strerror(errno));
                return 1;
            }
            fds.push_back(fd);
        }
        if (!allConnected(std::vector<int>(fds.begin() + std::ptrdiff_t(batchStart), fds.end()), 120000)) {
            say("failed to connect");
            return 1;
        }
        say("opened " + std::to_string(fds.size()));
        if (int(fds.size()) < count && !std::fgets(command, sizeof command, stdin))
            return 1;
    }
    while (std::fgets(command, sizeof command, stdin)) {
        int ended = 0;
        for (const int fd : fds)
            ended += endedByPeer(fd) ? 1 : 0;
        say("closed " + std::to_string(ended) + " " + (endedByPeer(fds.front()) ? "1" : "0"));
    }
    for (const int fd : fds)
        ::close(fd);
    return 0;
}

} // namespace

ConnectionFlood::ConnectionFlood(quint16 port, int count, int idle)
{
    // Standard output stays readable for the protocol, while the child's errors show up among the
    // test's own.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(
        QCoreApplication::applicationFilePath(),
        {QString::fromLatin1(kFloodOption), QString::number(port), QString::number(count), QString::number(idle)});
}

ConnectionFlood::~ConnectionFlood()
{
    // Closing the child's input makes its fgets fail, which is how it ends by itself; the kill is
    // for one that has not done so after 30 seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(30000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

std::optional<QByteArray> ConnectionFlood::line(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The buffer is looked at before the state, so a line said just before the child ended is
    // still returned.
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return std::nullopt;
        m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return m_process.readLine().trimmed();
}

std::optional<int> ConnectionFlood::opened(int timeoutMs)
{
    const auto said = line(timeoutMs);
    if (!said || !said->startsWith("opened ")) {
        qWarning("The connection flood says: %s", said ? said->constData() : "nothing");
        return std::nullopt;
    }
    return said->mid(7).toInt();
}

void ConnectionFlood::openMore()
{
    m_process.write("more\n");
}

std::optional<ConnectionFlood::Closed> ConnectionFlood::closed(int timeoutMs)
{
    // Valid only after every connection has been opened: before that the child takes any line as
    // leave to open the next batch, and answers "opened" instead.
    m_process.write("report\n");
    const auto said = line(timeoutMs);
    if (!said || !said->startsWith("closed "))
        return std::nullopt;
    // "closed 3 1" gives a count of 3 with the first connection among them.
    const QList<QByteArray> parts = said->split(' ');
    return Closed{parts.value(1).toInt(), parts.value(2) == "1"};
}

std::optional<int> ConnectionFlood::runIfAsked(int argc, char **argv)
{
    if (argc != 5 || std::strcmp(argv[1], kFloodOption) != 0)
        return std::nullopt;
    return flood(quint16(std::atoi(argv[2])), std::atoi(argv[3]), std::atoi(argv[4]));
}

int ConnectionFlood::raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return int(limit.rlim_cur);
}

} // namespace svctest
