#pragma once

// Core that includes a screen: the floors check must refuse it.
#include "ui/orders/board.h"
