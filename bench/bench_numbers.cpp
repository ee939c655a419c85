// Tills racing for sale numbers on loopback against real `pos-service serve`
// processes on one database: each till checks out its sales back to back, as
// the checkout numbers them (the three counters read in turn, the sale stored
// under the sales counter + 1, a taken number numbered again by the tills' own
// pacing until its budget is spent). Prints, per run, the checkouts that failed
// (the cashier saw the number refusal), the tries and time a checkout took, and
// checks the stored numbers: each stored once, none missing below the highest.
// Exits non-zero when a number is doubled or missing, or any other request fails.
//
//   bench_numbers [--db PATH|postgres://...] [--processes N] [--tills N]
//                 [--sales N] [--runs N] [--four-tries] [--service PATH]
//
// --four-tries runs the pacing the tills had before: the counter read again
// after each refusal, four tries 20 to 200 ms apart. The database is made
// afresh: a SQLite file in a temporary folder by default; a PostgreSQL database
// given by URL must be empty. The runs follow one another on the one database.
// Build in Release for figures.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDate>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "benchshop.h"
#include "core/checkout/renumbering.h"
#include "serviceprocesses.h"
#include "store/store.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

struct Options
{
    QString database;
    int processes = 1;
    int tills = 20;
    int sales = 10; // back to back, per till and run
    int runs = 1;
    bool fourTries = false;
    QString service = QStringLiteral(POS_SERVICE_BINARY);
};

Json productBody(int)
{
    return Json{{"name", "Tata Tea Gold 500g"},
                {"purchasePrice", "85.00"},
                {"sellingPrice", "100"},
                {"barCode", "8901052001010"},
                {"quantity", "1000000"},
                {"hsn", "0902"},
                {"id", nullptr},
                {"GSTRate", "5"},
                {"saleSGST", "2.38"},
                {"saleCGST", "2.38"},
                {"saleIGST", "4.76"},
                {"purchaseSGST", "2.02"},
                {"purchaseCGST", "2.02"},
                {"purchaseIGST", "4.05"},
                {"condition", true},
                {"baseSellingPrice", "95.24"},
                {"basePurchasePrice", "80.95"},
                {"sellerName", nullptr},
                {"available", true},
                {"GSTincluded", true},
                {"batchNumber", "B1"},
                {"mrp", "105"},
                {"subProducts", Json::array()},
                {"expiryDate", "2027-06-30"}};
}

// A one-line cash sale as the till's checkout sends it.
std::string saleBody(const std::string &productId, qint64 number)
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
                {"subUserName", "NIL"}}
        .dump();
}

// What went wrong besides a refused number; the bench fails when it is not empty.
struct Faults
{
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string &line)
    {
        std::lock_guard lock(mutex);
        if (lines.size() < 20)
            std::fprintf(stderr, "FAILED: %s\n", line.c_str());
        lines.push_back(line);
    }
};

// One checkout as the till saw it.
struct Checkout
{
    bool stored = false;
    qint64 number = 0;
    int tries = 0;
    double ms = 0;
};

// A till: one connection to each service process, used in turn, so that
// consecutive requests land on different processes when there are several.
class NumberingTill
{
public:
    NumberingTill(const std::vector<quint16> &ports, const std::string &cookie, const Options &options,
                  std::uint32_t seed, Faults &faults)
        : m_options(options)
        , m_faults(faults)
        , m_random(seed)
    {
        for (const quint16 port : ports)
            m_connections.push_back(std::make_unique<Till>(port, cookie));
    }

    Checkout checkOut(const std::string &productId)
    {
        Checkout checkout;
        const auto started = Clock::now();
        std::optional<qint64> counter = readCounters();
        for (int refusals = 0; counter;) {
            const bool lastTry = m_options.fourTries ? refusals == 3
                                                     : !Renumbering::anotherTryFits(Clock::now() - started);
            ++checkout.tries;
            const qint64 number = *counter + 1;
            const auto [status, reply] = call("POST", "/salesOrder/new", saleBody(productId, number));
            if (status == 201) {
                checkout.stored = true;
                checkout.number = number;
                break;
            }
            const Json refusal = Json::parse(reply, nullptr, false);
            if (status != 409 || !refusal.is_object() || !refusal.contains("numberTaken")) {
                m_faults.add("POST /salesOrder/new: " + std::to_string(status) + " " + reply.substr(0, 300));
                break;
            }
            if (lastTry)
                break;
            ++refusals;
            const auto carried = refusal.find("numSales");
            if (m_options.fourTries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20 + m_random() % 181));
                counter = readCounters();
            } else {
                std::this_thread::sleep_for(Renumbering::pause(refusals, Clock::now() - started, m_unit(m_random)));
                counter = carried != refusal.end() && carried->is_number_integer()
                    ? std::optional(carried->get<qint64>())
                    : readCounters();
            }
        }
        checkout.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        return checkout;
    }

