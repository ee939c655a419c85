/*
 * Recomputes the tax texts of a product form in place: the selling side first, then the purchase
 * side. Each price is parsed, split and checked for finite parts before any of the split is
 * written, so a side changes whole or not at all. An early return keeps what the first side wrote
 * and hands back the field texts gathered so far.
 */
#include "core/products/gstcalculation.h"

#include "core/support/numbertext.h"

namespace {

std::optional<double> valueOf(const std::optional<QString> &text)
{
    return text ? parseDecimal(*text) : std::nullopt;
}

} // namespace

GstFieldTexts calculateGst(ProductFormInput &input, GstMode mode)
{
    GstFieldTexts fields;
    if (!input.gstRate || !input.condition)
        return fields;
    const auto rate = valueOf(input.gstRate);
    if (!rate)
        return fields;
    // A rate of -100 divides by zero; like a rate without a value it changes nothing.
    if (*rate + 100 == 0)
        return fields;

    if (mode == GstMode::Included) {
        // Without a selling price only this side is skipped; in Excluded mode a missing base price
        // ends the whole computation.
        if (input.sellingPrice) {
            const auto selling = valueOf(input.sellingPrice);
            if (!selling)
                return fields;
            // A selling price of 118 at rate 18 gives base 100, GST 18 and halves of 9.
            const GstSplit split = splitGst(*selling, *rate, GstMode::Included);
            if (!split.isFinite())
                return fields;
            input.saleSGST = split.half();
            input.saleCGST = split.half();
            input.saleIGST = split.igst();
            input.baseSellingPrice = twoDecimals(split.base);
            fields.baseSellingPrice = twoDecimals(split.base);
        }
    } else {
        const auto base = valueOf(input.baseSellingPrice);
        if (!base)
            return fields;
        const GstSplit split = splitGst(*base, *rate, GstMode::Excluded);
        if (!split.isFinite())
            return fields;
        // The input takes the price through plainNumberText, the form field through twoDecimals,
        // so the two texts may differ.
        input.sellingPrice = plainNumberText(split.withGst);
        input.saleSGST = split.half();
        input.saleCGST = split.half();
        input.saleIGST = split.igst();
        fields.sellingPrice = twoDecimals(split.withGst);
    }

    if (input.purchasePrice) {
        const auto purchase = valueOf(input.purchasePrice);
        if (!purchase)
            return fields;
        const GstSplit split = splitGst(*purchase, *rate, GstMode::Included);
        if (!split.isFinite())
            return fields;
        input.purchaseSGST = split.half();
        input.purchaseCGST = split.half();
        input.purchaseIGST = split.igst();
        input.basePurchasePrice = twoDecimals(split.base);
    }
    return fields;
}
