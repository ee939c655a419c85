/*
 * Reads a product from the service's JSON and writes it back in two shapes, all driven by one key
 * table. The table's macro is expanded into slot numbers, places and key texts, so slot n means
 * the same key in each array. Reading looks values up by slot. Writing walks a slot order worked
 * out at compile time and asks mapValue, or heldLineValue for a held order's line, what to put
 * under each key.
 */
#include "core/models/product.h"

#include "core/models/keyplaces.h"
#include "core/models/readfields.h"
#include "core/models/writefields.h"
#include "core/support/datetimetext.h"
#include "core/support/nulltext.h"

using namespace ReadFields;
using namespace WriteFields;

Product Product::fromMap(const Json &map)
{
    // The elements point into the document, so it has to live until fromElement returns; as a
    // temporary of this one expression it does.
    return fromElement(JsonDocument::fromJson(map).root());
}

namespace {

// Every key of a product: its slot, its text, its place in toMap's order
// (kNotWritten: read only) and whether a held order's line writes it
// (toMapForBilling, in toMap's order). Listed in the order the service writes
// them (the few it writes and no reader keeps among them, so a product in that
// order is matched key after key), the lines' scratch quantity last.
#define POS_PRODUCT_KEYS(X) \
    X(Id, "_id", 8, true) \
    X(Name, "name", 0, true) \
    X(SellingPrice, "sellingPrice", 1, true) \
    X(PurchasePrice, "purchasePrice", 9, true) \
    X(BarCode, "barCode", 2, true) \
    X(Quantity, "quantity", 4, true) \
    X(Hsn, "hsn", 6, true) \
    X(Mrp, "mrp", 7, true) \
    X(GstRate, "GSTRate", 12, true) \
    X(SaleSgst, "saleSGST", 13, true) \
    X(SaleCgst, "saleCGST", 14, true) \
    X(SaleIgst, "saleIGST", 15, true) \
    X(BaseSellingPrice, "baseSellingPrice", 16, true) \
    X(PurchaseSgst, "purchaseSGST", 17, true) \
    X(PurchaseCgst, "purchaseCGST", 18, true) \
    X(PurchaseIgst, "purchaseIGST", 19, true) \
    X(BasePurchasePrice, "basePurchasePrice", 20, true) \
    X(GstIncluded, "GSTincluded", kNotWritten, false) \
    X(SellerName, "sellerName", 21, true) \
    X(Available, "available", 22, false) \
    X(BatchNumber, "batchNumber", 23, true) \
    X(ExpiryDate, "expiryDate", 24, false) \
    X(SubProducts, "subProducts", kNotWritten, false) \
    X(Image, "image", 3, true) \
    X(User, "user", 5, true) \
    X(CreatedAt, "createdAt", 10, true) \
    X(UpdatedAt, "updatedAt", kNotWritten, false) \
    X(Version, "__v", 11, true) \
    X(QuantityToBeSold, "quantityToBeSold", 25, true)

using KeyPlaces::kNotWritten;

// Unscoped, so that a slot serves directly as an array index. The closing ProductKeyCount is the
// number of keys in the table, which sizes the arrays below. readMembers marks the slots it found
// in one 64-bit word, so the table must not grow past 64 keys.
enum ProductKey : std::size_t {
#define POS_KEY_SLOT(slot, text, place, held) slot##Key,
    POS_PRODUCT_KEYS(POS_KEY_SLOT)
#undef POS_KEY_SLOT
        ProductKeyCount
};

constexpr std::array<int, ProductKeyCount> kMapPlaces{
#define POS_KEY_PLACE(slot, text, place, held) place,
    POS_PRODUCT_KEYS(POS_KEY_PLACE)
#undef POS_KEY_PLACE
};

constexpr std::array<bool, ProductKeyCount> kHeldLineKeys{
#define POS_KEY_HELD(slot, text, place, held) held,
    POS_PRODUCT_KEYS(POS_KEY_HELD)
#undef POS_KEY_HELD
};

// Slots sorted by their place: Name (0) comes first, then SellingPrice (1), and QuantityToBeSold
// (25) last.
constexpr auto kMapOrder = KeyPlaces::writeOrder<KeyPlaces::writtenCount(kMapPlaces)>(kMapPlaces);
constexpr auto kHeldLineOrder = KeyPlaces::keptOf<KeyPlaces::keptCount(kHeldLineKeys)>(kMapOrder, kHeldLineKeys);
// Of the 29 keys three are kNotWritten, which leaves 26 for toMap; Available and ExpiryDate are
// also kept out of a held line, which leaves 24. Adding a key or changing its last two columns
// means updating these figures too.
static_assert(kMapOrder.size() == 26 && kHeldLineOrder.size() == 24);

constexpr KeyList<ProductKeyCount> kProductKeys(
    std::array<Key, ProductKeyCount>{
#define POS_KEY_TEXT(slot, text, place, held) text,
        POS_PRODUCT_KEYS(POS_KEY_TEXT)
#undef POS_KEY_TEXT
    },
    // A held order's line writes its product in this order.
    kHeldLineOrder);

#undef POS_PRODUCT_KEYS

std::string keyText(std::size_t slot)
{
    return std::string(kProductKeys.keys()[slot].text);
}

// A product's value under a key as toMap writes it: each field as held, an unset one as null.
Json mapValue(const Product &product, ProductKey slot)
{
    // There is no default case, so a compiler that checks enum switches can point out a new key
    // without a case. Such a key would otherwise be written as null.
    switch (slot) {
    case IdKey:
        return orNull(product.id);
    case NameKey:
        return orNull(product.name);
    case SellingPriceKey:
        return product.sellingPrice;
    case PurchasePriceKey:
        return product.purchasePrice;
    case BarCodeKey:
        return orNull(product.barCode);
    case QuantityKey:
        return orNull(product.quantity);
    case HsnKey:
        return orNull(product.hsn);
    case MrpKey:
        return orNull(product.mrp);
    case GstRateKey:
        return orNull(product.gstRate);
    case SaleSgstKey:
        return orNull(product.saleSGST);
    case SaleCgstKey:
        return orNull(product.saleCGST);
    case SaleIgstKey:
        return orNull(product.saleIGST);
    case BaseSellingPriceKey:
        return orNull(product.baseSellingPrice);
    case PurchaseSgstKey:
        return orNull(product.purchaseSGST);
    case PurchaseCgstKey:
        return orNull(product.purchaseCGST);
    case PurchaseIgstKey:
        return orNull(product.purchaseIGST);
    case BasePurchasePriceKey:
        return orNull(product.basePurchasePrice);
    case SellerNameKey:
        return orNull(product.sellerName);
    case AvailableKey:
        return orNull(product.available);
    case BatchNumberKey:
        return orNull(product.batchNumber);
    case ExpiryDateKey:
        // The product form takes the first ten characters: the calendar date.
        return dateTimeOrNull(product.expiryDate, DateTimeSeparator::T);
    case ImageKey:
        return orNull(product.image);
    case UserKey:
        return orNull(product.user);
    case CreatedAtKey:
        return dateTimeOrNull(product.createdAt, DateTimeSeparator::T);
    case VersionKey:
        return orNull(product.v);
    case QuantityToBeSoldKey:
        return orNull(product.quantityToBeSold);
    // Keys that are listed for reading and have no field in the struct. kMapOrder leaves them out,
    // so the writers do not get here.
    case GstIncludedKey:
    case SubProductsKey:
    case UpdatedAtKey:
    case ProductKeyCount:
        break;
    }
    return Json();
}

// A known text; none for an unset one or the text "null".
std::optional<Json> knownText(const std::optional<QString> &text)
{
    // readTextForm stores a missing value as the text "null", so testing for an unset field alone
    // would let that word through as if it were a tax amount.
    return isNullText(text) ? std::nullopt : std::optional<Json>(toStdString(*text));
}

// The value a held order's line writes; none where it leaves the key out.
std::optional<Json> heldLineValue(const Product &product, ProductKey slot)
{
    switch (slot) {
    case MrpKey:
        return product.mrp ? std::optional<Json>(*product.mrp) : std::nullopt;
    case CreatedAtKey:
        return dateTimeOrNull(product.createdAt, DateTimeSeparator::Blank);
    case GstRateKey:
        return knownText(product.gstRate);
    case SaleSgstKey:
        return knownText(product.saleSGST);
    case SaleCgstKey:
        return knownText(product.saleCGST);
    case SaleIgstKey:
        return knownText(product.saleIGST);
    case BaseSellingPriceKey:
        return knownText(product.baseSellingPrice);
    case PurchaseSgstKey:
        return knownText(product.purchaseSGST);
    case PurchaseCgstKey:
        return knownText(product.purchaseCGST);
    case PurchaseIgstKey:
        return knownText(product.purchaseIGST);
    case BasePurchasePriceKey:
        return knownText(product.basePurchasePrice);
    default:
        return mapValue(product, slot);
    }
}

} // namespace

