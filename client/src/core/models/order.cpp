#include "core/models/order.h"

#include "core/models/readfields.h"
#include "core/models/writefields.h"
#include "core/support/nulltext.h"

using namespace ReadFields;
using namespace WriteFields;

namespace {

// The keys of an order, in the order the tills write them and the service
// adds its own to them.
enum OrderKey : std::size_t {
    UserNameKey,
    SubUserNameKey,
    OrderReadyKey,
    IdKey,
    KotIdKey,
    OrderItemsKey,
    ModeOfPaymentKey,
    PartyKey,
    ReciverNameKey,
    BusinessNameKey,
    BusinessAddressKey,
    GstKey,
    TableNoKey,
    ObjectIdKey,
    UserKey,
    CreatedAtKey,
    UpdatedAtKey,
    VersionKey,
    InvoiceNumKey,
    EstimateNumKey,
    TotalKey,
    OrderKeyCount
};

constexpr KeyList<OrderKeyCount> kOrderKeys(std::array<Key, OrderKeyCount>{
    "userName",      "subUserName", "orderReady",  "id",           "kotId",           "orderItems",
    "modeOfPayment", "party",       "reciverName", "businessName", "businessAddress", "gst",
    "tableNo",       "_id",         "user",        "createdAt",    "updatedAt",       "__v",
    "invoiceNum",    "estimateNum", "total",
});

using OrderRecord = Record<OrderKeyCount>;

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
    if (isNull(modes))
        return {};
    if (!isArray(modes))
        throw ModelReadError(QStringLiteral("modeOfPayment"), QStringLiteral("not a list"));
    std::vector<Json> rows;
    rows.reserve(std::size_t(entryCount(*modes)));
    forEachEntry(*modes, [&](std::size_t index, const Element &mode) {
        if (mode.type() != simdjson::dom::element_type::OBJECT)
            throw ModelReadError(QStringLiteral("modeOfPayment[%1]").arg(index), QStringLiteral("not an object"));
        rows.push_back(toJsonTree(mode));
    });
    return rows;
}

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
    if (kindOf(version) != simdjson::dom::element_type::INT64)
        return std::nullopt;
    return qint64(version->get_int64().value_unsafe());
}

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

void Order::readElement(Order &order, const simdjson::dom::element &value)
{
    const OrderRecord map(value, kOrderKeys);
    readTextOrNone(map[UserNameKey], order.userName);
    readTextOrNone(map[SubUserNameKey], order.subUserName);
    order.orderReady = flagOrNone(map[OrderReadyKey]).value_or(false);
    readTextForm(map[KotIdKey], order.kotId);
    readTextForm(map[ObjectIdKey], order.objectId);
    order.orderItems = readOrderItems(map);
    order.modeOfPayment = readModeOfPayment(map);
    readTextOrNone(map[IdKey], order.id);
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
    order.tableNo = QStringLiteral("-1");
    return order;
}

Json Order::toMapForCopy() const
{
    Json lines = Json::array();
    for (const auto &line : orderItems)
        lines.push_back(line.toMapCopy());

    Json map = Json::object();
    map["userName"] = orNull(userName);
    map["subUserName"] = orNull(subUserName);
    map["orderReady"] = orNull(orderReady);
    map["id"] = orNull(id);
    map["kotId"] = orNull(kotId);
    map["orderItems"] = std::move(lines);
    map["modeOfPayment"] = modeOfPayment ? Json(*modeOfPayment) : Json();
    map["party"] = party ? orNull(party->id) : Json();
    map["reciverName"] = orNull(reciverName);
    map["businessName"] = orNull(businessName);
    map["businessAddress"] = orNull(businessAddress);
    map["gst"] = orNull(gst);
    map["tableNo"] = orNull(tableNo);
    return map;
}

Json Order::toMap() const
{
    Json lines = Json::array();
    for (const auto &line : orderItems)
        lines.push_back(line.toPurchaseMap());

    Json map = Json::object();
    map["userName"] = orNull(userName);
    map["subUserName"] = orNull(subUserName);
    map["orderReady"] = orNull(orderReady);
    map["kotId"] = orNull(kotId);
    map["id"] = orNull(id);
    map["orderItems"] = std::move(lines);
    map["modeOfPayment"] = modeOfPayment ? Json(*modeOfPayment) : Json();
    map["party"] = party ? orNull(party->id) : Json();
    map["user"] = user ? orNull(user->id) : Json();
    map["createdAt"] = createdAt ? toStdString(dateTimeText(*createdAt, DateTimeSeparator::Blank))
                                 : toStdString(nullText());
    map["reciverName"] = orNull(reciverName);
    map["businessName"] = orNull(businessName);
    map["businessAddress"] = orNull(businessAddress);
    map["gst"] = orNull(gst);
    map["tableNo"] = orNull(tableNo);
    return map;
}
