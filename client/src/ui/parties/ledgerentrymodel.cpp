/*
 * Feeds a list view with a party's ledger entries and paints each as a date line above a bordered
 * card. The model keeps the list newest first, as it receives it, and turns the order round on
 * reading, so the newest entry is the bottom row. The delegate gets date, amount and settled state
 * through the model's roles; the settled state decides both the card's side and its colour.
 */
#include "ui/parties/ledgerentrymodel.h"

#include <QPainter>
#include <QPainterPath>

#include "core/parties/partyledger.h"
#include "ui/parties/partycolours.h"

void LedgerEntryModel::setEntries(QList<Order> newestFirst)
{
    beginResetModel();
    m_newestFirst = std::move(newestFirst);
    endResetModel();
}

const Order &LedgerEntryModel::entryAt(int row) const
{
    // With five entries, row 0 reads index 4, the oldest, and row 4 reads index 0. The row must be
    // in range; data() checks that before it calls this.
    return m_newestFirst.at(m_newestFirst.size() - 1 - row);
}

int LedgerEntryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_newestFirst.size());
}

QVariant LedgerEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_newestFirst.size())
        return {};
    const Order &entry = entryAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case AmountTextRole:
        return QString(QStringLiteral(" \u20B9 ") + PartyLedger::entryAmountText(entry));
    case DateRole:
        return PartyLedger::entryDateLabel(entry);
    case SettledRole:
        return PartyLedger::isSettled(entry);
    case HasLinesRole:
        return !entry.orderItems.isEmpty();
    default:
        return {};
    }
}

QRect LedgerEntryDelegate::cardRect(const QRect &row, bool settled)
{
    // Two fifths of the row, kept within 160 to 360: a row of 600 gives 240, one of 300 gives 160
    // and one of 1000 gives 360.
    const int width = qBound(160, row.width() * 2 / 5, 360);
    const int top = row.top() + kDateHeight;
    return settled ? QRect(row.left() + 16, top, width, kCardHeight)
                   : QRect(row.right() - 16 - width, top, width, kCardHeight);
}

void LedgerEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;

    QFont dateFont = option.font;
    dateFont.setPointSize(13);
    painter->setFont(dateFont);
    painter->setPen(Qt::gray);
    painter->drawText(QRect(row.left(), row.top(), row.width(), kDateHeight), Qt::AlignCenter,
                      index.data(LedgerEntryModel::DateRole).toString());

    const bool settled = index.data(LedgerEntryModel::SettledRole).toBool();
    const QColor colour = settled ? PartyColours::advance : PartyColours::due;
    const QRect card = cardRect(row, settled);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel border on pixel centres and keeps it inside the
    // card.
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter->fillPath(path, Qt::white);
    painter->setPen(QPen(colour, 1));
    painter->drawPath(path);

    QFont amountFont = option.font;
    amountFont.setPointSize(20);
    painter->setFont(amountFont);
    // Still uses the border's pen, so the amount has the card's colour. Text wider than the card
    // less 12 pixels is elided.
    painter->drawText(
        card, Qt::AlignCenter,
        QFontMetrics(amountFont)
            .elidedText(index.data(LedgerEntryModel::AmountTextRole).toString(), Qt::ElideRight, card.width() - 12));
    painter->restore();
}

QSize LedgerEntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height must match what cardRect() lays out, date line plus card; kSpacing is the gap
    // left below the card.
    return {QStyledItemDelegate::sizeHint(option, index).width(), kDateHeight + kCardHeight + kSpacing};
}
