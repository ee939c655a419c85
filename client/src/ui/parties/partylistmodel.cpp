/*
 * Supplies the rows of a party list and paints them. The model turns a party into a name, a rupee
 * text and an advance flag, and the delegate reads these roles to draw picture, name and balance.
 * Text and flag start from the same rounded balance, so figure and colour agree.
 */
#include "ui/parties/partylistmodel.h"

#include <QPainter>
#include <QPixmap>

#include "core/support/numbertext.h"
#include "ui/parties/partycolours.h"

namespace {

// To the paisa, without a negative zero.
double shownBalance(const Party &party)
{
    // A missing balance counts as 0. One of -0.004 rounds to a negative zero, which equals 0 and
    // is replaced by a plain one, so the row shows no minus sign and takes the due colour.
    const double value = roundedToTwoDecimals(party.balance.value_or(0));
    return value == 0 ? 0 : value;
}

} // namespace

void PartyListModel::setParties(QList<Party> parties)
{
    // The list is swapped between the two reset calls so that views drop the indexes they hold
    // into the old one.
    beginResetModel();
    m_parties = std::move(parties);
    endResetModel();
}

int PartyListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_parties.size());
}

QVariant PartyListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_parties.size())
        return {};
    const Party &party = m_parties.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return party.name.value_or(QString());
    case BalanceTextRole:
        return QString(QStringLiteral(" \u20B9 ") + twoDecimals(shownBalance(party)));
    case AdvanceRole:
        return shownBalance(party) < 0;
    default:
        return {};
    }
}

void PartyRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (opt.state & QStyle::State_MouseOver)
        painter->fillRect(opt.rect, QColor(0xF5, 0xF5, 0xF5));

    // Loaded at the first paint and then shared by all rows.
    static const QPixmap picture(QStringLiteral(":/assets/images/teamwork.png"));
    const QRect pictureRect(opt.rect.left() + 16, opt.rect.center().y() - kPictureHeight / 2, kPictureHeight,
                            kPictureHeight);
    painter->drawPixmap(pictureRect, picture);

    QFont font = opt.font;
    font.setPointSizeF(font.pointSizeF() * 1.15);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const QString balance = index.data(PartyListModel::BalanceTextRole).toString();
    const int balanceWidth = metrics.horizontalAdvance(balance);
    const QRect balanceRect(opt.rect.right() - 16 - balanceWidth, opt.rect.top(), balanceWidth, opt.rect.height());
    painter->setPen(index.data(PartyListModel::AdvanceRole).toBool() ? PartyColours::advance : PartyColours::due);
    painter->drawText(balanceRect, Qt::AlignVCenter | Qt::AlignRight, balance);

    // The name gets what the balance leaves. With the picture ending at x 55 and the balance
    // starting at 303, it begins at 65 and is 222 wide: the 26 is a gap of 10 before it and 16
    // after.
    const QRect nameRect(pictureRect.right() + 10, opt.rect.top(), balanceRect.left() - pictureRect.right() - 26,
                         opt.rect.height());
    painter->setPen(Qt::black);
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRect.width()));

    // The last row gets no dividing line.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(QColor(0xE0, 0xE0, 0xE0));
        painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
    }
    painter->restore();
}

QSize PartyRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), kHeight};
}
