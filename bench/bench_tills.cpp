// Twenty tills on loopback against real `pos-service serve` processes on one
// database: product pages at full speed, the same with sign-ins running beside
// them, then each till's working day in small (sign in, pages and searches, hold
// an order with kitchen-ticket appends, check out with the next sale number,
// optionally a report). A bounded number of requests; prints throughput and
// p50/p99 latency per request kind and the resident memory of each service
// process, checks that no request failed and that no kitchen-ticket entry or
// sale was lost or doubled, and exits non-zero otherwise.
//
//   bench_tills [--db PATH|postgres://...] [--processes N] [--products N]
//               [--tills N] [--pages N] [--rounds N] [--sign-in-threads N]
//               [--report-path /report] [--service PATH]
//
// The database is made afresh: a SQLite file in a temporary folder by default;
// a PostgreSQL database given by URL must be empty. Build in Release for figures.
#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include "benchshop.h"
#include "serviceprocesses.h"
#include "store/store.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

struct Options
{
    // Left empty, this makes main use a SQLite file in its temporary folder.
    QString database;
    int processes = 1;
    int products = 100000;
    int tills = 20;
    int pages = 2500; // product pages per till in the first two phases
    int rounds = 30; // working-day rounds per till
    int signInThreads = 2;
    std::string reportPath; // empty: no report read in the working day
    QString service = QStringLiteral(POS_SERVICE_BINARY);
};

// Name, bar code and expiry date follow from the index, so every run seeds the same catalogue.
// Product 123 is "Item 123 Dal 223g" (123 % 8 = 3, 100 + 123 = 223) with bar code 89100000123. The
// stock of 1,000,000 is far above the 600 units a default working day sells.
Json productBody(int i)
{
    static const char *const kinds[] = {"Masala", "Tea", "Rice", "Dal", "Soap", "Biscuits", "Oil", "Atta"};
    const std::string name = "Item " + std::to_string(i) + " " + kinds[i % 8] + " " + std::to_string(100 + i % 900)
        + "g";
    return Json{{"name", name},
                {"purchasePrice", "85.00"},
                {"sellingPrice", "100"},
                {"barCode", "89" + std::to_string(100000000 + i)},
                {"quantity", "1000000"},
                {"hsn", "0910"},
                {"id", nullptr},
                {"GSTRate", "5"},
                {"saleSGST", "2.38"},
                {"saleCGST", "2.38"},
                {"saleIGST", "4.76"},
                {"purchaseSGST", "1.00"},
                {"purchaseCGST", "1.00"},
                {"purchaseIGST", "2.00"},
                {"condition", true},
                {"baseSellingPrice", "95.24"},
                {"basePurchasePrice", "80.00"},
                {"sellerName", "Metro Cash & Carry"},
                {"available", true},
                {"GSTincluded", true},
                {"batchNumber", "B1"},
                {"mrp", "105"},
                {"subProducts", Json::array()},
                {"expiryDate", QDate(2027, 1, 1).addDays(i % 720).toString(Qt::ISODate).toStdString()}};
}

// Latencies by request kind, merged from every till.
class Latencies
{
public:
    // Takes the lock while merging. The reading methods below do not, so they belong after the
    // measuring threads have been joined.
    void add(const std::map<std::string, std::vector<double>> &more)
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[kind, values] : more)
            m_ms[kind].insert(m_ms[kind].end(), values.begin(), values.end());
    }
    // Sorts each list in place, and again on every call, since a later add appends unsorted
    // values. Each kind present must hold at least one value because the last one is printed as
    // the maximum; count and p99 create an empty list for an unknown kind, so call them with such
    // a name only after printing.
    void print(const char *phase, double seconds)
    {
        std::printf("\n%s: %.2f s\n", phase, seconds);
        std::printf("  %-14s %8s %10s %9s %9s %9s\n", "request", "count", "req/s", "p50 ms", "p99 ms", "max ms");
        for (auto &[kind, values] : m_ms) {
            std::sort(values.begin(), values.end());
            // For 1,000 values, 0.99 picks index 990; the bound keeps a share of 1.0 inside the
            // list.
            const auto at = [&](double p) {
                return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
            };
            std::printf("  %-14s %8zu %10.0f %9.2f %9.2f %9.2f\n", kind.c_str(), values.size(),
                        double(values.size()) / seconds, at(0.50), at(0.99), values.back());
        }
    }
    // Sorts for itself, so it does not depend on print having run, and gives 0 for a kind with no
    // values.
    double p99(const std::string &kind)
    {
        auto &values = m_ms[kind];
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[std::min(values.size() - 1, std::size_t(0.99 * double(values.size())))];
    }
    std::size_t count(const std::string &kind) { return m_ms[kind].size(); }

