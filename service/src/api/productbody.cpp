/*
 * Turns the JSON body of a product request into checked values and builds the stored record from
 * them. read goes through the known keys one at a time, normalises each with the helpers above it
 * and puts it into `m_values` only if the body carried it; that presence is what later separates
 * "set to nothing" from "leave alone". createRecord lays those values over defaults, updateRecord
 * over the stored record, and both finish in canonical, which fixes the set and order of keys. row
 * then derives the lookup columns from a finished record.
 */
#include "api/productbody.h"

#include <cmath>

#include <QRegularExpression>

#include "api/bodyrules.h"
#include "api/gstrule.h"
#include "http/httperror.h"

namespace svc {

using bodyrules::kMaxCodeLength;
using bodyrules::kMaxNameLength;

namespace {

// Every product reply has these keys in this order.
const char *const kRecordKeys[] = {
    "_id",
    "name",
    "sellingPrice",
    "purchasePrice",
    "barCode",
    "quantity",
    "hsn",
    "mrp",
    "GSTRate",
    "saleSGST",
    "saleCGST",
    "saleIGST",
    "baseSellingPrice",
    "purchaseSGST",
    "purchaseCGST",
    "purchaseIGST",
    "basePurchasePrice",
    "GSTincluded",
    "sellerName",
    "available",
    "batchNumber",
    "expiryDate",
    "subProducts",
    "image",
    "user",
    "createdAt",
    "updatedAt",
    "__v",
};

// The GST details the form sends only with its GST switch in play; kept as sent.
const char *const kGstKeys[] = {
    "saleSGST",     "saleCGST",     "saleIGST",         "purchaseSGST",
    "purchaseCGST", "purchaseIGST", "baseSellingPrice", "basePurchasePrice",
};

// Marked noreturn because callers go on to use the checked value directly, as read does with
// `*selling`.
[[noreturn]] void reject(const char *key, const QString &what)
{
    bodyrules::reject(QString::fromUtf8(key), what);
}

// The value must already be known to be a string: get<std::string>() throws on other JSON types.
// Callers test is_string first.
QString jsonText(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The texts the form uses for "no value".
bool isNoValueText(const QString &trimmed)
{
    // Expects trimmed text. The comparison is exact, so "Null" is an ordinary text.
    return trimmed.isEmpty() || trimmed == QLatin1String("null");
}

// `value` serves the range and tax checks while `stored` goes into the record, so a price sent as
// "99.50" is checked as 99.5 yet keeps its written form.
struct Amount
{
    double value = 0;
    Json stored; // the number, or the numeric text as sent (trimmed)
};

// A number or a numeric text; nullopt for null and the no-value texts.
std::optional<Amount> readAmount(const Json &value, const char *key)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_number()) {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            reject(key, QStringLiteral("must be a finite number"));
        return Amount{number, value};
    }
    if (!value.is_string())
        reject(key, QStringLiteral("must be a number or a numeric text"));
    const QString trimmed = jsonText(value).trimmed();
    if (isNoValueText(trimmed))
        return std::nullopt;
    const auto number = bodyrules::decimalOf(trimmed);
    if (!number)
        reject(key, QStringLiteral("must be a number, not \"%1\"").arg(trimmed.left(40)));
    // For " 12.50 " this gives the value 12.5 and the stored text "12.50".
    return Amount{*number, Json(trimmed.toStdString())};
}

void requireRange(const Amount &amount, const char *key, double low, double high)
{
    bodyrules::checkRange(amount.value, QString::fromUtf8(key), low, high);
}

// Stored as a JSON number: the product reader takes stock and MRP only as numbers.
Json numberOf(double value)
{
    // Whole numbers are written without a fraction, so 12.0 becomes 12 while 12.5 stays as it is.
    // The bound lies below 2^53 (about 9.007e15), where doubles hold whole numbers exactly and the
    // cast cannot overflow.
    if (std::trunc(value) == value && std::fabs(value) < 9.0e15)
        return Json(qint64(value));
    return Json(value);
}

// Gives JSON null for null and the no-value texts, and the trimmed text otherwise. The length
// limit applies after trimming, so surrounding spaces do not count towards it.
Json readText(const Json &value, const char *key, int maxLength)
{
    if (value.is_null())
        return nullptr;
    if (!value.is_string())
        reject(key, QStringLiteral("must be a text"));
    const QString trimmed = jsonText(value).trimmed();
    if (isNoValueText(trimmed))
        return nullptr;
    bodyrules::checkText(trimmed, QString::fromUtf8(key), maxLength);
    return trimmed.toStdString();
}

// Null passes through unchanged and each caller decides what it means: `GSTincluded` stores it,
// `available` turns it into true.
Json readFlag(const Json &value, const char *key)
{
    if (!value.is_null() && !value.is_boolean())
        reject(key, QStringLiteral("must be true or false"));
    return value;
}

Json readExpiry(const Json &value)
{
    if (value.is_null())
        return nullptr;
    if (!value.is_string())
        reject("expiryDate", QStringLiteral("must be a date text"));
    const QString text = jsonText(value).trimmed();
    // The calendar date is what counts; a time and zone after it are the sender's
    // midnight and carry nothing more.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d([T ]\d\d:\d\d(:\d\d(\.\d{1,9})?)?(Z|[+-]\d\d:?\d\d)?)?$)"));
    // Both tests are needed: the pattern checks the shape of the whole text, QDate the calendar.
    // 2025-02-30 fits the pattern but is no valid date.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!pattern.match(text).hasMatch() || !date.isValid())
        reject("expiryDate", QStringLiteral("must be a date such as 2025-06-30T00:00:00.000"));
    // Every accepted date is stored in one form, with the sent time and zone dropped rather than
    // converted: "2025-06-30T18:30:00+05:30" becomes "2025-06-30T00:00:00.000Z".
    return QString(date.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000Z")).toStdString();
}

// Checks each component and copies it into a new list. The first bad item ends the read, so a list
// is never taken over in part.
Json readSubProducts(const Json &value)
{
    if (!value.is_array())
        reject("subProducts", QStringLiteral("must be a list or null"));
    if (value.size() > std::size_t(ProductBody::kMaxSubProducts))
        reject("subProducts", QStringLiteral("may hold at most %1 products").arg(ProductBody::kMaxSubProducts));
    static const QRegularExpression hexId(QStringLiteral("^[0-9a-f]{24}$"));
    Json list = Json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Json &element = value.at(i);
        // Counted from 1 for the reader of the message: the element at index 0 is "item 1".
        const QString where = QStringLiteral("\"subProducts\" item %1").arg(i + 1);
        if (!element.is_object())
            throw BadRequest(where + QStringLiteral(" must be an object"));
        // A missing name and a null one are treated alike, and both are stored as null.
        const Json name = element.value("name", Json());
        if (!name.is_null() && !name.is_string())
            throw BadRequest(where + QStringLiteral(": \"name\" must be a text"));
        if (name.is_string()) {
            if (const auto problem = bodyrules::textProblem(jsonText(name), kMaxNameLength))
                throw BadRequest(where + QStringLiteral(": \"name\" ") + *problem);
        }
        const Json inventoryId = element.value("inventoryId", Json());
        if (!inventoryId.is_string() || !hexId.match(jsonText(inventoryId)).hasMatch())
            throw BadRequest(where + QStringLiteral(": \"inventoryId\" must be a product id"));
        const Json quantity = element.value("quantity", Json());
        // Zero is refused here because the range check below takes 0 as its lower bound.
        if (!quantity.is_number() || !std::isfinite(quantity.get<double>()) || quantity.get<double>() <= 0)
            throw BadRequest(where + QStringLiteral(": \"quantity\" must be a number above 0"));
        if (const auto problem = bodyrules::rangeProblem(quantity.get<double>(), 0, bodyrules::kMaxQuantity))
            throw BadRequest(where + QStringLiteral(": \"quantity\" ") + *problem);
        // Built from the three checked keys alone, so anything else in the element is left behind.
        // The quantity is stored as a double whichever JSON number type came in.
        list.push_back(Json{{"name", name}, {"inventoryId", inventoryId}, {"quantity", quantity.get<double>()}});
    }
    return list;
}

} // namespace

