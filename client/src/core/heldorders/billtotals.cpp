/*
 * Works out the texts of a held order's card, walking the order's lines once for each total. Sums
 * run in doubles and become text through twoDecimals; amounts kept as text are read by decimalOf.
 */
#include "core/heldorders/billtotals.h"

#include <cmath>

#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

double decimalOf(const std::optional<QString> &text, double fallback)
{
    // The fallback serves for a missing text and for one that is no number: a base price of "abc"
    // beside a selling price of 50 counts as 50.
    if (isNullText(text))
        return fallback;
    return parseDecimal(*text).value_or(fallback);
}

double roundedToCents(double value)
{
    return twoDecimals(value).toDouble();
}

bool hasText(const std::optional<QString> &text)
{
    return !isEmptyOrNullText(text);
}

} // namespace

namespace BillTotals {

QString totalbasePrice(const Order &order)
{
    double sum = 0;
    for (const OrderItemInput &line : order.orderItems) {
        if (line.product)
            sum += line.quantity * decimalOf(line.product->baseSellingPrice, line.product->sellingPrice);
    }
    return twoDecimals(sum);
}

QString totalgstPrice(const Order &order)
{
    double sum = 0;
    for (const OrderItemInput &line : order.orderItems) {
        // Three lines of 0.333 run to 0.33, 0.66 and 0.99, where rounding once at the end would
        // give 1.00.
        if (line.product)
            sum = roundedToCents(sum + line.quantity * decimalOf(line.product->saleIGST, 0));
    }
    return twoDecimals(sum);
}

QString totalDiscount(const Order &order)
{
    double sum = 0;
    // The discount is added as it stands, not times the quantity, and lines without a product are
    // not skipped here.
    for (const OrderItemInput &line : order.orderItems)
        sum += decimalOf(line.discountAmt, 0);
    return twoDecimals(sum);
}

QString totalPrice(const Order &order)
{
    double sum = 0;
    for (const OrderItemInput &line : order.orderItems) {
        if (line.product)
            sum += line.quantity * line.product->sellingPrice;
    }
    return twoDecimals(sum);
}

QString takenBy(const Order &order)
{
    if (hasText(order.subUserName))
        return *order.subUserName;
    if (hasText(order.userName))
        return *order.userName;
    if (order.user && order.user->businessName)
        return *order.user->businessName;
    return QString();
}

} // namespace BillTotals
