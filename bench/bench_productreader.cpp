// The client's reading of a page reply: a 1,000-product "inventories" body from
// bytes into Product models, as the picker and the product searches do, beside
// simdjson alone on the same bytes (its DOM parse, and its on-demand API walking
// the same fields into plain values) in the same run.
#include <benchmark/benchmark.h>

#include "core/products/searchproductservices.h"
#include "core/support/json.h"
#include "core/support/jsondocument.h"

#include "api/productbody.h"

#include "benchreplies.h"
#include "ondemandfloor.h"
#include "interleaved.h"

namespace {

constexpr int kProducts = 1000;

// A reply's bytes as the client's HTTP layer holds them: with the room after
// them that the JSON reader reads past a text's end (HttpClient's readBody).
QByteArray asReceived(const QByteArray &bytes)
{
    QByteArray held;
    held.reserve(bytes.size() + JsonDocument::readRoom());
    held.append(bytes.constData(), bytes.size());
    return held;
}

// The page as the service sends it: the bench's products with every key, in its
// order, null where the product has none.
const QByteArray &replyBytes()
{
    static const QByteArray bytes = [] {
        Json list = Json::array();
        for (int i = 0; i < kProducts; ++i)
            list.push_back(svc::ProductBody::canonical(bench::productMap(i)));
        return asReceived(dumpJson(Json{{"inventories", list}, {"page", 1}, {"limit", kProducts}, {"hasMore", false}}));
    }();
    return bytes;
}

void perProduct(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kProducts);
    state.counters["per_product"] = benchmark::Counter(double(state.iterations()) * kProducts,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Bytes to models: the parse and every product's reader.
void readReply(benchmark::State &state)
{
    const QByteArray &bytes = replyBytes();
    for (auto _ : state) {
        const auto body = JsonDocument::parse(bytes);
        benchmark::DoNotOptimize(SearchProductServices::readProducts(&*body, "inventories", false));
    }
    perProduct(state);
}
BENCHMARK(readReply)->Unit(benchmark::kMillisecond);

// The readers alone, on an already parsed body.
void readModels(benchmark::State &state)
{
    const auto body = JsonDocument::parse(replyBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchProductServices::readProducts(&*body, "inventories", false));
    perProduct(state);
}
BENCHMARK(readModels)->Unit(benchmark::kMillisecond);

// simdjson's on-demand API walking the same fields into plain values.
void floorOnDemand(benchmark::State &state)
{
    bench::OnDemandFloor floor(replyBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.walkList("inventories"));
    perProduct(state);
}
BENCHMARK(floorOnDemand)->Unit(benchmark::kMillisecond);

// simdjson's DOM parse alone.
void floorDomParse(benchmark::State &state)
{
    bench::OnDemandFloor floor(replyBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.domParse());
    state.SetBytesProcessed(state.iterations() * replyBytes().size());
}
BENCHMARK(floorDomParse)->Unit(benchmark::kMillisecond);

// The wire tree every other reply is still read into, for comparison.
void parseTree(benchmark::State &state)
{
    const QByteArray &bytes = replyBytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(parseTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::initializeInterleaved(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
