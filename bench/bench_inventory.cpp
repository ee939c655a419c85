// The service's product listing and search with 100,000 products in one business,
// measured over real HTTP on loopback: request line to last body byte, one request
// per repetition, so the reported median is the median per request.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "benchshop.h"

namespace {

using namespace bench;

constexpr int kProducts = 100000;
constexpr int kRepetitions = 51;

const char *const kBrands[] = {"Amul", "Tata", "Britannia", "Parle", "Haldiram's", "MDH", "Everest", "Fortune",
                               "Aashirvaad", "Patanjali", "Dabur", "Nestle", "Kissan", "Maggi", "Cadbury",
                               "Mother Dairy", "Saffola", "Catch", "Rajdhani", "Bikaji"};
// "Masala" is common (about one name in eight), "Kesar" rare (a handful of names).
const char *const kItems[] = {"Garam Masala", "Chai Masala", "Chole Masala", "Sambar Masala", "Toor Dal",
                              "Moong Dal", "Basmati Rice", "Sona Masoori Rice", "Wheat Atta", "Besan",
                              "Sunflower Oil", "Mustard Oil", "Ghee", "Butter", "Paneer", "Dahi", "Biscuits",
                              "Cookies", "Namkeen", "Bhujia", "Green Tea", "Coffee", "Sugar", "Jaggery",
                              "Salt", "Turmeric Powder", "Chilli Powder", "Pickle", "Ketchup", "Noodles",
                              "Poha", "Suji", "Vermicelli", "Honey", "Jam", "Soap", "Shampoo", "Toothpaste",
                              "Detergent", "Agarbatti"};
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
        {"expiryDate", QString(QDate::currentDate().addDays(i % 730).toString(Qt::ISODate)
                               + QStringLiteral("T00:00:00.000")).toStdString()},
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

// How each database runs the listing's id queries, with the values of the benchmark's requests.
void printPlans(svc::Store &store)
{
    QSqlQuery owner(store.database());
    owner.exec(QStringLiteral("SELECT id FROM users"));
    const QString business = owner.next() ? owner.value(0).toString() : QString();
    const QString search = QStringLiteral(
        " AND p.search_text LIKE '%masala%' ESCAPE '\\'"
        " ORDER BY CASE WHEN p.search_text LIKE 'masala\n%' ESCAPE '\\' THEN 0"
        " WHEN p.search_text LIKE 'masala%' ESCAPE '\\' THEN 1 ELSE 2 END,"
        " p.search_text, p.created_ms DESC, p.id DESC LIMIT 21 OFFSET 0");
    const QString trigrams = store.isPostgres()
        ? QStringLiteral("SELECT p.id FROM products p WHERE p.business_id = '%1'") + search
        : QStringLiteral("SELECT p.id FROM product_trigrams s CROSS JOIN products p ON p.search_key = s.rowid"
                         " WHERE product_trigrams MATCH '\"masala\"' AND p.business_id = '%1'") + search;
    const QStringList queries{
        QStringLiteral("SELECT id FROM products WHERE business_id = '%1' ORDER BY created_ms DESC, id DESC LIMIT 21 OFFSET 49980"),
        trigrams,
        QStringLiteral("SELECT id FROM products WHERE business_id = '%1' AND expiry_date >= '2025-01-01'"
                       " AND expiry_date <= '2025-01-08' ORDER BY expiry_date, name_lower, id LIMIT 500 OFFSET 0"),
    };
    for (const QString &sql : queries) {
        QSqlQuery query(store.database());
        query.exec((store.isPostgres() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql.arg(business));
        std::fprintf(stderr, "plan:");
        while (query.next())
            std::fprintf(stderr, " [%s]", qPrintable(query.value(store.isPostgres() ? 0 : 3).toString().trimmed()));
        std::fprintf(stderr, "\n");
    }
}

void registerRequests(const char *database, Till &client)
{
    const std::pair<const char *, std::string> requests[] = {
        {"page_1", "/api/v1/inventory/me?page=1&limit=20"},
        {"page_2500", "/api/v1/inventory/me?page=2500&limit=20"},
        {"keyword_common_masala", "/api/v1/inventory/me?keyword=masala"},
        {"keyword_common_masala_page_50", "/api/v1/inventory/me?keyword=masala&page=50&limit=20"},
        {"keyword_rare_kesar", "/api/v1/inventory/me?keyword=kesar"},
        {"keyword_none_zzz", "/api/v1/inventory/me?keyword=zzz"},
        {"keyword_part_of_barcode", "/api/v1/inventory/me?keyword=0054321"},
        // Two letters: below the trigram index, found in the business's search index.
        {"keyword_two_letters_ke", "/api/v1/inventory/me?keyword=ke"},
        {"barcode", "/api/v1/inventory/barcode/8900000054321"},
        // About a thousand products expire within a week; the reply holds the first 500.
        {"expiring_7_days", "/api/v1/inventory/" + client.userId() + "/expiring/7"},
    };
    for (const auto &[name, path] : requests) {
        const std::string label = std::string(database) + '/' + name;
        benchmark::RegisterBenchmark(label.c_str(), [&client, path = path](benchmark::State &state) {
            std::size_t bytes = 0;
            for (auto _ : state) {
                const auto [status, body] = client.exchange("GET", path);
                if (status != 200)
                    state.SkipWithError("request refused");
                bytes = std::size_t(body.size());
            }
            state.counters["reply_bytes"] = double(bytes);
        })
            ->Iterations(1)
            ->Repetitions(kRepetitions)
            ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!svc::credentials::initialise())
        return 1;

    QTemporaryDir dir;
    BenchShop onFile(dir.filePath(QStringLiteral("bench.sqlite")), kProducts, productBody);
    BenchShop inMemory(QStringLiteral(":memory:"), kProducts, productBody);
    std::fprintf(stderr, "seeded %d products: file %.1f s, memory %.1f s\n", kProducts, onFile.seedSeconds(),
                 inMemory.seedSeconds());
    onFile.onServiceThread([&] { printPlans(onFile.service().store()); });
    // PostgreSQL too when POS_BENCH_POSTGRES names an empty database to fill.
    std::unique_ptr<BenchShop> onPostgres;
    if (!qEnvironmentVariableIsEmpty("POS_BENCH_POSTGRES")) {
        onPostgres = std::make_unique<BenchShop>(qEnvironmentVariable("POS_BENCH_POSTGRES"), kProducts, productBody);
        std::fprintf(stderr, "seeded %d products: postgres %.1f s\n", kProducts, onPostgres->seedSeconds());
        onPostgres->onServiceThread([&] { printPlans(onPostgres->service().store()); });
    }

    Till fileClient(onFile.port());
    Till memoryClient(inMemory.port());
    const Json probe = Json::parse(fileClient.exchange("GET", "/api/v1/inventory/me?keyword=kesar").second);
    std::fprintf(stderr, "rare keyword matches: %zu\n", probe["inventories"].size());

    registerRequests("sqlite_file", fileClient);
    registerRequests("sqlite_memory", memoryClient);
    std::unique_ptr<Till> postgresClient;
    if (onPostgres) {
        postgresClient = std::make_unique<Till>(onPostgres->port());
        registerRequests("postgres", *postgresClient);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
