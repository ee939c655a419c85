#pragma once

#include <QString>

#include <optional>

#include "core/models/product.h"
#include "core/support/json.h"
#include "core/support/jsondocument.h"

// The service files every sale-return line under this one fixed line id.
inline constexpr char kSaleReturnLineId[] = "657442744ee866a10928da95";

// One line of an order. A line made in a cart holds price 0: the writers take
// the price and the GST texts from the product. `discountAmt` is the discount
// of the whole line as decimal text.
struct OrderItemInput
{
    double price = 0;
    double quantity = 0;
    std::optional<Product> product{};
    QString saleSGST = QStringLiteral("0");
    QString saleCGST = QStringLiteral("0");
    QString baseSellingPrice = QStringLiteral("0");
    QString saleIGST = QStringLiteral("0");
    std::optional<QString> discountAmt{};

    // Throws ModelReadError when the object cannot be read as a whole.
    static OrderItemInput fromMap(const Json &map);
    // The same from a value of a reply's document, read in place; fromMap
    // reads a tree held in memory from the document of its wire text.
    static OrderItemInput fromElement(const simdjson::dom::element &map);
    // The same into a line made beforehand by its default, as a list's
    // reader makes each in place.
    static void readElement(OrderItemInput &line, const simdjson::dom::element &map);

    // Line of a sale and of an estimate. Throws ModelWriteError without a
    // product or with a base price or discount that is not a number.
    Json toSaleMap() const;

    // Line inside the held-order body, with the whole product; a line without
    // one is written with product null and its own price and texts. Throws
    // ModelWriteError with a base price or discount that is not a number.
    Json toMapCopy() const;

    // Line of a purchase; never fails.
    Json toPurchaseMap() const;

    // Line of a sale return; never fails.
    Json toSaleReturnMap() const;
};