Product Product::fromElement(const simdjson::dom::element &value)
{
    Product product;
    readElement(product, value);
    return product;
}

void Product::readElement(Product &product, const simdjson::dom::element &value)
{
    // Keys outside the table are skipped, and of a key that occurs twice the last value counts.
    // Another key order than the table's gives the same result, only with more searching. From
    // here on the first value that is refused throws, which leaves the product partly filled; the
    // caller must not use it then.
    const Record map(value, kProductKeys);
    readTextOrNone(map[NameKey], product.name);
    // Prices may come as a number or as decimal text, and count as 0 when missing or null. The
    // figures read with numberOrNone are stricter: the text "5" as a quantity throws.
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
    // The one field a product cannot do without: a missing, null or malformed date-time throws.
    product.createdAt = requiredDateTime(map[CreatedAtKey]);
    product.v = integerOrNone(map[VersionKey]);
    // Keeps the value as text whatever its kind: a rate sent as the number 18 is held as "18", and
    // one not sent as "null". knownText relies on that word when a held line is written.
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
    // Only the first ten characters count, with no time zone conversion:
    // "2025-03-31T18:30:00.000Z" gives local midnight of 31 March 2025. A text shorter than ten
    // characters throws.
    product.expiryDate = calendarDateOrNone(map[ExpiryDateKey]);
}

Json Product::toMap() const
{
    Json map = Json::object();
    for (const std::size_t slot : kMapOrder)
        map[keyText(slot)] = mapValue(*this, ProductKey(slot));
    return map;
}

Json Product::toMapForBilling() const
{
    Json map = Json::object();
    for (const std::size_t slot : kHeldLineOrder) {
        // Tests whether there is a value, not what it is, so a null Json passes and its key is
        // written.
        if (auto value = heldLineValue(*this, ProductKey(slot)))
            map[keyText(slot)] = std::move(*value);
    }
    return map;
}
