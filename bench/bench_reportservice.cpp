// The service answering its longest replies, read over loopback by a signed-in
// till, beside the same requests' statements run straight on the same database
// (databaseonly.h):
// - a month's sale report: 10,000 sales in December among 10,000 of November,
//   each with two lines carrying their products (target: 100 ms);
// - the held-order board: 1,000 held orders of four lines (target: 30 ms), with
//   the heap in use before and after;
// - a report of 100,000 sales in one range, once, with how much the process's
//   resident memory grew while it was sent (target: under 50 MB).
//
//   bench_reportservice [--db postgres://...] [google benchmark options]
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include "benchshop.h"
#include "databaseonly.h"
#include "ratioreporter.h"
#include "store/billingstore.h"
#include "store/documentstore.h"
#include "interleaved.h"

namespace {

using bench::BenchShop;
using bench::Json;
using bench::Till;

// Also keeps invoice numbers apart: November takes 1 to 10000, December 10001 to 20000, and the
// long range starts at 100001.
constexpr int kSalesPerMonth = 10000;
constexpr int kHeldOrders = 1000;
constexpr int kLongRangeSales = 100000;

// Colons in the times are percent-encoded. December's sales lie 267.84 seconds apart, so the last
// one, at about 23:55:32 on the 31st, still falls before the end given here.
const std::string kDecember = "/api/v1/report?start_date=2024-12-01T00%3A00%3A00.000Z"
                              "&end_date=2024-12-31T23%3A59%3A59.000&type=sale";
// The year's sales are seeded up to, but not including, midnight at the start of 31 December, so
// all of them fall inside this range.
const std::string kLongRange = "/api/v1/report?start_date=2025-01-01T00%3A00%3A00.000Z"
                               "&end_date=2025-12-31T23%3A59%3A59.000&type=sale";
const std::string kBoard = "/api/v1/billingOrder/all";

// Apart from the number in the name, every product is the same, which gives stored lines of nearly
// equal size.
Json productBody(int i)
{
    return Json{{"name", "Basmati Rice Premium " + std::to_string(i)},
                {"purchasePrice", "95"},
                {"sellingPrice", "105"},
                {"barCode", nullptr},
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

// The product is taken by value because the sold quantity is written into it; the caller's copy
// stays as it was and can serve other lines.
Json lineOf(Json product, int quantity)
{
    product["quantityToBeSold"] = quantity;
    return Json{{"price", 105},       {"quantity", quantity}, {"product", std::move(product)},
                {"saleCGST", "2.50"}, {"saleSGST", "2.50"},   {"baseSellingPrice", "100.00"},
                {"saleIGST", "5.00"}, {"discountAmt", "0"},   {"originalbaseSellingPrice", "100.0"}};
}

// A stored sale as the sale route keeps it: its lines with the products as they stood.
Json saleRecord(const QString &id, const QString &businessId, int number, qint64 createdMs,
                const std::vector<Json> &products)
{
    // Quantities 1 and 2 at a price of 105 make 105 + 210 = 315, the amount repeated in the
    // payment, in the record's total and in seedSales' row. Change the lines or the price and
    // those figures must follow.
    Json lines = Json::array();
    // Neighbouring products are used, wrapping at the end: with 50 products, sale 49 gets products
    // 49 and 0. The list must not be empty, as its size is the divisor.
    for (int line = 0; line < 2; ++line)
        lines.push_back(lineOf(products[std::size_t((number + line) % int(products.size()))], 1 + line));
    // Text form of the same instant as the row's createdMs, in UTC with milliseconds, such as
    // "2024-12-01T00:00:00.000Z".
    const std::string at =
        QDateTime::fromMSecsSinceEpoch(createdMs, QTimeZone::utc()).toString(Qt::ISODateWithMs).toStdString();
    return Json{{"_id", id.toStdString()},
                {"user", businessId.toStdString()},
                {"invoiceNum", std::to_string(number)},
                {"kotId", nullptr},
                {"orderItems", std::move(lines)},
                {"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 315.0}, {"_id", id.toStdString()}}})},
                {"party", nullptr},
                {"reciverName", nullptr},
                {"businessName", nullptr},
                {"businessAddress", nullptr},
                {"gst", nullptr},
                {"subUserName", "NIL"},
                {"total", 315.0},
                {"createdAt", at},
                {"updatedAt", at}};
}

// Collects the records into a vector so that the seeding can pick products by position.
std::vector<Json> productsOf(svc::Store &store, const QString &businessId)
{
    std::vector<Json> products;
    for (const Json &record : svc::ProductStore(store).byName(businessId))
        products.push_back(record);
    return products;
}

// `count` sales spread evenly from `from` to `until`, numbered on from `firstNumber`.
void seedSales(svc::Store &store, const QString &businessId, const QDateTime &from, const QDateTime &until, int count,
               int firstNumber)
{
    // Read once before the writing starts; each sale then copies what it needs from this list.
    const std::vector<Json> products = productsOf(store, businessId);
    svc::DocumentStore documents(store);
    // One transaction covers all the sales, so the database commits once and not up to 100,000
    // times.
    svc::WriteTransaction transaction(store.database());
    const qint64 start = from.toMSecsSinceEpoch();
    const qint64 span = until.toMSecsSinceEpoch() - start;
    for (int i = 0; i < count; ++i) {
        svc::DocumentRow row;
        row.id = svc::credentials::newId();
        row.businessId = businessId;
        row.kind = svc::DocumentKind::Sale;
        row.number = QString::number(firstNumber + i);
        // Multiplying before dividing keeps the spacing even, and the product fits in 64 bits:
        // about 3.1e10 ms times 99,999 for the longest range. i stays below count, so `until`
        // itself is never used and two months that touch do not overlap.
        row.createdMs = start + span * i / count;
        row.total = 315;
        // The record repeats the row's id, number and time, so both are built from the same
        // values.
        row.record = saleRecord(row.id, businessId, firstNumber + i, row.createdMs, products);
        documents.insert(row);
    }
    transaction.commit();
}

// The board's held orders as the tills hold them: four lines each, the products in them.
void seedHeldOrders(svc::Store &store, const QString &businessId)
{
    const std::vector<Json> products = productsOf(store, businessId);
    svc::BillingStore orders(store);
    svc::WriteTransaction transaction(store.database());
    // Orders are given times one millisecond apart, the last of them a millisecond before now, so
    // no two share a creation time.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - kHeldOrders;
    for (int i = 0; i < kHeldOrders; ++i) {
        // Adding 10 keeps minutes and seconds at two digits. Those repeat, as for orders 0 and 50,
        // both at 10:10:10, but the last part is 100 + i and keeps the ids distinct: ".100" and
        // ".150".
        const std::string kotId = "2026-12-16 10:" + std::to_string(10 + i / 60 % 50) + ":"
            + std::to_string(10 + i % 50) + "." + std::to_string(100 + i);
        Json lines = Json::array();
        // Each order takes the next four products, wrapping at the end: with 50 products, order 12
        // gets 48, 49, 0 and 1. The quantities are 1, 2, 3 and 1.
        for (int line = 0; line < 4; ++line)
            lines.push_back(lineOf(products[std::size_t((i * 4 + line) % int(products.size()))], 1 + line % 3));
        const Json record{{"_id", svc::credentials::newId().toStdString()},
                          {"userName", "Asha"},
                          {"orderReady", false},
                          {"id", "-1"},
                          {"kotId", kotId},
                          {"orderItems", std::move(lines)},
                          {"tableNo", std::to_string(1 + i % 40)},
                          {"user", businessId.toStdString()},
                          {"createdAt", "2026-12-16T04:40:00.000Z"},
                          {"updatedAt", "2026-12-16T04:40:00.000Z"},
                          {"__v", 0}};
        orders.insertHeld(businessId, QString::fromStdString(kotId), record, start + i);
    }
    transaction.commit();
}

// User and system time of all the process's threads together. The service runs on a thread of this
// process, so the figure holds its work and the till's reading alike.
double processCpuMs()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A line of /proc/self/status in MB ("RssAnon", "RssFile").
double statusMb(const char *key)
{
    // Gives 0 both when the file can't be opened and when the key isn't in it.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Tabs and padding are collapsed first, so "RssAnon:   20480 kB" splits into "RssAnon:",
        // "20480" and "kB", and the result is 20. Comparing with the colon included keeps a key
        // from matching a longer one.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == QByteArray(key) + ':')
            return parts[1].toDouble() / 1024;
    }
    return 0;
}

// Counts the bytes handed out from malloc's arenas. Large blocks that malloc maps on their own are
// kept in another field and are not in this figure.
double heapInUseMb()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// A single iteration per repetition lets the counters set in a benchmark's body describe exactly
// one request. Ten repetitions are then reduced to the library's aggregates, the median among
// them, plus the smallest value added here.
template<class Benchmark>
void medianOfRepetitions(Benchmark *benchmark)
{
    benchmark->Iterations(1)
        ->Repetitions(10)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

// The request over HTTP, with the process's CPU time and the heap in use after it
// against before it; and its statements straight on the database.
void registerRequest(const std::string &database, const std::string &name, Till &till, const std::string &path,
                     BenchShop &shop, const QString &databaseName,
                     std::vector<std::unique_ptr<bench::DatabaseReplay>> &replays)
{
    // The lambda runs only after this function has returned, so it holds its own copy of the path.
    // The till is held by reference and must live until the benchmarks have run.
    medianOfRepetitions(
        benchmark::RegisterBenchmark((database + "/http/" + name).c_str(), [&till, path](benchmark::State &state) {
            std::size_t bytes = 0;
            double cpuMs = 0;
            double heapGrowthMb = 0;
            for (auto _ : state) {
                // Cleared for each request, so that the counter shows the size of one reply and
                // not a sum.
                bytes = 0;
                // The heap is read first before the request and last after it, which keeps the
                // cost of those readings out of the CPU figure.
                const double heapBefore = heapInUseMb();
                const double cpuBefore = processCpuMs();
                // The body arrives in parts that are only counted, so this code keeps no copy of
                // the reply that would show up as heap growth.
                const int status = till.exchangeInto("GET", path, {},
                                                     [&bytes](std::string_view part) { bytes += part.size(); });
                // Set anew by each request, and may be compared with the wall time: a larger CPU
                // figure means that threads worked at the same time.
                cpuMs = processCpuMs() - cpuBefore;
                heapGrowthMb = heapInUseMb() - heapBefore;
                if (status != 200) {
                    state.SkipWithError("the request was refused");
                    return;
                }
            }
            state.counters["reply_bytes"] = double(bytes);
            state.counters["process_cpu_ms"] = cpuMs;
            state.counters["heap_after_mb"] = heapGrowthMb;
        }));
    // Worked out at registration, outside any timing, from the same path the HTTP benchmark asks
    // for, so that the two results can be set side by side.
    const auto statements = bench::statementsOf(shop.service(),
                                                QByteArray::fromStdString(till.requestBytes("GET", path)));
    replays.push_back(bench::replayOf(databaseName, statements));
    // The vector may move its elements when the next request is registered, but the replay each
    // one points to stays in place. The caller must keep the vector until the benchmarks have run.
    bench::DatabaseReplay *replay = replays.back().get();
    medianOfRepetitions(
        benchmark::RegisterBenchmark((database + "/database/" + name).c_str(), [replay](benchmark::State &state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(replay->run());
        }));
}

// One report of 100,000 sales: its time, and the most the process's resident
// memory grew while it was sent (the till drops what it reads).
void measureLongRange(BenchShop &shop, const Till &signedIn, const QString &databaseName)
{
    // Qt allows a database connection to be used only from the thread that opened it, so the
    // seeding is handed to the service's thread.
    shop.onServiceThread([&] {
        seedSales(shop.service().store(), QString::fromStdString(signedIn.userId()),
                  QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()),
                  QDateTime(QDate(2025, 12, 31), QTime(0, 0), QTimeZone::utc()), kLongRangeSales, 100001);
    });
    // The seeding may take longer than the service lets a connection idle (on
    // PostgreSQL it does): the report goes over a connection opened after it.
    Till till(shop.port(), signedIn.cookie());
    const auto statements = bench::statementsOf(shop.service(),
                                                QByteArray::fromStdString(till.requestBytes("GET", kLongRange)));
    const auto replay = bench::replayOf(databaseName, statements);
    QElapsedTimer timer;
    timer.start();
    // Runs before the memory readings below, so whatever it leaves in memory counts towards the
    // "before" figures and not towards the report's growth.
    replay->run();
    const double databaseMs = double(timer.nsecsElapsed()) / 1e6;

    // Hands freed heap pages back to the system. Otherwise the report could fill pages still
    // resident from the seeding, and its growth would look smaller than it is.
    malloc_trim(0);
    // Resident memory in two parts: the process's own (heap, stacks) and the mapped
    // database file, which SQLite reads through (page cache the system may drop).
    const double ownBefore = statusMb("RssAnon");
    const double fileBefore = statusMb("RssFile");
    // Atomic because this thread clears it while the sampler is reading it.
    std::atomic<bool> sending{true};
    // Needs no lock: only the sampler touches it while that thread runs, and this thread reads it
    // after the join.
    double ownPeak = ownBefore;
    // A second thread does the watching because this one is busy reading the reply. The peak is
    // the highest of samples taken about a millisecond apart.
    std::thread sampler([&] {
        while (sending) {
            ownPeak = std::max(ownPeak, statusMb("RssAnon"));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::size_t bytes = 0;
    timer.restart();
    // As in registerRequest, the parts are counted and dropped, so the reply's full size does not
    // add to the memory being watched.
    const int status = till.exchangeInto("GET", kLongRange, {},
                                         [&bytes](std::string_view part) { bytes += part.size(); });
    // Taken before the sampler is stopped, so the wait for its last sleep is not part of the
    // request's time.
    const double httpMs = double(timer.nsecsElapsed()) / 1e6;
    // Must come before the join, which would otherwise wait for a loop that never ends.
    sending = false;
    sampler.join();
    // The "after" figures are read here, once the sampler has finished. Reply size is in units of
    // 1,000,000 bytes, while the memory figures come from kB divided by 1024.
    std::printf("\n%d sales in one report: HTTP %d, %.1f MB in %.0f ms (database alone %.0f ms, %.1fx);\n"
                "  the process's own resident memory %.1f MB before, at most %.1f MB while it was sent (+%.1f MB),"
                " %.1f MB after;\n  the mapped database file's resident pages %.1f MB before, %.1f MB after\n",
                kLongRangeSales, status, double(bytes) / 1e6, httpMs, databaseMs, httpMs / databaseMs, ownBefore,
                ownPeak, ownPeak - ownBefore, statusMb("RssAnon"), fileBefore, statusMb("RssFile"));
}

} // namespace

int main(int argc, char **argv)
{
    // Set before anything in main works with local time, so that results do not depend on the
    // machine's time zone.
    qputenv("TZ", "UTC");
    QCoreApplication app(argc, argv);
    bench::initializeInterleaved(argc, argv);
    if (!svc::credentials::initialise())
        return 1;
    QString database;
    // Stops one short of the end because the option needs a value after it: a last "--db" with
    // nothing behind it is ignored. If given twice, the later one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--db")
            database = QString::fromLocal8Bit(argv[i + 1]);
    }
    // Declared before the shop and so destroyed after it; the folder with the SQLite file is
    // removed only when the shop is gone.
    QTemporaryDir dir;
    if (database.isEmpty())
        database = dir.filePath(QStringLiteral("bench.sqlite"));
    const std::string label = database.startsWith(QLatin1String("postgres")) ? "postgres" : "sqlite_file";

    // The 50 products are what the seeding draws its lines from, so there must be at least one.
    BenchShop shop(database, 50, productBody);
    Till till(shop.port());
    // The till's user is the business under which all records are seeded, so its own requests find
    // them.
    const QString businessId = QString::fromStdString(till.userId());
    shop.onServiceThread([&] {
        svc::Store &store = shop.service().store();
        // November ends at the very instant December begins; seedSales leaves out its end, so that
        // instant belongs to December alone.
        seedSales(store, businessId, QDateTime(QDate(2024, 11, 1), QTime(0, 0), QTimeZone::utc()),
                  QDateTime(QDate(2024, 12, 1), QTime(0, 0), QTimeZone::utc()), kSalesPerMonth, 1);
        seedSales(store, businessId, QDateTime(QDate(2024, 12, 1), QTime(0, 0), QTimeZone::utc()),
                  QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()), kSalesPerMonth, kSalesPerMonth + 1);
        seedHeldOrders(store, businessId);
        // Refreshes the planner's statistics after the bulk inserts. It follows the seeding's
        // commits, as PostgreSQL refuses VACUUM inside a transaction.
        QSqlQuery analyse(store.database());
        analyse.exec(store.isPostgres() ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
    });

    for (const auto &[path, key, expected] :
         {std::tuple{kDecember, "sales", kSalesPerMonth}, std::tuple{kBoard, "allBillingOrder", kHeldOrders}}) {
        const auto [status, body] = till.exchange("GET", path);
        // Parsing without exceptions turns a malformed body into a value that is no object, which
        // counts as 0 records.
        const Json reply = Json::parse(body, nullptr, false);
        const std::size_t count = reply.is_object() && reply[key].is_array() ? reply[key].size() : 0;
        std::fprintf(stderr, "%s: HTTP %d, %zu records, %zu bytes\n", path.c_str(), status, count, body.size());
        // Ends the program before anything is timed if a reply holds fewer or more records than
        // were seeded, as its timing would then describe another workload.
        if (count != std::size_t(expected))
            return 1;
    }

    // Owns the replays that the registered benchmarks point to, so it has to outlive the run
    // below.
    std::vector<std::unique_ptr<bench::DatabaseReplay>> replays;
    registerRequest(label, "month_of_sales", till, kDecember, shop, database, replays);
    registerRequest(label, "held_orders_1000", till, kBoard, shop, database, replays);
    // Done after the last write of the seeding and before the first timed request.
    if (label == "postgres")
        bench::settlePostgres(database);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Comes last because it adds 100,000 sales to the same database, which would change what the
    // other benchmarks measure.
    measureLongRange(shop, till, database);
    return 0;
}
