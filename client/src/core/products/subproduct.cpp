/*
 * Converts one component of a product between JSON and SubProduct; fromMap() goes through
 * fromElement(), so both ways of reading follow the same rules.
 */
#include "core/products/subproduct.h"

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/models/writefields.h"

using namespace ReadFields;
using namespace WriteFields;

SubProduct SubProduct::fromMap(const Json &map)
{
    // The temporary document lasts until fromElement() has returned.
    return fromElement(JsonDocument::fromJson(map).root());
}

SubProduct SubProduct::fromElement(const simdjson::dom::element &value)
{
    const Object map(value);
    SubProduct sub;
    sub.name = textOrNone(map, "name");
    sub.inventoryId = textOrNone(map, "inventoryId");
    const auto quantity = numberOrNone(map, "quantity");
    // The field is optional in the struct, yet a component read from JSON always has a quantity.
    if (!quantity)
        throw ModelReadError(QStringLiteral("quantity"), QStringLiteral("missing"));
    sub.quantity = *quantity;
    return sub;
}

Json SubProduct::toMap() const
{
    Json map = Json::object();
    map["name"] = orNull(name);
    map["inventoryId"] = orNull(inventoryId);
    map["quantity"] = orNull(quantity);
    return map;
}