private:
    std::mutex m_mutex;
    std::map<std::string, std::vector<double>> m_ms;
};

// What went wrong anywhere; the bench fails when it is not empty.
struct Failures
{
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string &line)
    {
        std::lock_guard lock(mutex);
        // Only the first 20 are echoed, to keep a broken run readable, but all are stored and
        // counted in the final verdict.
        if (lines.size() < 20)
            std::fprintf(stderr, "FAILED: %s\n", line.c_str());
        lines.push_back(line);
    }
};

// One till: a connection to each service process, used in turn, so consecutive
// requests of one till land on different processes when there are several.
class MultiTill
{
public:
    // The first connection's set-up is what gets recorded as the sign-in; the other connections
    // are handed its cookie. The processes must therefore accept a session that was opened through
    // one of them.
    MultiTill(const std::vector<quint16> &ports, std::map<std::string, std::vector<double>> &ms, Failures &failures)
        : m_ms(ms)
        , m_failures(failures)
    {
        const auto started = Clock::now();
        m_connections.push_back(std::make_unique<Till>(ports[0]));
        record("sign-in", started);
        for (std::size_t i = 1; i < ports.size(); ++i)
            m_connections.push_back(std::make_unique<Till>(ports[i], m_connections[0]->cookie()));
    }

    // The reply body when the status is one of `accepted` (2xx by default); a failure otherwise.
    std::optional<Json> call(const char *kind, const std::string &method, const std::string &path,
                             const Json &body = Json(), std::initializer_list<int> accepted = {}, int *status = nullptr)
    {
        // With three connections the turns go 0, 1, 2, 0. The counter and the latency map have no
        // lock, so one MultiTill must be used by one thread at a time.
        Till &till = *m_connections[m_next++ % m_connections.size()];
        const auto started = Clock::now();
        const auto [code, reply] = till.exchange(method, "/api/v1" + path,
                                                 body.is_null() ? std::string() : body.dump());
        // Recorded before the status check and the parsing, so failed requests count in the
        // latencies and the till's own JSON work does not.
        record(kind, started);
        if (status)
            *status = code;
        // A status listed in accepted also returns its body, so a caller that allows 409 has to
        // look at status to tell it from success.
        const bool ok = code / 100 == 2 || std::find(accepted.begin(), accepted.end(), code) != accepted.end();
        if (!ok) {
            m_failures.add(method + " " + path + ": " + std::to_string(code) + " " + reply.substr(0, 300));
            return std::nullopt;
        }
        // Exceptions are off, so a reply that is not valid JSON comes back as a discarded value
        // inside the optional, not as nullopt.
        return Json::parse(reply, nullptr, false);
    }

    // A read whose reply is only counted, not parsed: the load phases measure the
    // service, not the tills' JSON reading. A failure when the status is not 200
    // or the body is not the list it asked for.
    void read(const char *kind, const std::string &path, std::string_view listOpening)
    {
        Till &till = *m_connections[m_next++ % m_connections.size()];
        const auto started = Clock::now();
        std::string opening;
        // Keeps just enough leading bytes to compare, however the reply is split: for a 16-byte
        // opening, parts of 10 and 100 bytes contribute 10 and then 6. The rest is received and
        // dropped.
        const int code = till.exchangeInto("GET", "/api/v1" + path, {}, [&](std::string_view part) {
            if (opening.size() < listOpening.size())
                opening.append(part.substr(0, listOpening.size() - opening.size()));
        });
        record(kind, started);
        // Comparing the opening as well catches a reply that has status 200 but is not the
        // expected list.
        if (code != 200 || opening != listOpening)
            m_failures.add("GET " + path + ": " + std::to_string(code));
    }

private:
    void record(const char *kind, Clock::time_point started)
    {
        m_ms[kind].push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }

    // Owned by the caller, which must keep the map alive and in place for as long as this object
    // records into it.
    std::map<std::string, std::vector<double>> &m_ms;
    Failures &m_failures;
    std::vector<std::unique_ptr<Till>> m_connections;
    std::size_t m_next = 0;
};

