/*
 * Applies the quantity, discount and price changes of a cart directly to the caller's list of
 * lines. Picked and scanned products are matched to lines by id and become new lines through
 * newLine when none matches. The sale functions keep the discount in step with "+" and "-" and can
 * hold raises to the stock, while the purchase functions do neither. Functions taking an index
 * ignore one outside the list, so a stale index changes nothing.
 */
#include "core/sale/cartlines.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/products/gstsplit.h"
#include "core/support/numbertext.h"

namespace CartLines {

namespace {

// A product without a stock figure keeps no stock (made to order): no raise goes past it.
double stockOf(const OrderItemInput &line)
{
    // Without a product the stock is 0, so a raise under withinStock is refused for such a line.
    if (!line.product)
        return 0;
    // No finite quantity exceeds infinity, so the callers' comparisons need no separate case for a
    // missing stock figure.
    return line.product->quantity.value_or(std::numeric_limits<double>::infinity());
}

void setSoldQuantity(OrderItemInput &line, double quantity)
{
    if (line.product)
        line.product->quantityToBeSold = quantity;
}

} // namespace

OrderItemInput newLine(Product product, double quantity)
{
    OrderItemInput line;
    line.price = 0;
    line.quantity = quantity;
    line.product = std::move(product);
    line.saleSGST = QStringLiteral("0");
    line.saleCGST = QStringLiteral("0");
    line.baseSellingPrice = QStringLiteral("0");
    line.saleIGST = QStringLiteral("0");
    line.discountAmt.reset();
    return line;
}

bool sameProduct(const Product &a, const Product &b)
{
    // Products without an id never match, not even each other, so a scan of one is added as a new
    // line.
    return a.id && b.id && *a.id == *b.id;
}

int indexOfProduct(const QList<OrderItemInput> &lines, const Product &product)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).product && sameProduct(*lines.at(i).product, product))
            return i;
    }
    return -1;
}

QHash<QString, double> CountNoOfitemIsList(QList<Product> &products)
{
    QHash<QString, double> counts;
    QList<QString> seen;
    QList<Product> unique;
    for (Product &product : products) {
        const QString key = product.id.value_or(QString());
        if (seen.contains(key))
            continue;
        seen.append(key);
        // Rounding comes before the zero test: 0.00004 becomes 0 and gets no entry in the counts,
        // although the product itself stays in the list.
        const double quantity = roundToDecimalPlaces(product.quantityToBeSold.value_or(0), 4);
        product.quantityToBeSold = quantity;
        if (quantity != 0)
            counts.insert(key, quantity);
        unique.append(product);
    }
    // The list is replaced only after the loop, which is still walking over it.
    products = std::move(unique);
    return counts;
}

// The picked list is taken by value because CountNoOfitemIsList rewrites it; the caller's own list
// keeps its repeats.
void mergePicked(QList<OrderItemInput> &lines, QList<Product> picked)
{
    const QHash<QString, double> counts = CountNoOfitemIsList(picked);
    QList<OrderItemInput> fresh;
    for (const Product &product : std::as_const(picked)) {
        const auto count = counts.constFind(product.id.value_or(QString()));
        if (count != counts.constEnd())
            fresh.append(newLine(product, *count));
    }
    // Each picked entry is used up by the first line holding its product, so what is left in fresh
    // afterwards is exactly what needs a new line. A line of 1.5 with 2 more picked becomes 3.5.
    for (OrderItemInput &line : lines) {
        if (!line.product)
            continue;
        for (int i = 0; i < fresh.size(); ++i) {
            if (!sameProduct(*line.product, *fresh.at(i).product))
                continue;
            line.quantity = roundToDecimalPlaces(line.quantity + fresh.at(i).quantity, 4);
            line.product->quantityToBeSold = roundToDecimalPlaces(
                line.product->quantityToBeSold.value_or(0) + fresh.at(i).product->quantityToBeSold.value_or(0), 4);
            // Removing the entry shifts the later ones down, so the loop has to stop here rather
            // than go on with i.
            fresh.removeAt(i);
            break;
        }
    }
    lines.append(fresh);
}

std::optional<QString> addScanned(QList<OrderItemInput> &lines, const Product &product)
{
    if (indexOfProduct(lines, product) >= 0)
        return kProductAlreadyPresent;
    lines.append(newLine(product, 1));
    return std::nullopt;
}

void addScannedRaising(QList<OrderItemInput> &lines, const Product &product)
{
    const int index = indexOfProduct(lines, product);
    if (index >= 0) {
        lines[index].quantity += 1;
        return;
    }
    lines.append(newLine(product, 1));
}

