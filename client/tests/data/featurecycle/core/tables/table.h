#pragma once

#include "core/menu/menu.h"
