#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "servicefixture.h"
#include "testdatabase.h"

using namespace svctest;

namespace {

// Moments of the kills, counted in writes acknowledged since the service came
// back up, so that a slow machine kills after as much work as a fast one: fixed
// by default so a failure repeats; POS_KILL_SEED picks others.
constexpr std::uint32_t kDefaultSeed = 117;
constexpr int kKills = 5;
// More kills only while none has yet come during a write.
constexpr int kMaxKills = 20;
constexpr int kMinWritesPerRun = 10;
constexpr int kMaxWritesPerRun = 60;
// Sales the last service must have taken for the numbering check to tell anything.
constexpr std::size_t kMinSales = 5;
constexpr double kInitialStock = 100000;

const char *const kEmail = "owner@killtest.shop";
const char *const kPassword = "kill-test-password";

// A blocking keep-alive connection that reports any failure as no reply, the way
// a till sees a service that died under it.
class Connection
{
public:
    explicit Connection(quint16 port)
        : m_port(port)
    {}
    ~Connection() { drop(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setCookie(std::string cookie) { m_cookie = std::move(cookie); }
    // Whether the last request went out before it failed, rather than finding no service to connect to.
    bool lastWasSent() const { return m_sent; }

    struct Answer
    {
        int status = 0;
        Json body;
    };

    std::optional<Answer> exchange(const std::string &method, const std::string &path, const Json &json = Json())
    {
        m_sent = false;
        if (m_fd < 0 && !connectNow())
            return std::nullopt;
        const std::string body = json.is_null() ? std::string() : json.dump();
        std::string request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!m_cookie.empty())
            request += "Cookie: " + m_cookie + "\r\n";
        if (!body.empty())
            request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(m_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return fail();
            sent += std::size_t(n);
        }
        m_sent = true;
        std::string received;
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        char buffer[16384];
        while (headEnd == std::string::npos || received.size() < headEnd + 4 + length) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return fail();
            received.append(buffer, std::size_t(n));
            if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
                std::string head = received.substr(0, headEnd);
                for (char &c : head)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                const std::size_t at = head.find("content-length:");
                length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
            }
        }
        Answer answer;
        answer.status = std::stoi(received.substr(9, 3));
        answer.body = Json::parse(received.substr(headEnd + 4, length), nullptr, false);
        return answer;
    }

private:
    bool connectNow()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            drop();
            return false;
        }
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A killed service resets the connection at once; this only ends a hung wait.
        const timeval timeout{kHungMs / 1000, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return true;
    }
    std::nullopt_t fail()
    {
        drop();
        return std::nullopt;
    }
    void drop()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    quint16 m_port;
    int m_fd = -1;
    std::string m_cookie;
    bool m_sent = false;
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

Json productBody(const std::string &name, const std::string &barcode, double stock)
{
    return Json{{"name", name},
                {"purchasePrice", "85.00"},
                {"sellingPrice", "100"},
                {"barCode", barcode},
                {"quantity", QString::number(stock, 'f', 0).toStdString()},
                {"hsn", "0910"},
                {"id", nullptr},
                {"GSTRate", "5"},
                {"saleSGST", "2.38"},
                {"saleCGST", "2.38"},
                {"saleIGST", "4.76"},
                {"purchaseSGST", "2.02"},
                {"purchaseCGST", "2.02"},
                {"purchaseIGST", "4.05"},
                {"baseSellingPrice", "95.24"},
                {"basePurchasePrice", "80.95"},
                {"sellerName", "Metro"},
                {"available", true},
                {"GSTincluded", true},
                {"mrp", "105"},
                {"subProducts", Json::array()}};
}

Json saleBody(const std::string &productId, qint64 number)
{
    const Json line{{"price", 100.0},     {"quantity", 1.0},    {"product", productId},
                    {"saleCGST", "2.38"}, {"saleSGST", "2.38"}, {"baseSellingPrice", "95.24"},
                    {"saleIGST", "4.76"}, {"discountAmt", "0"}, {"originalbaseSellingPrice", "95.24"}};
    return Json{{"kotId", ""},
                {"orderItems", Json::array({line})},
                {"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 100.0}}})},
                {"party", nullptr},
                {"invoiceNum", std::to_string(number)},
                {"reciverName", nullptr},
                {"businessName", nullptr},
                {"businessAddress", nullptr},
                {"gst", nullptr},
                {"subUserName", "NIL"}};
}

std::string kotIdOf(int writer)
{
    return "2026-12-17 01:00:0" + std::to_string(writer) + ".000";
}

double numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).toDouble() : -1;
}

