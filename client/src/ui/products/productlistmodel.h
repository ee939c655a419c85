#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "core/models/product.h"

// The picker's listed products for a view: one row a product, keyed by id,
// and while a page loads one more row that shows "loading". The model holds
// the products themselves; the screen changes them through it so the view
// repaints only the rows that changed.
class ProductListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        ProductRole = Qt::UserRole + 1, // const Product * (valid until the model changes)
        PickedQuantityRole, // double
        PendingDeleteRole, // bool
        LoadingCellRole, // bool
    };

    explicit ProductListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QList<Product> &products() const { return m_products; }
    qsizetype productCount() const { return m_products.size(); }
    const Product *product(int row) const;
    // Row of the product with this id; -1 when it is not listed.
    int rowOf(const QString &id) const;

    void replaceAll(QList<Product> products);
    void clear() { replaceAll({}); }
    // Appends those whose id is not listed yet; the listed ones stay as they are.
    void appendNew(const QList<Product> &products);
    void removeProduct(const QString &id);
    // Changes the listed product in place and repaints its row.
    template<typename Change>
    void change(const QString &id, Change &&apply)
    {
        const int row = rowOf(id);
        if (row < 0)
            return;
        apply(m_products[row]);
        Q_EMIT dataChanged(index(row), index(row));
    }

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setPendingDelete(const QString &id, bool pending);
    void setPickedQuantity(const QString &id, double quantity);
    double pickedQuantity(const QString &id) const { return m_picked.value(id, 0); }

private:
    void reindex();

    QList<Product> m_products;
    QHash<QString, int> m_rows;
    QHash<QString, double> m_picked;
    QSet<QString> m_pendingDelete;
    bool m_loading = false;
};
