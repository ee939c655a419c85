#pragma once

#include <memory>
#include <optional>

#include "core/models/order.h"
#include "core/models/ordertype.h"

// Argument of "/checkout": the kind of document and the calling screen's own
// order, which checkout edits in place (payment rows, party, receiver).
struct CheckoutPageArgs
{
    OrderType orderType = OrderType::sale;
    std::shared_ptr<Order> order;
    // Absent: an ordinary checkout that can save.
    std::optional<bool> canSave{};
};
