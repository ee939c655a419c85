#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "core/models/orderiteminput.h"
#include "core/models/party.h"
#include "core/models/user.h"
#include "core/support/json.h"
#include "core/support/jsondocument.h"

// One document: a sale, estimate, purchase, sale return, held table order,
// QR order or credit-ledger entry. Texts the service may omit read as "null".
struct Order
{
    std::optional<QString> id{}; // the client's marker: "-1" for new carts, "0" for a sale return
    std::optional<QString> kotId{};
    std::optional<QString> objectId{}; // the service's "_id"
    QList<OrderItemInput> orderItems{};
    std::optional<QString> total{};
    // One map per payment row: "mode" (text) and "amount" (a number, or "0").
    std::optional<std::vector<Json>> modeOfPayment{};
    std::optional<Party> party{};
    std::optional<User> user{};
    std::optional<QDateTime> createdAt{};
    std::optional<QString> reciverName{};
    std::optional<QString> businessName{};
    std::optional<QString> businessAddress{};
    std::optional<QString> gst{};
    std::optional<QString> invoiceNum{};
    std::optional<QString> estimateNum{};
    std::optional<QString> tableNo{}; // "-1" (also "" or "null") means no table
    std::optional<bool> orderReady{};
    std::optional<QString> userName{};
    std::optional<QString> subUserName{};
    // The service's revision of a held order ("__v"): a store against it sends
    // it back (If-Match) and is refused once another till has stored since. Not
    // written by any writer; none for a record without a whole "__v".
    std::optional<qint64> revision{};

    // Throws ModelReadError when the object cannot be read as a whole.
    static Order fromMap(const Json &map);
    // The same from a value of a reply's document, read in place; fromMap
    // reads a tree held in memory from the document of its wire text.
    static Order fromElement(const simdjson::dom::element &map);
    // The same into an order made beforehand by its default, as a list's
    // reader makes each in place.
    static void readElement(Order &order, const simdjson::dom::element &map);

    // One entry of a party's sales credit history.
    static Order fromMapForParty(const Json &map);
    static Order fromElementForParty(const simdjson::dom::element &map);

    // The held-order body. Read back with fromMap it gives the in-memory
    // copy: the party, user, creation time, total and document numbers are
    // not carried. Throws ModelWriteError as OrderItemInput::toMapCopy.
    Json toMapForCopy() const;

    // Every field, for the console only.
    Json toMap() const;
};
