#pragma once

#include <QString>

#include <optional>

#include "core/support/json.h"
#include "core/support/jsondocument.h"

// One component of a product made of other products: which product and how
// much of it goes into one unit.
struct SubProduct
{
    std::optional<QString> name{};
    std::optional<QString> inventoryId{};
    std::optional<double> quantity{};

    // Throws ModelReadError: "quantity" must be a number, the texts texts or null.
    static SubProduct fromMap(const Json &map);
    static SubProduct fromElement(const simdjson::dom::element &map);
    Json toMap() const;
};
