#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/models/orderiteminput.h"

// Argument of "/create_sale" and "/create_purchase". A new cart has no lines,
// no KOT id and no table; editing a held order brings all three.
struct BillingPageArgs
{
    QList<OrderItemInput> orderItems{};
    std::optional<QString> kotId{};
    std::optional<QString> tableNo{};
};
