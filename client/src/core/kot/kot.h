#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "core/support/json.h"
#include "core/support/jsondocument.h"

// One entry of a kitchen order ticket: a product's signed change of quantity
// (positive added, negative taken off), or the "Printed" marker with 0.
struct Item
{
    QString name;
    double quantity = 0;
    QDateTime createdAt;

    // Throws ModelReadError when the object cannot be read as a whole.
    static Item fromMap(const Json &map);
    static Item fromElement(const simdjson::dom::element &map);
    // "name", "quantity" (always a decimal number) and "createdAt" (local time text).
    Json toMap() const;
};

// A held order's kitchen order ticket: its entries, oldest first.
struct Kot
{
    std::optional<QString> id{}; // the service's "_id"; absent in tickets the client builds
    std::optional<QString> kotId{};
    QList<Item> item{};

    // Throws ModelReadError when the object cannot be read as a whole.
    static Kot fromMap(const Json &map);
    // The same from a value of a reply's document, read in place; fromMap
    // reads a tree held in memory from the document of its wire text.
    static Kot fromElement(const simdjson::dom::element &map);
    // The entries as a JSON list, each written with Item::toMap.
    Json itemsToJson() const;
};
