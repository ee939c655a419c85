/*
 * Reads orders from JSON and writes them in two forms, all driven by one key table. The table
 * yields the slot numbers, the key texts and each writer's order at compile time. A read resolves
 * the keys into an OrderRecord indexed by slot, and small helpers then turn the slots into fields.
 * The writers walk their slot order and take most values from sharedValue, adding the lines, and
 * in toMap the creation time, themselves.
 */
#include "core/models/order.h"

#include "core/models/keyplaces.h"
#include "core/models/readfields.h"
#include "core/models/writefields.h"
#include "core/support/nulltext.h"

using namespace ReadFields;
using namespace WriteFields;

namespace {

// Every key of an order: its slot, its text, and its places in the orders of
// toMapForCopy (the held-order body) and toMap (kNotWritten: left out).
// Listed in the order the tills write them and the service adds its own to
// them.
#define POS_ORDER_KEYS(X) \
    X(UserName, "userName", 0, 0) \
    X(SubUserName, "subUserName", 1, 1) \
    X(OrderReady, "orderReady", 2, 2) \
    X(Id, "id", 3, 4) \
    X(KotId, "kotId", 4, 3) \
    X(OrderItems, "orderItems", 5, 5) \
    X(ModeOfPayment, "modeOfPayment", 6, 6) \
    X(Party, "party", 7, 7) \
    X(ReciverName, "reciverName", 8, 10) \
    X(BusinessName, "businessName", 9, 11) \
    X(BusinessAddress, "businessAddress", 10, 12) \
    X(Gst, "gst", 11, 13) \
    X(TableNo, "tableNo", 12, 14) \
    X(ObjectId, "_id", kNotWritten, kNotWritten) \
    X(User, "user", kNotWritten, 8) \
    X(CreatedAt, "createdAt", kNotWritten, 9) \
    X(UpdatedAt, "updatedAt", kNotWritten, kNotWritten) \
    X(Version, "__v", kNotWritten, kNotWritten) \
    X(InvoiceNum, "invoiceNum", kNotWritten, kNotWritten) \
    X(EstimateNum, "estimateNum", kNotWritten, kNotWritten) \
    X(Total, "total", kNotWritten, kNotWritten)

using KeyPlaces::kNotWritten;

// The slots number the table's rows from 0, so the enum, the key texts and both place arrays share
// one index. Adding a row in the middle renumbers the later slots everywhere at once.
enum OrderKey : std::size_t {
#define POS_KEY_SLOT(slot, text, copyPlace, mapPlace) slot##Key,
    POS_ORDER_KEYS(POS_KEY_SLOT)
#undef POS_KEY_SLOT
        OrderKeyCount
};

constexpr KeyList<OrderKeyCount> kOrderKeys(std::array<Key, OrderKeyCount>{
#define POS_KEY_TEXT(slot, text, copyPlace, mapPlace) text,
    POS_ORDER_KEYS(POS_KEY_TEXT)
#undef POS_KEY_TEXT
});

// Indexed by slot: the value is the place in the held-order body, so Id (slot 3) has place 3 and
// User (slot 14) has kNotWritten.
constexpr std::array<int, OrderKeyCount> kCopyPlaces{
#define POS_KEY_PLACE(slot, text, copyPlace, mapPlace) copyPlace,
    POS_ORDER_KEYS(POS_KEY_PLACE)
#undef POS_KEY_PLACE
};

constexpr std::array<int, OrderKeyCount> kMapPlaces{
#define POS_KEY_PLACE(slot, text, copyPlace, mapPlace) mapPlace,
    POS_ORDER_KEYS(POS_KEY_PLACE)
#undef POS_KEY_PLACE
};

#undef POS_ORDER_KEYS

// Turns "place by slot" into "slot by place". In kMapOrder, for example, place 3 holds KotIdKey
// (slot 4) and place 4 holds IdKey (slot 3), so toMap puts "kotId" before "id".
constexpr auto kCopyOrder = KeyPlaces::writeOrder<KeyPlaces::writtenCount(kCopyPlaces)>(kCopyPlaces);
constexpr auto kMapOrder = KeyPlaces::writeOrder<KeyPlaces::writtenCount(kMapPlaces)>(kMapPlaces);
// Of the 21 keys the held-order body writes 13 and toMap 15. Giving a further key a place in
// either order means changing the count here too.
static_assert(kCopyOrder.size() == 13 && kMapOrder.size() == 15);

std::string keyText(std::size_t slot)
{
    return std::string(kOrderKeys.keys()[slot].text);
}

using OrderRecord = Record<OrderKeyCount>;

// The lines are mandatory: an absent or null list throws, but an empty list is accepted and gives
// an order without lines.
QList<OrderItemInput> readOrderItems(const OrderRecord &map)
{
    const Element *items = map[OrderItemsKey].value;
    if (!isArray(items))
        throw ModelReadError(QStringLiteral("orderItems"),
                             isNull(items) ? QStringLiteral("missing") : QStringLiteral("not a list"));
    return readEntriesInPlace<OrderItemInput>(*items, QStringLiteral("orderItems"), &OrderItemInput::readElement);
}

std::vector<Json> readModeOfPayment(const OrderRecord &map)
{
    const Element *modes = map[ModeOfPaymentKey].value;
    // No payments reads as an empty list, not as an unset field, so a later write puts an empty
    // array instead of null.
    if (isNull(modes))
        return {};
    if (!isArray(modes))
        throw ModelReadError(QStringLiteral("modeOfPayment"), QStringLiteral("not a list"));
    std::vector<Json> rows;
    rows.reserve(std::size_t(entryCount(*modes)));
    forEachEntry(*modes, [&](std::size_t index, const Element &mode) {
        if (mode.type() != simdjson::dom::element_type::OBJECT)
            throw ModelReadError(QStringLiteral("modeOfPayment[%1]").arg(index), QStringLiteral("not an object"));
        // Each row is copied into a tree of its own, because the order outlives the parsed
        // document the element points into.
        rows.push_back(toJsonTree(mode));
    });
    return rows;
}

// Because of the fallback to the current time, reading the same undated record twice gives two
// different creation times.
QDateTime readCreatedAt(const OrderRecord &map)
{
    // Held orders written by this client carry no creation time: they are "now".
    if (isNullTextForm(map[CreatedAtKey]))
        return QDateTime::currentDateTime();
    return requiredDateTime(map[CreatedAtKey]);
}

// Only read where it is a whole number: no record fails on its "__v".
std::optional<qint64> readRevision(const OrderRecord &map)
{
    const Element *version = map[VersionKey].value;
    // The kind test is what permits value_unsafe below; a version sent as text or as a fraction
    // gives none.
    if (kindOf(version) != simdjson::dom::element_type::INT64)
        return std::nullopt;
    return qint64(version->get_int64().value_unsafe());
}

// A user that is not an object, such as a bare id text, gives none instead of an error; toMap
// itself writes the user as its id.
std::optional<User> readEmbeddedUser(const OrderRecord &map)
{
    const Element *user = map[UserKey].value;
    if (!isObject(user))
        return std::nullopt;
    return nested(QStringLiteral("user"), [&] { return User::fromOwnerElement(*user); });
}

} // namespace

