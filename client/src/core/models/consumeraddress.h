#pragma once

#include <QString>

#include <optional>

#include "core/support/json.h"
#include "core/support/jsondocument.h"

// The delivery address of a consumer's online order.
struct ConsumerAddress
{
    std::optional<QString> name{};
    std::optional<QString> state{};
    std::optional<QString> city{};
    std::optional<qint64> phoneNumber{};
    std::optional<QString> pinCode{};
    std::optional<QString> streetAddress{};
    std::optional<QString> additionalInfo{};
    std::optional<QString> landmark{};
    std::optional<QString> latitude{};
    std::optional<QString> longitude{};

    // Throws ModelReadError when the object cannot be read as a whole.
    static ConsumerAddress fromJson(const Json &map);
    // The same from a value of a reply's document, read in place; fromJson
    // reads a tree held in memory from the document of its wire text.
    static ConsumerAddress fromElement(const simdjson::dom::element &map);
    Json toJson() const;

    friend bool operator==(const ConsumerAddress &, const ConsumerAddress &) = default;
};
