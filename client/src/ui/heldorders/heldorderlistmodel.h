#pragma once

#include <QAbstractListModel>
#include <QList>
#include <memory>

#include "core/models/order.h"
#include "ui/controls/carddelegate.h"

// The held orders on the pending-orders board, one row per order.
class HeldOrderListModel : public QAbstractListModel
{
public:
    enum Role {
        TableNoRole = Qt::UserRole + 1, // empty when the order has no table
        SubTotalRole,
        TaxRole,
        DiscountRole,
        GrandTotalRole,
        NameRole, // empty unless names are shown
        ReadyRole,
        ShowReadyRole,
        KotIdRole,
    };

    explicit HeldOrderListModel(QObject *parent = nullptr);

    // The board's own order objects: checkout edits the one it is given.
    void setOrders(QList<std::shared_ptr<Order>> orders);
    const std::shared_ptr<Order> &orderAt(int row) const { return m_orders.at(row); }
    void setShowName(bool show);
    void setShowReady(bool show);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<std::shared_ptr<Order>> m_orders;
    bool m_showName = false;
    bool m_showReady = false;
};

// The parts of a held order's card a click can land on.
enum class HeldOrderPart { Card, Ready, Edit, Delete, History, Print };

// Draws a held order as a card and turns clicks on its parts into actions.
class HeldOrderDelegate : public CardDelegate<HeldOrderPart>
{
public:
    using Part = HeldOrderPart;

    explicit HeldOrderDelegate(Handler handler, QObject *parent = nullptr);

    void setCardSize(const QSize &size) { m_cardSize = size; }
    QSize cardSize() const { return m_cardSize; }
    // Where a part lies inside the item rectangle `item` of a card.
    static QRect partRect(const QRect &item, Part part);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    Part partAt(const QRect &item, const QModelIndex &index, const QPoint &at) const override;

private:
    QSize m_cardSize{320, 240};
};
