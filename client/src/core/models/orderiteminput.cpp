/*
 * Reads one order line and writes it in four shapes: sale, held order, purchase and sale return.
 * The first two share a key list through lineMap, which asks a callback for the value of each
 * slot; the other two build shorter maps directly. When a product is present, the writers price
 * the line from the product and not from the line's own price and tax texts. Amounts held as text
 * are parsed just where they must be added or checked, and a bad one stops the write with
 * ModelWriteError.
 */
#include "core/models/orderiteminput.h"

#include "core/models/modelwriteerror.h"
#include "core/models/readfields.h"
#include "core/models/writefields.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

using namespace ReadFields;
using namespace WriteFields;

namespace {

bool isBlank(const std::optional<QString> &text)
{
    return isEmptyOrNullText(text);
}

// Unlike zeroIfNullText, this also turns an unset or empty text into "0", so a sale line always
// carries a text for its taxes.
QString zeroIfBlank(const std::optional<QString> &text)
{
    return isBlank(text) ? QStringLiteral("0") : *text;
}

// Only the text "null" means "not sent"; an unset text stays null and an
// empty one stays empty.
Json zeroIfNullText(const std::optional<QString> &text)
{
    if (text && isNullText(*text))
        return "0";
    return orNull(text);
}

// Blank counts as 0, but any other text that does not parse throws with the field's name, as in
// "discountAmt is not a decimal number: abc". A corrupt price therefore stops the request instead
// of being sent as 0.
double decimalOrZero(const std::optional<QString> &text, const char *what)
{
    if (isBlank(text))
        return 0;
    const auto value = parseDecimal(*text);
    if (!value)
        throw ModelWriteError(std::string(what) + " is not a decimal number: " + toStdString(*text));
    return *value;
}

// Returns a reference into the caller's optional, so it is valid just as long as that product
// stays in place.
const Product &requireProduct(const std::optional<Product> &product)
{
    if (!product)
        throw ModelWriteError("an order line without a product cannot be written");
    return *product;
}

// The price before the line discount: the discount dialog lowered the
// product's base price by it.
std::string originalBaseSellingPrice(const Product &product, const std::optional<QString> &discountAmt)
{
    // With a base price of "90" and a discount of "10" the original is 100; a blank discount
    // leaves the base unchanged.
    const double base = decimalOrZero(product.baseSellingPrice, "baseSellingPrice");
    const double discount = decimalOrZero(discountAmt, "discountAmt");
    return toStdString(plainNumberText(base + discount));
}

} // namespace

OrderItemInput OrderItemInput::fromMap(const Json &map)
{
    return fromElement(JsonDocument::fromJson(map).root());
}

namespace {

// Every key of a line, in the order the tills write them: the sale line, the
// held-order line and a held line without its product all write every key in
// this order.
#define POS_LINE_KEYS(X) \
    X(Price, "price") \
    X(Quantity, "quantity") \
    X(Product, "product") \
    X(SaleCgst, "saleCGST") \
    X(SaleSgst, "saleSGST") \
    X(BaseSellingPrice, "baseSellingPrice") \
    X(SaleIgst, "saleIGST") \
    X(DiscountAmt, "discountAmt") \
    X(OriginalBaseSellingPrice, "originalbaseSellingPrice")

// Slots count from 0 in list order, and LineKeyCount, coming last, equals the number of keys.
// lineMap relies on this when it casts a loop index to LineKey.
enum LineKey : std::size_t {
#define POS_KEY_SLOT(slot, text) slot##Key,
    POS_LINE_KEYS(POS_KEY_SLOT)
#undef POS_KEY_SLOT
        LineKeyCount
};

constexpr KeyList<LineKeyCount> kLineKeys(std::array<Key, LineKeyCount>{
#define POS_KEY_TEXT(slot, text) text,
    POS_LINE_KEYS(POS_KEY_TEXT)
#undef POS_KEY_TEXT
});

#undef POS_LINE_KEYS

// The line with every key, in the list's order, each valued by `valueOf`.
template<typename ValueOf>
Json lineMap(ValueOf valueOf)
{
    Json map = Json::object();
    for (std::size_t slot = 0; slot < LineKeyCount; ++slot)
        map[std::string(kLineKeys.keys()[slot].text)] = valueOf(LineKey(slot));
    return map;
}

// Without a product the line's own price and tax texts are the sole source, so they are written
// here. The original base price becomes the discount alone, as there is no product base to add: a
// discount of "5" gives 5.
Json emptyLineCopy(const OrderItemInput &line)
{
    // A held line whose product is gone (another till held it so) is kept as
    // it came: it shows and counts as empty, and the order can still be stored.
    const std::string original = toStdString(plainNumberText(decimalOrZero(line.discountAmt, "discountAmt")));
    return lineMap([&](LineKey slot) -> Json {
        // The switch names each enumerator and has no default, so a compiler that checks enum
        // switches can point out a key added to the list but not valued here.
        switch (slot) {
        case PriceKey:
            return line.price;
        case QuantityKey:
            return line.quantity;
        case ProductKey:
            return nullptr;
        case SaleCgstKey:
            return zeroIfNullText(line.saleCGST);
        case SaleSgstKey:
            return zeroIfNullText(line.saleSGST);
        case BaseSellingPriceKey:
            return zeroIfNullText(line.baseSellingPrice);
        case SaleIgstKey:
            return zeroIfNullText(line.saleIGST);
        case DiscountAmtKey:
            // zeroIfNullText alone would write null for an unset discount; the extra test makes it
            // "0", the value readElement gives a line that lacks one.
            return line.discountAmt ? zeroIfNullText(line.discountAmt) : Json("0");
        case OriginalBaseSellingPriceKey:
            return original;
        case LineKeyCount:
            break;
        }
        return Json();
    });
}

} // namespace

