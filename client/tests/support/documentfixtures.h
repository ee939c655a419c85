#pragma once

#include <QString>

#include "core/models/order.h"
#include "core/models/orderiteminput.h"
#include "core/models/product.h"
#include "core/models/user.h"

// Records for the document tests: a product, a line and a shop.

// A product without a GST rate ("null" everywhere), HSN, MRP or expiry date.
Product plainProduct(const QString &name, double sellingPrice);
// The same with a GST rate, its base price and its tax of one unit.
Product gstProduct(const QString &name, double sellingPrice, const QString &rate, const QString &basePrice,
                   const QString &unitTax);
OrderItemInput orderLine(const Product &product, double quantity, std::optional<QString> discount = std::nullopt);
// "Sharma Stores" at MG Road, Bengaluru, with a GSTIN, e-mail, phone and DL number.
User shopUser();
