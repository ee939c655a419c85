#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace svc::orderlines {

using Json = nlohmann::ordered_json;

// A stored product's selling price as a number: records keep it as the form sent it.
double sellingPriceOf(const Json &productRecord);

// A held-order line for `quantity` of a stored product, as a till writes it:
// the product inside with its prices as numbers and its GST texts, no discount.
// QR orders and held orders carry the same lines.
Json heldLine(const Json &productRecord, double quantity);

// A line of an online order for `quantity` of a stored product: its name, its
// price in whole rupees (rounded, halves up), its picture, the status and the
// shop that sells it.
Json onlineItem(const Json &productRecord, qint64 quantity, const QString &status, const QString &sellerId,
                const QString &sellerName);

} // namespace svc::orderlines
