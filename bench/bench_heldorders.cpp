// The client's reading of the board: a "/billingOrder/all" reply of 1,000 held
// orders with their products embedded in their lines, from bytes into Order
// models; orders of one line and of four (the argument). Beside it in the same
// run, simdjson alone on the same bytes: its on-demand API reading the same
// fields into plain values, and its DOM parse.
#include <map>

#include <benchmark/benchmark.h>

#include "core/heldorders/billingservice.h"
#include "core/support/json.h"
#include "core/support/jsondocument.h"

#include "benchreplies.h"
#include "ondemandfloor.h"
#include "interleaved.h"

namespace {

constexpr int kOrders = 1000;

// A reply's bytes as the client's HTTP layer holds them: with the room after
// them that the JSON reader reads past a text's end (HttpClient's readBody).
QByteArray asReceived(const QByteArray &bytes)
{
    QByteArray held;
    held.reserve(bytes.size() + JsonDocument::readRoom());
    held.append(bytes.constData(), bytes.size());
    return held;
}

const QByteArray &replyBytes(int lines)
{
    static std::map<int, QByteArray> bytes;
    auto found = bytes.find(lines);
    if (found == bytes.end())
        found = bytes.emplace(lines, asReceived(bench::heldOrdersReplyBytes(kOrders, lines))).first;
    return found->second;
}

void perOrder(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kOrders);
    state.counters["per_order"] = benchmark::Counter(double(state.iterations()) * kOrders,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Bytes to models: the parse and every order's reader.
void readHeldOrders(benchmark::State &state)
{
    const QByteArray &bytes = replyBytes(int(state.range(0)));
    for (auto _ : state) {
        const auto body = JsonDocument::parse(bytes);
        benchmark::DoNotOptimize(BillingService::readOrders(&*body, "allBillingOrder"));
    }
    perOrder(state);
    state.counters["reply_bytes"] = double(bytes.size());
}
BENCHMARK(readHeldOrders)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The readers alone, on an already parsed body.
void readHeldOrderModels(benchmark::State &state)
{
    const auto body = JsonDocument::parse(replyBytes(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(BillingService::readOrders(&*body, "allBillingOrder"));
    perOrder(state);
}
BENCHMARK(readHeldOrderModels)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// simdjson's on-demand API walking the same fields into plain values.
void floorOnDemand(benchmark::State &state)
{
    bench::OnDemandFloor floor(replyBytes(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.walkList("allBillingOrder"));
    perOrder(state);
}
BENCHMARK(floorOnDemand)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// simdjson's DOM parse alone.
void floorDomParse(benchmark::State &state)
{
    bench::OnDemandFloor floor(replyBytes(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.domParse());
    state.SetBytesProcessed(state.iterations() * int64_t(floor.size()));
}
BENCHMARK(floorDomParse)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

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