std::optional<QString> increment(OrderItemInput &line, StockLimit limit)
{
    // With a stock of 5, a line of 4 may go to 5, but a line of 4.5 is refused because 5.5 is past
    // the stock.
    if (limit == StockLimit::withinStock && line.quantity + 1 > stockOf(line))
        return kQuantityNotAvailable;
    const double discount = discountOf(line);
    const double quantity = line.quantity;
    // The share is taken from the quantity before the raise: a discount of 10 on 2 units is 5
    // each, so 3 units carry 15.00.
    line.discountAmt = twoDecimals(discount + discount / quantity);
    line.quantity = roundToDecimalPlaces(quantity + 1, 4);
    setSoldQuantity(line, line.quantity);
    return std::nullopt;
}

void decrement(QList<OrderItemInput> &lines, int index)
{
    if (index < 0 || index >= lines.size())
        return;
    OrderItemInput &line = lines[index];
    const double discount = discountOf(line);
    const double quantity = line.quantity;
    // The reverse of the step in increment: 15 on 3 units becomes 10.00 on 2. It has to use the
    // old quantity, so it comes before the quantity is lowered.
    line.discountAmt = twoDecimals(discount - discount / quantity);
    if (quantity > 1) {
        line.quantity = roundToDecimalPlaces(quantity - 1, 4);
        setSoldQuantity(line, line.quantity);
        return;
    }
    // The product is updated before the removal, because line refers into the list and is no
    // longer valid after removeAt.
    setSoldQuantity(line, 0);
    lines.removeAt(index);
}

std::optional<QString> setQuantityToBeSold(QList<OrderItemInput> &lines, int index, double quantity, StockLimit limit)
{
    if (index < 0 || index >= lines.size())
        return std::nullopt;
    OrderItemInput &line = lines[index];
    // Lowering a line that is already past the stock must stay possible: with a stock of 5 and a
    // line of 8, typing 6 passes and typing 9 is refused.
    const bool raise = quantity > line.quantity;
    if (limit == StockLimit::withinStock && raise && quantity > stockOf(line))
        return kQuantityNotAvailable;
    if (quantity > 0) {
        line.quantity = quantity;
        setSoldQuantity(line, quantity);
        return std::nullopt;
    }
    setSoldQuantity(line, 0);
    lines.removeAt(index);
    return std::nullopt;
}

void incrementPurchase(OrderItemInput &line)
{
    line.quantity = roundToDecimalPlaces(line.quantity + 1, 4);
    setSoldQuantity(line, line.quantity);
}

void decrementPurchase(QList<OrderItemInput> &lines, int index)
{
    if (index < 0 || index >= lines.size())
        return;
    OrderItemInput &line = lines[index];
    // A fraction above 1 still steps down, so 1.5 becomes 0.5, and the next "-" removes the line.
    if (line.quantity > 1) {
        line.quantity = roundToDecimalPlaces(line.quantity - 1, 4);
        setSoldQuantity(line, line.quantity);
        return;
    }
    setSoldQuantity(line, 0);
    lines.removeAt(index);
}

std::optional<QString> setPurchaseQuantity(QList<OrderItemInput> &lines, int index, double quantity)
{
    if (index < 0 || index >= lines.size())
        return std::nullopt;
    // Tested before the line is touched, so a refused entry leaves it as it was. This differs from
    // setQuantityToBeSold, where a negative number removes the line.
    if (quantity < 0)
        return kQuantityNegative;
    OrderItemInput &line = lines[index];
    if (quantity > 0) {
        line.quantity = quantity;
        setSoldQuantity(line, quantity);
        return std::nullopt;
    }
    setSoldQuantity(line, 0);
    lines.removeAt(index);
    return std::nullopt;
}

void repriceFromLinePrices(QList<OrderItemInput> &lines)
{
    for (OrderItemInput &line : lines) {
        const double price = roundedToTwoDecimals(line.price);
        // A price that is not finite is skipped as well, so that it never reaches the product's
        // price texts.
        if (!line.product || !std::isfinite(price))
            continue;
        // A product without a readable rate is split at 0%. At 5%, a price of 275.00 has a base of
        // 261.9047..., stored as 261.9, so two units make 523.80.
        const GstSplit split = splitGst(price, saleGstRate(*line.product).value_or(0), GstMode::Included);
        // The base in whole paise, as the product form writes it, so that the sub
        // total and the GST printed again add up to what was sold: unrounded, 2 x
        // 275.00 at 5% would print 523.81 and 26.20.
        setSellingSide(*line.product, split, plainNumberText(roundedToTwoDecimals(split.base)));
    }
}

QString withoutWhiteSpace(const QString &text)
{
    QString code;
    code.reserve(text.size());
    for (const QChar c : text) {
        // isSpace covers tabs and line ends as well as blanks, so "89 01" followed by a line end
        // becomes "8901".
        if (!c.isSpace())
            code.append(c);
    }
    return code;
}

// Since increment and decrement write back what they compute from this, a line without a discount
// holds a written zero after the first of them.
double discountOf(const OrderItemInput &line)
{
    if (!line.discountAmt)
        return 0;
    return parseDecimal(*line.discountAmt).value_or(0);
}

} // namespace CartLines
