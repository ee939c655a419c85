#pragma once

#include <optional>

#include <QDate>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "api/bodyrules.h"
#include "store/productstore.h"

namespace svc {

using Json = nlohmann::ordered_json;

// The body of a product create or update, read and checked as the product form
// sends it: prices and quantities as numbers or numeric texts, the texts "" and
// "null" standing for no value, the GST details only when the form has them,
// their parts and base prices those the form works out from the prices sent
// at the rate sent (gstrule).
// `values` holds the stored form of each key the body carried. A key the body
// leaves out is left as it is on update: the in-stock switch resends a product
// without its GST details and with "subProducts" null, and must not erase them.
// A "quantity" without a value is left as it is too: an emptied stock field never
// zeroes the stock (nor gives a stock figure to a product that keeps none).
class ProductBody
{
public:
    static constexpr double kMaxAmount = bodyrules::kMaxAmount;
    static constexpr int kMaxSubProducts = 50;

    // Throws BadRequest naming the first key that is wrong.
    static ProductBody read(const Json &body);

    // The body's own "id": null or absent for a new product.
    const std::optional<QString> &bodyId() const { return m_bodyId; }
    // Ids of the products the body names as components, in order.
    QStringList subProductIds() const;

    // A new product's record.
    Json createRecord(const QString &id, const QString &userId, const QString &createdAt) const;
    // `stored` with the body's keys replaced, its version counted up.
    Json updateRecord(const Json &stored, const QString &updatedAt) const;

    // Keys in the order every product reply has them; a missing value is null.
    static Json canonical(const Json &record);
    // The looked-up columns of a record.
    static QString nameLower(const Json &record);
    static QString barcode(const Json &record);
    static std::optional<QDate> expiry(const Json &record);
    // A stored record's row with its looked-up columns; the creation time is left to the caller.
    static ProductRow row(const QString &businessId, const Json &record);

private:
    Json m_values = Json::object();
    std::optional<QString> m_bodyId;
};

} // namespace svc