// The order of the blocks decides which error a body with several mistakes reports. Only keys
// named here can enter `m_values`, so a body cannot set `_id`, `user`, the timestamps or `__v`.
ProductBody ProductBody::read(const Json &body)
{
    ProductBody result;
    Json &values = result.m_values;
    // On a const body, operator[] requires the key to exist, so every body[...] below must stay
    // behind this test.
    const auto has = [&body](const char *key) { return body.contains(key); };

    if (!has("name"))
        reject("name", QStringLiteral("is required"));
    values["name"] = readText(body["name"], "name", kMaxNameLength);
    // readText turns a blank name or the text "null" into JSON null, which for this key means it
    // is missing.
    if (values["name"].is_null())
        reject("name", QStringLiteral("is required"));

    if (!has("sellingPrice"))
        reject("sellingPrice", QStringLiteral("is required"));
    const auto selling = readAmount(body["sellingPrice"], "sellingPrice");
    if (!selling)
        reject("sellingPrice", QStringLiteral("is required"));
    // The bounds are checked on the numeric value, before the form as sent is stored.
    requireRange(*selling, "sellingPrice", 0, kMaxAmount);
    values["sellingPrice"] = selling->stored;

    std::optional<Amount> purchase;
    if (has("purchasePrice")) {
        purchase = readAmount(body["purchasePrice"], "purchasePrice");
        if (purchase)
            requireRange(*purchase, "purchasePrice", 0, kMaxAmount);
        // A key sent without a value stores null and so clears the old price on an update, while a
        // key left out never reaches `values` and the old price stays.
        values["purchasePrice"] = purchase ? purchase->stored : Json();
    }
    if (has("barCode"))
        values["barCode"] = readText(body["barCode"], "barCode", kMaxCodeLength);
    if (has("quantity")) {
        const auto quantity = readAmount(body["quantity"], "quantity");
        // Sales may take stock below zero; the form sends it back as it stands.
        // No value sets nothing: a new product starts at 0, an edit keeps the stock it had.
        if (quantity) {
            requireRange(*quantity, "quantity", -kMaxAmount, kMaxAmount);
            values["quantity"] = numberOf(quantity->value);
        }
    }
    if (has("hsn"))
        values["hsn"] = readText(body["hsn"], "hsn", kMaxCodeLength);
    if (has("mrp")) {
        const auto mrp = readAmount(body["mrp"], "mrp");
        if (mrp)
            requireRange(*mrp, "mrp", 0, kMaxAmount);
        // Unlike the prices, a numeric text is converted here: "120" is stored as the number 120.
        values["mrp"] = mrp ? numberOf(mrp->value) : Json();
    }

    std::optional<Amount> rate;
    if (has("GSTRate")) {
        rate = readAmount(body["GSTRate"], "GSTRate");
        if (rate)
            requireRange(*rate, "GSTRate", 0, bodyrules::kMaxRate);
        values["GSTRate"] = rate ? rate->stored : Json();
    }
    // This loop has to come before the checkTaxParts calls, which are handed the parts by way of
    // `values`.
    for (const char *key : kGstKeys) {
        if (!has(key))
            continue;
        const auto amount = readAmount(body[key], key);
        // Not below zero to the paisa: a tax part rounded from a zero rate can come out as "-0.00".
        if (amount)
            bodyrules::checkAmount(amount->value, QString::fromUtf8(key), kMaxAmount);
        values[key] = amount ? amount->stored : Json();
    }
    // The parts and base prices sent with a value are those the prices sent and
    // the rate sent with them give, by the product form's rules: the sale side
    // from the selling price, the purchase side from the purchase price (none
    // sent: not looked at). Without a rate no GST is due.
    const std::optional<double> rateValue = rate ? std::optional(rate->value) : std::nullopt;
    gstrule::checkTaxParts(values, gstrule::kSaleKeys, selling->value, rateValue, QString());
    if (purchase)
        gstrule::checkTaxParts(values, gstrule::kPurchaseKeys, purchase->value, rateValue, QString());
    // Checked for its type only; the value is not put into the record.
    if (has("condition"))
        readFlag(body["condition"], "condition");
    if (has("GSTincluded"))
        values["GSTincluded"] = readFlag(body["GSTincluded"], "GSTincluded");

    if (has("sellerName"))
        values["sellerName"] = readText(body["sellerName"], "sellerName", kMaxNameLength);
    if (has("available")) {
        const Json available = readFlag(body["available"], "available");
        // Null counts as in stock, so the stored flag is always true or false.
        values["available"] = available.is_null() ? Json(true) : available;
    }
    if (has("batchNumber"))
        values["batchNumber"] = readText(body["batchNumber"], "batchNumber", kMaxCodeLength);
    if (has("expiryDate"))
        values["expiryDate"] = readExpiry(body["expiryDate"]);
    // Null is handled like an absent key and keeps the stored components. An empty list is a real
    // value and removes them.
    if (has("subProducts") && !body["subProducts"].is_null())
        values["subProducts"] = readSubProducts(body["subProducts"]);

    // Kept apart from `values`, so the id in the body never becomes part of the record.
    if (has("id") && !body["id"].is_null()) {
        if (!body["id"].is_string())
            reject("id", QStringLiteral("must be a text or null"));
        result.m_bodyId = jsonText(body["id"]);
    }
    return result;
}

