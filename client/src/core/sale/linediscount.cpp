/*
 * Turns a typed taxable or total value into new product prices and a matching line discount.
 * submit first rebuilds the base price before any discount, then measures the new base against it,
 * and writes to the line only once refusal has passed. The two apply functions do the repricing
 * and differ in whether the typed value has the GST in it. The percent functions only convert or
 * check text and change no line.
 */
#include "core/sale/linediscount.h"

#include "core/products/gstsplit.h"
#include "core/sale/cartlines.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace LineDiscount {

namespace {

bool isNoText(const std::optional<QString> &text)
{
    return isEmptyOrNullText(text);
}

// The current unit base price; without a readable base the selling price is the base.
double currentBase(const Product &product)
{
    if (isNoText(product.baseSellingPrice))
        return product.sellingPrice;
    return parseDecimal(*product.baseSellingPrice).value_or(product.sellingPrice);
}

// Written with two decimals, never as a negative zero.
QString discountText(double value)
{
    const double rounded = roundedToTwoDecimals(value);
    // A value such as -0.001 rounds to negative zero, which compares equal to 0 and is replaced,
    // so "-0.00" is never written.
    return twoDecimals(rounded == 0 ? 0.0 : rounded);
}

std::optional<QString> refusal(double newUnitBase, double discount)
{
    if (newUnitBase < 0)
        return kAboveValue;
    // The rounded discount is tested, so a tiny negative remainder of floating-point arithmetic is
    // not refused.
    if (roundedToTwoDecimals(discount) < 0)
        return kNegative;
    return std::nullopt;
}

} // namespace

bool applyTaxableValue(Product &product, const QString &taxable)
{
    const auto value = parseDecimal(taxable);
    if (!value)
        return false;
    // The typed text itself is stored as the base, while the parsed number feeds the split: 200 at
    // 18% adds 36 of GST.
    setSellingSide(product, splitGst(*value, saleGstRate(product).value_or(0), GstMode::Excluded), taxable);
    return true;
}

bool applyTotalValue(Product &product, const QString &total)
{
    const auto value = parseDecimal(total);
    if (!value)
        return false;
    const GstSplit split = splitGst(*value, saleGstRate(product).value_or(0), GstMode::Included);
    // A total of 236 at 18% gives a base of 200.
    setSellingSide(product, split, plainNumberText(split.base));
    return true;
}

std::optional<QString> percentEntry(double base, const QString &percentText)
{
    const auto percent = parseDecimal(percentText);
    if (!percent)
        return std::nullopt;
    // 10 typed against a base of 250 gives "225".
    return plainNumberText(base - *percent / 100 * base);
}

std::optional<QString> percentRefusal(const QString &percentText)
{
    const auto percent = parseDecimal(percentText);
    if (!percent)
        return std::nullopt;
    if (*percent < 0)
        return kNegative;
    if (*percent > 100)
        return kAbovePercent;
    return std::nullopt;
}

Bases bases(const Product &fresh, bool hasRate)
{
    const QString selling = plainNumberText(fresh.sellingPrice);
    if (!hasRate)
        return {selling, fresh.sellingPrice, selling, fresh.sellingPrice};
    // The "null" text is not a number, so the parse in the next step falls back to the selling
    // price.
    const QString base = isNoText(fresh.baseSellingPrice) ? nullText() : *fresh.baseSellingPrice;
    return {base, parseDecimal(base).value_or(fresh.sellingPrice), selling, fresh.sellingPrice};
}

Result submit(OrderItemInput &line, const Entries &entries)
{
    if (!line.product)
        return {Outcome::nothingFilled, {}};
    Product &product = *line.product;
    const double q = line.quantity;
    const double d = CartLines::discountOf(line);

    if (entries.taxable) {
        const auto c = parseDecimal(*entries.taxable);
        if (!c)
            return {Outcome::notANumber, {}};
        // Adding d / q undoes the earlier discount. With a base of 90 and a discount of 20 on 2
        // units, the original base is 100; typing 80 gives (100 - 80) x 2 = 40, which replaces the
        // 20.
        const double discount = (currentBase(product) + d / q - *c) * q;
        if (const auto message = refusal(*c, discount))
            return {Outcome::refused, *message};
        line.discountAmt = discountText(discount);
        applyTaxableValue(product, *entries.taxable);
        return {Outcome::applied, {}};
    }
    if (entries.total) {
        const auto s = parseDecimal(*entries.total);
        if (!s)
            return {Outcome::notANumber, {}};
        const double a = currentBase(product);
        // The new base is known only after the split, so the repricing is tried on a copy and a
        // refusal leaves the line's product untouched.
        Product changed = product;
        applyTotalValue(changed, *entries.total);
        const double b = parseDecimal(*changed.baseSellingPrice).value_or(0);
        const double discount = (a + d / q - b) * q;
        if (const auto message = refusal(b, discount))
            return {Outcome::refused, *message};
        product = changed;
        line.discountAmt = discountText(discount);
        return {Outcome::applied, {}};
    }
    return {Outcome::nothingFilled, {}};
}

} // namespace LineDiscount
