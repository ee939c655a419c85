// The report table of a busy month: 10,000 sale lines (5,000 sales of two
// lines) turned into the table's column lists, rows and model, and written
// as the sale export. The export's peak memory is measured for growing
// reports: constant-memory mode keeps it flat however many lines there are.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include "core/reports/reportcolumns.h"
#include "core/reports/reportexport.h"
#include "core/reports/reportrows.h"
#include "core/reports/reporttablemodel.h"
#include "interleaved.h"

namespace {

// Repeats after 200 products, so a long report names the same ones again: i = 205 gives number 5.
// The id is padded to 24 characters, "65f0c0ffee" and 14 digits.
Product benchProduct(int i)
{
    Product product;
    product.id = QStringLiteral("65f0c0ffee%1").arg(i % 200, 14, 10, QLatin1Char('0'));
    product.name = QStringLiteral("Basmati Rice Premium %1").arg(i % 200);
    product.sellingPrice = 105;
    product.purchasePrice = 90;
    product.gstRate = QStringLiteral("5");
    product.baseSellingPrice = QStringLiteral("100.00");
    product.saleCGST = QStringLiteral("2.50");
    product.saleSGST = QStringLiteral("2.50");
    product.saleIGST = QStringLiteral("5.00");
    product.hsn = QStringLiteral("1006");
    return product;
}

// `lines` sale lines, two per sale, a sale every minute.
tableArg saleReport(int lines)
{
    QList<Order> orders;
    const QDateTime start(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    // 10,000 lines make 5,000 sales. An odd count is rounded down, so 10,001 lines give 10,000.
    for (int i = 0; i < lines / 2; ++i) {
        Order order;
        order.createdAt = start.addSecs(60LL * i);
        order.invoiceNum = QString::number(i + 1);
        Party party;
        party.name = QStringLiteral("Customer %1").arg(i % 50);
        order.party = party;
        order.modeOfPayment = std::vector<Json>{
            Json{{"mode", i % 2 ? "Cash" : "UPI"}, {"amount", 420}, {"_id", std::to_string(i)}}};
        for (int j = 0; j < 2; ++j) {
            OrderItemInput line;
            // Adjoining sales share a product, as sale i takes products i and i + 1. Quantities
            // run through 1, 2 and 3: sale 2 has 3 and 1.
            line.product = benchProduct(i + j);
            line.price = 105;
            line.quantity = 1 + (i + j) % 3;
            line.saleCGST = QStringLiteral("2.50");
            line.saleSGST = QStringLiteral("2.50");
            line.saleIGST = QStringLiteral("5.00");
            line.baseSellingPrice = QStringLiteral("100.00");
            line.discountAmt = QStringLiteral("0");
            order.orderItems.append(line);
        }
        orders.append(order);
    }
    tableArg argument;
    argument.orders = orders;
    argument.reportType = QStringLiteral("ReportType.sale");
    argument.saleGst = true;
    return argument;
}

// Created at first use and kept until the program ends, so all export runs write into one folder,
// which is then removed.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The field is matched at the line's start and is passed with its colon. The number conversion
// skips the blanks and stops at the unit: "VmRSS:  20480 kB" gives 20480. A field that isn't found
// gives -1.
long statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// Starts a new peak-memory measurement (Linux: resets VmHWM to the current RSS).
void resetPeakMemory()
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller takes its first reading.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void tableModelOfSaleLines(benchmark::State &state)
{
    // Built outside the loop, so making the test data is not timed.
    const tableArg argument = saleReport(int(state.range(0)));
    // One model serves all iterations, so each setGrid after the first also includes replacing the
    // previous grid.
    ReportTableModel model;
    for (auto _ : state) {
        const ReportColumns columns = ReportColumns::build(argument);
        model.setGrid(ReportRows(argument, columns).grid());
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(tableModelOfSaleLines)->Arg(10000)->Unit(benchmark::kMillisecond);

// The two halves: the lists once when the table opens, the rows on each rebuild.
void columnListsOfSaleLines(benchmark::State &state)
{
    const tableArg argument = saleReport(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportColumns::build(argument).size());
}
BENCHMARK(columnListsOfSaleLines)->Arg(10000)->Unit(benchmark::kMillisecond);

void rowsOfSaleLines(benchmark::State &state)
{
    const tableArg argument = saleReport(int(state.range(0)));
    // Built once here, unlike in tableModelOfSaleLines, so that only the rows are timed.
    const ReportColumns columns = ReportColumns::build(argument);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportRows(argument, columns).grid().rows.size());
}
BENCHMARK(rowsOfSaleLines)->Arg(10000)->Unit(benchmark::kMillisecond);

void saleExportOfSaleLines(benchmark::State &state)
{
    const tableArg argument = saleReport(int(state.range(0)));
    const ReportColumns columns = ReportColumns::build(argument);
    // Each iteration writes to the same path, so no more than one export is on disk at a time.
    const QString path = folder().filePath(QStringLiteral("Sale.xlsx"));
    long peakGrowth = 0;
    for (auto _ : state) {
        // The reset comes first, then the baseline. Without it the peak would still hold the
        // highest point of earlier iterations or benchmarks.
        resetPeakMemory();
        const long before = statusKb("VmRSS:");
        const QString error = writeReportWorkbook(path, reportExportSheet(argument, columns));
        if (!error.isEmpty())
            state.SkipWithError(error.toStdString().c_str());
        // Keeps the largest growth of any iteration: 50,000 kB before and a peak of 52,048 give
        // 2,048. The orders and column lists were in memory before the baseline, so the figure
        // covers building the sheet and writing it.
        peakGrowth = std::max(peakGrowth, statusKb("VmHWM:") - before);
    }
    state.counters["peak_rss_growth_kb"] = double(peakGrowth);
}
// Each size is four times the one before, so an export that held all its rows would show its
// growth rising with them.
BENCHMARK(saleExportOfSaleLines)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::initializeInterleaved(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