// What the writers were told was stored, and what they sent without an answer.
struct Ledger
{
    std::mutex mutex;
    std::set<qint64> ackedSales;
    std::map<int, std::set<int>> ackedAppends; // writer: sequence numbers
    std::set<std::string> ackedProducts;
    std::set<std::string> sentProducts;
    int unanswered = 0; // sent, and the connection died before the answer
    int refused = 0; // an answer outside 2xx and 409: there should be none
    std::string lastRefusal;
    int acknowledged = 0; // every 2xx answer of every till
    std::condition_variable answered;

    // Waits until `done` holds (checked with the mutex held after each answer),
    // at most kHungMs: only a service that no longer answers runs out of it.
    template<typename Done>
    bool waitUntil(Done done)
    {
        std::unique_lock lock(mutex);
        return answered.wait_for(lock, std::chrono::milliseconds(kHungMs), [&] { return done(); });
    }
};

} // namespace

// The real service process killed (SIGKILL) at random moments while several
// tills write sales with numbers, kitchen-ticket entries and products, and started
// again on the same database: what it acknowledged is there, nothing is half
// written, and sale numbers go on without a gap or a duplicate.
class TestKillRestart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void acknowledgedWritesSurviveKills();
    void cleanupTestCase();

private:
    bool startService();
    void stopService();

    QTemporaryDir m_dir;
    QString m_database;
    quint16 m_port = 0;
    QProcess m_process;
};

void TestKillRestart::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_database = testdatabase::shared(m_dir.path());
    QProcess addUser;
    addUser.start(QStringLiteral(POS_SERVICE_BINARY),
                  {QStringLiteral("add-user"), QStringLiteral("--db"), m_database, QStringLiteral("--email"),
                   QString::fromLatin1(kEmail), QStringLiteral("--password"), QString::fromLatin1(kPassword),
                   QStringLiteral("--business-name"), QStringLiteral("Kill Test Stores"), QStringLiteral("--name"),
                   QStringLiteral("Asha"), QStringLiteral("--phone"), QStringLiteral("9822012345")});
    QVERIFY(addUser.waitForFinished(kHungMs));
    QVERIFY2(addUser.exitCode() == 0, addUser.readAllStandardError().constData());
    m_port = freePort();
    QVERIFY(m_port != 0);
}

void TestKillRestart::cleanupTestCase()
{
    stopService();
}

bool TestKillRestart::startService()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(POS_SERVICE_BINARY),
                    {QStringLiteral("serve"), QStringLiteral("--db"), m_database, QStringLiteral("--port"),
                     QString::number(m_port), QStringLiteral("--host"), QStringLiteral("127.0.0.1")});
    // Up once it says where it listens; the bound only stops a hung start.
    const QDeadlineTimer hung(kHungMs);
    QByteArray out;
    while (!out.contains("Listening on ")) {
        if (hung.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(int(hung.remainingTime()));
        out += m_process.readAllStandardOutput();
    }
    Connection probe(m_port);
    const auto answer = probe.exchange("GET", "/api/v1/version/latest/korvanPos");
    return answer && answer->status == 200;
}

void TestKillRestart::stopService()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(kHungMs);
}

