// A product page ("/inventory/me?page=1&limit=20") asked by 20 tills at once, each on
// its own keep-alive connection, against a service on a SQLite file with 10,000
// products: pages per second over all connections and the latency of one page.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "benchshop.h"
#include "interleaved.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

// Sets how many products the shop is filled with, productBody being asked for each one's body.
constexpr int kProducts = 10000;
// Both the number of tills and the number of benchmark threads, which have to agree because each
// thread picks its till by its index. The benchmark's name spells out 20 by hand.
constexpr int kConnections = 20;

// Bodies vary in name, bar code and quantity only: i = 100 gives bar code "89100000100" and
// quantity "3" (100 % 97). The bar code grows with i, so no two products share one.
Json productBody(int i)
{
    const std::string name = "Item " + std::to_string(i) + " Masala 100g";
    return Json{{"name", name},
                {"purchasePrice", "85.00"},
                {"sellingPrice", "100"},
                {"barCode", "89" + std::to_string(100000000 + i)},
                {"quantity", std::to_string(i % 97)},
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
                {"subProducts", Json::array()}};
}

// Global because a benchmark function receives nothing but its state. main fills the shop and the
// tills before the run and empties them itself.
std::unique_ptr<BenchShop> g_shop;
std::vector<std::unique_ptr<Till>> g_tills;
std::mutex g_latencyMutex;
// Shared by all the threads, so it is appended to only under g_latencyMutex. main reads it without
// the lock, after the run has ended.
std::vector<double> g_latenciesMs;

void productPage(benchmark::State &state)
{
    // Thread indexes start at 0 and differ within a run, so no connection is used by two threads
    // at once.
    Till &till = *g_tills[std::size_t(state.thread_index())];
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto started = Clock::now();
        const auto [status, body] = till.exchange("GET", "/api/v1/inventory/me?page=1&limit=20");
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        if (status != 200)
            state.SkipWithError("page refused");
    }
    // Each thread reports its own pages; the library adds them up and divides by the elapsed time,
    // which UseRealTime makes wall time.
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Taken once per thread after the timed loop, so waiting for the lock never shows in a
    // latency.
    std::lock_guard lock(g_latencyMutex);
    g_latenciesMs.insert(g_latenciesMs.end(), latencies.begin(), latencies.end());
}

// Takes its own copy, since sorting reorders it. With 200 values, p = 0.95 picks index 190; an
// index past the end is held to the last value, and an empty list gives 0.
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
    bench::initializeInterleaved(argc, argv);
    if (!svc::credentials::initialise())
        return 1;
    QTemporaryDir dir;
    g_shop = std::make_unique<BenchShop>(dir.filePath(QStringLiteral("load.sqlite")), kProducts, productBody);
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
    // Tills go before the shop they are connected to, and both before main's application object
    // and temporary folder are destroyed.
    g_tills.clear();
    g_shop.reset();
    return 0;
}
