#pragma once

// A record that knows a feature: the floors check must refuse it.
#include "core/orders/kot.h"
