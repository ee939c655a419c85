/*
 * Draws three quarters of a circle and turns it by a timer that runs from the show event to the
 * hide event.
 */
#include "ui/controls/progressindicator.h"

#include <QPainter>

ProgressIndicator::ProgressIndicator(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve degrees every 40 ms make a full turn in 30 steps, or 1.2 seconds.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, 4, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts sixteenths of a degree counterclockwise, so the negated angle turns the arc
    // clockwise.
    painter.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
}

void ProgressIndicator::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ProgressIndicator::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
