// The client's reading of the board: a "/billingOrder/all" reply of 1,000 held
// orders, 4 lines each with their products embedded, from bytes into Order models.
#include <benchmark/benchmark.h>

#include "core/orders/billingcubit.h"
#include "core/support/json.h"

#include "benchreplies.h"

namespace {

constexpr int kOrders = 1000;
constexpr int kLines = 4;

const QByteArray &replyBytes()
{
    static const QByteArray bytes = bench::heldOrdersReplyBytes(kOrders, kLines);
    return bytes;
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
    for (auto _ : state) {
        const auto body = parseJson(replyBytes());
        benchmark::DoNotOptimize(BillingCubit::readOrders(body->at("allBillingOrder")));
    }
    perOrder(state);
    state.counters["reply_bytes"] = double(replyBytes().size());
}
BENCHMARK(readHeldOrders)->Unit(benchmark::kMillisecond);

// The readers alone, on an already parsed body.
void readHeldOrderModels(benchmark::State &state)
{
    const auto body = parseJson(replyBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(BillingCubit::readOrders(body->at("allBillingOrder")));
    perOrder(state);
}
BENCHMARK(readHeldOrderModels)->Unit(benchmark::kMillisecond);

void parseHeldOrders(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(replyBytes()));
    state.SetBytesProcessed(state.iterations() * replyBytes().size());
}
BENCHMARK(parseHeldOrders)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
