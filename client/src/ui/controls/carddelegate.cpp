/*
 * Holds the card geometry that painting and hit testing share, and draws the empty card.
 */
#include "ui/controls/carddelegate.h"

#include <QPainter>

namespace CardShape {

QRect cardRect(const QRect &item)
{
    return item.adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

// An item 200 wide gives a card of 184 and content of 156.
QRect innerRect(const QRect &item)
{
    return cardRect(item).adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

QRect paintCard(QPainter *painter, const QRect &item)
{
    const QRect card = cardRect(item);
    // These painter settings stay in force for whatever the caller draws next.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(card, 10, 10);
    return card;
}

} // namespace CardShape
