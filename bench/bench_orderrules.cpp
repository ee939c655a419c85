// The money and kitchen rules a cashier waits for on a 100-line order: the
// KOT difference sent when a held order changes, and the checkout's totals.
#include <benchmark/benchmark.h>

#include <QDateTime>

#include "core/checkout/checkouttotals.h"
#include "core/kot/kotdifference.h"

#include "benchreplies.h"
#include "interleaved.h"

namespace {

constexpr int kLines = 100;

QList<OrderItemInput> readLines(int lines)
{
    const Json order = bench::heldOrderMap(0, lines);
    return Order::fromMap(order).orderItems;
}

// A held order of 100 lines reopened and changed: a third of the lines raised,
// a tenth removed and ten new lines added, so every kind of entry is made.
void kotDifference100Lines(benchmark::State &state)
{
    const QList<OrderItemInput> recorded = readLines(kLines);
    QList<OrderItemInput> changed = recorded;
    for (int i = 0; i < changed.size(); ++i) {
        if (i % 3 == 0)
            changed[i].quantity += 1;
    }
    for (qsizetype i = changed.size() - 1; i >= 0; i -= 10)
        changed.removeAt(i);
    const QList<OrderItemInput> added = Order::fromMap(bench::heldOrderMap(50, 10)).orderItems;
    changed.append(added);
    QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        QList<OrderItemInput> lines = changed;
        benchmark::DoNotOptimize(kotDifference(lines, recorded, [&] { return now; }));
    }
}
BENCHMARK(kotDifference100Lines)->Unit(benchmark::kMicrosecond);

void checkoutTotals100Lines(benchmark::State &state)
{
    Order order;
    order.orderItems = readLines(kLines);
    for (auto _ : state)
        benchmark::DoNotOptimize(checkoutTotals(order, OrderType::sale));
}
BENCHMARK(checkoutTotals100Lines)->Unit(benchmark::kMicrosecond);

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
