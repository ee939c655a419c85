#pragma once

#include <memory>
#include <vector>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "core/models/product.h"

// The picker's listed products for a view: one row a product, keyed by id,
// and while a page loads one more row that shows "loading". The model holds
// the products themselves; the screen changes them through it so the view
// repaints only the rows that changed. Rows remember the service page they came
// from: a page far from view can be dropped (its rows stay, keyed by id, and
// show "loading") and filled again from the same page asked once more, so a
// long scroll holds a few pages, not the whole catalogue.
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

    // Listed rows, those of dropped pages included.
    qsizetype productCount() const { return qsizetype(m_slots.size()); }
    // The product of a row; null past the end and while its page is dropped.
    const Product *product(int row) const;
    // Row of the product with this id; -1 when it is not listed.
    int rowOf(const QString &id) const;

    // `page` is the service page the products came from; 0: a list that is not
    // paged, never dropped.
    void replaceAll(QList<Product> products, int page = 0);
    void clear() { replaceAll({}); }
    // Appends those whose id is not listed yet; the listed ones stay as they are.
    void appendNew(const QList<Product> &products, int page = 0);

    // Drops the products of every page with no row within `margin` rows of
    // first..last; their rows stay.
    void dropPagesAway(int first, int last, int margin);
    // The dropped pages with a row within first..last.
    QList<int> droppedPagesWithin(int first, int last) const;
    // Fills the dropped rows of `page` from the page asked again, by id; a row
    // whose product the page no longer has is removed.
    void refill(int page, const QList<Product> &products);
    // Products held now, for the dropping's checks.
    qsizetype heldCount() const { return m_held; }
    // The products held now, in row order: those of dropped pages left out.
    QList<Product> heldProducts() const;
    void removeProduct(const QString &id);
    // Changes the listed product in place and repaints its row.
    template<typename Change>
    void change(const QString &id, Change &&apply)
    {
        const int row = rowOf(id);
        if (row < 0 || !m_slots[std::size_t(row)])
            return;
        apply(*m_slots[std::size_t(row)]);
        Q_EMIT dataChanged(index(row), index(row));
    }

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setPendingDelete(const QString &id, bool pending);
    void setPickedQuantity(const QString &id, double quantity);
    double pickedQuantity(const QString &id) const { return m_picked.value(id, 0); }

private:
    struct PageSpan
    {
        int page = 0;
        int first = 0; // first row
        int count = 0;
        bool dropped = false;
    };

    void reindex();
    void removeRow(int row);

    std::vector<std::unique_ptr<Product>> m_slots;
    QList<QString> m_ids;
    QList<PageSpan> m_spans; // in row order
    qsizetype m_held = 0;
    QHash<QString, int> m_rows;
    QHash<QString, double> m_picked;
    QSet<QString> m_pendingDelete;
    bool m_loading = false;
};
