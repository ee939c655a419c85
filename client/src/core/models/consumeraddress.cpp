/*
 * Reads a delivery address from parsed JSON and writes it back under the same keys. fromJson goes
 * through fromElement, so a tree in memory and a reply's document follow one set of field rules; a
 * new field needs a line in both fromElement and toJson to survive a round trip.
 */
#include "core/models/consumeraddress.h"

#include "core/models/readfields.h"
#include "core/models/writefields.h"

using namespace ReadFields;
using namespace WriteFields;

ConsumerAddress ConsumerAddress::fromJson(const Json &map)
{
    return fromElement(JsonDocument::fromJson(map).root());
}

ConsumerAddress ConsumerAddress::fromElement(const simdjson::dom::element &value)
{
    const Object map(value);
    ConsumerAddress address;
    address.name = textOrNone(map, "name");
    address.state = textOrNone(map, "state");
    address.city = textOrNone(map, "city");
    // The phone number is the one integer here; the pin code and the coordinates stay text, which
    // keeps leading zeros.
    address.phoneNumber = integerOrNone(map, "phoneNumber");
    address.pinCode = textOrNone(map, "pinCode");
    address.streetAddress = textOrNone(map, "streetAddress");
    address.additionalInfo = textOrNone(map, "additionalInfo");
    address.landmark = textOrNone(map, "landmark");
    address.latitude = textOrNone(map, "latitude");
    address.longitude = textOrNone(map, "longitude");
    return address;
}

Json ConsumerAddress::toJson() const
{
    Json map = Json::object();
    map["name"] = orNull(name);
    map["state"] = orNull(state);
    map["city"] = orNull(city);
    map["phoneNumber"] = orNull(phoneNumber);
    map["pinCode"] = orNull(pinCode);
    map["streetAddress"] = orNull(streetAddress);
    map["additionalInfo"] = orNull(additionalInfo);
    map["landmark"] = orNull(landmark);
    map["latitude"] = orNull(latitude);
    map["longitude"] = orNull(longitude);
    return map;
}
