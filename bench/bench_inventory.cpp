// The service's product listing and search with 100,000 products in one business,
// measured over real HTTP on loopback: request line to last body byte, one request
// per repetition, so the reported median is the median per request.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "api/productbody.h"
#include "service.h"
#include "store/accountstore.h"
#include "store/credentials.h"
#include "store/productstore.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace {

using svc::Json;

constexpr int kProducts = 100000;
constexpr int kRepetitions = 51;
const QString kEmail = QStringLiteral("bench@ashastores.in");
const QString kPassword = QStringLiteral("bench-password");

const char *const kBrands[] = {"Amul", "Tata", "Britannia", "Parle", "Haldiram's", "MDH", "Everest", "Fortune",
                               "Aashirvaad", "Patanjali", "Dabur", "Nestle", "Kissan", "Maggi", "Cadbury",
                               "Mother Dairy", "Saffola", "Catch", "Rajdhani", "Bikaji"};
// "Masala" is common (about one name in eight), "Kesar" rare (a handful of names).
const char *const kItems[] = {"Garam Masala", "Chai Masala", "Chole Masala", "Sambar Masala", "Toor Dal",
                              "Moong Dal", "Basmati Rice", "Sona Masoori Rice", "Wheat Atta", "Besan",
                              "Sunflower Oil", "Mustard Oil", "Ghee", "Butter", "Paneer", "Dahi", "Biscuits",
                              "Cookies", "Namkeen", "Bhujia", "Green Tea", "Coffee", "Sugar", "Jaggery",
                              "Salt", "Turmeric Powder", "Chilli Powder", "Pickle", "Ketchup", "Noodles",
                              "Poha", "Suji", "Vermicelli", "Honey", "Jam", "Soap", "Shampoo", "Toothpaste",
                              "Detergent", "Agarbatti"};
const char *const kSizes[] = {"50g", "100g", "200g", "250g", "500g", "1kg", "2kg", "5kg", "500ml", "1L"};

Json productBody(int i)
{
    const int rates[] = {0, 5, 12, 18, 28};
    const int rate = rates[i % 5];
    const double selling = 20 + (i * 37 % 980);
    const double base = selling * 100 / (100 + rate);
    std::string name = std::string(kBrands[i % std::size(kBrands)]) + ' '
                       + kItems[(i / std::size(kBrands)) % std::size(kItems)] + ' ' + kSizes[(i / 7) % std::size(kSizes)];
    if (i % 20000 == 1234)
        name = "Kesar Badam Milk Masala 100g";
    return Json{
        {"name", name},
        {"purchasePrice", QString::number(selling * 0.85, 'f', 2).toStdString()},
        {"sellingPrice", QString::number(selling).toStdString()},
        {"barCode", QStringLiteral("89%1").arg(i, 11, 10, QLatin1Char('0')).toStdString()},
        {"quantity", std::to_string(i % 97)},
        {"hsn", "0910"},
        {"id", nullptr},
        {"expiryDate", QString(QDate::currentDate().addDays(i % 730).toString(Qt::ISODate)
                               + QStringLiteral("T00:00:00.000")).toStdString()},
        {"GSTRate", std::to_string(rate)},
        {"saleSGST", QString::number((selling - base) / 2, 'f', 2).toStdString()},
        {"saleCGST", QString::number((selling - base) / 2, 'f', 2).toStdString()},
        {"saleIGST", QString::number(selling - base, 'f', 2).toStdString()},
        {"purchaseSGST", "1.00"},
        {"purchaseCGST", "1.00"},
        {"purchaseIGST", "2.00"},
        {"condition", true},
        {"baseSellingPrice", QString::number(base, 'f', 2).toStdString()},
        {"basePurchasePrice", "10.00"},
        {"sellerName", "Metro Cash & Carry"},
        {"available", true},
        {"GSTincluded", true},
        {"batchNumber", "B" + std::to_string(i % 1000)},
        {"mrp", QString::number(selling + 5).toStdString()},
        {"subProducts", Json::array()},
    };
}

// A service with its own thread and event loop; the benchmark thread talks to it over TCP.
class BenchShop
{
public:
    explicit BenchShop(const QString &database)
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        onServiceThread([&] { open(database); });
    }
    ~BenchShop()
    {
        onServiceThread([&] { m_service.reset(); });
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    double seedSeconds() const { return m_seedSeconds; }
    void printPlans() { onServiceThread([&] { plans(); }); }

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

        QElapsedTimer timer;
        timer.start();
        svc::ProductStore products(m_service->store());
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - kProducts;
        QList<svc::ProductRow> rows;
        rows.reserve(kProducts);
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
        products.insert(rows);
        transaction.commit();
        QSqlQuery analyse(m_service->store().database());
        analyse.exec(QStringLiteral("ANALYZE"));
        m_seedSeconds = timer.elapsed() / 1000.0;

        m_port = m_service->listen(QHostAddress::LocalHost, 0);
        if (m_port == 0)
            qFatal("Cannot listen");
    }

    void plans()
    {
        const QStringList queries{
            QStringLiteral("SELECT id FROM products WHERE business_id = 'b' ORDER BY created_ms DESC, id DESC LIMIT 21 OFFSET 49980"),
            QStringLiteral("SELECT id FROM products WHERE business_id = 'b' AND search_text LIKE '%masala%' ESCAPE '\\'"
                           " ORDER BY CASE WHEN search_text LIKE 'masala\n%' ESCAPE '\\' THEN 0"
                           " WHEN search_text LIKE 'masala%' ESCAPE '\\' THEN 1 ELSE 2 END,"
                           " search_text, created_ms DESC, id DESC LIMIT 21 OFFSET 0"),
            QStringLiteral("SELECT id FROM products WHERE business_id = 'b' AND expiry_date >= '2025-01-01'"
                           " AND expiry_date <= '2025-01-08' ORDER BY expiry_date, name_lower, id LIMIT 500 OFFSET 0"),
        };
        for (const QString &sql : queries) {
            QSqlQuery query(m_service->store().database());
            query.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            std::fprintf(stderr, "plan:");
            while (query.next())
                std::fprintf(stderr, " [%s]", qPrintable(query.value(3).toString()));
            std::fprintf(stderr, "\n");
        }
    }

    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<svc::Service> m_service;
    quint16 m_port = 0;
    double m_seedSeconds = 0;
};

