// The client's reading of the board: a "/billingOrder/all" reply of 1,000 held
// orders with their products embedded in their lines, from bytes into Order
// models; orders of one line and of four (the argument).
#include <map>

#include <benchmark/benchmark.h>

#include "core/orders/billingcubit.h"
#include "core/support/json.h"

#include "benchreplies.h"

namespace {

constexpr int kOrders = 1000;

const QByteArray &replyBytes(int lines)
{
    static std::map<int, QByteArray> bytes;
    auto found = bytes.find(lines);
    if (found == bytes.end())
        found = bytes.emplace(lines, bench::heldOrdersReplyBytes(kOrders, lines)).first;
    return found->second;
}

void perOrder(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kOrders);
    state.counters["per_order"] =
        benchmark::Counter(double(state.iterations()) * kOrders, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Bytes to models: the JSON parse and every order's reader.
void readHeldOrders(benchmark::State &state)
{
    const QByteArray &bytes = replyBytes(int(state.range(0)));
    for (auto _ : state) {
        const auto body = parseJson(bytes);
        benchmark::DoNotOptimize(BillingCubit::readOrders(body->at("allBillingOrder")));
    }
    perOrder(state);
    state.counters["reply_bytes"] = double(bytes.size());
}
BENCHMARK(readHeldOrders)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The readers alone, on an already parsed body.
void readHeldOrderModels(benchmark::State &state)
{
    const auto body = parseJson(replyBytes(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(BillingCubit::readOrders(body->at("allBillingOrder")));
    perOrder(state);
}
BENCHMARK(readHeldOrderModels)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void parseHeldOrders(benchmark::State &state)
{
    const QByteArray &bytes = replyBytes(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(parseHeldOrders)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
