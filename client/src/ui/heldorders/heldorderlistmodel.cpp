/*
 * Presents held orders as cards: the model hands out table number, totals and flags by role, and
 * the delegate paints them and says which part of a card a point hits. The model shares the order
 * objects and works the totals out on each data() call, so it caches none of them. Painting and
 * hit testing both take their rectangles from partRect(), which keeps a drawn button and its click
 * area in the same place.
 */
#include "ui/heldorders/heldorderlistmodel.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

#include "core/heldorders/billtotals.h"
#include "core/support/nulltext.h"
#include "ui/controls/icons.h"
#include "ui/kot/kothistorysheet.h"

namespace {

using CardShape::kPadding;

constexpr int kRowHeight = 24;
constexpr int kPillHeight = 30;
constexpr int kPillWidth = 84;
constexpr int kIconBox = 28;
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGreen(0x4C, 0xAF, 0x50);

// Gives an empty string for a missing table number, for "-1" and for what isNullText() accepts;
// paint() then leaves the whole table row out.
QString tableText(const Order &order)
{
    const QString table = order.tableNo.value_or(QString());
    return table == QLatin1String("-1") || isNullText(table) ? QString() : table;
}

// Label and value share one rectangle, aligned to opposite edges, in the painter's current pen.
// The weight is set on each call, so a bold row does not carry over to the next.
void drawRow(QPainter *painter, const QRect &row, const QString &label, const QString &value, bool bold)
{
    QFont font = painter->font();
    font.setBold(bold);
    painter->setFont(font);
    painter->drawText(row, Qt::AlignLeft | Qt::AlignVCenter, label);
    painter->drawText(row, Qt::AlignRight | Qt::AlignVCenter, value);
}

void drawPill(QPainter *painter, const QRect &rect, const QString &text, bool filled)
{
    QPainterPath path;
    // The half-pixel inset keeps the 1 px outline inside the rectangle. On a 30 px high pill the
    // radius of 20 exceeds half the height, so the ends are curved from top to bottom.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter->setPen(QPen(filled ? kGreen : kBlue, 1));
    painter->setBrush(filled ? kGreen : Qt::white);
    painter->drawPath(path);
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(filled ? Qt::white : kBlue);
    painter->drawText(rect, Qt::AlignCenter, text);
}

} // namespace

HeldOrderListModel::HeldOrderListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

// The reset makes views drop their indexes and read the rows again. data() dereferences the
// pointers without a check, so none may be null.
void HeldOrderListModel::setOrders(QList<std::shared_ptr<Order>> orders)
{
    beginResetModel();
    m_orders = std::move(orders);
    endResetModel();
}

void HeldOrderListModel::setShowName(bool show)
{
    beginResetModel();
    m_showName = show;
    endResetModel();
}

void HeldOrderListModel::setShowReady(bool show)
{
    beginResetModel();
    m_showReady = show;
    endResetModel();
}

int HeldOrderListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_orders.size());
}

QVariant HeldOrderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_orders.size())
        return {};
    const Order &order = *m_orders.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TableNoRole:
        return tableText(order);
    case SubTotalRole:
        return QString(QStringLiteral("₹ ") + BillTotals::totalbasePrice(order));
    case TaxRole:
        return QString(QStringLiteral("₹ ") + BillTotals::totalgstPrice(order));
    case DiscountRole:
        return QString(QStringLiteral("₹ ") + BillTotals::totalDiscount(order));
    case GrandTotalRole:
        return QString(QStringLiteral("₹ ") + BillTotals::totalPrice(order));
    case NameRole:
        // An invalid QVariant, not an empty string, tells paint() to skip the name row.
        return m_showName ? QVariant(BillTotals::takenBy(order)) : QVariant();
    case ReadyRole:
        return order.orderReady.value_or(false);
    case ShowReadyRole:
        return m_showReady;
    case KotIdRole:
        return order.kotId.value_or(QString());
    default:
        return {};
    }
}

HeldOrderDelegate::HeldOrderDelegate(Handler handler, QObject *parent)
    : CardDelegate(std::move(handler), parent)
{}

