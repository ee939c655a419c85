// The service's product listing and search with 100,000 products in one business,
// measured over real HTTP on loopback: request line to last body byte, one request
// per repetition, so the reported median is the median per request; beside each,
// the same request's statements run straight on the same database (databaseonly.h).
//
// For looking closer: POS_BENCH_REPETITIONS sets the repetitions (51), enough of
// them to profile one request; POS_BENCH_SHOW_STATEMENTS prints each request's
// statements with their values; POS_BENCH_KEEP names the SQLite file to seed and
// leave behind.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include "benchshop.h"
#include "databaseonly.h"
#include "ratioreporter.h"
#include "interleaved.h"

namespace {

using namespace bench;

constexpr int kProducts = 100000;
const int kRepetitions = qEnvironmentVariableIsSet("POS_BENCH_REPETITIONS")
    ? qEnvironmentVariableIntValue("POS_BENCH_REPETITIONS")
    : 51;

const char *const kBrands[] = {"Amul",    "Tata",         "Britannia", "Parle", "Haldiram's", "MDH",    "Everest",
                               "Fortune", "Aashirvaad",   "Patanjali", "Dabur", "Nestle",     "Kissan", "Maggi",
                               "Cadbury", "Mother Dairy", "Saffola",   "Catch", "Rajdhani",   "Bikaji"};
// "Masala" is common (about one name in eight), "Kesar" rare (a handful of names).
const char *const kItems[] = {"Garam Masala", "Chai Masala",     "Chole Masala",  "Sambar Masala",
                              "Toor Dal",     "Moong Dal",       "Basmati Rice",  "Sona Masoori Rice",
                              "Wheat Atta",   "Besan",           "Sunflower Oil", "Mustard Oil",
                              "Ghee",         "Butter",          "Paneer",        "Dahi",
                              "Biscuits",     "Cookies",         "Namkeen",       "Bhujia",
                              "Green Tea",    "Coffee",          "Sugar",         "Jaggery",
                              "Salt",         "Turmeric Powder", "Chilli Powder", "Pickle",
                              "Ketchup",      "Noodles",         "Poha",          "Suji",
                              "Vermicelli",   "Honey",           "Jam",           "Soap",
                              "Shampoo",      "Toothpaste",      "Detergent",     "Agarbatti"};
const char *const kSizes[] = {"50g", "100g", "200g", "250g", "500g", "1kg", "2kg", "5kg", "500ml", "1L"};

Json productBody(int i)
{
    const int rates[] = {0, 5, 12, 18, 28};
    const int rate = rates[i % 5];
    const double selling = 20 + (i * 37 % 980);
    const double base = selling * 100 / (100 + rate);
    std::string name = std::string(kBrands[i % std::size(kBrands)]) + ' '
        + kItems[(i / std::size(kBrands)) % std::size(kItems)] + ' ' + kSizes[(i / 7) % std::size(kSizes)];
    if (i % 20000 == 1234)
        name = "Kesar Badam Milk Masala 100g";
    return Json{
        {"name", name},
        {"purchasePrice", QString::number(selling * 0.85, 'f', 2).toStdString()},
        {"sellingPrice", QString::number(selling).toStdString()},
        {"barCode", QStringLiteral("89%1").arg(i, 11, 10, QLatin1Char('0')).toStdString()},
        {"quantity", std::to_string(i % 97)},
        {"hsn", "0910"},
        {"id", nullptr},
        {"expiryDate",
         QString(QDate::currentDate().addDays(i % 730).toString(Qt::ISODate) + QStringLiteral("T00:00:00.000"))
             .toStdString()},
        {"GSTRate", std::to_string(rate)},
        {"saleSGST", QString::number((selling - base) / 2, 'f', 2).toStdString()},
        {"saleCGST", QString::number((selling - base) / 2, 'f', 2).toStdString()},
        {"saleIGST", QString::number(selling - base, 'f', 2).toStdString()},
        {"purchaseSGST", "1.00"},
        {"purchaseCGST", "1.00"},
        {"purchaseIGST", "2.00"},
        {"condition", true},
        {"baseSellingPrice", QString::number(base, 'f', 2).toStdString()},
        {"basePurchasePrice", "10.00"},
        {"sellerName", "Metro Cash & Carry"},
        {"available", true},
        {"GSTincluded", true},
        {"batchNumber", "B" + std::to_string(i % 1000)},
        {"mrp", QString::number(selling + 5).toStdString()},
        {"subProducts", Json::array()},
    };
}

// Process CPU time (the service's threads and the till's), in milliseconds.
double processCpuMs()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

template<class Benchmark>
void medianOfRepetitions(Benchmark *benchmark)
{
    benchmark->Iterations(1)
        ->Repetitions(kRepetitions)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

// Each request over HTTP, and the statements the service runs for it straight on
// the same database, side by side.
void registerRequests(const char *database, BenchShop &shop, const QString &databaseName, Till &client,
                      std::vector<std::unique_ptr<DatabaseReplay>> &replays)
{
    // A deep page is asked after the page before it, as the picker pages in order
    // (that page is read before each repetition, not timed).
    struct Request
    {
        const char *name;
        std::string path;
        std::string before;
    };
    const auto keywordPage = [](const char *keyword, int page) {
        return "/api/v1/inventory/me?keyword=" + std::string(keyword) + "&page=" + std::to_string(page) + "&limit=20";
    };
    const Request requests[] = {
        {"page_1", "/api/v1/inventory/me?page=1&limit=20", {}},
        {"page_2500", "/api/v1/inventory/me?page=2500&limit=20", {}},
        {"keyword_one_letter_m", "/api/v1/inventory/me?keyword=m", {}},
        {"keyword_one_letter_m_page_50", keywordPage("m", 50), keywordPage("m", 49)},
        // Two letters: below the trigram index. "al" is in a quarter of the names,
        // "ke" in one in twenty, "lk" in five, "qz" in none.
        {"keyword_two_letters_al", "/api/v1/inventory/me?keyword=al", {}},
        {"keyword_two_letters_ke", "/api/v1/inventory/me?keyword=ke", {}},
        {"keyword_two_letters_ke_page_50", keywordPage("ke", 50), keywordPage("ke", 49)},
        {"keyword_two_letters_few_lk", "/api/v1/inventory/me?keyword=lk", {}},
        {"keyword_two_letters_none_qz", "/api/v1/inventory/me?keyword=qz", {}},
        {"keyword_one_letter_none_q", "/api/v1/inventory/me?keyword=q", {}},
        {"keyword_common_masala", "/api/v1/inventory/me?keyword=masala", {}},
        {"keyword_common_masala_page_50", keywordPage("masala", 50), keywordPage("masala", 49)},
        {"keyword_rare_kesar", "/api/v1/inventory/me?keyword=kesar", {}},
        {"keyword_part_of_barcode", "/api/v1/inventory/me?keyword=0054321", {}},
        {"keyword_part_of_barcode_page_50", keywordPage("0054321", 50), keywordPage("0054321", 49)},
        {"keyword_none_zzz", "/api/v1/inventory/me?keyword=zzz", {}},
        {"keyword_none_zzz_page_50", keywordPage("zzz", 50), {}},
        {"barcode", "/api/v1/inventory/barcode/8900000054321", {}},
        // About a thousand products expire within a week; the reply holds the first 500.
        {"expiring_7_days", "/api/v1/inventory/" + client.userId() + "/expiring/7", {}},
    };
    for (const auto &[name, path, before] : requests) {
        const std::string label = std::string(database) + "/http/" + name;
        medianOfRepetitions(benchmark::RegisterBenchmark(
            label.c_str(), [&client, path = path, before = before](benchmark::State &state) {
                std::size_t bytes = 0;
                double cpuMs = 0;
                for (auto _ : state) {
                    if (!before.empty()) {
                        state.PauseTiming();
                        client.exchange("GET", before);
                        state.ResumeTiming();
                    }
                    const double cpuBefore = processCpuMs();
                    const auto [status, body] = client.exchange("GET", path);
                    cpuMs = processCpuMs() - cpuBefore;
                    if (status != 200)
                        state.SkipWithError("request refused");
                    bytes = std::size_t(body.size());
                }
                state.counters["reply_bytes"] = double(bytes);
                state.counters["process_cpu_ms"] = cpuMs;
            }));

        if (!before.empty())
            client.exchange("GET", before);
        const auto statements = statementsOf(shop.service(),
                                             QByteArray::fromStdString(client.requestBytes("GET", path)));
        if (qEnvironmentVariableIsSet("POS_BENCH_SHOW_STATEMENTS")) {
            std::fprintf(stderr, "%s:\n", name);
            for (const Statement &statement : statements) {
                QStringList values;
                for (const QVariant &value : statement.values)
                    values << value.toString().left(80);
                std::fprintf(stderr, "  %s\n    [%s]\n", qPrintable(statement.sql), qPrintable(values.join(", ")));
            }
        }
        replays.push_back(replayOf(databaseName, statements));
        DatabaseReplay *replay = replays.back().get();
        const std::string twin = std::string(database) + "/database/" + name;
        medianOfRepetitions(
            benchmark::RegisterBenchmark(twin.c_str(), [replay, count = statements.size()](benchmark::State &state) {
                for (auto _ : state)
                    benchmark::DoNotOptimize(replay->run());
                state.counters["statements"] = double(count);
            }));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::initializeInterleaved(argc, argv);
    if (!svc::credentials::initialise())
        return 1;

    QTemporaryDir dir;
    // POS_BENCH_KEEP names a file to seed and leave behind, to look into afterwards.
    const QString kept = qEnvironmentVariable("POS_BENCH_KEEP");
    const QString file = kept.isEmpty() ? dir.filePath(QStringLiteral("bench.sqlite")) : kept;
    BenchShop onFile(file, kProducts, productBody);
    std::fprintf(stderr, "seeded %d products: file %.1f s\n", kProducts, onFile.seedSeconds());
    // PostgreSQL too when POS_BENCH_POSTGRES names an empty database to fill.
    const QString postgres = qEnvironmentVariable("POS_BENCH_POSTGRES");
    std::unique_ptr<BenchShop> onPostgres;
    if (!postgres.isEmpty()) {
        onPostgres = std::make_unique<BenchShop>(postgres, kProducts, productBody);
        std::fprintf(stderr, "seeded %d products: postgres %.1f s\n", kProducts, onPostgres->seedSeconds());
    }

    Till fileClient(onFile.port());
    const Json probe = Json::parse(fileClient.exchange("GET", "/api/v1/inventory/me?keyword=kesar").second);
    std::fprintf(stderr, "rare keyword matches: %zu\n", probe["inventories"].size());

    std::vector<std::unique_ptr<DatabaseReplay>> replays;
    registerRequests("sqlite_file", onFile, file, fileClient, replays);
    std::unique_ptr<Till> postgresClient;
    if (onPostgres) {
        postgresClient = std::make_unique<Till>(onPostgres->port());
        registerRequests("postgres", *onPostgres, postgres, *postgresClient, replays);
        settlePostgres(postgres);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