void TestKillRestart::acknowledgedWritesSurviveKills()
{
    const std::uint32_t seed = qEnvironmentVariableIsSet("POS_KILL_SEED")
        ? std::uint32_t(qEnvironmentVariableIntValue("POS_KILL_SEED"))
        : kDefaultSeed;
    qInfo("kill moments from seed %u", seed);
    std::mt19937 random(seed);

    QVERIFY(startService());
    Connection setup(m_port);
    const auto login = setup.exchange("POST", "/api/v1/login", Json{{"email", kEmail}, {"password", kPassword}});
    QVERIFY(login && login->status == 200);
    const std::string cookie = "token=" + login->body.value("token", std::string());
    setup.setCookie(cookie);
    const auto product = setup.exchange("POST", "/api/v1/inventory/new",
                                        productBody("Garam Masala 100g", "8901000000001", kInitialStock));
    QVERIFY(product && product->status / 100 == 2);
    const std::string productId = product->body["inventory"].value("_id", std::string());
    constexpr int kKotWriters = 2;
    for (int w = 0; w < kKotWriters; ++w) {
        const auto kot = setup.exchange(
            "POST", "/api/v1/kot/new",
            Json{{"kotId", kotIdOf(w)},
                 {"item", Json::array({Json{{"name", "opened"}, {"quantity", 1.0}, {"createdAt", kotIdOf(w)}}})}});
        QVERIFY(kot && kot->status / 100 == 2);
    }

    Ledger ledger;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    writers.reserve(2 + kKotWriters + 1); // the sale writers, the ticket writers and the product writer
    const auto noteAnswer = [&ledger](const Connection &till, const std::optional<Connection::Answer> &answer,
                                      const char *what) {
        std::lock_guard lock(ledger.mutex);
        if (!answer) {
            ledger.unanswered += till.lastWasSent() ? 1 : 0;
            return false;
        }
        if (answer->status / 100 != 2 && answer->status != 409) {
            ++ledger.refused;
            ledger.lastRefusal = std::string(what) + " " + std::to_string(answer->status) + " " + answer->body.dump();
        }
        const bool stored = answer->status / 100 == 2;
        if (stored) {
            ++ledger.acknowledged;
            ledger.answered.notify_all();
        }
        return stored;
    };
    // Sales numbered as a till numbers them: the counter, plus one; a number
    // another till took first (409) is asked again.
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            Connection till(m_port);
            till.setCookie(cookie);
            while (!stop) {
                const auto counter = till.exchange("GET", "/api/v1/salesNum");
                if (!counter || counter->status != 200) {
                    noteAnswer(till, counter, "salesNum");
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                const qint64 number = counter->body.value("numSales", qint64(0)) + 1;
                const auto sale = till.exchange("POST", "/api/v1/salesOrder/new", saleBody(productId, number));
                if (noteAnswer(till, sale, "sale")) {
                    std::lock_guard lock(ledger.mutex);
                    ledger.ackedSales.insert(number);
                    ledger.answered.notify_all();
                }
            }
            (void)w;
        });
    }
    // Kitchen-ticket appends of two entries each, marked with the writer and a sequence number.
    for (int w = 0; w < kKotWriters; ++w) {
        writers.emplace_back([&, w] {
            Connection till(m_port);
            till.setCookie(cookie);
            for (int seq = 0; !stop; ++seq) {
                const std::string mark = "w" + std::to_string(w) + "-" + std::to_string(seq);
                const Json body{
                    {"item",
                     Json::array(
                         {Json{{"name", mark + "-a"}, {"quantity", 1.0}, {"createdAt", "2026-12-17 01:05:00.000"}},
                          Json{{"name", mark + "-b"}, {"quantity", 2.0}, {"createdAt", "2026-12-17 01:05:00.000"}}})}};
                const auto append = till.exchange("PUT", "/api/v1/kot/" + segment(kotIdOf(w)).toStdString(), body);
                if (noteAnswer(till, append, "kot")) {
                    std::lock_guard lock(ledger.mutex);
                    ledger.ackedAppends[w].insert(seq);
                }
                if (!append)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // New products, each with its own name and barcode.
    writers.emplace_back([&] {
        Connection till(m_port);
        till.setCookie(cookie);
        for (int seq = 0; !stop; ++seq) {
            const std::string name = "Kill product " + std::to_string(seq);
            {
                std::lock_guard lock(ledger.mutex);
                ledger.sentProducts.insert(name);
            }
            const auto created = till.exchange("POST", "/api/v1/inventory/new",
                                               productBody(name, std::to_string(8902000000000 + seq), 10));
            if (noteAnswer(till, created, "product")) {
                std::lock_guard lock(ledger.mutex);
                ledger.ackedProducts.insert(name);
            }
            if (!created)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    // The tills stop however the test ends, so that no writer outlives it.
    const auto stopTills = qScopeGuard([&] {
        stop = true;
        for (std::thread &writer : writers)
            writer.join();
    });
    const auto acknowledgedSoFar = [&ledger] {
        std::lock_guard lock(ledger.mutex);
        return ledger.acknowledged;
    };
    const auto killsCameDuringWrites = [&ledger] {
        std::lock_guard lock(ledger.mutex);
        return ledger.unanswered > 0;
    };
    for (int kill = 0; kill < kKills || (!killsCameDuringWrites() && kill < kMaxKills); ++kill) {
        const int writes = kMinWritesPerRun + int(random() % std::uint32_t(kMaxWritesPerRun - kMinWritesPerRun));
        const int target = acknowledgedSoFar() + writes;
        QVERIFY2(ledger.waitUntil([&] { return ledger.acknowledged >= target; }),
                 "the tills' writes stopped being answered");
        m_process.kill();
        QVERIFY(m_process.waitForFinished(kHungMs));
        QVERIFY2(startService(), "the service does not start again on the killed database");
    }
    // A last stretch of writes on the restarted service, long enough for the
    // numbering to tell something, then the tills stop.
    const int lastTarget = acknowledgedSoFar() + kMinWritesPerRun;
    QVERIFY2(
        ledger.waitUntil([&] { return ledger.acknowledged >= lastTarget && ledger.ackedSales.size() >= kMinSales; }),
        "the tills' writes stopped being answered");
    stop = true;
    for (std::thread &writer : writers)
        writer.join();
    writers.clear();

    qInfo("acknowledged: %zu sales, %zu + %zu ticket appends, %zu products; %d requests unanswered",
          ledger.ackedSales.size(), ledger.ackedAppends[0].size(), ledger.ackedAppends[1].size(),
          ledger.ackedProducts.size(), ledger.unanswered);
    QVERIFY2(ledger.refused == 0, ledger.lastRefusal.c_str());
    QVERIFY2(ledger.ackedSales.size() >= kMinSales, "too few sales to tell anything");
    QVERIFY2(ledger.unanswered > 0, "no kill came during a write");

    // What the tills find on the last service, over a connection of its own.
    Connection reader(m_port);
    reader.setCookie(cookie);
    // Sales: numbers 1..highest, each once, every acknowledged one among them,
    // each whole, and the stock down by exactly one a sale.
    const auto highest = reader.exchange("GET", "/api/v1/salesNum");
    QVERIFY(highest && highest->status == 200);
    const qint64 top = highest->body.value("numSales", qint64(0));
    QVERIFY(top >= qint64(*ledger.ackedSales.rbegin()));
    for (qint64 number = 1; number <= top; ++number) {
        const auto sale = reader.exchange("GET", "/api/v1/salesOrder/" + std::to_string(number));
        QVERIFY(sale);
        QVERIFY2(sale->status == 200, qPrintable(QStringLiteral("sale %1 is missing: a gap").arg(number)));
        const Json &lines = sale->body["salesOrder"]["orderItems"];
        QVERIFY2(lines.is_array() && lines.size() == 1, sale->body.dump().c_str());
    }
    QVERIFY(!reader.exchange("GET", "/api/v1/salesOrder/" + std::to_string(top + 1))->body.contains("salesOrder"));
    const auto stocked = reader.exchange("GET", "/api/v1/inventory/" + productId);
    QVERIFY(stocked && stocked->status == 200);
    QCOMPARE(numberOf(stocked->body["inventory"]["quantity"]), kInitialStock - double(top));

    // Kitchen tickets: each append whole or not at all, never twice, every acknowledged one there.
    for (int w = 0; w < kKotWriters; ++w) {
        const auto kot = reader.exchange("GET", "/api/v1/kot/" + segment(kotIdOf(w)).toStdString());
        QVERIFY(kot && kot->status == 200);
        std::map<std::string, std::set<char>> appends; // mark: the halves found
        for (const Json &entry : kot->body["kot"]["item"]) {
            const std::string name = entry.value("name", std::string());
            if (name == "opened")
                continue;
            QVERIFY2(name.size() > 2, name.c_str());
            const bool first = appends[name.substr(0, name.size() - 2)].insert(name.back()).second;
            QVERIFY2(first, ("entry twice: " + name).c_str());
        }
        for (const auto &[mark, found] : appends)
            QVERIFY2(found == std::set<char>({'a', 'b'}), ("half an append: " + mark).c_str());
        for (const int seq : ledger.ackedAppends[w]) {
            const std::string mark = "w" + std::to_string(w) + "-" + std::to_string(seq);
            QVERIFY2(appends.count(mark) == 1, ("acknowledged append lost: " + mark).c_str());
        }
    }
    // Products, page by page: each sent one at most once and whole, every
    // acknowledged one there.
    std::map<std::string, int> stored;
    for (int page = 1;; ++page) {
        const auto listed = reader.exchange("GET", "/api/v1/inventory/me?page=" + std::to_string(page) + "&limit=100");
        QVERIFY(listed && listed->status == 200);
        for (const Json &record : listed->body["inventories"]) {
            QVERIFY2(record.is_object() && record.contains("_id") && record.contains("subProducts"),
                     record.dump().c_str());
            ++stored[record.value("name", std::string())];
        }
        if (!listed->body.value("hasMore", false))
            break;
    }
    for (const auto &[name, count] : stored) {
        QVERIFY2(count == 1, ("product stored twice: " + name).c_str());
        QVERIFY2(name == "Garam Masala 100g" || ledger.sentProducts.count(name) == 1, name.c_str());
    }
    for (const std::string &name : ledger.ackedProducts)
        QVERIFY2(stored.count(name) == 1, ("acknowledged product lost: " + name).c_str());
    stopService();

    if (!testdatabase::usesPostgres()) {
        // The file the last process left writes ahead to its journal.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("killtest"));
            db.setDatabaseName(m_database);
            QVERIFY(db.open());
            QSqlQuery mode(db);
            QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
            QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("killtest"));
    }
}

QTEST_GUILESS_MAIN(TestKillRestart)
#include "tst_killrestart.moc"
