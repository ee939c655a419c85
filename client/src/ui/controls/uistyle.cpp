/*
 * Builds each font from the application's current one, so the family follows it while size and
 * weight are fixed.
 */
#include "ui/controls/uistyle.h"

#include <QApplication>

namespace UiStyle {

QFont largeTitleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(22);
    font.setWeight(QFont::Normal);
    return font;
}

QFont buttonFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(30);
    font.setBold(true);
    return font;
}

} // namespace UiStyle
