#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include "core/models/party.h"

// The parties a type-ahead list offers, in the order the search gave them.
class PartySuggestionModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setParties(QList<Party> parties);
    const QList<Party> &parties() const { return m_parties; }
    Party partyAt(int row) const { return m_parties.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the party's name, empty when it has none.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Party> m_parties;
};

// One suggestion row of a party type-ahead list: a person icon and the name.
class PartySuggestionTile : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
