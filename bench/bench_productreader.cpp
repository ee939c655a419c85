// The client's reading of a page reply: a 1,000-product "inventories" body from
// bytes into Product models, as the picker and the product searches do.
#include <benchmark/benchmark.h>

#include <string>

#include "core/models/product.h"
#include "core/products/searchproductservices.h"
#include "core/support/json.h"

namespace {

constexpr int kProducts = 1000;

Json productMap(int i)
{
    const bool taxed = i % 4 != 0;
    const std::string n = std::to_string(i);
    Json product = {{"_id", "65a1b2c3d4e5f6a7b8c9" + std::string(4 - std::min<std::size_t>(4, n.size()), '0') + n},
                    {"name", "Basmati Rice Premium " + n},
                    {"sellingPrice", taxed ? Json("105.00") : Json(99.5)},
                    {"barCode", "8901234" + n},
                    {"quantity", i % 7 == 0 ? Json(0) : Json(12.5 + i)},
                    {"purchasePrice", 80},
                    {"user", "65a0000000000000000000aa"},
                    {"image", i % 3 == 0 ? Json("https://cdn.example.test/p/" + n + ".jpg") : Json(nullptr)},
                    {"hsn", "1006"},
                    {"mrp", 120.0},
                    {"createdAt", "2025-06-30T18:30:00.000Z"},
                    {"__v", 0},
                    {"sellerName", "Sharma Traders"},
                    {"available", i % 5 != 0},
                    {"batchNumber", "B-" + n},
                    {"expiryDate", i % 2 == 0 ? Json("2026-03-31T00:00:00.000Z") : Json(nullptr)}};
    if (taxed) {
        product["GSTRate"] = "5";
        product["saleSGST"] = "2.50";
        product["saleCGST"] = "2.50";
        product["saleIGST"] = "5.00";
        product["baseSellingPrice"] = "100.00";
        product["purchaseSGST"] = "1.90";
        product["purchaseCGST"] = "1.90";
        product["purchaseIGST"] = "3.81";
        product["basePurchasePrice"] = "76.19";
    }
    return product;
}

QByteArray replyBytes()
{
    Json list = Json::array();
    for (int i = 0; i < kProducts; ++i)
        list.push_back(productMap(i));
    return dumpJson(Json{{"inventories", list}, {"page", 1}, {"limit", kProducts}, {"hasMore", false}});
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

} // namespace

BENCHMARK_MAIN();
