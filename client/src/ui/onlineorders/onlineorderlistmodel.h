#pragma once

#include <QAbstractListModel>
#include <QList>
#include "core/onlineorders/onlineorder.h"
#include "ui/controls/carddelegate.h"

// The online orders on screen, one row per order, in the screen's order.
class OnlineOrderListModel : public QAbstractListModel
{
public:
    enum Role {
        NumberRole = Qt::UserRole + 1, // "#" and the order's id
        DateRole, // its creation date
        LineNamesRole, // per line: the product's name
        LineQuantitiesRole, // per line: "qty: 2"
        LinePricesRole, // per line: "Price: ₹300", quantity times unit price
        TotalRole, // "Total price: ₹399"
        ActionsRole, // "Accept" and "Reject" are offered
        IdRole,
    };

    explicit OnlineOrderListModel(QObject *parent = nullptr);

    // With `offerActions` every order that has an id offers Accept and Reject.
    void setOrders(QList<OnlineOrder> orders, bool offerActions);
    const OnlineOrder &orderAt(int row) const { return m_orders.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<OnlineOrder> m_orders;
    bool m_offerActions = false;
};

// The parts of an online order's card a click can land on.
enum class OnlineOrderPart { Card, Accept, Reject };

// Draws an online order as a card: its number and date, its lines, its total
// and, when offered, "Accept" and "Reject"; turns clicks on those into actions.
// A card is as tall as the screen asks, or taller when its lines need it.
class OnlineOrderDelegate : public CardDelegate<OnlineOrderPart>
{
public:
    using Part = OnlineOrderPart;

    explicit OnlineOrderDelegate(Handler handler, QObject *parent = nullptr);

    // The card's width and least height; texts scale with the window's height.
    void setCardSize(int width, int minimumHeight, int windowHeight);
    int cardWidth() const { return m_width; }
    // Where a part lies inside the item rectangle `item` of a card.
    static QRect partRect(const QRect &item, Part part);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    Part partAt(const QRect &item, const QModelIndex &index, const QPoint &at) const override;

private:
    int lineHeight() const;

    int m_width = 320;
    int m_minimumHeight = 240;
    int m_windowHeight = 768;
};
