#pragma once

#include <QByteArray>

namespace svctest {

// A product body as the client's product form sends it; `i` makes its name and
// barcode its own.
QByteArray productBody(int i);

} // namespace svctest
