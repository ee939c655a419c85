#pragma once

#include <variant>

// States of the checkout container. They carry no data and no equality:
// every emission reaches the listeners.
struct CheckoutInitial
{};
struct CheckoutLoading
{};
struct CheckoutSuccess
{};
struct CheckoutError
{};

using CheckoutState = std::variant<CheckoutInitial, CheckoutLoading, CheckoutSuccess, CheckoutError>;