// Kot ids contain a space and colons, which cannot go into a path as they are: "09:00" after a
// space becomes "%2009%3A00".
std::string encoded(const std::string &text)
{
    return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

// A held line carries its product flat, as the till writes it: without the sub-product list.
Json heldLine(const Json &product, double quantity)
{
    // Drops every array or object value, not just one named key; plain values, nulls included, are
    // kept.
    Json flat = Json::object();
    for (const auto &[key, value] : product.items()) {
        if (!value.is_structured())
            flat[key] = value;
    }
    flat["quantityToBeSold"] = quantity;
    return Json{{"price", 100.0},     {"quantity", quantity}, {"product", flat},
                {"saleCGST", "2.38"}, {"saleSGST", "2.38"},   {"baseSellingPrice", "95.24"},
                {"saleIGST", "4.76"}, {"discountAmt", "0"},   {"originalbaseSellingPrice", "95.24"}};
}

Json heldBody(const std::string &kotId, const std::string &table, const Json &lines)
{
    return Json{{"userName", "Ravi"},     {"subUserName", nullptr},  {"orderReady", false},        {"id", "-1"},
                {"kotId", kotId},         {"orderItems", lines},     {"modeOfPayment", nullptr},   {"party", nullptr},
                {"reciverName", nullptr}, {"businessName", nullptr}, {"businessAddress", nullptr}, {"gst", nullptr},
                {"tableNo", table}};
}

// The name joins the mark and an index, as in "... append 1/0". The marks include the kot id and
// the step, so every entry of a run has its own name and the final check can spot one that is
// missing or repeated.
Json entries(const std::string &mark, int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{
            {"name", mark + "/" + std::to_string(i)}, {"quantity", 1.0}, {"createdAt", "2026-12-17 09:00:00.000"}});
    return list;
}

// Unlike a held line, a sale line refers to its product by id alone. The single cash payment of
// 100 equals the line's price times its quantity, so keep the two in step.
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

// A kot id in the tills' date-time form, one of its own for each till and round.
std::string kotIdOf(int till, int round)
{
    const QDateTime base(QDate(2026, 12, 17), QTime(9, 0));
    // Each till gets a block of 100,000 ms, so ids stay distinct while rounds are below 100,000.
    // Till 3 in round 7 is 300,007 ms after nine, which reads 09:05:00.007.
    return base.addMSecs(qint64(till) * 100000 + round)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        .toStdString();
}

// Both the load and the check after it build their entries from these counts. As set, a ticket
// ends with 2 + 2 × 1 = 4 entries.
constexpr int kEntriesOpened = 2;
constexpr int kAppends = 2;
constexpr int kEntriesPerAppend = 1;

// The seconds the tills took for their pages.
double runPages(const Options &options, const ServiceProcesses &services, Latencies &latencies, Failures &failures,
                int signInThreads)
{
    const std::vector<quint16> &ports = services.ports();
    std::vector<std::unique_ptr<MultiTill>> tills;
    // One map per thread lets the threads record without a lock. It gets its full size here
    // because the tills keep references to its elements, which a later resize would invalidate.
    std::vector<std::map<std::string, std::vector<double>>> ms(std::size_t(options.tills + signInThreads));
    tills.reserve(std::size_t(options.tills));
    // Tills are signed in one after another before the clock starts, so the timed part begins with
    // every connection open.
    for (int t = 0; t < options.tills; ++t)
        tills.push_back(std::make_unique<MultiTill>(ports, ms[std::size_t(t)], failures));
    // Discards the latencies of those set-up sign-ins, so "sign-in" in this phase covers just the
    // threads that sign in repeatedly. Clearing empties the maps but leaves them in place, so the
    // tills' references stay valid.
    for (auto &m : ms)
        m.clear();
    std::atomic<bool> pagesDone{false};
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(options.tills) + std::size_t(signInThreads));
    const double cpuBefore = services.cpuSeconds();
    const auto started = Clock::now();
    for (int t = 0; t < options.tills; ++t) {
        threads.emplace_back([&, t] {
            // Seeding with the till's number repeats the same page sequence on every run. At 20
            // products a page, pages 1 to 200 cover 4,000 products; with a smaller catalogue the
            // later pages are empty.
            std::mt19937 random{std::uint32_t(t)};
            for (int i = 0; i < options.pages; ++i)
                tills[std::size_t(t)]->read("product page",
                                            "/inventory/me?page=" + std::to_string(1 + random() % 200) + "&limit=20",
                                            R"({"inventories":[)");
        });
    }
    for (int s = 0; s < signInThreads; ++s) {
        threads.emplace_back([&, s] {
            auto &mine = ms[std::size_t(options.tills) + std::size_t(s)];
            // Spreads the sign-in threads over the processes: with two processes, threads 0, 1 and
            // 2 use the first, the second and the first again.
            Till till(ports[std::size_t(s) % ports.size()]);
            while (!pagesDone) {
                const auto at = Clock::now();
                till.signIn();
                mine["sign-in"].push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
            }
        });
    }
    // The tills' threads were added first, so the first options.tills entries are theirs. Waiting
    // for them alone fixes the end of the measured time while the sign-ins are still running.
    for (int t = 0; t < options.tills; ++t)
        threads[std::size_t(t)].join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = services.cpuSeconds() - cpuBefore;
    // Set after the time and CPU readings. Each sign-in thread finishes the request it is in
    // before it sees the flag, and that wait stays out of the phase's seconds.
    pagesDone = true;
    for (std::size_t t = std::size_t(options.tills); t < threads.size(); ++t)
        threads[t].join();
    for (const auto &m : ms)
        latencies.add(m);
    latencies.print(signInThreads ? "Product pages with sign-ins beside them" : "Product pages", seconds);
    // The CPU figure covers everything the service did, so dividing it by pages makes sense only
    // when no sign-ins shared the time.
    if (!signInThreads) {
        std::printf("  service CPU: %.1f s, %.3f ms a page (%u cores here)\n", cpu,
                    1000.0 * cpu / double(latencies.count("product page")), std::thread::hardware_concurrency());
    }
    return seconds;
}

