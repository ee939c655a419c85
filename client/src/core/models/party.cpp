/*
 * Converts a party between the service's JSON and the struct. Both ways of reading end in
 * fromElement, which takes the fields by key and throws at the first one it cannot accept, so a
 * half-read party is never returned. toMap goes the other way and keeps the key of an unset field,
 * with null as its value.
 */
#include "core/models/party.h"

#include "core/models/readfields.h"
#include "core/models/writefields.h"

using namespace ReadFields;
using namespace WriteFields;

Party Party::fromMap(const Json &map)
{
    return fromElement(JsonDocument::fromJson(map).root());
}

Party Party::fromElement(const simdjson::dom::element &value)
{
    const Object map(value);
    Party party;
    party.name = textOrNone(map, "name");
    // Set after every read: a number such as 98765 becomes the text "98765", and a missing or null
    // value the text "null".
    party.phoneNumber = textForm(map, "phoneNumber");
    party.id = textOrNone(map, "_id");
    party.type = textOrNone(map, "type");
    party.createdAt = requiredDateTime(map, "createdAt");
    // Not kept, but a malformed figure means the ledger behind it is wrong.
    validateDecimal(map, "totalCreditAmount");
    validateDecimal(map, "totalSettleAmount");
    party.balance = decimalOr(map, "balance", 0);
    party.total = decimalOr(map, "total", 0);
    party.address = textOrNone(map, "address");
    party.v = textForm(map, "__v");
    return party;
}

Json Party::toMap() const
{
    Json map = Json::object();
    map["name"] = orNull(name);
    map["phoneNumber"] = orNull(phoneNumber);
    map["_id"] = orNull(id);
    map["type"] = orNull(type);
    map["createdAt"] = dateTimeOrNull(createdAt, DateTimeSeparator::T);
    map["modeOfPayment"] = orNull(modeOfPayment);
    map["amount"] = orNull(total);
    map["total"] = orNull(total);
    map["address"] = orNull(address);
    map["balance"] = orNull(balance);
    map["__v"] = orNull(v);
    return map;
}
