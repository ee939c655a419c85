/*
 * Converts kitchen tickets and their entries between JSON and structs. Both `fromMap` functions
 * turn the tree into a document and pass its root to `fromElement`, so one set of reading rules
 * serves both sources. Writing goes entry by entry and leaves out the ticket's ids.
 */
#include "core/kot/kot.h"

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/support/datetimetext.h"

Item Item::fromMap(const Json &map)
{
    // The temporary document lives until this full expression ends, which covers the read; an
    // element kept longer would refer to a destroyed document.
    return fromElement(JsonDocument::fromJson(map).root());
}

Item Item::fromElement(const simdjson::dom::element &value)
{
    const ReadFields::Object map(value);
    Item item;
    item.name = ReadFields::textForm(map, "name");
    const std::optional<double> quantity = ReadFields::numberOrNone(map, "quantity");
    // Tests presence, not value: a quantity of 0, as the "Printed" marker has, must still read.
    if (!quantity)
        throw ModelReadError(QStringLiteral("quantity"), QStringLiteral("a number is required"));
    item.quantity = *quantity;
    item.createdAt = ReadFields::requiredDateTime(map, "createdAt");
    return item;
}

Json Item::toMap() const
{
    Json map = Json::object();
    map["name"] = toStdString(name);
    // A double, so a whole change still goes out as 2.0.
    map["quantity"] = static_cast<double>(quantity);
    map["createdAt"] = toStdString(kotDateTimeText(createdAt));
    return map;
}

Kot Kot::fromMap(const Json &map)
{
    return fromElement(JsonDocument::fromJson(map).root());
}

Kot Kot::fromElement(const simdjson::dom::element &value)
{
    const ReadFields::Object map(value);
    Kot kot;
    kot.id = ReadFields::textOrNone(map, "_id");
    kot.kotId = ReadFields::textOrNone(map, "kotId");
    const ReadFields::Element *items = ReadFields::valueAt(map, "item");
    if (!ReadFields::isArray(items))
        throw ModelReadError(QStringLiteral("item"), QStringLiteral("a list is required"));
    kot.item = ReadFields::readEntries(*items, QStringLiteral("item"),
                                       [](const ReadFields::Element &entry) { return Item::fromElement(entry); });
    return kot;
}

Json Kot::itemsToJson() const
{
    // Starts as an array so that a ticket without entries gives [] and not null.
    Json list = Json::array();
    for (const Item &entry : item)
        list.push_back(entry.toMap());
    return list;
}
