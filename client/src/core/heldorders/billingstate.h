#pragma once

#include <QList>

#include <variant>

#include "core/models/order.h"

// States of the held-order container. They carry no equality: every
// emission reaches the listeners.
struct BillingInitial
{};
struct BillingLoading
{};
struct BillingSuccess
{};
struct BillingError
{};
struct BillingListRender
{
    QList<Order> bills;
};
struct BillingQrDialog
{
    QList<Order> qrOrders;
};

using BillingState =
    std::variant<BillingInitial, BillingLoading, BillingSuccess, BillingError, BillingListRender, BillingQrDialog>;
