#pragma once

#include <QString>

#include "core/models/product.h"

// How a price is read: with GST in it (Included), or before GST, the GST
// being added on top (Excluded).
enum class GstMode { Included = 1, Excluded = 2 };

// A price taken apart at one GST rate. Nothing in it is rounded.
struct GstSplit
{
    double base = 0; // the price before GST
    double withGst = 0; // the price with GST
    double gst = 0; // the GST of one unit

    // The integrated GST with two decimals.
    QString igst() const;
    // The central or the state half with two decimals. Each half is rounded
    // from the half, not halved from the rounded whole, so the halves may
    // differ by a paisa from the whole.
    QString half() const;
    // Every part is a number (a rate of -100 divides by zero).
    bool isFinite() const;
};

// The client's one GST split of a price at `rate` percent. Included: the
// price has the GST in it, the base is price x 100 / (100 + rate) and the GST
// the rest of the price. Excluded: the price is the base, and the GST, rate
// percent of it, is added on top.
GstSplit splitGst(double price, double rate, GstMode mode);

// The product's GST rate as a number; "null", an empty or an unreadable text is no rate.
std::optional<double> saleGstRate(const Product &product);

// Writes the selling side of `product`: the selling price with GST, the GST
// parts, and `baseText` as its base selling price.
void setSellingSide(Product &product, const GstSplit &split, const QString &baseText);
