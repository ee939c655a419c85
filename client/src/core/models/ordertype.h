#pragma once

// The kind of document a cart, checkout or the pending-orders board works
// on; `none` is the catalogue opened from the home menu. Only compared.
enum class OrderType { purchase, sale, saleReturn, estimate, none };
