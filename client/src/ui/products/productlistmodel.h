#pragma once

#include <memory>
#include <optional>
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
// from and the place in the service's list where that page ends: a page far
// from view can be dropped (its rows stay, keyed by id, and show "loading") and
// filled again with the products between the page before's end and its own,
// so a long scroll holds a few pages, not the whole catalogue. The next page
// starts after the last page's end. Products stored or deleted elsewhere in
// the meantime show where the service now lists them, each once.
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

    // `page` is the service page the products came from and `end` the service's
    // name for where it ends; page 0: a list that is not paged, never dropped.
    void replaceAll(QList<Product> products, int page = 0, const QString &end = {});
    void clear() { replaceAll({}); }
    // Appends those of a list that is not paged whose id is not listed yet; the
    // listed ones stay as they are.
    void appendNew(const QList<Product> &products);
    // Appends the next page. A product listed before leaves its old row: the
    // service lists it here now.
    void appendPage(QList<Product> products, int page, const QString &end);
    // Where the last page ends; empty when no page named its end.
    QString lastEnd() const;

    // Drops the products of every page with no row within `margin` rows of
    // first..last; their rows stay.
    void dropPagesAway(int first, int last, int margin);
    // The dropped pages at rows within first..last, by their keys.
    QList<int> droppedPagesWithin(int first, int last) const;
    // What a dropped page is asked for again with: its number, the end of the
    // page before (empty for the first) and its own end.
    struct PageBounds
    {
        int page = 0;
        QString after;
        QString through;
    };
    std::optional<PageBounds> boundsOf(int key) const;
    // Fills the dropped page with the products the service lists between its
    // bounds now, in its order: products gone from there leave, new ones come
    // in, one listed elsewhere moves here. `more`: the service had more there
    // than it sent, up to `next`; the rest of the page stays dropped.
    void refill(int key, QList<Product> products, bool more = false, const QString &next = {});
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
        int key = 0; // its own, never reused
        int page = 0;
        QString end; // the service's name for where it ends; empty: none given
        int first = 0; // first row
        int count = 0;
        bool dropped = false;
    };
    struct Row
    {
        QString id;
        std::unique_ptr<Product> product; // none: a row of a dropped page
    };

    qsizetype spanIndex(int key) const;
    // Rows and spans kept in step, with the view told.
    void eraseRows(int row, int count);
    void insertRows(int row, std::vector<Row> rows, qsizetype span);
    // The rows of other pages that hold one of these products leave.
    void takeFromOtherPages(const QList<Product> &products, qsizetype span);
    // The span's rows become `rows`, in that order.
    void setSpanRows(qsizetype span, std::vector<Row> rows);
    void reindex();

    std::vector<std::unique_ptr<Product>> m_slots;
    QList<QString> m_ids;
    QList<PageSpan> m_spans; // in row order
    int m_nextKey = 1;
    qsizetype m_held = 0;
    QHash<QString, int> m_rows;
    QHash<QString, double> m_picked;
    QSet<QString> m_pendingDelete;
    bool m_loading = false;
};
