#include "core/models/order.h"

#include "core/models/readfields.h"
#include "core/models/writefields.h"
#include "core/support/nulltext.h"

using namespace ReadFields;
using namespace WriteFields;

namespace {

QList<OrderItemInput> readOrderItems(const Object &map)
{
    const Element *items = valueAt(map, "orderItems");
    if (!isArray(items))
        throw ModelReadError(QStringLiteral("orderItems"),
                             isNull(items) ? QStringLiteral("missing") : QStringLiteral("not a list"));
    return readEntries(*items, QStringLiteral("orderItems"),
                       [](const Element &item) { return OrderItemInput::fromElement(item); });
}

std::vector<Json> readModeOfPayment(const Object &map)
{
    const Element *modes = valueAt(map, "modeOfPayment");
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

QDateTime readCreatedAt(const Object &map)
{
    // Held orders written by this client carry no creation time: they are "now".
    if (isNullText(textForm(map, "createdAt")))
        return QDateTime::currentDateTime();
    return requiredDateTime(map, "createdAt");
}

std::optional<User> readEmbeddedUser(const Object &map)
{
    const Element *user = valueAt(map, "user");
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
    const Object map(value);
    Order order;
    order.userName = textOrNone(map, "userName");
    order.subUserName = textOrNone(map, "subUserName");
    order.orderReady = flagOrNone(map, "orderReady").value_or(false);
    order.kotId = textForm(map, "kotId");
    order.objectId = textForm(map, "_id");
    order.orderItems = readOrderItems(map);
    order.modeOfPayment = readModeOfPayment(map);
    order.id = textOrNone(map, "id");
    if (const Element *party = valueAt(map, "party"); isObject(party))
        order.party = nested(QStringLiteral("party"), [&] { return Party::fromElement(*party); });
    order.user = readEmbeddedUser(map);
    order.invoiceNum = textOrNone(map, "invoiceNum");
    order.estimateNum = textForm(map, "estimateNum");
    order.createdAt = readCreatedAt(map);
    order.total = textForm(map, "total");
    order.businessName = textOrEmpty(map, "businessName");
    order.businessAddress = textOrEmpty(map, "businessAddress");
    order.reciverName = textOrEmpty(map, "reciverName");
    order.gst = textOrEmpty(map, "gst");
    order.tableNo = textForm(map, "tableNo");
    return order;
}

Order Order::fromElementForParty(const simdjson::dom::element &value)
{
    const Object map(value);
    Order order;
    order.userName = textOrNone(map, "userName");
    order.subUserName = textOrNone(map, "subUserName");
    order.orderReady = flagOrNone(map, "orderReady").value_or(false);
    order.objectId = textOrNone(map, "_id");
    order.orderItems = readOrderItems(map);
    order.modeOfPayment = readModeOfPayment(map);
    order.id = textOrNone(map, "id");
    order.user = readEmbeddedUser(map);
    order.createdAt = readCreatedAt(map);
    order.total = textForm(map, "total");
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
