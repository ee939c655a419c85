/*
 * Builds deterministic JSON replies from plain indexes, so that the same arguments give the same
 * data on each run. Products vary by the remainder of their index, which mixes strings, numbers,
 * nulls and absent keys in one list. Held orders are made from those same products, passed through
 * the client's own Product and Order models, and then given the fields a stored record carries.
 */
#pragma once

// Reply bodies as the service sends them to the client: a page of products
// and the board's held orders, for the client-side reader benchmarks.
#include <algorithm>
#include <string>

#include <QByteArray>

#include "core/models/order.h"
#include "core/models/product.h"
#include "core/support/json.h"

namespace bench {

inline Json productMap(int i)
{
    // Indexes 0, 4, 8 and so on are untaxed: their price is the number 99.5 and they have no tax
    // keys, while the others carry the string "105.00".
    const bool taxed = i % 4 != 0;
    const std::string n = std::to_string(i);
    // Pads the index to four digits for a 24-character id: 37 becomes "0037". The min keeps the
    // unsigned subtraction from wrapping once the index has more than four digits.
    Json product = {{"_id", "65a1b2c3d4e5f6a7b8c9" + std::string(4 - std::min<std::size_t>(4, n.size()), '0') + n},
                    {"name", "Basmati Rice Premium " + n},
                    {"sellingPrice", taxed ? Json("105.00") : Json(99.5)},
                    {"barCode", "8901234" + n},
                    {"quantity", i % 7 == 0 ? Json(0) : Json(12.5 + i)},
                    {"purchasePrice", 80},
                    {"user", "65a0000000000000000000aa"},
                    {"image", i % 3 == 0 ? Json("https://cdn.example.test/p/" + n + ".jpg") : Json(nullptr)},
                    {"hsn", "1006"},
                    {"mrp", 120.0},
                    {"createdAt", "2025-06-30T18:30:00.000Z"},
                    {"__v", 0},
                    {"sellerName", "Sharma Traders"},
                    {"available", i % 5 != 0},
                    {"batchNumber", "B-" + n},
                    {"expiryDate", i % 2 == 0 ? Json("2026-03-31T00:00:00.000Z") : Json(nullptr)}};
    // The amounts agree at 5 percent: 100.00 + 5.00 = 105.00 for the sale, 76.19 + 3.81 = 80 for
    // the purchase.
    if (taxed) {
        product["GSTRate"] = "5";
        product["saleSGST"] = "2.50";
        product["saleCGST"] = "2.50";
        product["saleIGST"] = "5.00";
        product["baseSellingPrice"] = "100.00";
        product["purchaseSGST"] = "1.90";
        product["purchaseCGST"] = "1.90";
        product["purchaseIGST"] = "3.81";
        product["basePurchasePrice"] = "76.19";
    }
    return product;
}

inline QByteArray productReplyBytes(int products)
{
    Json list = Json::array();
    for (int i = 0; i < products; ++i)
        list.push_back(productMap(i));
    return dumpJson(Json{{"inventories", list}, {"page", 1}, {"limit", products}, {"hasMore", false}});
}

// A held table order of `lines` lines as the till stores it ("/billingorder/new"
// with the order's copy form) and the service lists it back with its "_id" and
// creation time.
inline Json heldOrderMap(int i, int lines)
{
    Order order;
    order.id = QStringLiteral("-1");
    // Minutes, seconds and milliseconds all come from i: 3725 gives "2026-12-16 10:02:05.725".
    // Values repeat only after 18000 orders.
    order.kotId = QStringLiteral("2026-12-16 10:%1:%2.%3")
                      .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                      .arg(i % 1000, 3, 10, QLatin1Char('0'));
    order.tableNo = QString::number(1 + i % 40);
    order.userName = QStringLiteral("Asha");
    order.orderReady = i % 3 == 0;
    for (int line = 0; line < lines; ++line) {
        OrderItemInput item;
        // Numbers products on across orders, so no two lines share one: order 2 of 10 lines starts
        // at product 20.
        item.product = Product::fromMap(productMap(i * lines + line));
        item.quantity = 1 + line % 3;
        item.discountAmt = line % 4 == 0 ? QStringLiteral("5") : QStringLiteral("0");
        order.orderItems.append(item);
    }
    Json map = order.toMapForCopy();
    // Starting at 1000 keeps the suffix at four digits, and the id at 24 characters, up to i =
    // 8999.
    map["_id"] = "65b0c0ffee0000000000" + std::to_string(1000 + i);
    map["createdAt"] = "2026-12-16T04:40:00.000Z";
    map["__v"] = 0;
    return map;
}

inline QByteArray heldOrdersReplyBytes(int orders, int lines)
{
    Json list = Json::array();
    for (int i = 0; i < orders; ++i)
        list.push_back(heldOrderMap(i, lines));
    return dumpJson(Json{{"allBillingOrder", list}});
}

} // namespace bench
