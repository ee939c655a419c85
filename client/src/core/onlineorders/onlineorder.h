#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/models/consumeraddress.h"
#include "core/support/json.h"
#include "core/support/jsondocument.h"

// One line of an online order. Every field may be absent.
struct Items
{
    std::optional<QString> productId{};
    std::optional<QString> productName{};
    std::optional<qint64> productPrice{}; // whole rupees a unit
    std::optional<QString> productImage{};
    std::optional<qint64> quantity{};
    std::optional<QString> status{}; // lower case: "pending", "on the way", ...
    std::optional<QString> sellerId{};
    std::optional<QString> sellerName{};
    std::optional<QString> id{}; // "_id"

    // Throws ModelReadError when a value is of another kind (a price of 12.5 included).
    static Items fromJson(const Json &map);
    static Items fromElement(const simdjson::dom::element &map);
    // All nine keys, an absent value as null.
    Json toJson() const;
};

// An order a consumer placed online with the shop. Every field may be absent.
struct OnlineOrder
{
    std::optional<ConsumerAddress> addresses{};
    std::optional<QString> id{}; // "_id"
    std::optional<QList<Items>> items{}; // absent when the key is missing or null
    std::optional<QString> consumer{};
    std::optional<QString> createdAt{};
    std::optional<qint64> v{}; // "__v"

    // Throws ModelReadError when a value is of another kind.
    static OnlineOrder fromJson(const Json &map);
    // The same from a value of a reply's document, read in place; fromJson
    // reads a tree held in memory from the document of its wire text.
    static OnlineOrder fromElement(const simdjson::dom::element &map);
    // "addresses" and "items" only when present.
    Json toJson() const;
};
