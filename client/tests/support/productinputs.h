#pragma once

#include <QString>

#include "core/products/productforminput.h"

// The product most suites sell: 118.00 with 18% GST inside (base 100.00,
// CGST and SGST 9.00 each), bought at 90, with GST details on and
// `quantity` in stock. The purchase's tax is left to the suites that need it.
ProductFormInput gstProductInput(const QString &name, const QString &quantity);
