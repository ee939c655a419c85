/*
 * Rounds amounts to two decimals and picks the JSON number type they are kept as.
 */
#include "store/money.h"

#include <cmath>

#include <QString>

namespace svc::money {

double toPaisa(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = QString::number(value, 'f', 2).toDouble();
    // No negative zero in a reply.
    return rounded == 0 ? 0 : rounded;
}

Json amountJson(double value)
{
    // NaN fails the first test and infinity the second, so neither reaches the integer cast.
    if (std::trunc(value) == value && std::fabs(value) < 9.0e15)
        return Json(qint64(value));
    return Json(value);
}

} // namespace svc::money
