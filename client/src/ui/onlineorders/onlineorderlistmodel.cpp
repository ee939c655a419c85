/*
 * Turns online orders into cards in a list view. The model keeps the orders and hands out finished
 * texts by role; the delegate asks for those roles to measure a card, paint it and decide which
 * part a click hit. The role for offered actions decides in all three places whether the buttons
 * count, so height, picture and clicks agree. Texts and line heights follow the stored window
 * height, while the header, total and button heights are fixed.
 */
#include "ui/onlineorders/onlineorderlistmodel.h"

#include <QPainter>
#include <QPainterPath>

#include "core/onlineorders/onlineorderfilters.h"
#include "core/support/numbertext.h"
#include "ui/controls/icons.h"
#include "ui/controls/uistyle.h"
#include "ui/kot/kothistorysheet.h"

namespace {

using CardShape::kMargin;
using CardShape::kPadding;

// Painting and size calculation share these heights, so a change here moves the drawing and the
// reserved space together.
constexpr int kHeaderHeight = 30;
constexpr int kTotalHeight = 30;
constexpr int kButtonHeight = 44;
constexpr int kButtonGap = 12;
const QColor kGrey(0x75, 0x75, 0x75);

// The floor of 10 pixels keeps text legible in low windows: a height of 300 gives 300 / 70 = 4,
// which is raised to 10.
QFont pixelFont(const QFont &base, int pixels, bool bold)
{
    QFont font = base;
    font.setPixelSize(qMax(pixels, 10));
    font.setBold(bold);
    return font;
}

// Leaves its pen, brush and font set on the painter; the caller has to save and restore around it.
void drawButton(QPainter *painter, const QRect &rect, const QString &text)
{
    // A CustomButton's normal look: accent fill, white bold label.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), 10, 10);
    painter->setPen(Qt::NoPen);
    painter->setBrush(UiStyle::kAccent);
    painter->drawPath(path);
    QFont font = painter->font();
    font.setBold(true);
    font.setPixelSize(17);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(rect, Qt::AlignCenter, text);
}

} // namespace

OnlineOrderListModel::OnlineOrderListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

void OnlineOrderListModel::setOrders(QList<OnlineOrder> orders, bool offerActions)
{
    // Orders and flag change inside one reset, so a view can't pair new orders with the old flag.
    // Indexes and references from orderAt() taken before it are no longer valid.
    beginResetModel();
    m_orders = std::move(orders);
    m_offerActions = offerActions;
    endResetModel();
}

int OnlineOrderListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent reports zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_orders.size());
}

QVariant OnlineOrderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_orders.size())
        return {};
    const OnlineOrder &order = m_orders.at(index.row());
    // An order without items gives empty lists here. The three line roles walk this same list, so
    // entry i of each belongs to the same line.
    const QList<Items> lines = order.items.value_or(QList<Items>());
    switch (role) {
    case Qt::DisplayRole:
    case NumberRole:
        // A missing id leaves just "#". The explicit QString gives QVariant a real string even
        // where + builds a lazy expression.
        return QString(QStringLiteral("#") + order.id.value_or(QString()));
    case DateRole:
        return OnlineOrderFilters::dateText(order);
    case LineNamesRole: {
        QStringList names;
        for (const Items &line : lines)
            names.append(line.productName.value_or(QString()));
        return names;
    }
    case LineQuantitiesRole: {
        QStringList quantities;
        for (const Items &line : lines)
            quantities.append(QStringLiteral("qty: ") + QString::number(line.quantity.value_or(0)));
        return quantities;
    }
    case LinePricesRole: {
        QStringList prices;
        for (const Items &line : lines)
            prices.append(QStringLiteral("Price: ₹") + twoDecimals(double(OnlineOrderFilters::lineAmount(line))));
        return prices;
    }
    case TotalRole:
        return QString(QStringLiteral("Total price: ₹") + twoDecimals(double(OnlineOrderFilters::orderTotal(order))));
    case ActionsRole:
        // Without an id there is nothing to accept or reject on the service.
        return m_offerActions && order.id.has_value() && !order.id->isEmpty();
    case IdRole:
        return order.id.value_or(QString());
    default:
        return {};
    }
}

OnlineOrderDelegate::OnlineOrderDelegate(Handler handler, QObject *parent)
    : CardDelegate(std::move(handler), parent)
{}

// Only stores the numbers; the view has to lay out its items again before rows take the new size.
void OnlineOrderDelegate::setCardSize(int width, int minimumHeight, int windowHeight)
{
    m_width = width;
    m_minimumHeight = minimumHeight;
    m_windowHeight = windowHeight;
}

// At a window height of 768 this is 15 + 13 + 16 = 44 pixels. The floors of 10 match the one in
// pixelFont().
int OnlineOrderDelegate::lineHeight() const
{
    // The name's row and the quantity's row, each a little over its text.
    return qMax(m_windowHeight / 50, 10) + qMax(m_windowHeight / 55, 10) + 16;
}