Order Order::fromMap(const Json &map)
{
    // The temporary document lives until the end of this full expression, so the element stays
    // valid throughout the read. Storing root() in a variable first would leave it pointing into a
    // destroyed document.
    return fromElement(JsonDocument::fromJson(map).root());
}

Order Order::fromMapForParty(const Json &map)
{
    return fromElementForParty(JsonDocument::fromJson(map).root());
}

Order Order::fromElement(const simdjson::dom::element &value)
{
    Order order;
    readElement(order, value);
    return order;
}

// Expects a default-made order: the party is assigned when the record holds one and is not cleared
// otherwise, so a reused order would keep its earlier party.
void Order::readElement(Order &order, const simdjson::dom::element &value)
{
    const OrderRecord map(value, kOrderKeys);
    readTextOrNone(map[UserNameKey], order.userName);
    readTextOrNone(map[SubUserNameKey], order.subUserName);
    // An absent flag becomes false, so after a read the field is always set.
    order.orderReady = flagOrNone(map[OrderReadyKey]).value_or(false);
    readTextForm(map[KotIdKey], order.kotId);
    readTextForm(map[ObjectIdKey], order.objectId);
    order.orderItems = readOrderItems(map);
    order.modeOfPayment = readModeOfPayment(map);
    readTextOrNone(map[IdKey], order.id);
    // A party given as a bare id is skipped. The writers put just the id, which is why a held
    // order read back has no party.
    if (const Element *party = map[PartyKey].value; isObject(party))
        order.party = nested(QStringLiteral("party"), [&] { return Party::fromElement(*party); });
    order.user = readEmbeddedUser(map);
    readTextOrNone(map[InvoiceNumKey], order.invoiceNum);
    readTextForm(map[EstimateNumKey], order.estimateNum);
    order.createdAt = readCreatedAt(map);
    readTextForm(map[TotalKey], order.total);
    readTextOrEmpty(map[BusinessNameKey], order.businessName);
    readTextOrEmpty(map[BusinessAddressKey], order.businessAddress);
    readTextOrEmpty(map[ReciverNameKey], order.reciverName);
    readTextOrEmpty(map[GstKey], order.gst);
    readTextForm(map[TableNoKey], order.tableNo);
    order.revision = readRevision(map);
}

