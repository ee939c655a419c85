#pragma once

#include <QString>

#include <optional>

#include "core/support/json.h"

// What the party form creates or changes. Every field is absent until set.
struct PartyInput
{
    std::optional<QString> id; // "" for a party that does not exist yet
    std::optional<QString> name;
    std::optional<QString> phoneNumber;
    std::optional<QString> address; // may be ""
    std::optional<QString> type; // "customer" or "supplier"

    // "name", "id", "type", "phoneNumber", "address", in this order; an unset field is null.
    Json toMap() const;
};
