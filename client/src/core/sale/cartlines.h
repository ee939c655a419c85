#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "core/models/orderiteminput.h"
#include "core/models/product.h"

// The line rules of the sale cart: one line per product, quantities rounded
// to four decimals by "+", "-" and merging (a typed quantity is kept as
// typed), and the line's product's quantityToBeSold following its line.
// Each step that refuses gives the message to show; none when it went through.
namespace CartLines {

inline const QString kQuantityNotAvailable = QStringLiteral("Quantity not available");
inline const QString kProductAlreadyPresent = QStringLiteral("Product already present");

// Price 0, the four GST texts "0", no discount: writers take prices from the product.
OrderItemInput newLine(Product product, double quantity);

bool sameProduct(const Product &a, const Product &b);
int indexOfProduct(const QList<OrderItemInput> &lines, const Product &product);

// Product id -> picked quantity rounded to four decimals (left out when that
// is 0); removes later repeats of a product from `products`, the first wins.
QHash<QString, double> CountNoOfitemIsList(QList<Product> &products);

// The picker's result: its quantities add to the lines already holding the
// product; the other products become new lines at the end, in picked order.
void mergePicked(QList<OrderItemInput> &lines, QList<Product> picked);

// A scanned product: refused when already present, else a new line of 1 with no stock check.
std::optional<QString> addScanned(QList<OrderItemInput> &lines, const Product &product);

// A product scanned with the camera: its first line takes one more unit (no
// stock check, discount and picked quantity as they are), or it comes in as a
// new line of 1.
void addScannedRaising(QList<OrderItemInput> &lines, const Product &product);
// Whether a cart's raises are held to the product's stock: a sale's and an
// estimate's are; a sale return brings goods back and is never limited.
enum class StockLimit { withinStock, none };

// "+": one more unit within the stock; the unit's share of the discount grows with it.
std::optional<QString> increment(OrderItemInput &line, StockLimit limit = StockLimit::withinStock);

// "-": one unit less, the discount shrinking by one unit's share; a line of
// 1 or less goes away.
void decrement(QList<OrderItemInput> &lines, int index);

// A typed quantity, unrounded; 0 or less removes the line. Only a raise past
// the stock is refused: typing less is never refused for stock. The line's
// discount stays as it is.
std::optional<QString> setQuantityToBeSold(QList<OrderItemInput> &lines, int index, double quantity,
                                           StockLimit limit = StockLimit::withinStock);

// The purchase cart's rules: no stock and no discount. "+" adds a unit
// whatever the stock; "-" takes one away, a line of 1 or less going away; a
// typed quantity below 0 is refused, 0 removes the line.
inline const QString kQuantityNegative = QStringLiteral("Quantity cannot be negative");
void incrementPurchase(OrderItemInput &line);
void decrementPurchase(QList<OrderItemInput> &lines, int index);
std::optional<QString> setPurchaseQuantity(QList<OrderItemInput> &lines, int index, double quantity);
// A stored estimate or sale reopened keeps the prices it was stored with:
// each line's product takes the line's price, written with two decimals, as
// its selling price with GST in it; its base price, in whole paise, and its
// GST parts follow (splitGst, Included). A line without a product is left as
// it is.
void repriceFromLinePrices(QList<OrderItemInput> &lines);
// The scanned text without any white space, wherever it stood.
QString withoutWhiteSpace(const QString &text);

// The line's discount as a number; an absent or unreadable one counts as 0.
double discountOf(const OrderItemInput &line);

} // namespace CartLines
