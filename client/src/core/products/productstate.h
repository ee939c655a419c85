#pragma once

#include <variant>

// States of the product container. None carries data: the form reads its
// own input and the product list its own searches. They carry no equality,
// so every emission reaches the listeners.
struct ProductInitial
{};
struct ProductLoading
{};
struct ProductCreated
{};
struct ProductsError
{};
struct ProductsListRender
{};
// Emitted once as the product form starts.
struct gstincludeoptionenable
{};

using ProductState = std::variant<ProductInitial, ProductLoading, ProductCreated, ProductsError, ProductsListRender,
                                  gstincludeoptionenable>;
