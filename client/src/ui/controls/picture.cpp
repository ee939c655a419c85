/*
 * Loads a picture once, at construction, and scales it anew on each paint. An SVG goes to a
 * renderer, anything else to an image.
 */
#include "ui/controls/picture.h"

#include <QDebug>
#include <QPainter>
#include <QSvgRenderer>

Picture::Picture(const QString &resource, QWidget *parent)
    : QWidget(parent)
    , m_resource(resource)
{
    if (resource.endsWith(QLatin1String(".svg"))) {
        m_svg = std::make_unique<QSvgRenderer>(resource);
        // A renderer that failed to load is dropped, so a set m_svg means a usable one and
        // isNull() can rely on it.
        if (!m_svg->isValid())
            m_svg.reset();
    } else {
        m_image = QImage(resource);
    }
    if (isNull())
        qWarning() << "Picture: cannot read" << resource;
}

Picture::~Picture() = default;

bool Picture::isNull() const
{
    return !m_svg && m_image.isNull();
}

QSize Picture::naturalSize() const
{
    if (m_svg)
        return m_svg->defaultSize();
    return m_image.size();
}

QSize Picture::sizeHint() const
{
    return isNull() ? QSize(100, 100) : naturalSize();
}

void Picture::paintEvent(QPaintEvent *)
{
    if (isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize fitted = naturalSize().scaled(size(), Qt::KeepAspectRatio);
    // Centres the fitted picture: one of 200x100 in a 100x100 box becomes 100x50, drawn at (0,
    // 25).
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    if (m_svg)
        m_svg->render(&painter, target);
    else
        painter.drawImage(target, m_image);
}
