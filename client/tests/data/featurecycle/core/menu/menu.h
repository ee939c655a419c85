#pragma once

// A feature that includes another, which includes it back: the floors check must refuse the circle.
#include "core/tables/table.h"
