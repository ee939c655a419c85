/*
 * Paints the tabs itself in place of the style: a centred label for each tab and, under the
 * selected one, a rounded indicator.
 */
#include "ui/parties/partytabbar.h"

#include <QPainter>
#include <QPainterPath>

void MyTabIndicator::paint(QPainter &painter, const QRect &tabRect) const
{
    const QRect area = tabRect.adjusted(kInset, kInset, -kInset, -kInset);
    QPainterPath path;
    path.addRoundedRect(area, 6, 6);
    painter.fillPath(path, kColor);
}

PartyTabBar::PartyTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setExpanding(true);
    setDrawBase(false);
    setDocumentMode(true);
    // Scales the inherited size, so a 10 point font becomes 11.5 points.
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    setFont(font);
}

QSize PartyTabBar::tabSizeHint(int index) const
{
    // Expanding tabs share the width of the page; the height fits a finger.
    const QSize hint = QTabBar::tabSizeHint(index);
    // A tab hinted at 90 by 30 becomes 120 by 48; a larger hint stays as it is.
    return {qMax(hint.width(), 120), qMax(hint.height(), 48)};
}

void PartyTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < count(); ++index) {
        const QRect rect = tabRect(index);
        const bool selected = index == currentIndex();
        // The indicator is painted first, so that the white label lies on top of it.
        if (selected)
            m_indicator.paint(painter, rect);
        painter.setPen(selected ? Qt::white : Qt::black);
        painter.drawText(rect, Qt::AlignCenter, tabText(index));
    }
}
