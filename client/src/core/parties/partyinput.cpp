/*
 * Builds the JSON body of a party request, with all five keys present whatever was filled in.
 */
#include "core/parties/partyinput.h"

#include "core/models/writefields.h"

using namespace WriteFields;

Json PartyInput::toMap() const
{
    Json map = Json::object();
    map["name"] = orNull(name);
    map["id"] = orNull(id);
    map["type"] = orNull(type);
    map["phoneNumber"] = orNull(phoneNumber);
    map["address"] = orNull(address);
    return map;
}
