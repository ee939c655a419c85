// The service answering a month's sale report: 10,000 sales in December among
// 10,000 of November, each with two lines carrying their products, read over
// loopback by a signed-in till. Target: the month's reply in 100 ms or less.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include "benchshop.h"
#include "store/documentstore.h"

namespace {

using bench::BenchShop;
using bench::Json;
using bench::Till;

constexpr int kSalesPerMonth = 10000;

Json productBody(int i)
{
    return Json{{"name", "Basmati Rice Premium " + std::to_string(i)}, {"purchasePrice", "95"}, {"sellingPrice", "105"},
                {"barCode", nullptr}, {"quantity", "500"}, {"hsn", "1006"}, {"id", nullptr}, {"GSTRate", "5"},
                {"saleSGST", "2.50"}, {"saleCGST", "2.50"}, {"saleIGST", "5.00"}, {"purchaseSGST", "2.26"},
                {"purchaseCGST", "2.26"}, {"purchaseIGST", "4.52"}, {"baseSellingPrice", "100.00"},
                {"basePurchasePrice", "90.48"}, {"sellerName", "Sai Wholesale Traders"}, {"available", true},
                {"GSTincluded", true}, {"mrp", "120"}, {"subProducts", Json::array()}};
}

// A stored sale as the sale route keeps it: its lines with the products as they stood.
Json saleRecord(const QString &id, const QString &businessId, int number, qint64 createdMs,
                const std::vector<Json> &products)
{
    Json lines = Json::array();
    for (int line = 0; line < 2; ++line) {
        Json product = products[std::size_t((number + line) % int(products.size()))];
        product["quantityToBeSold"] = 1 + line;
        lines.push_back(Json{{"price", 105},
                             {"quantity", 1 + line},
                             {"product", std::move(product)},
                             {"saleCGST", "2.50"},
                             {"saleSGST", "2.50"},
                             {"baseSellingPrice", "100.00"},
                             {"saleIGST", "5.00"},
                             {"discountAmt", "0"},
                             {"originalbaseSellingPrice", "100.0"}});
    }
    const std::string at = QDateTime::fromMSecsSinceEpoch(createdMs, QTimeZone::utc()).toString(Qt::ISODateWithMs).toStdString();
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

// Two months of sales, spread evenly over each month.
void seedSales(svc::Store &store, const QString &businessId)
{
    std::vector<Json> products;
    svc::ProductStore productStore(store);
    for (const Json &record : productStore.byName(businessId))
        products.push_back(record);
    svc::DocumentStore documents(store);
    svc::WriteTransaction transaction(store.database());
    int number = 0;
    for (const QDate &month : {QDate(2024, 11, 1), QDate(2024, 12, 1)}) {
        const qint64 from = QDateTime(month, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        const qint64 span = QDateTime(month.addMonths(1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch() - from;
        for (int i = 0; i < kSalesPerMonth; ++i) {
            svc::DocumentRow row;
            row.id = svc::credentials::newId();
            row.businessId = businessId;
            row.kind = svc::DocumentKind::Sale;
            row.number = QString::number(++number);
            row.createdMs = from + span * i / kSalesPerMonth;
            row.total = 315;
            row.record = saleRecord(row.id, businessId, number, row.createdMs, products);
            documents.insert(row);
        }
    }
    transaction.commit();
    QSqlQuery analyse(store.database());
    analyse.exec(QStringLiteral("ANALYZE"));
}

void registerReport(const char *name, Till &till)
{
    // December in UTC: the start an instant, the end the wall clock of the service's zone (UTC here).
    const std::string path = "/api/v1/report?start_date=2024-12-01T00%3A00%3A00.000Z"
                             "&end_date=2024-12-31T23%3A59%3A59.000&type=sale";
    benchmark::RegisterBenchmark(name, [&till, path](benchmark::State &state) {
        std::size_t bytes = 0;
        for (auto _ : state) {
            const auto [status, body] = till.exchange("GET", path);
            if (status != 200) {
                state.SkipWithError("the report was refused");
                return;
            }
            bytes = body.size();
        }
        state.counters["reply_bytes"] = double(bytes);
    })
        ->Iterations(1)
        ->Repetitions(10)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "UTC");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!svc::credentials::initialise())
        return 1;

    QTemporaryDir dir;
    BenchShop onFile(dir.filePath(QStringLiteral("bench.sqlite")), 50, productBody);
    Till till(onFile.port());
    const QString businessId = QString::fromStdString(till.userId());
    onFile.onServiceThread([&] { seedSales(onFile.service().store(), businessId); });

    const auto [status, body] = till.exchange("GET", "/api/v1/report?start_date=2024-12-01T00%3A00%3A00.000Z"
                                                     "&end_date=2024-12-31T23%3A59%3A59.000&type=sale");
    const Json reply = Json::parse(body, nullptr, false);
    const std::size_t sales = reply.is_object() && reply["sales"].is_array() ? reply["sales"].size() : 0;
    std::fprintf(stderr, "December's report: HTTP %d, %zu sales, %zu bytes\n", status, sales, body.size());
    if (sales != std::size_t(kSalesPerMonth))
        return 1;

    registerReport("month_of_sales_sqlite_file", till);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