// Works from geometry alone and doesn't know whether the buttons are offered, so callers check
// that first. Buttons hang from the bottom edge. With an inner width of 300 each is (300 - 12) / 2
// = 144 wide.
QRect OnlineOrderDelegate::partRect(const QRect &item, Part part)
{
    const QRect card = CardShape::innerRect(item);
    const int width = (card.width() - kButtonGap) / 2;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1; right() needs the same
    // below.
    const int top = card.bottom() - kButtonHeight + 1;
    switch (part) {
    case Part::Accept:
        return {card.left(), top, width, kButtonHeight};
    case Part::Reject:
        return {card.right() - width + 1, top, width, kButtonHeight};
    case Part::Card:
        break;
    }
    return CardShape::cardRect(item);
}

void OnlineOrderDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    CardShape::paintCard(painter, option.rect);
    const QRect inner = CardShape::innerRect(option.rect);
    const QFont base = option.font;

    // Header: receipt icon, the number cut to fit, the date at the right.
    static const QPixmap receipt = tintedIcon(Icons::receipt, Qt::black, 44);
    const QRect header(inner.left(), inner.top(), inner.width(), kHeaderHeight);
    painter->drawPixmap(QRect(header.left(), header.top() + 4, 22, 22), receipt);
    painter->setFont(pixelFont(base, m_windowHeight / 55, true));
    painter->setPen(Qt::black);
    const QString date = index.data(OnlineOrderListModel::DateRole).toString();
    // Measured after the font is set, since the metrics follow the painter's current font. The
    // extra 8 pixels keep the number off the date.
    const int dateWidth = painter->fontMetrics().horizontalAdvance(date) + 8;
    painter->drawText(header, Qt::AlignRight | Qt::AlignVCenter, date);
    // The left 30 pixels are the 22 pixel icon and a gap of 8.
    const QRect numberRect = header.adjusted(30, 0, -dateWidth, 0);
    painter->drawText(numberRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data(OnlineOrderListModel::NumberRole).toString(),
                                                        Qt::ElideRight, numberRect.width()));

    const QStringList names = index.data(OnlineOrderListModel::LineNamesRole).toStringList();
    const QStringList quantities = index.data(OnlineOrderListModel::LineQuantitiesRole).toStringList();
    const QStringList prices = index.data(OnlineOrderListModel::LinePricesRole).toStringList();
    const QFont nameFont = pixelFont(base, m_windowHeight / 50, true);
    const QFont quantityFont = pixelFont(base, m_windowHeight / 55, false);
    const QFont priceFont = pixelFont(base, m_windowHeight / 70, false);
    int top = header.bottom() + 6;
    const int nameHeight = qMax(m_windowHeight / 50, 10) + 6;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QRect nameRow(inner.left(), top, inner.width(), nameHeight);
        painter->setFont(nameFont);
        painter->setPen(Qt::black);
        painter->drawText(nameRow, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(names.at(i), Qt::ElideRight, nameRow.width()));
        // Takes what the name row leaves of lineHeight(), 44 - 21 = 23 pixels at height 768, so
        // both rows fill exactly the step added to top below.
        const QRect amountRow(inner.left(), nameRow.bottom() + 1, inner.width(), lineHeight() - nameHeight);
        painter->setFont(quantityFont);
        painter->drawText(amountRow, Qt::AlignLeft | Qt::AlignVCenter, quantities.value(i));
        painter->setFont(priceFont);
        painter->setPen(kGrey);
        painter->drawText(amountRow, Qt::AlignRight | Qt::AlignVCenter, prices.value(i));
        top += lineHeight();
    }

    painter->setFont(pixelFont(base, m_windowHeight / 52, true));
    painter->setPen(Qt::black);
    // The total follows the last line directly; in a card taller than its content the spare room
    // falls beneath it, above any buttons.
    painter->drawText(QRect(inner.left(), top + 4, inner.width(), kTotalHeight), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(OnlineOrderListModel::TotalRole).toString());

    if (index.data(OnlineOrderListModel::ActionsRole).toBool()) {
        drawButton(painter, partRect(option.rect, Part::Accept), QStringLiteral("Accept"));
        drawButton(painter, partRect(option.rect, Part::Reject), QStringLiteral("Reject"));
    }
    painter->restore();
}

QSize OnlineOrderDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int lines = static_cast<int>(index.data(OnlineOrderListModel::LineNamesRole).toStringList().size());
    // Must keep pace with the steps in paint(), or content runs into the buttons or out of the
    // card. Two lines at height 768 need 30 + 6 + 88 + 30 + 8 = 162 pixels plus margins and
    // padding; buttons add 52.
    int needed = 2 * (kMargin + kPadding) + kHeaderHeight + 6 + lines * lineHeight() + kTotalHeight + 8;
    if (index.data(OnlineOrderListModel::ActionsRole).toBool())
        needed += kButtonHeight + 8;
    return {m_width, qMax(m_minimumHeight, needed)};
}

OnlineOrderDelegate::Part OnlineOrderDelegate::partAt(const QRect &item, const QModelIndex &index,
                                                      const QPoint &at) const
{
    // Without this check a click where the buttons would be drawn would count as an answer on a
    // card that shows none. The gap between the buttons counts as the card.
    if (index.data(OnlineOrderListModel::ActionsRole).toBool()) {
        for (const Part part : {Part::Accept, Part::Reject}) {
            if (partRect(item, part).contains(at))
                return part;
        }
    }
    return Part::Card;
}
