#include "core/products/gstcalculation.h"

#include <cmath>
#include <initializer_list>

#include "core/support/numbertext.h"

namespace {

std::optional<double> valueOf(const std::optional<QString> &text)
{
    return text ? parseDecimal(*text) : std::nullopt;
}

bool allFinite(std::initializer_list<double> values)
{
    for (const double value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

struct TaxParts
{
    QString sgst;
    QString cgst;
    QString igst;
};

// Each half is rounded from the half, not halved from the rounded whole, so
// the halves may differ by a paisa from the whole.
TaxParts splitTax(double tax)
{
    return TaxParts{twoDecimals(tax / 2), twoDecimals(tax / 2), twoDecimals(tax)};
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
    const double divisor = *rate + 100;
    // A rate of -100 divides by zero; like a rate without a value it changes nothing.
    if (divisor == 0)
        return fields;

    if (mode == GstMode::Included) {
        if (input.sellingPrice) {
            const auto selling = valueOf(input.sellingPrice);
            if (!selling)
                return fields;
            const double base = (*selling * 100) / divisor;
            const double tax = *selling - base;
            if (!allFinite({base, tax}))
                return fields;
            const TaxParts parts = splitTax(tax);
            input.saleSGST = parts.sgst;
            input.saleCGST = parts.cgst;
            input.saleIGST = parts.igst;
            input.baseSellingPrice = twoDecimals(base);
            fields.baseSellingPrice = twoDecimals(base);
        }
    } else {
        const auto base = valueOf(input.baseSellingPrice);
        if (!base)
            return fields;
        const double selling = *base + *base * (*rate / 100);
        if (!allFinite({selling}))
            return fields;
        input.sellingPrice = plainNumberText(selling);
        // The tax is taken from the selling price as it is sent, read back.
        const double sent = parseDecimal(*input.sellingPrice).value_or(selling);
        const TaxParts parts = splitTax(sent - *base);
        input.saleSGST = parts.sgst;
        input.saleCGST = parts.cgst;
        input.saleIGST = parts.igst;
        fields.sellingPrice = twoDecimals(selling);
    }

    if (input.purchasePrice) {
        const auto purchase = valueOf(input.purchasePrice);
        if (!purchase)
            return fields;
        const double base = (*purchase * 100) / divisor;
        const double tax = *purchase - base;
        if (!allFinite({base, tax}))
            return fields;
        const TaxParts parts = splitTax(tax);
        input.purchaseSGST = parts.sgst;
        input.purchaseCGST = parts.cgst;
        input.purchaseIGST = parts.igst;
        input.basePurchasePrice = twoDecimals(base);
    }
    return fields;
}
