/*
 * Draws controls in the Fusion style and recolours one menu item by changing the palette it is
 * drawn with.
 */
#include "ui/controls/dangermenustyle.h"

#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace {

constexpr QColor kDeleteRed{0xF4, 0x43, 0x36};

} // namespace

DangerMenuStyle::DangerMenuStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{}

void DangerMenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    // The whole text must match: "Delete" is red, but "&Delete" or "Delete file" is drawn as
    // usual.
    if (element != CE_MenuItem || !item || item->text != QLatin1String("Delete")) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The option is const, so the colours go into a copy.
    QStyleOptionMenuItem red(*item);
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        red.palette.setColor(role, kDeleteRed);
    QProxyStyle::drawControl(element, &red, painter, widget);
}
