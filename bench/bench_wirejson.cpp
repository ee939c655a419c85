// Cost of the wire format on a held-order sized body: building, writing and reading it back.
#include <benchmark/benchmark.h>

#include "core/support/json.h"
#include "interleaved.h"

namespace {

Json orderBody(int lines)
{
    Json items = Json::array();
    for (int i = 0; i < lines; ++i) {
        // i % 10 adds one digit to the 23-character prefix, so each _id is 24 characters long and
        // ids repeat every ten lines: i = 37 ends in 7, as i = 7 does.
        items.push_back({{"product",
                          {{"_id", "64f0c2a1b3d4e5f6a7b8c9d" + std::to_string(i % 10)},
                           {"name", "Masala Chai 250g"},
                           {"sellingPrice", 120.0},
                           {"GSTRate", "5"}}},
                         {"quantity", 2.0},
                         {"price", 120.0},
                         {"discountAmt", "0.00"}});
    }
    return {{"kotId", "2026-12-16 10:15:02.123"}, {"tableNo", "7"}, {"orderItems", items}, {"total", "240.00"}};
}

void writeBody(benchmark::State &state)
{
    // Built before the timed loop, so the figures cover dumpJson alone.
    const Json body = orderBody(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(dumpJson(body));
}
BENCHMARK(writeBody)->Arg(10)->Arg(1000);

void readBody(benchmark::State &state)
{
    // Serialised once outside the loop, which then times parseJson alone.
    const QByteArray bytes = dumpJson(orderBody(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(bytes));
    // Each pass reads the same bytes, so iterations times size is the total; the cast keeps that
    // product in 64 bits.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(readBody)->Arg(10)->Arg(1000);

} // namespace

int main(int argc, char **argv)
{
    // Must run before the check below, which ends with exit code 1 on arguments still left over.
    bench::initializeInterleaved(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
