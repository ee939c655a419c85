/*
 * Turns SVG path data into an icon by wrapping it in a small SVG document and rendering that at
 * two sizes.
 */
#include "ui/controls/icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace Icons {

QIcon coloured(const QString &svgPath, const QColor &color)
{
    // name() gives #rrggbb, so a colour's alpha is dropped.
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                       "<path fill=\"%1\" d=\"%2\"/></svg>")
                            .arg(color.name(), svgPath);
    QSvgRenderer renderer(svg.toUtf8());
    QIcon icon;
    // The 24 unit box fills the pixmap: at 48 one unit is two pixels.
    for (const int size : {24, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace Icons
