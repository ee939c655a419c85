#pragma once

#include <optional>

#include <QString>

#include "core/models/ordertype.h"
#include "core/models/product.h"

// The side of a product a document's line is priced by: a purchase buys at
// the purchase price with its base and GST, every other kind sells at the
// selling price with its base and GST. The texts stay as the product holds
// them ("null" or none when the service sent no value).
struct LinePrice
{
    double unit = 0; // the price with GST
    std::optional<QString> base; // the price before GST
    std::optional<QString> gstPerUnit; // the integrated GST of one unit
};

LinePrice linePrice(const Product &product, OrderType type);
