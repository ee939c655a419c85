/*
 * Runs a real service and its clients in one process. BenchShop starts a thread, then opens, seeds
 * and listens on it through blocking calls, so its port is ready once the constructor returns. A
 * Till connects to that port, signs in with the account that seeding created, and sends its
 * session cookie with later requests. Replies are read by a small HTTP reader that handles both
 * fixed-length and chunked bodies. Setup failures and broken connections end the process through
 * qFatal, so no benchmark goes on with a half-working shop.
 */
#pragma once

// A service with seeded products on a thread and event loop of its own, as the
// service executable runs it, and tills that talk to it over loopback TCP.
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSqlQuery>
#include <QThread>

#include "api/productbody.h"
#include "service.h"
#include "store/accountstore.h"
#include "store/credentials.h"
#include "store/productstore.h"
#include "store/writetransaction.h"

namespace bench {

using svc::Json;

inline const QString kEmail = QStringLiteral("bench@ashastores.in");
inline const QString kPassword = QStringLiteral("bench-password");

// The bench account and `products` products, stored in one transaction the way
// the service stores them; the seconds it took.
inline double seedShop(svc::Store &store, int products, const std::function<Json(int)> &productBody)
{
    QString error;
    svc::NewAccount account;
    account.email = kEmail;
    account.password = kPassword;
    account.businessName = QStringLiteral("Asha General Store");
    const auto businessId = svc::AccountStore(store).createAccount(account, &error);
    if (!businessId)
        qFatal("Cannot create the account: %s", qPrintable(error));

    // Started after the account exists, so the result leaves out account creation but includes
    // building the rows, the insert, the commit and the statistics run.
    QElapsedTimer timer;
    timer.start();
    // Gives each product its own creation time, rising by 1 ms and never in the future: 1000
    // products run from 1000 ms ago to 1 ms ago.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - products;
    QList<svc::ProductRow> rows;
    rows.reserve(products);
    for (int i = 0; i < products; ++i) {
        svc::ProductRow row;
        row.id = svc::credentials::newId();
        row.businessId = *businessId;
        row.createdMs = start + i;
        // The record repeats the row's id, business and creation time, so both are filled from the
        // same values.
        row.record = svc::ProductBody::read(productBody(i))
                         .createRecord(
                             row.id, *businessId,
                             QDateTime::fromMSecsSinceEpoch(row.createdMs, Qt::UTC).toString(Qt::ISODateWithMs));
        // These columns are taken from the finished record rather than the input body, so they
        // match what is stored.
        row.nameLower = svc::ProductBody::nameLower(row.record);
        row.barcode = svc::ProductBody::barcode(row.record);
        row.expiry = svc::ProductBody::expiry(row.record);
        rows.append(std::move(row));
    }
    svc::WriteTransaction transaction(store.database());
    svc::ProductStore(store).insert(rows);
    // Has to come before the statement below, since PostgreSQL refuses VACUUM inside a transaction
    // block.
    transaction.commit();
    // As a running server's autovacuum leaves it: statistics, and on PostgreSQL the
    // visibility map that lets a page be read from its index alone.
    QSqlQuery analyse(store.database());
    analyse.exec(store.isPostgres() ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
    return double(timer.elapsed()) / 1000.0;
}

// Owns the service and the thread it lives on. The service is created, used and destroyed on that
// thread, because Qt ties database connections to the thread that opened them.
class BenchShop
{
public:
    BenchShop(const QString &database, int products, const std::function<Json(int)> &productBody)
    {
        m_thread.start();
        // The anchor must be moved before the first onServiceThread call, as queued work runs on
        // the thread its receiver belongs to.
        m_anchor.moveToThread(&m_thread);
        onServiceThread([&] { open(database, products, productBody); });
    }
    ~BenchShop()
    {
        // The service goes first, while the event loop still runs; after quit() nothing would take
        // the queued call and this thread would wait forever.
        onServiceThread([&] { m_service.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    double seedSeconds() const { return m_seedSeconds; }
    svc::Service &service() { return *m_service; }
    // Runs `work` on the service thread and returns when it has finished, so the work may capture
    // the caller's locals by reference. Calling it from the service thread itself would deadlock.
    void onServiceThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
    }

private:
    void open(const QString &database, int products, const std::function<Json(int)> &productBody)
    {
        svc::ServiceOptions options;
        options.database = database;
        options.fastPasswordHashing = true;
        m_service = std::make_unique<svc::Service>(options);
        QString error;
        if (!m_service->open(&error))
            qFatal("Cannot open %s: %s", qPrintable(database), qPrintable(error));
        // Seeding comes before listen, so no request can meet a partly filled shop.
        m_seedSeconds = seedShop(m_service->store(), products, productBody);

        // Port 0 lets the system pick a free port; the value returned is the one tills connect to,
        // and 0 means failure.
        m_port = m_service->listen(QHostAddress::LocalHost, 0);
        if (m_port == 0)
            qFatal("Cannot listen");
    }

    QThread m_thread;
    // Does nothing itself; it is the receiver that directs queued calls to m_thread.
    QObject m_anchor;
    std::unique_ptr<svc::Service> m_service;
    quint16 m_port = 0;
    double m_seedSeconds = 0;
};

// One till, signed in: a blocking keep-alive socket, so that each benchmark thread
// measures only its own requests.
class Till
{
public:
    explicit Till(quint16 port)
    {
        connectTo(port);
        signIn();
    }
    // Another connection of a till already signed in, with its session cookie.
    Till(quint16 port, std::string cookie)
        : m_cookie(std::move(cookie))
    {
        // No login is sent here, so userId() stays empty on such a connection.
        connectTo(port);
    }
    ~Till() { ::close(m_fd); }
    // The till owns its descriptor; a copy would close the same one twice.
    Till(const Till &) = delete;
    Till &operator=(const Till &) = delete;

    const std::string &userId() const { return m_userId; }
    const std::string &cookie() const { return m_cookie; }

    // POST /login on this connection; the cookie of the new session replaces the old one.
    void signIn()
    {
        // Cleared first so that the login request goes out without a Cookie header.
        m_cookie.clear();
        const std::string body = Json{{"email", kEmail.toStdString()}, {"password", kPassword.toStdString()}}.dump();
        const auto [status, reply] = exchange("POST", "/api/v1/login", body);
        // With exceptions off, malformed text gives a discarded value that is not an object, so it
        // ends in the qFatal below.
        const Json parsed = Json::parse(reply, nullptr, false);
        if (status != 200 || !parsed.is_object())
            qFatal("Cannot sign in: %d %s", status, reply.c_str());
        m_cookie = "token=" + parsed.value("token", std::string());
        m_userId = parsed["user"].value("_id", std::string());
    }

    std::pair<int, std::string> exchange(const std::string &method, const std::string &path,
                                         const std::string &body = {})
    {
        std::string reply;
        const int status = exchangeInto(method, path, body, [&reply](std::string_view part) { reply.append(part); });
        return {status, reply};
    }

    // The same, the reply's body handed to `onBody` part by part as it comes and
    // then dropped, so a reply of any size holds nothing here.
    int exchangeInto(const std::string &method, const std::string &path, const std::string &body,
                     const std::function<void(std::string_view)> &onBody)
    {
        std::string request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!m_cookie.empty())
            request += "Cookie: " + m_cookie + "\r\n";
        if (!body.empty())
            request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        // send may accept only part of the request, hence the loop. MSG_NOSIGNAL makes a closed
        // connection an error return instead of a SIGPIPE.
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(m_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                qFatal("Cannot send %s", path.c_str());
            sent += std::size_t(n);
        }
        std::string received;
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        bool chunked = false;
        char buffer[65536];
        // Blocks until some bytes arrive and appends them; 0 means the peer has closed.
        const auto receive = [&] {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                qFatal("No reply for %s", path.c_str());
            received.append(buffer, std::size_t(n));
        };
        while (headEnd == std::string::npos) {
            receive();
            // Searches all that has arrived, so an end of head split across two reads is still
            // found.
            if ((headEnd = received.find("\r\n\r\n")) == std::string::npos)
                continue;
            std::string head = received.substr(0, headEnd);
            // Header names are case-insensitive; only this copy is lowered, and the body stays as
            // sent.
            std::transform(head.begin(), head.end(), head.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            const std::size_t at = head.find("content-length:");
            // 15 is the length of "content-length:", and stoul skips the space after it. Without
            // the header the length is 0.
            length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
            chunked = head.find("transfer-encoding: chunked") != std::string::npos;
        }
        // In "HTTP/1.1 200 OK" the status takes characters 9 to 11.
        const int status = std::stoi(received.substr(9, 3));
        std::size_t at = headEnd + 4;
        if (!chunked) {
            // For a length of 100000 with 60000 body bytes already here, the first pass hands over
            // 60000 and leaves 40000 to receive. An empty body still calls onBody once, with an
            // empty view. The views point into `received`, so onBody must copy whatever it keeps.
            for (std::size_t left = length;;) {
                const std::size_t part = std::min(left, received.size() - at);
                onBody(std::string_view(received).substr(at, part));
                left -= part;
                if (left == 0)
                    return status;
                received.clear();
                at = 0;
                receive();
            }
        }
        // Chunks as they come: a size line, the bytes, a line end; a size of 0 ends.
        for (;;) {
            std::size_t lineEnd;
            while ((lineEnd = received.find("\r\n", at)) == std::string::npos)
                receive();
            // Sizes are hexadecimal: "1f4" is 500 bytes.
            const std::size_t size = std::stoul(received.substr(at, lineEnd - at), nullptr, 16);
            // Waits for the whole chunk and its line end. For the last chunk this also takes the
            // closing blank line off the socket, so the next exchange starts at its own status
            // line.
            while (received.size() < lineEnd + 2 + size + 2)
                receive();
            onBody(std::string_view(received).substr(lineEnd + 2, size));
            at = lineEnd + 2 + size + 2;
            if (size == 0)
                return status;
            // Drops the chunk just handed over, so the buffer doesn't grow with the whole reply.
            received.erase(0, at);
            at = 0;
        }
    }

    // The request's bytes as this till sends them.
    std::string requestBytes(const std::string &method, const std::string &path) const
    {
        // Must match the head exchangeInto builds for a request without a body.
        std::string request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!m_cookie.empty())
            request += "Cookie: " + m_cookie + "\r\n";
        return request + "\r\n";
    }

private:
    void connectTo(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            qFatal("Cannot connect");
        // Turns off Nagle's algorithm, so small requests leave at once and its delay doesn't enter
        // the timings.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    int m_fd = -1;
    // The full header value, "token=" included; while empty, no Cookie header is sent.
    std::string m_cookie;
    std::string m_userId;
};

} // namespace bench
