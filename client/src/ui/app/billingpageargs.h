#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/models/orderiteminput.h"

// Argument of "/create_sale" and "/create_purchase". A new cart has no lines,
// no KOT id and no table; editing a held order brings all three, and the
// revision of the held order they were read at.
struct BillingPageArgs
{
    QList<OrderItemInput> orderItems{};
    std::optional<QString> kotId{};
    std::optional<QString> tableNo{};
    std::optional<qint64> revision{};
};