OrderItemInput OrderItemInput::fromElement(const simdjson::dom::element &value)
{
    OrderItemInput line;
    readElement(line, value);
    return line;
}

// Expects a default-made line, since the product is filled in when present but not reset when
// absent.
void OrderItemInput::readElement(OrderItemInput &line, const simdjson::dom::element &value)
{
    const Record map(value, kLineKeys);
    // The price must be present, while a missing quantity reads as 0.
    line.price = requiredDecimal(map[PriceKey]);
    line.quantity = numberOrNone(map[QuantityKey]).value_or(0);
    // The product is built inside the line's optional and read in place. Anything but an object
    // leaves the line without a product, which toMapCopy can still write but toSaleMap refuses.
    if (const Element *product = map[ProductKey].value; isObject(product))
        nested(QStringLiteral("product"), [&] { Product::readElement(line.product.emplace(), *product); });
    readTextForm(map[SaleCgstKey], line.saleCGST);
    readTextForm(map[SaleSgstKey], line.saleSGST);
    readTextForm(map[BaseSellingPriceKey], line.baseSellingPrice);
    readTextForm(map[SaleIgstKey], line.saleIGST);
    if (isMissing(map[DiscountAmtKey]))
        line.discountAmt = QStringLiteral("0");
    else
        readTextForm(map[DiscountAmtKey], line.discountAmt);
    // Not kept, but a malformed one means the stored line is corrupt.
    validateDecimal(map[OriginalBaseSellingPriceKey]);
}

// The product goes out as its id alone. The product check and the price parsing run before the map
// is started, so a line that cannot be written throws first.
Json OrderItemInput::toSaleMap() const
{
    const Product &item = requireProduct(product);
    const std::string original = originalBaseSellingPrice(item, discountAmt);
    return lineMap([&](LineKey slot) -> Json {
        switch (slot) {
        case PriceKey:
            return item.sellingPrice;
        case QuantityKey:
            return quantity;
        case ProductKey:
            return orNull(item.id);
        case SaleCgstKey:
            return toStdString(zeroIfBlank(item.saleCGST));
        case SaleSgstKey:
            return toStdString(zeroIfBlank(item.saleSGST));
        case BaseSellingPriceKey:
            return toStdString(zeroIfBlank(item.baseSellingPrice));
        case SaleIgstKey:
            return toStdString(zeroIfBlank(item.saleIGST));
        case DiscountAmtKey:
            return toStdString(zeroIfBlank(discountAmt));
        case OriginalBaseSellingPriceKey:
            return original;
        case LineKeyCount:
            break;
        }
        return Json();
    });
}

// The held form embeds the product itself, so the line can be rebuilt by readElement without
// looking the product up. Here an unset tax stays null, where toSaleMap would send "0".
Json OrderItemInput::toMapCopy() const
{
    if (!product)
        return emptyLineCopy(*this);
    const Product &item = *product;
    const std::string original = originalBaseSellingPrice(item, discountAmt);
    return lineMap([&](LineKey slot) -> Json {
        switch (slot) {
        case PriceKey:
            return item.sellingPrice;
        case QuantityKey:
            return quantity;
        case ProductKey:
            return item.toMapForBilling();
        case SaleCgstKey:
            return zeroIfNullText(item.saleCGST);
        case SaleSgstKey:
            return zeroIfNullText(item.saleSGST);
        case BaseSellingPriceKey:
            return zeroIfNullText(item.baseSellingPrice);
        case SaleIgstKey:
            return zeroIfNullText(item.saleIGST);
        case DiscountAmtKey:
            return discountAmt ? zeroIfNullText(discountAmt) : Json("0");
        case OriginalBaseSellingPriceKey:
            return original;
        case LineKeyCount:
            break;
        }
        return Json();
    });
}

// Never throws for a missing product: the price falls back to 1 and the product to null. The
// discount is a fixed 0, so the line's own discount is not carried.
Json OrderItemInput::toPurchaseMap() const
{
    Json map = Json::object();
    map["price"] = product ? Json(product->purchasePrice) : Json(1);
    map["discount"] = 0;
    map["quantity"] = quantity;
    map["product"] = product ? orNull(product->id) : Json();
    return map;
}

// Uses the selling price, with the same fallbacks as toPurchaseMap. The "_id" is one shared
// constant, so it does not tell the lines of a return apart.
Json OrderItemInput::toSaleReturnMap() const
{
    Json map = Json::object();
    map["price"] = product ? Json(product->sellingPrice) : Json(1);
    map["quantity"] = quantity;
    map["product"] = product ? orNull(product->id) : Json();
    map["_id"] = kSaleReturnLineId;
    return map;
}