private:
    std::pair<int, std::string> call(const std::string &method, const std::string &path, const std::string &body = {})
    {
        Till &till = *m_connections[m_next++ % m_connections.size()];
        return till.exchange(method, "/api/v1" + path, body);
    }

    // The three counters in turn, as the checkout reads them; the sales counter.
    std::optional<qint64> readCounters()
    {
        std::optional<qint64> sales;
        for (const auto &[path, key] : {std::pair{"/salesNum", "numSales"}, std::pair{"/purchasesNum", "numPurchases"},
                                        std::pair{"/estimatesNum", "numEstimates"}}) {
            const auto [status, reply] = call("GET", path);
            const Json body = Json::parse(reply, nullptr, false);
            if (status != 200 || !body.is_object() || !body.contains(key) || !body[key].is_number_integer()) {
                m_faults.add(std::string("GET ") + path + ": " + std::to_string(status) + " " + reply.substr(0, 300));
                return std::nullopt;
            }
            if (!sales)
                sales = body[key].get<qint64>();
        }
        return sales;
    }

    const Options &m_options;
    Faults &m_faults;
    std::mt19937 m_random;
    std::uniform_real_distribution<double> m_unit{0.0, 1.0};
    std::vector<std::unique_ptr<Till>> m_connections;
    std::size_t m_next = 0;
};

double at(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

struct RunFigures
{
    int checkouts = 0;
    int failed = 0;
    std::vector<qint64> stored;
};

// The tills signed in at once, each on its own thread as tills do at the start
// of a shift; their session cookies.
std::vector<std::string> signIn(quint16 port, int tills)
{
    std::vector<std::string> cookies(static_cast<std::size_t>(tills));
    std::vector<std::thread> threads;
    threads.reserve(cookies.size());
    for (std::size_t t = 0; t < cookies.size(); ++t)
        threads.emplace_back([&, t] { cookies[t] = Till(port).cookie(); });
    for (auto &thread : threads)
        thread.join();
    return cookies;
}

RunFigures runOnce(const Options &options, const std::vector<quint16> &ports, const std::string &productId,
                   const std::vector<std::string> &cookies, int run, Faults &faults)
{
    // Connected afresh for the run, so that none has stood idle past the service's limit.
    std::vector<std::unique_ptr<NumberingTill>> tills;
    for (std::size_t t = 0; t < cookies.size(); ++t)
        tills.push_back(std::make_unique<NumberingTill>(
            ports, cookies[t], options, std::uint32_t(7919 * (t + 1) + 104729 * std::size_t(run)), faults));

    std::mutex mutex;
    std::vector<Checkout> checkouts;
    std::vector<std::thread> threads;
    threads.reserve(tills.size());
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    const auto started = Clock::now();
    for (auto &till : tills) {
        threads.emplace_back([&, t = till.get()] {
            ++ready;
            while (!go)
                std::this_thread::yield();
            std::vector<Checkout> mine;
            for (int i = 0; i < options.sales; ++i)
                mine.push_back(t->checkOut(productId));
            std::lock_guard lock(mutex);
            checkouts.insert(checkouts.end(), mine.begin(), mine.end());
        });
    }
    while (ready < int(tills.size()))
        std::this_thread::yield();
    go = true;
    for (auto &thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    RunFigures figures;
    std::vector<double> ms, tries;
    int most = 0;
    for (const Checkout &checkout : checkouts) {
        ++figures.checkouts;
        if (!checkout.stored)
            ++figures.failed;
        else
            figures.stored.push_back(checkout.number);
        ms.push_back(checkout.ms);
        tries.push_back(checkout.tries);
        most = std::max(most, checkout.tries);
    }
    double triesSum = 0;
    for (const double t : tries)
        triesSum += t;
    std::printf("  %d checkouts in %.2f s: %d failed (%.1f %%); tries a checkout mean %.2f, max %d; checkout ms "
                "p50 %.0f, p99 %.0f, max %.0f\n",
                figures.checkouts, seconds, figures.failed, 100.0 * figures.failed / std::max(1, figures.checkouts),
                triesSum / std::max<double>(1, double(tries.size())), most, at(ms, 0.5), at(ms, 0.99), at(ms, 1.0));
    return figures;
}

Options parse(const QStringList &arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        const QString value = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        const auto number = [&] {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < 1)
                qFatal("%s needs a number above 0", qPrintable(name));
            ++i;
            return n;
        };
        if (name == QLatin1String("--db"))
            options.database = value, ++i;
        else if (name == QLatin1String("--processes"))
            options.processes = number();
        else if (name == QLatin1String("--tills"))
            options.tills = number();
        else if (name == QLatin1String("--sales"))
            options.sales = number();
        else if (name == QLatin1String("--runs"))
            options.runs = number();
        else if (name == QLatin1String("--four-tries"))
            options.fourTries = true;
        else if (name == QLatin1String("--service"))
            options.service = value, ++i;
        else
            qFatal("Unknown option %s", qPrintable(name));
    }
    return options;
}

