#pragma once

#include <nlohmann/json.hpp>

namespace svc::money {

using Json = nlohmann::ordered_json;

// To the paisa, exact ties away from zero, as the till rounds its totals. Sums of
// amounts lose their binary noise here: 0.1 + 0.2 - 0.3 is 0.
double toPaisa(double value);

// An amount as a record keeps it: a whole number as an integer (500, not 500.0),
// anything else as it is.
Json amountJson(double value);

} // namespace svc::money
