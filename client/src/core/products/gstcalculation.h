#pragma once

#include <QString>

#include <optional>

#include "core/products/gstsplit.h"
#include "core/products/productforminput.h"

// The texts the computation puts into the form's two price fields; none for
// a field it leaves alone.
struct GstFieldTexts
{
    std::optional<QString> baseSellingPrice;
    std::optional<QString> sellingPrice;
};

// Keeps the prices of `input` and their GST parts in step with its rate, by
// splitGst: the base selling price from the selling price (Included) or the
// selling price from the base (Excluded), each tax part rounded to two
// decimals on its own, and the same for the purchase price in either mode.
// Nothing happens without GST details (`condition` false or no rate). A text
// without a value stops the computation where it is read; what was written
// before stays.
GstFieldTexts calculateGst(ProductFormInput &input, GstMode mode);
