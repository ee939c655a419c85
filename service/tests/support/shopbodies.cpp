/*
 * Builds the JSON text of a product whose fields are fixed except the name and barcode, with
 * amounts as strings and keys in the order written.
 */
#include "shopbodies.h"

#include <string>

#include <nlohmann/json.hpp>

namespace svctest {

QByteArray productBody(int i)
{
    using Json = nlohmann::ordered_json;
    // With i = 7 the barcode is "8901234" + "100007"; adding 100000 keeps it at 13 digits for i
    // from 0 to 899999. The sale amounts agree: 100 with 5% tax included is 95.24 plus 4.76.
    return QByteArray::fromStdString(Json{
        {"name", "Toor Dal " + std::to_string(i) + " kg"},
        {"purchasePrice", "56.50"},
        {"sellingPrice", "100"},
        {"barCode", "8901234" + std::to_string(100000 + i)},
        {"quantity", "12"},
        {"hsn", "0713"},
        {"id", nullptr},
        {"GSTRate", "5"},
        {"saleSGST", "2.38"},
        {"saleCGST", "2.38"},
        {"saleIGST", "4.76"},
        {"purchaseSGST", "1.35"},
        {"purchaseCGST", "1.35"},
        {"purchaseIGST", "2.69"},
        {"condition", true},
        {"baseSellingPrice", "95.24"},
        {"basePurchasePrice", "53.81"},
        {"sellerName", nullptr},
        {"available", true},
        {"GSTincluded", true},
        {"batchNumber", "TD-1"},
        {"mrp", "110"},
        {"subProducts", Json::array()}}.dump());
}

} // namespace svctest
