/*
 * Holds the parties for a suggestion popup and paints them as rows. The model replaces its whole
 * list at once and exposes only the name; the delegate reads that name back through the display
 * role and draws it beside an icon.
 */
#include "ui/checkout/partysuggestiontile.h"

#include <QPainter>

#include "ui/controls/appbar.h"
#include "ui/controls/icons.h"

void PartySuggestionModel::setParties(QList<Party> parties)
{
    // The reset makes attached views drop indexes into the old list before they read the new one.
    beginResetModel();
    m_parties = std::move(parties);
    endResetModel();
}

int PartySuggestionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_parties.size());
}

QVariant PartySuggestionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_parties.size() || role != Qt::DisplayRole)
        return {};
    return m_parties.at(index.row()).name.value_or(QString());
}

void PartySuggestionTile::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    painter->save();
    if (opt.state & QStyle::State_Selected)
        painter->fillRect(opt.rect, QColor(0xE3, 0xEA, 0xFF));
    else if (opt.state & QStyle::State_MouseOver)
        painter->fillRect(opt.rect, QColor(0xF5, 0xF5, 0xF5));
    // Built at the first paint and then shared by all rows.
    static const QIcon person = AppBar::blackIcon(Icons::person);
    const int iconSize = 24;
    const QRect iconRect(opt.rect.left() + 16, opt.rect.center().y() - iconSize / 2, iconSize, iconSize);
    person.paint(painter, iconRect);
    // In a row 400 wide starting at 0, the icon covers x 16 to 39 and the text starts at 56 with a
    // width of 328.
    const QRect textRect = opt.rect.adjusted(16 + iconSize + 16, 0, -16, 0);
    painter->setPen(Qt::black);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      opt.fontMetrics.elidedText(name, Qt::ElideRight, textRect.width()));
    painter->restore();
}

QSize PartySuggestionTile::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), kHeight};
}
