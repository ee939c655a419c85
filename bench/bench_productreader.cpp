// The client's reading of a page reply: a 1,000-product "inventories" body from
// bytes into Product models, as the picker and the product searches do.
#include <benchmark/benchmark.h>

#include "core/products/searchproductservices.h"
#include "core/support/json.h"

#include "benchreplies.h"

namespace {

constexpr int kProducts = 1000;

QByteArray replyBytes()
{
    return bench::productReplyBytes(kProducts);
}

// Bytes to models: the JSON parse and every product's reader.
void readReply(benchmark::State &state)
{
    const QByteArray bytes = replyBytes();
    for (auto _ : state) {
        const auto body = parseJson(bytes);
        benchmark::DoNotOptimize(SearchProductServices::readProducts(*body, "inventories", false));
    }
    state.SetItemsProcessed(state.iterations() * kProducts);
    state.counters["per_product"] =
        benchmark::Counter(double(state.iterations()) * kProducts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(readReply)->Unit(benchmark::kMillisecond);

// The readers alone, on an already parsed body.
void readModels(benchmark::State &state)
{
    const auto body = parseJson(replyBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchProductServices::readProducts(*body, "inventories", false));
    state.SetItemsProcessed(state.iterations() * kProducts);
    state.counters["per_product"] =
        benchmark::Counter(double(state.iterations()) * kProducts, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(readModels)->Unit(benchmark::kMillisecond);

// The JSON parse alone, for comparison with the two above.
void parseReply(benchmark::State &state)
{
    const QByteArray bytes = replyBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(parseReply)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
