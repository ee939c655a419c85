#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include "core/models/order.h"

// A ledger's entries as the page shows them: the list it is given is newest
// first, and the rows run the other way, so the newest stands at the bottom.
class LedgerEntryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        AmountTextRole = Qt::UserRole + 1, // " ₹ " and the entry's amount
        DateRole, // "5.3.2024 | 2:07 PM", local time
        SettledRole, // received from the party
        HasLinesRole, // a sale or purchase document, not an amount alone
    };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(QList<Order> newestFirst);
    // The entry shown in the row.
    const Order &entryAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Order> m_newestFirst;
};

// One entry: its date above, centred in grey, and a rounded card with the
// amount: green at the left for money received, red at the right otherwise.
class LedgerEntryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kCardHeight = 50;
    static constexpr int kDateHeight = 24;
    static constexpr int kSpacing = 10;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where the card of a row is drawn.
    static QRect cardRect(const QRect &row, bool settled);
};
