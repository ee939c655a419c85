#pragma once

#include <QString>

#include <optional>

// Argument of "/create-product": no id opens an empty form for a new product;
// an id loads that product to edit it, or with `isCopy` true to save a copy.
struct CreateProductArgs
{
    std::optional<QString> id{};
    std::optional<bool> isCopy{};
};
