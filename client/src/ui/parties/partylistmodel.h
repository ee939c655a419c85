#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include "core/models/party.h"

// The parties of one tab in the order the service gave them.
class PartyListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        BalanceTextRole = Qt::UserRole + 1, // " ₹ " and the balance with two decimals, sign included
        AdvanceRole, // the balance is below zero
    };

    using QAbstractListModel::QAbstractListModel;

    void setParties(QList<Party> parties);
    const QList<Party> &parties() const { return m_parties; }
    const Party &partyAt(int row) const { return m_parties.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the name, empty when it has none.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Party> m_parties;
};

// One party row: its picture and name on the left, its balance on the right
// (red when owed or nothing, green for an advance), a divider below.
class PartyRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kHeight = 60;
    static constexpr int kPictureHeight = 40;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
