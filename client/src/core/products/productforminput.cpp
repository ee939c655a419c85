/*
 * Turns the product form's input from JSON into a struct and back into a request body. The two
 * directions do not mirror each other: the id is read from "_id" but written as "id", the image
 * and unit are read but not written, and `condition` is not read, so it stays false until a caller
 * sets it. In the body, a key left out, a null and an empty string are kept apart on purpose,
 * field by field.
 */
#include "core/products/productforminput.h"

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/models/writefields.h"
#include "core/support/datetimetext.h"
#include "core/support/nulltext.h"

using namespace ReadFields;
using namespace WriteFields;

namespace {

// An unset text gives false here: only a text that is present but empty or "null" makes toMap drop
// the key.
bool isBlankOrNullText(const std::optional<QString> &text)
{
    return text && isEmptyOrNullText(*text);
}

// A missing or null list gives none, which toMap writes back as null, while an empty list stays an
// empty list. Anything else that is not a list throws.
std::optional<QList<SubProduct>> readSubProducts(const Object &map)
{
    const Element *list = valueAt(map, "subProducts");
    if (isNull(list))
        return std::nullopt;
    if (!isArray(list))
        throw ModelReadError(QStringLiteral("subProducts"), QStringLiteral("not a list"));
    return readEntries(*list, QStringLiteral("subProducts"),
                       [](const Element &entry) { return SubProduct::fromElement(entry); });
}

} // namespace

ProductFormInput ProductFormInput::fromMap(const Json &value)
{
    const JsonDocument document = JsonDocument::fromJson(value);
    const Object map(document.root());
    ProductFormInput input;
    input.name = textOrNone(map, "name");
    input.purchasePrice = textForm(map, "purchasePrice");
    input.sellingPrice = textForm(map, "sellingPrice");
    input.barCode = textForm(map, "barCode");
    input.quantity = textForm(map, "quantity");
    input.image = textForm(map, "image");
    input.id = textForm(map, "_id");
    input.gstRate = textForm(map, "GSTRate");
    input.saleCGST = textForm(map, "saleCGST");
    input.saleIGST = textForm(map, "saleIGST");
    input.saleSGST = textForm(map, "saleSGST");
    input.hsn = textForm(map, "hsn");
    input.mrp = textForm(map, "mrp");
    input.purchaseCGST = textForm(map, "purchaseCGST");
    input.purchaseIGST = textForm(map, "purchaseIGST");
    input.purchaseSGST = textForm(map, "purchaseSGST");
    input.baseSellingPrice = textForm(map, "baseSellingPrice");
    input.basePurchasePrice = textForm(map, "basePurchasePrice");
    input.sellerName = textForm(map, "sellerName");
    // A map without the flag is read as an available product.
    input.available = flagOrNone(map, "available").value_or(true);
    input.batchNumber = textOrNone(map, "batchNumber");
    input.expiryDate = calendarDateOrNone(map, "expiryDate");
    input.unit = textOrEmpty(map, "unit");
    // No default here: an absent flag stays unknown.
    input.gstIncluded = flagOrNone(map, "GSTincluded");
    input.subProducts = readSubProducts(map);
    return input;
}

Json ProductFormInput::toMap() const
{
    Json map = Json::object();
    map["name"] = orNull(name);
    if (!isBlankOrNullText(purchasePrice))
        map["purchasePrice"] = orNull(purchasePrice);
    map["sellingPrice"] = orNull(sellingPrice);
    if (!isBlankOrNullText(barCode))
        map["barCode"] = orNull(barCode);
    map["quantity"] = orNull(quantity);
    map["hsn"] = orNull(hsn);
    map["id"] = orNull(id);
    // Written as local time with milliseconds and no zone offset, such as 2030-03-31T00:00:00.000;
    // without a date the key is left out.
    if (expiryDate)
        map["expiryDate"] = toStdString(expiryDate->toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    // When `condition` is true, unset texts still get their keys, as nulls. That is the state
    // prepareForSave leaves when a product loses its GST details.
    if (condition) {
        map["GSTRate"] = orNull(gstRate);
        map["saleSGST"] = orNull(saleSGST);
        map["saleCGST"] = orNull(saleCGST);
        map["saleIGST"] = orNull(saleIGST);
        map["purchaseSGST"] = orNull(purchaseSGST);
        map["purchaseCGST"] = orNull(purchaseCGST);
        map["purchaseIGST"] = orNull(purchaseIGST);
        map["condition"] = true;
        map["baseSellingPrice"] = orNull(baseSellingPrice);
        map["basePurchasePrice"] = orNull(basePurchasePrice);
    }
    map["sellerName"] = orNull(sellerName);
    map["available"] = orNull(available);
    // An unknown flag goes out as true, and only along with the other GST keys.
    if (condition)
        map["GSTincluded"] = gstIncluded.value_or(true);
    // An empty number is still sent, which is how prepareForSave clears a stored one; only an
    // unset number leaves the key out.
    if (batchNumber)
        map["batchNumber"] = toStdString(*batchNumber);
    // An MRP without a value goes out as an empty string, not as null.
    map["mrp"] = isNullText(mrp) ? Json("") : Json(toStdString(*mrp));
    if (subProducts) {
        Json list = Json::array();
        for (const SubProduct &sub : *subProducts)
            list.push_back(sub.toMap());
        map["subProducts"] = std::move(list);
    } else {
        map["subProducts"] = nullptr;
    }
    return map;
}