// Reads a smaller set of fields than readElement: the ticket id, party, document numbers, business
// texts and revision stay unset even when the record carries them.
Order Order::fromElementForParty(const simdjson::dom::element &value)
{
    const OrderRecord map(value, kOrderKeys);
    Order order;
    readTextOrNone(map[UserNameKey], order.userName);
    readTextOrNone(map[SubUserNameKey], order.subUserName);
    order.orderReady = flagOrNone(map[OrderReadyKey]).value_or(false);
    readTextOrNone(map[ObjectIdKey], order.objectId);
    order.orderItems = readOrderItems(map);
    order.modeOfPayment = readModeOfPayment(map);
    readTextOrNone(map[IdKey], order.id);
    order.user = readEmbeddedUser(map);
    order.createdAt = readCreatedAt(map);
    readTextForm(map[TotalKey], order.total);
    // A credit-history entry belongs to no table, so the table number is fixed at the "no table"
    // marker and the record's own value is ignored.
    order.tableNo = QStringLiteral("-1");
    return order;
}

namespace {

// The value of a key both writers put alike; the lines and the creation time
// each writer puts its own way.
Json sharedValue(const Order &order, OrderKey slot)
{
    switch (slot) {
    case UserNameKey:
        return orNull(order.userName);
    case SubUserNameKey:
        return orNull(order.subUserName);
    case OrderReadyKey:
        return orNull(order.orderReady);
    case IdKey:
        return orNull(order.id);
    case KotIdKey:
        return orNull(order.kotId);
    case ModeOfPaymentKey:
        return order.modeOfPayment ? Json(*order.modeOfPayment) : Json();
    case PartyKey:
        return order.party ? orNull(order.party->id) : Json();
    case ReciverNameKey:
        return orNull(order.reciverName);
    case BusinessNameKey:
        return orNull(order.businessName);
    case BusinessAddressKey:
        return orNull(order.businessAddress);
    case GstKey:
        return orNull(order.gst);
    case TableNoKey:
        return orNull(order.tableNo);
    case UserKey:
        return order.user ? orNull(order.user->id) : Json();
    // Lines and creation time would end here as null, so a writer that includes them must handle
    // them before calling.
    default:
        return Json();
    }
}

} // namespace

// The body follows kCopyOrder, which has no place for the creation time, so the lines are the one
// special case. An order without lines still writes an empty array, which readOrderItems requires
// when the body is read back.
Json Order::toMapForCopy() const
{
    Json map = Json::object();
    for (const std::size_t slot : kCopyOrder) {
        if (slot != OrderItemsKey) {
            map[keyText(slot)] = sharedValue(*this, OrderKey(slot));
            continue;
        }
        Json lines = Json::array();
        for (const auto &line : orderItems)
            lines.push_back(line.toMapCopy());
        map[keyText(slot)] = std::move(lines);
    }
    return map;
}

Json Order::toMap() const
{
    Json map = Json::object();
    for (const std::size_t slot : kMapOrder) {
        if (slot == OrderItemsKey) {
            Json lines = Json::array();
            // Lines go out in their purchase form whatever kind of document this is, so the prices
            // shown are purchase prices.
            for (const auto &line : orderItems)
                lines.push_back(line.toPurchaseMap());
            map[keyText(slot)] = std::move(lines);
        } else if (slot == CreatedAtKey) {
            // An unset time is written as the null text, not as a JSON null.
            map[keyText(slot)] = createdAt ? toStdString(dateTimeText(*createdAt, DateTimeSeparator::Blank))
                                           : toStdString(nullText());
        } else {
            map[keyText(slot)] = sharedValue(*this, OrderKey(slot));
        }
    }
    return map;
}
