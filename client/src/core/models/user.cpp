/*
 * Builds a User from JSON in two shapes, the account object and the owner embedded in a document.
 * The Json entry points wrap the tree in a JsonDocument and pass its root to the element readers,
 * so both routes keep the same rules.
 */
#include "core/models/user.h"

#include "core/models/readfields.h"
#include "core/support/jsontext.h"

using namespace ReadFields;

User User::fromMap(const Json &map)
{
    return fromElement(JsonDocument::fromJson(map).root());
}

User User::fromMMap(const Json &map)
{
    return fromOwnerElement(JsonDocument::fromJson(map).root());
}

User User::fromElement(const simdjson::dom::element &value)
{
    const Object map(value);
    User user;
    user.name = textOrEmpty(map, "name");
    user.email = textOrNone(map, "email");
    // Read only for its check: a value that is neither text nor null throws, and the result is
    // dropped.
    textOrNone(map, "password");
    user.address = treeAt(map, "address");
    user.businessName = textOrNone(map, "businessName");
    textOrNone(map, "businessType");
    user.phoneNumber = integerOrNone(map, "phoneNumber");
    user.id = textOrNone(map, "_id");
    requiredDateTime(map, "createdAt");
    requiredDateTime(map, "updatedAt");
    integerOrNone(map, "__v");
    user.taxFile = textOrNone(map, "taxFile");
    textOrNone(map, "upi_id");
    // An absent or null value becomes the text "null" here, so the optional ends up set either
    // way.
    user.gstIN = textForm(map, "GstIN");
    user.dlNum = textForm(map, "dlNum");
    return user;
}

User User::fromOwnerElement(const simdjson::dom::element &value)
{
    const Object map(value);
    User user;
    user.id = textOrNone(map, "_id");
    user.taxFile = textOrNone(map, "taxFile");
    user.name = textOrNone(map, "businessName");
    user.address = treeAt(map, "address");
    return user;
}

QString User::addressText() const
{
    return jsonTextForm(address);
}
