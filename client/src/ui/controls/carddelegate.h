#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <functional>
#include <utility>

class QPainter;

// What a list's card delegates share: each item is a white rounded card
// inside a margin, its content inside a padding, and a click on the card
// names the part it landed on.
namespace CardShape {

constexpr int kMargin = 8;
constexpr int kPadding = 14;

// The card inside the item rectangle `item`.
QRect cardRect(const QRect &item);
// The card's content: the card less its padding.
QRect innerRect(const QRect &item);
// Draws the empty card of `item` and answers its rectangle.
QRect paintCard(QPainter *painter, const QRect &item);

} // namespace CardShape

// A delegate that draws its items as cards and turns a release of the mouse
// on a card into a call of its handler with the row and the part hit.
template<typename Part>
class CardDelegate : public QStyledItemDelegate
{
public:
    using Handler = std::function<void(int row, Part part)>;

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease || !m_handler)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (!CardShape::cardRect(option.rect).contains(at))
            return false;
        const Part part = partAt(option.rect, index, at);
        // The handler may replace the rows: call it once the view is done with this event.
        const int row = index.row();
        QMetaObject::invokeMethod(
            this, [handler = m_handler, row, part] { handler(row, part); }, Qt::QueuedConnection);
        return true;
    }

protected:
    CardDelegate(Handler handler, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_handler(std::move(handler))
    {}

    // The part of the card of `item` at `at`, a point on the card.
    virtual Part partAt(const QRect &item, const QModelIndex &index, const QPoint &at) const = 0;

private:
    Handler m_handler;
};
