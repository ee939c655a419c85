#pragma once

#include <QList>

#include <memory>

#include "core/models/orderiteminput.h"
#include "core/models/ordertype.h"

// Argument of "/search-product-list-screen". Browsing the catalogue: not
// selecting, OrderType::none, no lines. Picking for a cart: its order type
// and its live lines, which the picker only reads to count stock.
struct ProductListPageArgs
{
    bool isSelecting = false;
    OrderType orderType = OrderType::none;
    // The cart's own list (an aliasing pointer into its order works), never a copy.
    std::shared_ptr<const QList<OrderItemInput>> cartItems = std::make_shared<const QList<OrderItemInput>>();
};
