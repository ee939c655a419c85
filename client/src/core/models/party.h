#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/support/json.h"
#include "core/support/jsondocument.h"

// A customer or supplier with its credit balance; also the body of a credit
// settlement, which carries the settled amount in `total`.
struct Party
{
    std::optional<QString> name{};
    std::optional<QString> phoneNumber{};
    std::optional<QString> id{};
    std::optional<QString> modeOfPayment{};
    std::optional<QString> address{};
    std::optional<QDateTime> createdAt{};
    std::optional<QString> type{};
    std::optional<QString> v{};
    std::optional<double> total{};
    std::optional<double> balance{};

    // Throws ModelReadError when the object cannot be read as a whole.
    static Party fromMap(const Json &map);
    // The same from a value of a reply's document, read in place; fromMap
    // reads a tree held in memory from the document of its wire text.
    static Party fromElement(const simdjson::dom::element &map);

    // The settlement body; the amount goes out both as "amount" and "total".
    Json toMap() const;
};
