/*
 * Takes a price apart into base, total and GST as unrounded doubles, and rounds only when a part
 * is asked for as text. Callers split first, check isFinite, then write the parts out.
 */
#include "core/products/gstsplit.h"

#include <cmath>

#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

QString GstSplit::igst() const
{
    return twoDecimals(gst);
}

QString GstSplit::half() const
{
    return twoDecimals(gst / 2);
}

bool GstSplit::isFinite() const
{
    return std::isfinite(base) && std::isfinite(withGst) && std::isfinite(gst);
}

GstSplit splitGst(double price, double rate, GstMode mode)
{
    if (mode == GstMode::Included) {
        // Included, 105 at rate 5: the base is 10500 / 105 = 100 and the GST 5.
        const double base = price * 100 / (100 + rate);
        return {base, price, price - base};
    }
    // Excluded, 200 at rate 5: the GST is 10 and the total 210.
    const double gst = price * rate / 100;
    return {price, price + gst, gst};
}

std::optional<double> saleGstRate(const Product &product)
{
    if (isEmptyOrNullText(product.gstRate))
        return std::nullopt;
    return parseDecimal(*product.gstRate);
}

void setSellingSide(Product &product, const GstSplit &split, const QString &baseText)
{
    product.sellingPrice = split.withGst;
    product.baseSellingPrice = baseText;
    product.saleIGST = split.igst();
    product.saleCGST = split.half();
    product.saleSGST = split.half();
}