// The stored sale numbers, as the database holds them.
std::vector<QString> storedNumbers(const QString &database)
{
    svc::Store store(QStringLiteral("bench-check"), false);
    QString error;
    if (!store.open(database, &error))
        qFatal("Cannot open %s: %s", qPrintable(database), qPrintable(error));
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("SELECT number FROM documents WHERE kind = 'sale'")))
        qFatal("Cannot read the stored numbers");
    std::vector<QString> numbers;
    while (query.next())
        numbers.push_back(query.value(0).toString());
    return numbers;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options = parse(app.arguments());
    if (!svc::credentials::initialise())
        return 1;
    QTemporaryDir dir;
    if (options.database.isEmpty())
        options.database = dir.filePath(QStringLiteral("numbers.sqlite"));
    std::printf("%d tills x %d sales back to back, %d run(s), %d service process(es) on %s, %s\n", options.tills,
                options.sales, options.runs, options.processes,
                options.database.startsWith(QLatin1String("postgres")) ? "PostgreSQL" : "a SQLite file",
                options.fourTries ? "four tries 20-200 ms apart, the counter read again"
                                  : "numbered again from the refusal, paced for the tills' budget");
    {
        svc::Store store(QStringLiteral("bench-seed"), false);
        QString error;
        if (!store.open(options.database, &error))
            qFatal("Cannot open %s: %s", qPrintable(options.database), qPrintable(error));
        seedShop(store, 1, productBody);
    }

    Faults faults;
    int checkouts = 0;
    int failed = 0;
    std::vector<qint64> stored;
    {
        ServiceProcesses services(options.service, options.database, options.processes);
        const std::vector<std::string> cookies = signIn(services.ports()[0], options.tills);
        Till reader(services.ports()[0]);
        const auto [status, reply] = reader.exchange("GET", "/api/v1/inventory/me?page=1&limit=20");
        const Json page = Json::parse(reply, nullptr, false);
        if (status != 200 || !page.is_object() || page.value("inventories", Json::array()).empty())
            qFatal("Cannot read the product: %d %s", status, reply.c_str());
        const std::string productId = page["inventories"][0].value("_id", std::string());
        for (int run = 0; run < options.runs; ++run) {
            const RunFigures figures = runOnce(options, services.ports(), productId, cookies, run, faults);
            checkouts += figures.checkouts;
            failed += figures.failed;
            stored.insert(stored.end(), figures.stored.begin(), figures.stored.end());
        }
    }

    // Each stored number once, the tills' and the database's the same, and none
    // missing from 1 to the highest: a refused checkout stores nothing and leaves no gap.
    std::set<qint64> distinct(stored.begin(), stored.end());
    if (distinct.size() != stored.size())
        faults.add(std::to_string(stored.size() - distinct.size()) + " numbers stored twice, as the tills saw it");
    std::set<qint64> inDatabase;
    const std::vector<QString> numbers = storedNumbers(options.database);
    for (const QString &number : numbers)
        inDatabase.insert(number.toLongLong());
    if (inDatabase.size() != numbers.size())
        faults.add(std::to_string(numbers.size() - inDatabase.size()) + " numbers stored twice in the database");
    if (inDatabase != distinct)
        faults.add("the database holds " + std::to_string(inDatabase.size()) + " sale numbers, the tills stored "
                   + std::to_string(distinct.size()));
    const qint64 highest = inDatabase.empty() ? 0 : *inDatabase.rbegin();
    const qint64 gaps = highest - qint64(inDatabase.size());
    if (gaps != 0)
        faults.add(std::to_string(gaps) + " numbers missing below the highest, " + std::to_string(highest));
    std::printf("\nall runs: %d checkouts, %d failed (%.2f %%); %zu sale numbers stored, each once: %s; "
                "gaps below the highest (%lld): %lld\n",
                checkouts, failed, 100.0 * failed / std::max(1, checkouts), numbers.size(),
                inDatabase.size() == numbers.size() ? "yes" : "no", qlonglong(highest), qlonglong(gaps));
    if (!faults.lines.empty()) {
        std::printf("%zu requests or checks FAILED\n", faults.lines.size());
        return 1;
    }
    return 0;
}
