// A product page ("/inventory/me?page=1&limit=20") asked by 20 tills at once, each on
// its own keep-alive connection, against a service on a SQLite file with 10,000
// products: pages per second over all connections and the latency of one page.
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QThread>

#include "api/productbody.h"
#include "service.h"
#include "store/accountstore.h"
#include "store/credentials.h"
#include "store/productstore.h"
#include "store/writetransaction.h"

namespace {

using svc::Json;
using Clock = std::chrono::steady_clock;

constexpr int kProducts = 10000;
constexpr int kConnections = 20;
const QString kEmail = QStringLiteral("load@ashastores.in");
const QString kPassword = QStringLiteral("load-password");

Json productBody(int i)
{
    const std::string name = "Item " + std::to_string(i) + " Masala 100g";
    return Json{{"name", name},           {"purchasePrice", "85.00"}, {"sellingPrice", "100"},
                {"barCode", "89" + std::to_string(100000000 + i)}, {"quantity", std::to_string(i % 97)},
                {"hsn", "0910"},          {"id", nullptr},            {"GSTRate", "5"},
                {"saleSGST", "2.38"},     {"saleCGST", "2.38"},       {"saleIGST", "4.76"},
                {"purchaseSGST", "1.00"}, {"purchaseCGST", "1.00"},   {"purchaseIGST", "2.00"},
                {"condition", true},      {"baseSellingPrice", "95.24"}, {"basePurchasePrice", "80.00"},
                {"sellerName", "Metro Cash & Carry"}, {"available", true}, {"GSTincluded", true},
                {"batchNumber", "B1"},    {"mrp", "105"},             {"subProducts", Json::array()}};
}

// The service on a thread with its own event loop, as the service executable runs it.
class LoadShop
{
public:
    explicit LoadShop(const QString &database)
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        onServiceThread([&] { open(database); });
    }
    ~LoadShop()
    {
        onServiceThread([&] { m_service.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }

private:
    void onServiceThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
    }

    void open(const QString &database)
    {
        svc::ServiceOptions options;
        options.database = database;
        options.fastPasswordHashing = true;
        m_service = std::make_unique<svc::Service>(options);
        QString error;
        if (!m_service->open(&error))
            qFatal("Cannot open %s: %s", qPrintable(database), qPrintable(error));
        svc::NewAccount account;
        account.email = kEmail;
        account.password = kPassword;
        account.businessName = QStringLiteral("Asha General Store");
        const auto businessId = svc::AccountStore(m_service->store()).createAccount(account, &error);
        if (!businessId)
            qFatal("Cannot create the account: %s", qPrintable(error));
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - kProducts;
        QList<svc::ProductRow> rows;
        for (int i = 0; i < kProducts; ++i) {
            svc::ProductRow row;
            row.id = svc::credentials::newId();
            row.businessId = *businessId;
            row.createdMs = start + i;
            row.record = svc::ProductBody::read(productBody(i))
                             .createRecord(row.id, *businessId,
                                           QDateTime::fromMSecsSinceEpoch(row.createdMs, Qt::UTC).toString(Qt::ISODateWithMs));
            row.nameLower = svc::ProductBody::nameLower(row.record);
            row.barcode = svc::ProductBody::barcode(row.record);
            row.expiry = svc::ProductBody::expiry(row.record);
            rows.append(std::move(row));
        }
        svc::WriteTransaction transaction(m_service->store().database());
        svc::ProductStore(m_service->store()).insert(rows);
        transaction.commit();
        m_port = m_service->listen(QHostAddress::LocalHost, 0);
        if (m_port == 0)
            qFatal("Cannot listen");
    }

    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<svc::Service> m_service;
    quint16 m_port = 0;
};

// One till: a blocking keep-alive socket, so each client thread measures only itself.
class Till
{
public:
    explicit Till(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            qFatal("Cannot connect");
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const std::string body = "{\"email\":\"" + kEmail.toStdString() + "\",\"password\":\"" + kPassword.toStdString() + "\"}";
        const auto [status, reply] = exchange("POST", "/api/v1/login", body);
        const Json parsed = Json::parse(reply, nullptr, false);
        if (status != 200 || !parsed.is_object())
            qFatal("Cannot sign in: %d", status);
        m_cookie = "token=" + parsed.value("token", std::string());
    }
    ~Till() { ::close(m_fd); }

    std::pair<int, std::string> exchange(const std::string &method, const std::string &path, const std::string &body = {})
    {
        std::string request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!m_cookie.empty())
            request += "Cookie: " + m_cookie + "\r\n";
        if (!body.empty())
            request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(m_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                qFatal("Cannot send");
            sent += std::size_t(n);
        }
        std::string received;
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        char buffer[65536];
        while (headEnd == std::string::npos || received.size() < headEnd + 4 + length) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                qFatal("No reply for %s", path.c_str());
            received.append(buffer, std::size_t(n));
            if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
                std::string head = received.substr(0, headEnd);
                std::transform(head.begin(), head.end(), head.begin(), ::tolower);
                const std::size_t at = head.find("content-length:");
                length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
            }
        }
        return {std::stoi(received.substr(9, 3)), received.substr(headEnd + 4, length)};
    }

private:
    int m_fd = -1;
    std::string m_cookie;
};

std::unique_ptr<LoadShop> g_shop;
std::vector<std::unique_ptr<Till>> g_tills;
std::mutex g_latencyMutex;
std::vector<double> g_latenciesMs;

void productPage(benchmark::State &state)
{
    Till &till = *g_tills[std::size_t(state.thread_index())];
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto started = Clock::now();
        const auto [status, body] = till.exchange("GET", "/api/v1/inventory/me?page=1&limit=20");
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        if (status != 200)
            state.SkipWithError("page refused");
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    std::lock_guard lock(g_latencyMutex);
    g_latenciesMs.insert(g_latenciesMs.end(), latencies.begin(), latencies.end());
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!svc::credentials::initialise())
        return 1;
    QTemporaryDir dir;
    g_shop = std::make_unique<LoadShop>(dir.filePath(QStringLiteral("load.sqlite")));
    for (int i = 0; i < kConnections; ++i)
        g_tills.push_back(std::make_unique<Till>(g_shop->port()));

    benchmark::RegisterBenchmark("product_page/connections:20", productPage)
        ->Threads(kConnections)
        ->UseRealTime()
        ->MinTime(3.0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    std::fprintf(stderr, "page latency over %zu pages: median %.2f ms, p95 %.2f ms\n", g_latenciesMs.size(),
                 percentile(g_latenciesMs, 0.5), percentile(g_latenciesMs, 0.95));
    benchmark::Shutdown();
    g_tills.clear();
    g_shop.reset();
    return 0;
}
