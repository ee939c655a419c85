/*
 * Converts kitchen tickets and their entries between JSON and the Kot and Item structs. Reading
 * runs from Kot::fromMap down to Item::fromMap for each list element, and one unreadable entry
 * fails the whole ticket. Writing covers only the entries: itemsToJson gives the bare list,
 * without the ticket's ids.
 */
#include "core/orders/kot.h"

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/support/datetimetext.h"

Item Item::fromMap(const Json &map)
{
    ReadFields::requireObject(map);
    Item item;
    item.name = ReadFields::textForm(map, "name");
    const std::optional<double> quantity = ReadFields::numberOrNone(map, "quantity");
    // An absent quantity throws instead of counting as 0.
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
    ReadFields::requireObject(map);
    Kot kot;
    kot.id = ReadFields::textOrNone(map, "_id");
    kot.kotId = ReadFields::textOrNone(map, "kotId");
    const Json &items = ReadFields::valueAt(map, "item");
    // An empty list passes and gives a ticket without entries.
    if (!items.is_array())
        throw ModelReadError(QStringLiteral("item"), QStringLiteral("a list is required"));
    for (std::size_t index = 0; index < items.size(); ++index) {
        // The key names the position, item[2] for the third entry, so a read error can be traced
        // to it.
        const QString key = QStringLiteral("item[%1]").arg(index);
        kot.item.append(ReadFields::nested(key, [&] { return Item::fromMap(items[index]); }));
    }
    return kot;
}

Json Kot::itemsToJson() const
{
    Json list = Json::array();
    for (const Item &entry : item)
        list.push_back(entry.toMap());
    return list;
}
