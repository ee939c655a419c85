/*
 * Passes the checkout's icon paths on to the shared icon renderer.
 */
#include "ui/checkout/checkouticons.h"

#include "ui/controls/icons.h"

namespace CheckoutIcons {

QIcon coloured(const QString &svgPath, const QColor &color)
{
    return Icons::coloured(svgPath, color);
}

} // namespace CheckoutIcons
