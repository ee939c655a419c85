/*
 * Paints a product picture scaled to cover the widget, or a placeholder centred in it. The image
 * is looked up in the shared loader at each paint, so only the URL is kept here, and the loader's
 * signal for that URL just triggers a repaint.
 */
#include "ui/products/productpicture.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "core/products/productpictureloader.h"

ProductPicture::ProductPicture(QWidget *parent, int side)
    : QWidget(parent)
    , m_placeholder(QStringLiteral(":/assets/images/image_placeholder.svg"))
{
    setFixedHeight(side);
    setMinimumWidth(side);
    connect(&ProductPictureLoader::instance(), &ProductPictureLoader::pictureReady, this, [this](const QString &url) {
        if (url == m_url)
            update();
    });
}

void ProductPicture::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    update();
}

void ProductPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 8, 8);
    painter.setClipPath(clip);
    const QImage image = m_url.isEmpty() ? QImage() : ProductPictureLoader::instance().picture(m_url);
    if (!image.isNull()) {
        // Expanding covers the whole box and centring gives negative offsets: a 200x100 image in a
        // 120x120 box becomes 240x120, drawn from x = -60, with 60 pixels cut off either side.
        const QSize scaled = image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled),
                          image);
        return;
    }
    painter.fillRect(rect(), QColor(0xEE, 0xF1, 0xF5));
    const int side = qMin(width(), height());
    m_placeholder.render(&painter, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}
