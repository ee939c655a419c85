/*
 * Computes a line's money rows from the unit prices that linePrice picks for the order type. With
 * a GST rate, the taxable value and the tax come from the base price and the GST per unit;
 * otherwise the unit price itself is taxable and the tax stays 0. The total is the unit price
 * times the quantity, not the sum of the two rounded parts.
 */
#include "core/sale/lineamounts.h"

#include <optional>

#include "core/models/lineprice.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

bool hasText(const std::optional<QString> &text)
{
    return !isEmptyOrNullText(text);
}

double numberOf(const std::optional<QString> &text)
{
    return text ? parseDecimal(*text).value_or(0) : 0;
}

} // namespace

LineAmounts lineAmounts(const Product &product, double quantity, OrderType type, const QString &discount)
{
    LineAmounts a;
    const bool rated = hasText(product.gstRate);
    a.rateText = rated ? *product.gstRate : QStringLiteral("0");
    const bool purchase = type == OrderType::purchase;
    const LinePrice price = linePrice(product, type);
    // A purchase price of 0 counts as no rate.
    if (rated && !(purchase && price.unit == 0)) {
        a.taxable = roundedToTwoDecimals(numberOf(price.base) * quantity);
        a.gst = roundedToTwoDecimals(numberOf(price.gstPerUnit) * quantity);
    } else {
        a.taxable = roundedToTwoDecimals(price.unit * quantity);
    }
    a.total = price.unit * quantity;
    // A taxable value of 180 with a discount of 20 shows 200.00 on a sale.
    a.amountText = twoDecimals(purchase ? a.taxable : a.taxable + parseDecimal(discount).value_or(0));
    a.taxText = twoDecimals(a.gst);
    // The cart's own discount text, in rupees and paise like the other rows.
    a.discountText = twoDecimalsText(discount);
    a.totalText = twoDecimals(a.total);
    return a;
}
