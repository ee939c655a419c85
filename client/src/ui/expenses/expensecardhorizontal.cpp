/*
 * Draws an expense card straight from the model's role texts and turns a click on its menu button
 * into a signal. geometry places the parts within a cell, and both painting and hit testing use
 * it, so the button reacts exactly where it is drawn. The static line functions build the texts
 * that ExpenseListModel returns for its roles, which paint then reads back through the index.
 * Nothing is kept between calls, so one delegate serves all the cells.
 */
#include "ui/expenses/expensecardhorizontal.h"

#include <QEvent>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include "core/support/numbertext.h"
#include "ui/controls/uistyle.h"
#include "ui/expenses/expenselistmodel.h"

namespace {

constexpr int kCellMargin = 6;
constexpr int kPadding = 14;
constexpr int kButtonSide = 32;
constexpr int kHeaderHeight = 30;
constexpr int kRowHeight = 24;
const QColor kBorder(0xDD, 0xDD, 0xDD);
const QColor kMuted(0x55, 0x55, 0x55);

QString elided(const QPainter *painter, const QString &text, int width)
{
    // Measures with the painter's current font, so the font must be set before this is called.
    return painter->fontMetrics().elidedText(text, Qt::ElideRight, width);
}

} // namespace

ExpenseCardHorizontal::ExpenseCardHorizontal(QObject *parent)
    : QStyledItemDelegate(parent)
{}

// For a cell of 320 by 227 at the origin the card spans 6 to 313 across, the button 274 to 305 and
// the text 20 to 269. That leaves 8 pixels right of the button and 4 between it and the text.
ExpenseCardHorizontal::Geometry ExpenseCardHorizontal::geometry(const QRect &cell)
{
    Geometry g;
    g.card = cell.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
    // right() is the last pixel inside the rectangle, not the one after it, hence the + 1.
    g.menuButton = QRect(g.card.right() - 8 - kButtonSide + 1, g.card.top() + 8, kButtonSide, kButtonSide);
    g.text = QRect(g.card.left() + kPadding, g.card.top() + kPadding,
                   g.menuButton.left() - 4 - g.card.left() - kPadding, g.card.height() - 2 * kPadding);
    return g;
}

QString ExpenseCardHorizontal::dateLine(const Expense &expense)
{
    // Converted to local time before formatting, since an expense late in the evening in one zone
    // can fall on the next day in another.
    return QStringLiteral("Date : ") + expense.date.toLocalTime().toString(QStringLiteral("dd-MM-yyyy"));
}

QString ExpenseCardHorizontal::timeLine(const Expense &expense)
{
    // A fixed English locale keeps the AM and PM marks the same whatever language the system uses.
    // It is built once and shared by later calls.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Time : ") + english.toString(expense.date.toLocalTime().time(), QStringLiteral("h:mm AP"));
}

QString ExpenseCardHorizontal::amountText(const Expense &expense)
{
    return twoDecimals(expense.amount);
}

QString ExpenseCardHorizontal::paymentLine(const Expense &expense)
{
    return QStringLiteral("Payment Method : ") + expense.modeOfPayment.value_or(QString());
}

QSize ExpenseCardHorizontal::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // A cell fills its grid slot: the page sets two slots a row.
    if (const auto *view = qobject_cast<const QListView *>(option.widget); view && view->gridSize().isValid())
        return view->gridSize();
    return QSize(320, kCellHeight);
}

// Lays the card out from the top down. In a cell at the origin the header takes 20 to 49, the
// divider lies at 55 and the five rows start at 63, 87, 111, 135 and 159, the last ending at 182.
// A taller font or another row has to fit within kCellHeight.
void ExpenseCardHorizontal::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Geometry g = geometry(option.rect);
    // The painter is shared with the view and the other cells, so pen, brush, font and render hint
    // are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(kBorder, 1));
    painter->setBrush(Qt::white);
    // The half-pixel inset centres the one-pixel border on whole pixels; without it antialiasing
    // would smear the line over two. The divider is shifted for the same reason.
    painter->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    painter->setPen(Qt::black);
    painter->setFont(UiStyle::largeTitleFont());
    // The header keeps to the narrower text width because the menu button sits beside it; the rows
    // below the divider run to the card's right padding.
    const QRect header(g.text.left(), g.text.top(), g.text.width(), kHeaderHeight);
    painter->drawText(header, Qt::AlignLeft | Qt::AlignVCenter,
                      elided(painter, index.data(ExpenseListModel::HeaderRole).toString(), header.width()));

    const int dividerY = header.bottom() + 6;
    painter->setPen(QPen(kBorder, 1));
    painter->drawLine(QPointF(g.text.left(), dividerY + 0.5), QPointF(g.card.right() - kPadding, dividerY + 0.5));

    QFont font = option.font;
    font.setPixelSize(15);
    QFont bold = font;
    bold.setBold(true);
    int top = dividerY + 8;
    // Draws one row and moves top down by a row, so the order of the calls is the order on the
    // card. An empty text still takes its row, which keeps the rows of neighbouring cards level.
    const auto line = [&](const QString &text, const QColor &color) {
        const QRect box(g.text.left(), top, g.card.right() - kPadding - g.text.left(), kRowHeight);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, elided(painter, text, box.width()));
        top += kRowHeight;
    };
    line(index.data(ExpenseListModel::DateRole).toString(), Qt::black);
    line(index.data(ExpenseListModel::TimeRole).toString(), Qt::black);

    // "Net Amount :" in the plain style, the amount after it in bold.
    const QRect amountBox(g.text.left(), top, g.card.right() - kPadding - g.text.left(), kRowHeight);
    const QString label = QStringLiteral("Net Amount :");
    painter->setFont(font);
    painter->setPen(Qt::black);
    painter->drawText(amountBox, Qt::AlignLeft | Qt::AlignVCenter, label);
    // Measured while the plain font is still set; the bold font would give a wider label and shift
    // the amount to the right.
    const int labelWidth = painter->fontMetrics().horizontalAdvance(label);
    painter->setFont(bold);
    // The leading space in the value text keeps it apart from the label, and a long amount is
    // elided within what is left of the row.
    const QRect valueBox = amountBox.adjusted(labelWidth, 0, 0, 0);
    painter->drawText(
        valueBox, Qt::AlignLeft | Qt::AlignVCenter,
        elided(painter, QStringLiteral(" ₹") + index.data(ExpenseListModel::AmountRole).toString(), valueBox.width()));
    top += kRowHeight;

    line(index.data(ExpenseListModel::PaymentRole).toString(), Qt::black);
    line(index.data(ExpenseListModel::DescriptionRole).toString(), kMuted);

    // The menu button: three vertical dots.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x44, 0x44, 0x44));
    // The dots lie 6 pixels apart around the button's centre: with the centre at y 30 they are at
    // 24, 30 and 36.
    const QPointF dots = QRectF(g.menuButton).center();
    for (int i = -1; i <= 1; ++i)
        painter->drawEllipse(QPointF(dots.x(), dots.y() + i * 6), 2.2, 2.2);
    painter->restore();
}

bool ExpenseCardHorizontal::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    const auto type = event->type();
    // Other events, such as moves and keys, are left to the view.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Presses and double clicks are taken here so the view never starts an edit or a selection itself.
    if (type != QEvent::MouseButtonRelease || mouse->button() != Qt::LeftButton)
        return true;
    // The menu opens on the release of the left button, and the place of the release decides.
    // Elsewhere on the card a click is taken without effect.
    if (geometry(option.rect).menuButton.contains(mouse->position().toPoint()))
        Q_EMIT menuRequested(index, mouse->globalPosition().toPoint());
    return true;
}