// One keep-alive connection, blocking reads: the service answers on its own thread.
class Client
{
public:
    explicit Client(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(5000))
            qFatal("Cannot connect");
        const QByteArray body = "{\"email\":\"" + kEmail.toUtf8() + "\",\"password\":\"" + kPassword.toUtf8() + "\"}";
        const auto [status, reply] = exchange("POST", "/api/v1/login", body);
        const Json parsed = Json::parse(reply.toStdString(), nullptr, false);
        if (status != 200 || !parsed.is_object())
            qFatal("Cannot sign in: %d", status);
        m_cookie = "token=" + QByteArray::fromStdString(parsed.value("token", std::string()));
        m_userId = QByteArray::fromStdString(parsed["user"].value("_id", std::string()));
    }

    QByteArray userId() const { return m_userId; }

    std::pair<int, QByteArray> exchange(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!m_cookie.isEmpty())
            request += "Cookie: " + m_cookie + "\r\n";
        if (!body.isEmpty())
            request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        request += "\r\n" + body;
        m_socket.write(request);
        m_socket.flush();

        QByteArray received;
        qsizetype headEnd = -1;
        qsizetype length = -1;
        while (headEnd < 0 || received.size() < headEnd + 4 + length) {
            if (!m_socket.waitForReadyRead(10000))
                qFatal("No reply for %s", path.constData());
            received += m_socket.readAll();
            if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
                const qsizetype at = received.toLower().indexOf("content-length:");
                length = at < 0 ? 0 : received.mid(at + 15, received.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            }
        }
        const int status = received.mid(9, 3).toInt();
        return {status, received.mid(headEnd + 4, length)};
    }

private:
    QTcpSocket m_socket;
    QByteArray m_cookie;
    QByteArray m_userId;
};

void registerRequests(const char *database, Client &client)
{
    const std::pair<const char *, QByteArray> requests[] = {
        {"page_1", "/api/v1/inventory/me?page=1&limit=20"},
        {"page_2500", "/api/v1/inventory/me?page=2500&limit=20"},
        {"keyword_common_masala", "/api/v1/inventory/me?keyword=masala"},
        {"keyword_common_masala_page_50", "/api/v1/inventory/me?keyword=masala&page=50&limit=20"},
        {"keyword_rare_kesar", "/api/v1/inventory/me?keyword=kesar"},
        {"keyword_none_zzz", "/api/v1/inventory/me?keyword=zzz"},
        {"barcode", "/api/v1/inventory/barcode/8900000054321"},
        // About a thousand products expire within a week; the reply holds the first 500.
        {"expiring_7_days", "/api/v1/inventory/" + client.userId() + "/expiring/7"},
    };
    for (const auto &[name, path] : requests) {
        const std::string label = std::string(database) + '/' + name;
        benchmark::RegisterBenchmark(label.c_str(), [&client, path = path](benchmark::State &state) {
            std::size_t bytes = 0;
            for (auto _ : state) {
                const auto [status, body] = client.exchange("GET", path);
                if (status != 200)
                    state.SkipWithError("request refused");
                bytes = std::size_t(body.size());
            }
            state.counters["reply_bytes"] = double(bytes);
        })
            ->Iterations(1)
            ->Repetitions(kRepetitions)
            ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!svc::credentials::initialise())
        return 1;

    QTemporaryDir dir;
    BenchShop onFile(dir.filePath(QStringLiteral("bench.sqlite")));
    BenchShop inMemory(QStringLiteral(":memory:"));
    std::fprintf(stderr, "seeded %d products: file %.1f s, memory %.1f s\n", kProducts, onFile.seedSeconds(),
                 inMemory.seedSeconds());
    onFile.printPlans();

    Client fileClient(onFile.port());
    Client memoryClient(inMemory.port());
    const Json probe = Json::parse(fileClient.exchange("GET", "/api/v1/inventory/me?keyword=kesar").second.toStdString());
    std::fprintf(stderr, "rare keyword matches: %zu\n", probe["inventories"].size());

    registerRequests("sqlite_file", fileClient);
    registerRequests("sqlite_memory", memoryClient);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
