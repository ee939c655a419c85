#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

#include "core/models/expense.h"

// Paints one expense of the expense page's grid as a card: the header, a
// divider, the local date and time, the net amount, the payment method and
// the description, and on the right a three-dot menu button whose press is
// passed on as menuRequested. The card decides nothing itself.
class ExpenseCardHorizontal : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kCellHeight = 227;

    struct Geometry
    {
        QRect card;
        QRect menuButton;
        QRect text;
    };

    explicit ExpenseCardHorizontal(QObject *parent = nullptr);

    // Where the parts of the card in `cell` lie; tests press them there.
    static Geometry geometry(const QRect &cell);

    // The card's lines. Date and time are both the local ones, whatever zone the date came in.
    static QString dateLine(const Expense &expense);
    static QString timeLine(const Expense &expense);
    static QString amountText(const Expense &expense);
    static QString paymentLine(const Expense &expense);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void menuRequested(const QModelIndex &index, const QPoint &globalPosition);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