// Runs every till's rounds in parallel, prints their latencies, then reads the database back
// through the service and compares it with what was sent. The comparison expects a database with
// no sales, tickets or held orders, so this can run once per database.
void runWorkingDay(const Options &options, const std::vector<quint16> &ports, Failures &failures)
{
    std::mutex soldMutex;
    std::vector<qint64> sold;
    std::vector<std::map<std::string, std::vector<double>>> ms(std::size_t(options.tills));
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(options.tills));
    static const std::vector<std::string> keywords{"masala", "item 123", "89100004", "tea 1", "biscuits", "dal 55"};
    const auto started = Clock::now();
    std::string productId;
    for (int t = 0; t < options.tills; ++t) {
        threads.emplace_back([&, t] {
            // Built inside the thread and not cleared afterwards, so here the tills' own sign-ins
            // are part of the printed figures and of the elapsed time.
            MultiTill till(ports, ms[std::size_t(t)], failures);
            std::mt19937 random{std::uint32_t(1000 + t)};
            const auto first = till.call("product page", "GET", "/inventory/me?page=1&limit=20");
            // A till without products gives up the whole day. The total of sales checked at the
            // end then falls short, so an empty catalogue cannot pass unnoticed.
            if (!first || (*first)["inventories"].empty())
                return;
            const Json products = (*first)["inventories"];
            for (int round = 0; round < options.rounds; ++round) {
                for (int i = 0; i < 3; ++i)
                    till.call("product page", "GET",
                              "/inventory/me?page=" + std::to_string(1 + random() % 200) + "&limit=20");
                till.call("search", "GET",
                          "/inventory/me?page=1&limit=20&keyword=" + encoded(keywords[random() % keywords.size()]));
                const std::string kotId = kotIdOf(t, round);
                const std::string table = std::to_string(1 + t);
                // One product from the first page serves the round's hold, its update and the
                // sale.
                const Json &product = products[random() % products.size()];
                till.call("hold", "POST", "/billingorder/new",
                          heldBody(kotId, table, Json::array({heldLine(product, 1.0)})));
                till.call("kot new", "POST", "/kot/new",
                          Json{{"kotId", kotId}, {"item", entries(kotId + " opened", kEntriesOpened)}});
                // The appends of one ticket go out in sequence, but a till switches connection on
                // each call, so with several processes they reach different ones.
                for (int a = 0; a < kAppends; ++a) {
                    till.call("kot append", "PUT", "/kot/" + encoded(kotId),
                              Json{{"item", entries(kotId + " append " + std::to_string(a), kEntriesPerAppend)}});
                }
                till.call("hold update", "PUT", "/billingorder/" + encoded(kotId),
                          heldBody(kotId, table, Json::array({heldLine(product, 1.0), heldLine(products[0], 2.0)})));
                // The next number from the counter; a number another till took first is
                // asked again after a moment, as twenty tills racing for one number do.
                for (int attempt = 0; attempt < 2000; ++attempt) {
                    const auto counter = till.call("sales counter", "GET", "/salesNum");
                    if (!counter)
                        break;
                    // The counter holds the last number used, so a counter of 41 leads to a try
                    // for 42; a reply without the field leads to 1.
                    const qint64 number = counter->value("numSales", qint64(0)) + 1;
                    int status = 0;
                    // Several tills can read the same counter value and ask for the same number.
                    // Accepting 409 keeps the losers of that race out of the failures and sends
                    // them round the loop again.
                    const auto sale = till.call("checkout", "POST", "/salesOrder/new",
                                                saleBody(product.value("_id", std::string()), number), {409}, &status);
                    // A number enters the list only after a 2xx answer, so the list is the tills'
                    // own record of the sales they were told had succeeded.
                    if (sale && status / 100 == 2) {
                        std::lock_guard lock(soldMutex);
                        sold.push_back(number);
                        break;
                    }
                    // Any other refusal has already been recorded by call, so trying again would
                    // only repeat it.
                    if (!sale)
                        break;
                    // A random wait of 0 to 4,999 µs pulls apart tills that collided, so they are
                    // less likely to ask in step again.
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
                }
                // Sent even when the checkout failed, so a lost sale does not also show up as a
                // held order left behind.
                till.call("hold delete", "DELETE", "/billingOrder/" + encoded(kotId));
                if (!options.reportPath.empty())
                    till.call("report", "GET", options.reportPath);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    Latencies latencies;
    for (const auto &m : ms)
        latencies.add(m);
    latencies.print("Working day", seconds);
    if (options.reportPath.empty())
        std::printf("  (no report read; --report-path /report adds one to each round)\n");

    // Nothing lost or doubled: every ticket holds exactly what was sent to it,
    // sales are numbered 1..N each once, and no held order is left.
    std::map<std::string, std::vector<double>> checkMs;
    // Has its own latency map, so the checking requests do not mix with the figures printed above.
    MultiTill checker(ports, checkMs, failures);
    for (int t = 0; t < options.tills; ++t) {
        for (int round = 0; round < options.rounds; ++round) {
            const std::string kotId = kotIdOf(t, round);
            const auto kot = checker.call("check", "GET", "/kot/" + encoded(kotId));
            if (!kot)
                continue;
            // A multiset ignores the order of entries but keeps repeats; a plain set would hide an
            // entry stored twice.
            std::multiset<std::string> names;
            for (const Json &entry : (*kot)["kot"]["item"])
                names.insert(entry.value("name", std::string()));
            std::multiset<std::string> expected;
            for (const Json &entry : entries(kotId + " opened", kEntriesOpened))
                expected.insert(entry["name"].get<std::string>());
            for (int a = 0; a < kAppends; ++a) {
                for (const Json &entry : entries(kotId + " append " + std::to_string(a), kEntriesPerAppend))
                    expected.insert(entry["name"].get<std::string>());
            }
            // Compares the names themselves, so a ticket with the right number of entries but a
            // wrong one fails as well.
            if (names != expected)
                failures.add("kitchen ticket " + kotId + " holds " + std::to_string(names.size()) + " entries, not "
                             + std::to_string(expected.size()) + " as sent");
        }
    }
    std::sort(sold.begin(), sold.end());
    // After sorting, position i must hold i + 1. For 1, 2, 2, 4 the third position holds 2 instead
    // of 3 and is reported; the loop stops there because one gap or repeat would shift the numbers
    // after it.
    for (std::size_t i = 0; i < sold.size(); ++i) {
        if (sold[i] != qint64(i) + 1) {
            failures.add("sale numbers are not 1.." + std::to_string(sold.size()) + " each once (at "
                         + std::to_string(i + 1) + ": " + std::to_string(sold[i]) + ")");
            break;
        }
    }
    // Compares the service's own count with the tills' record. A reply without the field reads as
    // -1, which cannot equal a count of sales.
    if (const auto counter = checker.call("check", "GET", "/salesNum");
        counter && counter->value("numSales", qint64(-1)) != qint64(sold.size()))
        failures.add("the sales counter says " + counter->dump() + " after " + std::to_string(sold.size()) + " sales");
    // Needed beside the numbering check: 599 sales numbered 1 to 599 are in perfect order and
    // still one short of 20 × 30.
    if (sold.size() != std::size_t(options.tills) * std::size_t(options.rounds))
        failures.add(std::to_string(sold.size()) + " sales of " + std::to_string(options.tills * options.rounds));
    if (const auto held = checker.call("check", "GET", "/billingOrder/all"); held) {
        std::size_t left = 0;
        // The held orders are spread over the arrays of the reply's object, so their sizes are
        // summed; other values count as nothing.
        for (const auto &[key, value] : held->items())
            left += value.is_array() ? value.size() : 0;
        if (left != 0)
            failures.add(std::to_string(left) + " held orders left after every one was checked out");
    }
    // Printed whatever the checks found; the verdict comes from the failures, which main looks at
    // last.
    std::printf("  checked: %d kitchen tickets of %d entries each, %zu sales numbered 1..%zu\n",
                options.tills * options.rounds, kEntriesOpened + kAppends * kEntriesPerAppend, sold.size(),
                sold.size());
}

Options parse(const QStringList &arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        // Only looks ahead. The branch that uses the value must also step past it, either through
        // number() or with its own increment; otherwise the value would be read as the next option
        // and end the run as unknown.
        const QString value = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        const auto number = [&] {
            bool ok = false;
            const int n = value.toInt(&ok);
            // Zero is allowed, so a phase can be switched off with --pages 0 or --rounds 0;
            // processes and tills are raised to at least 1 below.
            if (!ok || n < 0)
                qFatal("%s needs a number", qPrintable(name));
            ++i;
            return n;
        };
        if (name == QLatin1String("--db"))
            options.database = value, ++i;
        else if (name == QLatin1String("--processes"))
            options.processes = std::max(1, number());
        else if (name == QLatin1String("--products"))
            options.products = number();
        else if (name == QLatin1String("--tills"))
            options.tills = std::max(1, number());
        else if (name == QLatin1String("--pages"))
            options.pages = number();
        else if (name == QLatin1String("--rounds"))
            options.rounds = number();
        else if (name == QLatin1String("--sign-in-threads"))
            options.signInThreads = number();
        else if (name == QLatin1String("--report-path"))
            options.reportPath = value.toStdString(), ++i;
        else if (name == QLatin1String("--service"))
            options.service = value, ++i;
        else
            qFatal("Unknown option %s", qPrintable(name));
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Line by line, so what was measured is there even when a check ends the run.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options = parse(app.arguments());
    if (!svc::credentials::initialise())
        return 1;
    // Declared ahead of the service processes so that the folder is removed after they have been
    // destroyed.
    QTemporaryDir dir;
    if (options.database.isEmpty())
        options.database = dir.filePath(QStringLiteral("tills.sqlite"));

    std::printf("%d tills, %d products, %d service process(es) on %s\n", options.tills, options.products,
                options.processes,
                options.database.startsWith(QLatin1String("postgres")) ? "PostgreSQL" : "a SQLite file");
    {
        // Seeded with the service's own store, with the real password cost.
        svc::Store store(QStringLiteral("bench-seed"), false);
        // The seeding store lives in this block alone, so it is gone before the service processes
        // open the same database.
        QString error;
        if (!store.open(options.database, &error))
            qFatal("Cannot open %s: %s", qPrintable(options.database), qPrintable(error));
        std::printf("seeded in %.1f s\n", seedShop(store, options.products, productBody));
    }

    // Declared outside the next block because the verdict is read after the services in it are
    // gone.
    Failures failures;
    {
        ServiceProcesses services(options.service, options.database, options.processes);
        services.printMemory("at start");
        // Each page phase has its own latencies, so the p99 with sign-ins beside it is not blended
        // with the undisturbed one.
        Latencies pages;
        const double pageSeconds = runPages(options, services, pages, failures, 0);
        Latencies withSignIns;
        runPages(options, services, withSignIns, failures, options.signInThreads);
        // Comes last because it writes; the page phases before it read products and sign in, so
        // the sale numbers still start at 1.
        runWorkingDay(options, services.ports(), failures);
        std::printf("\n");
        services.printMemory("after the load");

        // The targets are printed for comparison; missing one does not change the exit status,
        // which depends on the failures alone.
        std::printf(
            "\ntargets: product page %.0f req/s (>= 8000), p99 %.2f ms (<= 20); with sign-ins p99 %.2f ms (<= 20)\n",
            double(pages.count("product page")) / pageSeconds, pages.p99("product page"),
            withSignIns.p99("product page"));
    }
    // Every load and checking thread has ended by now, so the list is read without its lock.
    if (!failures.lines.empty()) {
        std::printf("%zu requests or checks FAILED\n", failures.lines.size());
        return 1;
    }
    std::printf("no request failed; nothing lost or doubled\n");
    return 0;
}
