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

double decimalOrZero(const std::optional<QString> &text, const char *what)
{
    if (isBlank(text))
        return 0;
    const auto value = parseDecimal(*text);
    if (!value)
        throw ModelWriteError(std::string(what) + " is not a decimal number: " + toStdString(*text));
    return *value;
}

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
    const double base = decimalOrZero(product.baseSellingPrice, "baseSellingPrice");
    const double discount = decimalOrZero(discountAmt, "discountAmt");
    return toStdString(plainNumberText(base + discount));
}

Json emptyLineCopy(const OrderItemInput &line)
{
    // A held line whose product is gone (another till held it so) is kept as
    // it came: it shows and counts as empty, and the order can still be stored.
    Json map = Json::object();
    map["price"] = line.price;
    map["quantity"] = line.quantity;
    map["product"] = nullptr;
    map["saleCGST"] = zeroIfNullText(line.saleCGST);
    map["saleSGST"] = zeroIfNullText(line.saleSGST);
    map["baseSellingPrice"] = zeroIfNullText(line.baseSellingPrice);
    map["saleIGST"] = zeroIfNullText(line.saleIGST);
    map["discountAmt"] = line.discountAmt ? zeroIfNullText(line.discountAmt) : Json("0");
    map["originalbaseSellingPrice"] = toStdString(plainNumberText(decimalOrZero(line.discountAmt, "discountAmt")));
    return map;
}

} // namespace

OrderItemInput OrderItemInput::fromMap(const Json &map)
{
    return fromElement(JsonDocument::fromJson(map).root());
}

namespace {

// The keys of a line, in the order the tills write them.
enum LineKey : std::size_t {
    PriceKey,
    QuantityKey,
    ProductKey,
    SaleCgstKey,
    SaleSgstKey,
    BaseSellingPriceKey,
    SaleIgstKey,
    DiscountAmtKey,
    OriginalBaseSellingPriceKey,
    LineKeyCount
};

constexpr KeyList<LineKeyCount> kLineKeys(std::array<Key, LineKeyCount>{
    "price",
    "quantity",
    "product",
    "saleCGST",
    "saleSGST",
    "baseSellingPrice",
    "saleIGST",
    "discountAmt",
    "originalbaseSellingPrice",
});

} // namespace

OrderItemInput OrderItemInput::fromElement(const simdjson::dom::element &value)
{
    OrderItemInput line;
    readElement(line, value);
    return line;
}

void OrderItemInput::readElement(OrderItemInput &line, const simdjson::dom::element &value)
{
    const Record map(value, kLineKeys);
    line.price = requiredDecimal(map[PriceKey]);
    line.quantity = numberOrNone(map[QuantityKey]).value_or(0);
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

Json OrderItemInput::toSaleMap() const
{
    const Product &item = requireProduct(product);
    Json map = Json::object();
    map["price"] = item.sellingPrice;
    map["quantity"] = quantity;
    map["product"] = orNull(item.id);
    map["saleCGST"] = toStdString(zeroIfBlank(item.saleCGST));
    map["saleSGST"] = toStdString(zeroIfBlank(item.saleSGST));
    map["baseSellingPrice"] = toStdString(zeroIfBlank(item.baseSellingPrice));
    map["saleIGST"] = toStdString(zeroIfBlank(item.saleIGST));
    map["discountAmt"] = toStdString(zeroIfBlank(discountAmt));
    map["originalbaseSellingPrice"] = originalBaseSellingPrice(item, discountAmt);
    return map;
}

Json OrderItemInput::toMapCopy() const
{
    if (!product)
        return emptyLineCopy(*this);
    const Product &item = *product;
    Json map = Json::object();
    map["price"] = item.sellingPrice;
    map["quantity"] = quantity;
    map["product"] = item.toMapForBilling();
    map["saleCGST"] = zeroIfNullText(item.saleCGST);
    map["saleSGST"] = zeroIfNullText(item.saleSGST);
    map["baseSellingPrice"] = zeroIfNullText(item.baseSellingPrice);
    map["saleIGST"] = zeroIfNullText(item.saleIGST);
    map["discountAmt"] = discountAmt ? zeroIfNullText(discountAmt) : Json("0");
    map["originalbaseSellingPrice"] = originalBaseSellingPrice(item, discountAmt);
    return map;
}

Json OrderItemInput::toPurchaseMap() const
{
    Json map = Json::object();
    map["price"] = product ? Json(product->purchasePrice) : Json(1);
    map["discount"] = 0;
    map["quantity"] = quantity;
    map["product"] = product ? orNull(product->id) : Json();
    return map;
}

Json OrderItemInput::toSaleReturnMap() const
{
    Json map = Json::object();
    map["price"] = product ? Json(product->sellingPrice) : Json(1);
    map["quantity"] = quantity;
    map["product"] = product ? orNull(product->id) : Json();
    map["_id"] = kSaleReturnLineId;
    return map;
}
