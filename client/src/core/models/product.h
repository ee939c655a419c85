#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/support/json.h"
#include "core/support/jsondocument.h"

// One inventory item as the service stores it. The GST rate and the tax and
// base amounts stay decimal texts exactly as sent; "null" marks one the
// service did not send. `quantityToBeSold` is the picker's and the carts'
// scratch value for the document being made.
struct Product
{
    std::optional<QString> name{};
    double sellingPrice = 0;
    std::optional<QString> barCode{};
    std::optional<double> quantity{};
    std::optional<QString> user{};
    std::optional<QString> image{};
    std::optional<QString> id{};
    std::optional<QDateTime> createdAt{};
    std::optional<qint64> v{};
    std::optional<QString> hsn{};
    std::optional<double> mrp{};
    double purchasePrice = 0;
    std::optional<QString> gstRate{};
    std::optional<QString> saleSGST{};
    std::optional<QString> saleCGST{};
    std::optional<QString> saleIGST{};
    std::optional<QString> baseSellingPrice{};
    std::optional<QString> purchaseSGST{};
    std::optional<QString> purchaseCGST{};
    std::optional<QString> purchaseIGST{};
    std::optional<QString> basePurchasePrice{};
    std::optional<QString> sellerName{};
    std::optional<QString> batchNumber{};
    std::optional<QDateTime> expiryDate{};
    std::optional<double> quantityToBeSold{};
    std::optional<bool> available{};

    // Throws ModelReadError when the object cannot be read as a whole.
    static Product fromMap(const Json &map);
    // The same from a value of a reply's document, read in place; fromMap
    // reads a tree held in memory from the document of its wire text.
    static Product fromElement(const simdjson::dom::element &map);
    // The same into a product made beforehand (every field is set), as a
    // list's reader makes each in place.
    static void readElement(Product &product, const simdjson::dom::element &map);

    // Every field, for the in-memory hand-over to the product form.
    Json toMap() const;

    // The product inside a held-order line.
    Json toMapForBilling() const;
};