// Gives one id per component, repeats included, and an empty list when the body left the
// components out or sent null. readSubProducts has made sure that each `inventoryId` is a string.
QStringList ProductBody::subProductIds() const
{
    QStringList ids;
    const auto it = m_values.find("subProducts");
    if (it == m_values.end())
        return ids;
    for (const Json &element : *it)
        ids.append(jsonText(element["inventoryId"]));
    return ids;
}

// The order of the writes sets who wins: defaults first, then the body's values, then the fields
// the caller supplies. A body without a quantity gives 0, one with 7 gives 7.
Json ProductBody::createRecord(const QString &id, const QString &userId, const QString &createdAt) const
{
    Json record = Json::object();
    record["_id"] = id.toStdString();
    record["quantity"] = 0;
    record["available"] = true;
    record["subProducts"] = Json::array();
    for (const auto &[key, value] : m_values.items())
        record[key] = value;
    record["user"] = userId.toStdString();
    record["createdAt"] = createdAt.toStdString();
    record["updatedAt"] = createdAt.toStdString();
    record["__v"] = 0;
    return canonical(record);
}

// Values are replaced key by key at the top level, so a sent component list takes the place of the
// whole old one instead of being merged. Id, owner and creation time come from `stored`.
Json ProductBody::updateRecord(const Json &stored, const QString &updatedAt) const
{
    Json record = stored;
    for (const auto &[key, value] : m_values.items())
        record[key] = value;
    record["updatedAt"] = updatedAt.toStdString();
    // A stored record without a version counts as 0 and becomes 1; version 3 becomes 4.
    record["__v"] = stored.value("__v", 0) + 1;
    return canonical(record);
}

