#pragma once

#include <memory>

#include "core/models/order.h"

// Argument of "/create_estimate": the estimate the cart works on (that very
// object, shared with the caller) and whether a saved estimate is reopened.
struct EstimateBillingPageArgs
{
    std::shared_ptr<Order> estimate;
    bool isEdit = false;
};
