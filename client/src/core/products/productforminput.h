#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "core/products/subproduct.h"
#include "core/support/json.h"

// The product as the product form edits it and as the service receives it on
// create and update: prices, taxes and quantities stay texts exactly as typed
// or computed. A field read through its text form holds "null" when the map
// lacked it. `condition` says the GST details are filled in; it gates the GST
// keys of the body.
struct ProductFormInput
{
    std::optional<QString> name{};
    std::optional<QString> id{};
    std::optional<QString> purchasePrice{};
    std::optional<QString> sellingPrice{};
    std::optional<QString> gstRate{};
    std::optional<QString> saleSGST{};
    std::optional<QString> saleCGST{};
    std::optional<QString> saleIGST{};
    std::optional<QString> hsn{};
    std::optional<QString> purchaseSGST{};
    std::optional<QString> purchaseCGST{};
    std::optional<QString> purchaseIGST{};
    std::optional<QString> baseSellingPrice{};
    std::optional<QString> basePurchasePrice{};
    std::optional<QString> barCode{};
    std::optional<QString> mrp{};
    std::optional<QString> quantity{};
    std::optional<QString> image{};
    std::optional<QString> sellerName{};
    std::optional<bool> available = true;
    std::optional<QDateTime> expiryDate{};
    std::optional<QString> batchNumber{};
    std::optional<bool> gstIncluded = true;
    std::optional<QList<SubProduct>> subProducts{};
    bool condition = false;
    std::optional<QString> unit{};

    // From the service's "inventory" object or Product::toMap. Throws
    // ModelReadError and produces nothing when a value is of the wrong kind.
    static ProductFormInput fromMap(const Json &map);

    // The body of the create and update requests.
    Json toMap() const;
};
