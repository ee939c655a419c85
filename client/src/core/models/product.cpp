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

namespace {

// The keys a product is read from, in the order the service writes them (the
// few it writes and no reader keeps among them, so a product in that order
// is matched key after key), and the lines' scratch quantity last.
enum ProductKey : std::size_t {
    IdKey,
    NameKey,
    SellingPriceKey,
    PurchasePriceKey,
    BarCodeKey,
    QuantityKey,
    HsnKey,
    MrpKey,
    GstRateKey,
    SaleSgstKey,
    SaleCgstKey,
    SaleIgstKey,
    BaseSellingPriceKey,
    PurchaseSgstKey,
    PurchaseCgstKey,
    PurchaseIgstKey,
    BasePurchasePriceKey,
    GstIncludedKey,
    SellerNameKey,
    AvailableKey,
    BatchNumberKey,
    ExpiryDateKey,
    SubProductsKey,
    ImageKey,
    UserKey,
    CreatedAtKey,
    UpdatedAtKey,
    VersionKey,
    QuantityToBeSoldKey,
    ProductKeyCount
};

constexpr KeyList<ProductKeyCount> kProductKeys(
    std::array<Key, ProductKeyCount>{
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
        "quantityToBeSold",
    },
    // The order a held order's line writes its product in.
    std::array<std::size_t, 24>{
        NameKey,
        SellingPriceKey,
        BarCodeKey,
        ImageKey,
        QuantityKey,
        UserKey,
        HsnKey,
        MrpKey,
        IdKey,
        PurchasePriceKey,
        CreatedAtKey,
        VersionKey,
        GstRateKey,
        SaleSgstKey,
        SaleCgstKey,
        SaleIgstKey,
        BaseSellingPriceKey,
        PurchaseSgstKey,
        PurchaseCgstKey,
        PurchaseIgstKey,
        BasePurchasePriceKey,
        SellerNameKey,
        BatchNumberKey,
        QuantityToBeSoldKey,
    });

} // namespace

Product Product::fromElement(const simdjson::dom::element &value)
{
    Product product;
    readElement(product, value);
    return product;
}

void Product::readElement(Product &product, const simdjson::dom::element &value)
{
    const Record map(value, kProductKeys);
    readTextOrNone(map[NameKey], product.name);
    product.sellingPrice = decimalOr(map[SellingPriceKey], 0);
    readTextOrNone(map[BarCodeKey], product.barCode);
    // None for a product that keeps no stock (made to order): it has no stock figure.
    product.quantity = numberOrNone(map[QuantityKey]);
    product.purchasePrice = decimalOr(map[PurchasePriceKey], 0);
    readTextOrNone(map[UserKey], product.user);
    readTextOrNone(map[ImageKey], product.image);
    readTextOrNone(map[IdKey], product.id);
    readTextOrNone(map[HsnKey], product.hsn);
    product.mrp = numberOrNone(map[MrpKey]);
    product.createdAt = requiredDateTime(map[CreatedAtKey]);
    product.v = integerOrNone(map[VersionKey]);
    readTextForm(map[GstRateKey], product.gstRate);
    readTextForm(map[SaleCgstKey], product.saleCGST);
    readTextForm(map[SaleIgstKey], product.saleIGST);
    readTextForm(map[SaleSgstKey], product.saleSGST);
    readTextForm(map[BaseSellingPriceKey], product.baseSellingPrice);
    readTextForm(map[PurchaseCgstKey], product.purchaseCGST);
    readTextForm(map[PurchaseIgstKey], product.purchaseIGST);
    readTextForm(map[PurchaseSgstKey], product.purchaseSGST);
    readTextForm(map[BasePurchasePriceKey], product.basePurchasePrice);
    product.quantityToBeSold = numberOrNone(map[QuantityToBeSoldKey]);
    readTextForm(map[SellerNameKey], product.sellerName);
    product.available = flagOrNone(map[AvailableKey]);
    readTextOrNone(map[BatchNumberKey], product.batchNumber);
    product.expiryDate = calendarDateOrNone(map[ExpiryDateKey]);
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