QRect HeldOrderDelegate::partRect(const QRect &item, Part part)
{
    const QRect card = CardShape::innerRect(item);
    // QRect::bottom() is top + height - 1, so the + 1 puts the pill's last pixel row on the card's
    // last one: with top 0 and height 200, bottom() is 199 and the pill covers rows 170 to 199.
    const int pillTop = card.bottom() - kPillHeight + 1;
    switch (part) {
    case Part::Edit:
        return {card.right() - kPillWidth + 1, pillTop, kPillWidth, kPillHeight};
    case Part::Ready:
        return {card.center().x() - kPillWidth / 2, pillTop, kPillWidth, kPillHeight};
    case Part::Delete:
        return {card.left(), pillTop, kPillHeight, kPillHeight};
    // The ticket's history and print icons follow the bin at the left.
    case Part::History:
        return {card.left() + kPillHeight + 2, pillTop + 1, kIconBox, kIconBox};
    case Part::Print:
        // Counted from the card's left edge, the bin covers pixels 0 to 29, history 32 to 59 and
        // print 62 to 89, with 2 px between neighbours.
        return {card.left() + kPillHeight + kIconBox + 4, pillTop + 1, kIconBox, kIconBox};
    case Part::Card:
        break;
    }
    return CardShape::cardRect(item);
}

void HeldOrderDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect card = CardShape::paintCard(painter, option.rect);
    painter->setPen(Qt::black);

    // This rectangle slides down as rows are drawn, so without a table number the rows below move
    // up by 24 px instead of leaving a gap.
    QRect row(card.left() + kPadding, card.top() + kPadding, card.width() - 2 * kPadding, kRowHeight);
    const auto next = [&row] { row.translate(0, kRowHeight); };
    const QString table = index.data(HeldOrderListModel::TableNoRole).toString();
    if (!table.isEmpty()) {
        drawRow(painter, row, QStringLiteral("Table No"), table, true);
        next();
    }
    drawRow(painter, row, QStringLiteral("Sub Total"), index.data(HeldOrderListModel::SubTotalRole).toString(), false);
    next();
    drawRow(painter, row, QStringLiteral("Tax GST"), index.data(HeldOrderListModel::TaxRole).toString(), false);
    next();
    drawRow(painter, row, QStringLiteral("Discount"), index.data(HeldOrderListModel::DiscountRole).toString(), false);
    next();
    painter->drawLine(row.left(), row.top() + 4, row.right(), row.top() + 4);
    row.translate(0, 8);
    drawRow(painter, row, QStringLiteral("Grand Total"), index.data(HeldOrderListModel::GrandTotalRole).toString(),
            true);
    next();
    const QVariant name = index.data(HeldOrderListModel::NameRole);
    if (name.isValid())
        drawRow(painter, row, QStringLiteral("Name"), name.toString(), true);

    // Delete sits where a touch screen would swipe: at the card's edge.
    const QRect bin = partRect(option.rect, Part::Delete);
    painter->setPen(QPen(Qt::red, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(bin.adjusted(8, 10, -8, -4));
    painter->drawLine(bin.left() + 5, bin.top() + 8, bin.right() - 5, bin.top() + 8);
    // Drawn once: every card shows the same two icons.
    static const QPixmap historyIcon = tintedIcon(Icons::history, kBlue, 44);
    static const QPixmap printIcon = tintedIcon(Icons::print, kBlue, 44);
    // The pixmaps are 44 px and land in a 22 px square: the 28 px icon box less 3 px on each side.
    for (const auto &[part, icon] : {std::pair{Part::History, &historyIcon}, std::pair{Part::Print, &printIcon}})
        painter->drawPixmap(partRect(option.rect, part).adjusted(3, 3, -3, -3), *icon);
    if (index.data(HeldOrderListModel::ShowReadyRole).toBool())
        drawPill(painter, partRect(option.rect, Part::Ready), QStringLiteral("Ready"),
                 index.data(HeldOrderListModel::ReadyRole).toBool());
    drawPill(painter, partRect(option.rect, Part::Edit), QStringLiteral("Edit"), false);
    painter->restore();
}

QSize HeldOrderDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_cardSize;
}

// Edit, Delete, History and Print are tested on every card, Ready only when the model shows it; a
// click where the hidden pill would be counts as the card itself.
HeldOrderDelegate::Part HeldOrderDelegate::partAt(const QRect &item, const QModelIndex &index, const QPoint &at) const
{
    for (const Part part : {Part::Edit, Part::Delete, Part::History, Part::Print}) {
        if (partRect(item, part).contains(at))
            return part;
    }
    if (index.data(HeldOrderListModel::ShowReadyRole).toBool() && partRect(item, Part::Ready).contains(at))
        return Part::Ready;
    return Part::Card;
}
