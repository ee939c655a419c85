#include "core/models/product.h"

#include "core/models/readfields.h"
#include "core/models/writefields.h"
#include "core/support/datetimetext.h"
#include "core/support/nulltext.h"

using namespace ReadFields;
using namespace WriteFields;

Product Product::fromMap(const Json &map)
{
    return fromElement(JsonDocument::fromJson(map).root());
}

Product Product::fromElement(const simdjson::dom::element &value)
{
    const Object map(value);
    Product product;
    product.name = textOrNone(map, "name");
    product.sellingPrice = decimalOr(map, "sellingPrice", 0);
    product.barCode = textOrNone(map, "barCode");
    // None for a product that keeps no stock (made to order): it has no stock figure.
    product.quantity = numberOrNone(map, "quantity");
    product.purchasePrice = decimalOr(map, "purchasePrice", 0);
    product.user = textOrNone(map, "user");
    product.image = textOrNone(map, "image");
    product.id = textOrNone(map, "_id");
    product.hsn = textOrNone(map, "hsn");
    product.mrp = numberOrNone(map, "mrp");
    product.createdAt = requiredDateTime(map, "createdAt");
    product.v = integerOrNone(map, "__v");
    product.gstRate = textForm(map, "GSTRate");
    product.saleCGST = textForm(map, "saleCGST");
    product.saleIGST = textForm(map, "saleIGST");
    product.saleSGST = textForm(map, "saleSGST");
    product.baseSellingPrice = textForm(map, "baseSellingPrice");
    product.purchaseCGST = textForm(map, "purchaseCGST");
    product.purchaseIGST = textForm(map, "purchaseIGST");
    product.purchaseSGST = textForm(map, "purchaseSGST");
    product.basePurchasePrice = textForm(map, "basePurchasePrice");
    product.quantityToBeSold = numberOrNone(map, "quantityToBeSold");
    product.sellerName = textForm(map, "sellerName");
    product.available = flagOrNone(map, "available");
    product.batchNumber = textOrNone(map, "batchNumber");
    product.expiryDate = calendarDateOrNone(map, "expiryDate");
    return product;
}

Json Product::toMap() const
{
    Json map = Json::object();
    map["name"] = orNull(name);
    map["sellingPrice"] = sellingPrice;
    map["barCode"] = orNull(barCode);
    map["image"] = orNull(image);
    map["quantity"] = orNull(quantity);
    map["user"] = orNull(user);
    map["hsn"] = orNull(hsn);
    map["mrp"] = orNull(mrp);
    map["_id"] = orNull(id);
    map["purchasePrice"] = purchasePrice;
    map["createdAt"] = dateTimeOrNull(createdAt, DateTimeSeparator::T);
    map["__v"] = orNull(v);
    map["GSTRate"] = orNull(gstRate);
    map["saleSGST"] = orNull(saleSGST);
    map["saleCGST"] = orNull(saleCGST);
    map["saleIGST"] = orNull(saleIGST);
    map["baseSellingPrice"] = orNull(baseSellingPrice);
    map["purchaseSGST"] = orNull(purchaseSGST);
    map["purchaseCGST"] = orNull(purchaseCGST);
    map["purchaseIGST"] = orNull(purchaseIGST);
    map["basePurchasePrice"] = orNull(basePurchasePrice);
    map["sellerName"] = orNull(sellerName);
    map["available"] = orNull(available);
    map["batchNumber"] = orNull(batchNumber);
    // The product form takes the first ten characters: the calendar date.
    map["expiryDate"] = dateTimeOrNull(expiryDate, DateTimeSeparator::T);
    map["quantityToBeSold"] = orNull(quantityToBeSold);
    return map;
}

Json Product::toMapForBilling() const
{
    const auto putKnownText = [](Json &map, const char *key, const std::optional<QString> &text) {
        if (!isNullText(text))
            map[key] = toStdString(*text);
    };

    Json map = Json::object();
    map["name"] = orNull(name);
    map["sellingPrice"] = sellingPrice;
    map["barCode"] = orNull(barCode);
    map["image"] = orNull(image);
    map["quantity"] = orNull(quantity);
    map["user"] = orNull(user);
    map["hsn"] = orNull(hsn);
    if (mrp)
        map["mrp"] = *mrp;
    map["_id"] = orNull(id);
    map["purchasePrice"] = purchasePrice;
    map["createdAt"] = dateTimeOrNull(createdAt, DateTimeSeparator::Blank);
    map["__v"] = orNull(v);
    putKnownText(map, "GSTRate", gstRate);
    putKnownText(map, "saleSGST", saleSGST);
    putKnownText(map, "saleCGST", saleCGST);
    putKnownText(map, "saleIGST", saleIGST);
    putKnownText(map, "baseSellingPrice", baseSellingPrice);
    putKnownText(map, "purchaseSGST", purchaseSGST);
    putKnownText(map, "purchaseCGST", purchaseCGST);
    putKnownText(map, "purchaseIGST", purchaseIGST);
    putKnownText(map, "basePurchasePrice", basePurchasePrice);
    map["sellerName"] = orNull(sellerName);
    map["batchNumber"] = orNull(batchNumber);
    map["quantityToBeSold"] = orNull(quantityToBeSold);
    return map;
}
