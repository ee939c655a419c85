/*
 * Builds the order lines that are stored or sent from a stored product record: heldLine for table
 * and QR orders, onlineItem for online ones. The record's price may be a number or a text, so both
 * read it through numberIn. The lines copy what they need from the product, and nothing here
 * writes to a store.
 */
#include "api/orderlines.h"

#include <cmath>

#include <QDateTime>
#include <QLocale>

#include "api/bodyrules.h"
#include "store/credentials.h"

namespace svc::orderlines {

namespace {

// A key of a stored product record, null when absent.
Json field(const Json &record, const char *key)
{
    return record.value(key, Json());
}

double numberIn(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (!value.is_string())
        return 0.0;
    // Stored prices are checked decimal texts; anything else counts as nothing.
    return bodyrules::decimalOf(QString::fromStdString(value.get<std::string>())).value_or(0.0);
}

// The shortest text that reads back to the number, always with a fraction.
std::string decimalText(double value)
{
    // 12 gives "12" and so "12.0", while 12.5 and 1e+20 stay as they are.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text.toStdString();
}

// A product inside a held-order line, as the till writes it: the prices as
// numbers, the creation time with a space, no stock flag or expiry, and the GST
// texts only where the product has them.
Json billingProduct(const Json &record, double quantity)
{
    // ordered_json keeps keys in the order they are first set, so moving these assignments changes
    // the order in the written map.
    Json product = Json::object();
    product["name"] = field(record, "name");
    product["sellingPrice"] = numberIn(field(record, "sellingPrice"));
    for (const char *key : {"barCode", "image", "quantity", "user", "hsn"})
        product[key] = field(record, key);
    // Left out unless it is a number, whereas the keys above are written as null when absent.
    if (field(record, "mrp").is_number())
        product["mrp"] = field(record, "mrp");
    product["_id"] = field(record, "_id");
    product["purchasePrice"] = numberIn(field(record, "purchasePrice"));
    const QDateTime created = QDateTime::fromString(QString::fromStdString(record.value("createdAt", std::string())),
                                                    Qt::ISODateWithMs);
    // "2024-03-05T14:07:09.123Z" becomes "2024-03-05 14:07:09.123Z".
    product["createdAt"] = created.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz'Z'")).toStdString();
    product["__v"] = field(record, "__v");
    for (const char *key : {"GSTRate", "saleSGST", "saleCGST", "saleIGST", "baseSellingPrice", "purchaseSGST",
                            "purchaseCGST", "purchaseIGST", "basePurchasePrice"}) {
        if (field(record, key).is_string() && field(record, key) != "null")
            product[key] = field(record, key);
    }
    product["sellerName"] = field(record, "sellerName");
    product["batchNumber"] = field(record, "batchNumber");
    // The amount on this line; the "quantity" copied above is the product's own.
    product["quantityToBeSold"] = quantity;
    return product;
}

} // namespace

double sellingPriceOf(const Json &productRecord)
{
    return numberIn(field(productRecord, "sellingPrice"));
}

Json heldLine(const Json &record, double quantity)
{
    // A tax or base price that is not a text becomes "0", so the line has all these keys even
    // where billingProduct leaves them out.
    const auto text = [&](const char *key) { return field(record, key).is_string() ? field(record, key) : Json("0"); };
    Json line = Json::object();
    line["price"] = numberIn(field(record, "sellingPrice"));
    line["quantity"] = quantity;
    line["product"] = billingProduct(record, quantity);
    line["saleCGST"] = text("saleCGST");
    line["saleSGST"] = text("saleSGST");
    line["baseSellingPrice"] = text("baseSellingPrice");
    line["saleIGST"] = text("saleIGST");
    line["discountAmt"] = "0";
    // Rewritten through a number, unlike baseSellingPrice above: "100" becomes "100.0", and an
    // absent price "0.0".
    line["originalbaseSellingPrice"] = decimalText(numberIn(field(record, "baseSellingPrice")));
    return line;
}

Json onlineItem(const Json &productRecord, qint64 quantity, const QString &status, const QString &sellerId,
                const QString &sellerName)
{
    Json item = Json::object();
    item["productId"] = field(productRecord, "_id");
    item["productName"] = field(productRecord, "name");
    // 49.4 becomes 49 and 49.5 becomes 50.
    item["productPrice"] = std::llround(sellingPriceOf(productRecord));
    const Json image = field(productRecord, "image");
    item["productImage"] = image.is_string() ? image : Json();
    item["quantity"] = quantity;
    item["status"] = status.toStdString();
    item["sellerId"] = sellerId.toStdString();
    item["sellerName"] = sellerName.toStdString();
    // The line's own id, apart from productId, so two lines for one product can be told apart.
    item["_id"] = credentials::newId().toStdString();
    return item;
}

} // namespace svc::orderlines
