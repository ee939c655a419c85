#pragma once

#include <QString>

#include "core/models/ordertype.h"
#include "core/models/product.h"

// The money rows of one cart line, worked out from the line's product and
// quantity. A purchase prices the line by its purchase price and purchase
// GST and shows the taxable value alone; every other cart prices it by the
// selling price and sale GST and adds the line's discount back into "Amount",
// since the discount has already lowered the product's prices.
struct LineAmounts
{
    double taxable = 0;
    double gst = 0;
    double total = 0;
    QString rateText; // "18", or "0" without a rate
    QString amountText; // sale side: taxable + discount; purchase: the taxable value; two decimals
    QString taxText;
    QString discountText;
    QString totalText;
};

LineAmounts lineAmounts(const Product &product, double quantity, OrderType type, const QString &discount);