// Relies on ordered_json keeping insertion order. Keys outside kRecordKeys are dropped, so a new
// record field has to be added there or it disappears on the next create or update.
Json ProductBody::canonical(const Json &record)
{
    Json ordered = Json::object();
    for (const char *key : kRecordKeys) {
        const auto it = record.find(key);
        ordered[key] = it == record.end() ? Json() : *it;
    }
    return ordered;
}

QString ProductBody::nameLower(const Json &record)
{
    // Fetched as Json rather than as a string: canonical writes null for missing values, and
    // value() with a string default would throw on such a null.
    const Json name = record.value("name", Json());
    return name.is_string() ? jsonText(name).toLower() : QString();
}

// The code keeps its case here, unlike the name; a record without one gives an empty string.
QString ProductBody::barcode(const Json &record)
{
    const Json code = record.value("barCode", Json());
    return code.is_string() ? jsonText(code) : QString();
}

std::optional<QDate> ProductBody::expiry(const Json &record)
{
    const Json date = record.value("expiryDate", Json());
    if (!date.is_string())
        return std::nullopt;
    // The first ten characters are the date part of what readExpiry stores. A text that is no
    // valid date yields no expiry instead of an error.
    const QDate parsed = QDate::fromString(jsonText(date).left(10), QStringLiteral("yyyy-MM-dd"));
    return parsed.isValid() ? std::optional<QDate>(parsed) : std::nullopt;
}

// The columns are computed from `record` at this moment, so a record changed afterwards needs a
// new row. `_id` must be a string or absent, since a null there makes value() throw.
ProductRow ProductBody::row(const QString &businessId, const Json &record)
{
    ProductRow row;
    row.id = QString::fromStdString(record.value("_id", std::string()));
    row.businessId = businessId;
    row.nameLower = nameLower(record);
    row.barcode = barcode(record);
    row.expiry = expiry(record);
    row.record = record;
    return row;
}

} // namespace svc
