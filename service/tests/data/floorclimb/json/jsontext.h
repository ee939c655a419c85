#pragma once

// JSON text that knows the records: the floors check must refuse it.
#include "store/store.h"
