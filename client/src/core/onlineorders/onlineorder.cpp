/*
 * Converts online orders and their lines between JSON and structs of optional fields. There is one
 * reader for each type, fromElement(), working on a parsed simdjson value; fromJson() turns its
 * tree into such a document first, so both entries apply the same rules. An order hands its
 * address and each of its lines to their own readers, and toJson() walks the same structure back.
 */
#include "core/onlineorders/onlineorder.h"

#include "core/models/readfields.h"
#include "core/models/writefields.h"

using namespace ReadFields;
using namespace WriteFields;

Items Items::fromJson(const Json &map)
{
    // The temporary document lives until the end of this full expression, so the element stays
    // valid while fromElement() copies the fields out of it.
    return fromElement(JsonDocument::fromJson(map).root());
}

Items Items::fromElement(const simdjson::dom::element &value)
{
    const Object map(value);
    Items line;
    line.productId = textOrNone(map, "productId");
    line.productName = textOrNone(map, "productName");
    line.productPrice = integerOrNone(map, "productPrice");
    line.productImage = textOrNone(map, "productImage");
    line.quantity = integerOrNone(map, "quantity");
    line.status = textOrNone(map, "status");
    line.sellerId = textOrNone(map, "sellerId");
    line.sellerName = textOrNone(map, "sellerName");
    line.id = textOrNone(map, "_id");
    return line;
}

Json Items::toJson() const
{
    Json map = Json::object();
    map["productId"] = orNull(productId);
    map["productName"] = orNull(productName);
    map["productPrice"] = orNull(productPrice);
    map["productImage"] = orNull(productImage);
    map["quantity"] = orNull(quantity);
    map["status"] = orNull(status);
    map["sellerId"] = orNull(sellerId);
    map["sellerName"] = orNull(sellerName);
    map["_id"] = orNull(id);
    return map;
}

OnlineOrder OnlineOrder::fromJson(const Json &map)
{
    return fromElement(JsonDocument::fromJson(map).root());
}

OnlineOrder OnlineOrder::fromElement(const simdjson::dom::element &value)
{
    const Object map(value);
    OnlineOrder order;
    // A missing key and an explicit null both leave the address absent; the pointer is
    // dereferenced only after that test.
    if (const Element *addresses = valueAt(map, "addresses"); !isNull(addresses))
        order.addresses = nested(QStringLiteral("addresses"), [&] { return ConsumerAddress::fromElement(*addresses); });
    order.id = textOrNone(map, "_id");
    if (const Element *items = valueAt(map, "items"); !isNull(items)) {
        // An object or a text under this key is an error rather than an absent list.
        if (!isArray(items))
            throw ModelReadError(QStringLiteral("items"), QStringLiteral("a list is required"));
        order.items = readEntries(*items, QStringLiteral("items"),
                                  [](const Element &item) { return Items::fromElement(item); });
    }
    order.consumer = textOrNone(map, "consumer");
    order.createdAt = textOrNone(map, "createdAt");
    order.v = integerOrNone(map, "__v");
    return order;
}

Json OnlineOrder::toJson() const
{
    Json map = Json::object();
    if (addresses)
        map["addresses"] = addresses->toJson();
    map["_id"] = orNull(id);
    // A list that is present but empty is still written, as [], so it stays distinct from an
    // absent one.
    if (items) {
        Json lines = Json::array();
        for (const Items &line : *items)
            lines.push_back(line.toJson());
        map["items"] = std::move(lines);
    }
    map["consumer"] = orNull(consumer);
    map["createdAt"] = orNull(createdAt);
    map["__v"] = orNull(v);
    return map;
}
