#include "core/sale/lineamounts.h"

#include <optional>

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
    if (type == OrderType::purchase) {
        // A purchase price of 0 counts as no rate.
        if (product.purchasePrice == 0 || !rated) {
            a.taxable = roundedToTwoDecimals(product.purchasePrice * quantity);
        } else {
            a.taxable = roundedToTwoDecimals(numberOf(product.basePurchasePrice) * quantity);
            a.gst = roundedToTwoDecimals(numberOf(product.purchaseIGST) * quantity);
        }
        a.total = product.purchasePrice * quantity;
        a.amountText = twoDecimals(a.taxable);
    } else {
        if (rated) {
            a.taxable = roundedToTwoDecimals(numberOf(product.baseSellingPrice) * quantity);
            a.gst = roundedToTwoDecimals(numberOf(product.saleIGST) * quantity);
        } else {
            a.taxable = roundedToTwoDecimals(product.sellingPrice * quantity);
        }
        a.total = product.sellingPrice * quantity;
        a.amountText = twoDecimals(a.taxable + parseDecimal(discount).value_or(0));
    }
    a.taxText = twoDecimals(a.gst);
    // The cart's own discount text, in rupees and paise like the other rows.
    a.discountText = twoDecimalsText(discount);
    a.totalText = twoDecimals(a.total);
    return a;
}
