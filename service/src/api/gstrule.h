#pragma once

#include <optional>

#include <QString>

#include <nlohmann/json.hpp>

namespace svc::gstrule {

using Json = nlohmann::ordered_json;

// The keys of one side's GST: its base price and its three tax parts, in the
// order a refusal names the first that is wrong.
struct TaxKeys
{
    const char *base;
    const char *igst;
    const char *cgst;
    const char *sgst;
};

inline constexpr TaxKeys kSaleKeys{"baseSellingPrice", "saleIGST", "saleCGST", "saleSGST"};
inline constexpr TaxKeys kPurchaseKeys{"basePurchasePrice", "purchaseIGST", "purchaseCGST", "purchaseSGST"};

// A number or a decimal text as a number; none for anything else, the
// no-value texts "" and "null" included.
std::optional<double> numberOf(const Json &value);

// The GST rate a product record (stored, or carried in a held line) has: none
// for a product without GST details.
std::optional<double> rateOf(const Json &productRecord);

// Refuses the first of `keys` that `map` sends with a value whose value is not
// what `price` and `rate` give by the tills' rules, to the paisa: the product
// form's (GST in the price, or added to the base) and the line discount's.
// Without a rate (or at 0 %) no GST is due: zero parts, and a base of the
// price or "0". Keys `map` leaves out, or sends without a value, are not looked
// at. A refusal names `path` + the key ("orderItems[2].saleCGST", or the key
// alone for an empty path).
void checkTaxParts(const Json &map, const TaxKeys &keys, double price, std::optional<double> rate, const QString &path);

} // namespace svc::gstrule
