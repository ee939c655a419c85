#include "ui/products/productlistmodel.h"

#include <algorithm>

namespace {

QString idOf(const Product &product)
{
    return product.id.value_or(QString());
}

} // namespace

ProductListModel::ProductListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int ProductListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_slots.size()) + (m_loading ? 1 : 0);
}

QVariant ProductListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Product *listed = product(index.row());
    // The row past the end while a page loads, and a row of a dropped page.
    const bool loadingCell = listed == nullptr;
    if (role == LoadingCellRole)
        return loadingCell;
    if (loadingCell)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("loading")) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return listed->name.value_or(QString());
    case ProductRole:
        return QVariant::fromValue(static_cast<const void *>(listed));
    case PickedQuantityRole:
        return m_picked.value(m_ids.at(index.row()), 0);
    case PendingDeleteRole:
        return m_pendingDelete.contains(m_ids.at(index.row()));
    default:
        return {};
    }
}

Qt::ItemFlags ProductListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || product(index.row()) == nullptr)
        return Qt::NoItemFlags;
    // Editable only for the quantity field; the delegate opens it itself.
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

const Product *ProductListModel::product(int row) const
{
    return row >= 0 && std::size_t(row) < m_slots.size() ? m_slots[std::size_t(row)].get() : nullptr;
}

QList<Product> ProductListModel::heldProducts() const
{
    QList<Product> held;
    held.reserve(m_held);
    for (const auto &slot : m_slots) {
        if (slot)
            held.append(*slot);
    }
    return held;
}

int ProductListModel::rowOf(const QString &id) const
{
    return m_rows.value(id, -1);
}

void ProductListModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(m_ids.size());
    for (int row = 0; row < m_ids.size(); ++row)
        m_rows.insert(m_ids.at(row), row);
}

void ProductListModel::replaceAll(QList<Product> products, int page)
{
    beginResetModel();
    m_slots.clear();
    m_ids.clear();
    m_spans.clear();
    m_held = 0;
    m_slots.reserve(std::size_t(products.size()));
    for (Product &product : products) {
        m_ids.append(idOf(product));
        m_slots.push_back(std::make_unique<Product>(std::move(product)));
    }
    m_held = qsizetype(m_slots.size());
    if (!m_slots.empty())
        m_spans.append(PageSpan{.page = page, .first = 0, .count = int(m_slots.size())});
    reindex();
    endResetModel();
}

void ProductListModel::appendNew(const QList<Product> &products, int page)
{
    QList<Product> fresh;
    QSet<QString> seen;
    for (const Product &product : products) {
        const QString id = idOf(product);
        if (m_rows.contains(id) || seen.contains(id))
            continue;
        seen.insert(id);
        fresh.append(product);
    }
    if (fresh.isEmpty())
        return;
    const int first = int(m_slots.size());
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    for (Product &product : fresh) {
        const QString id = idOf(product);
        m_rows.insert(id, int(m_slots.size()));
        m_ids.append(id);
        m_slots.push_back(std::make_unique<Product>(std::move(product)));
    }
    m_held += fresh.size();
    m_spans.append(PageSpan{.page = page, .first = first, .count = int(fresh.size())});
    endInsertRows();
}

void ProductListModel::dropPagesAway(int first, int last, int margin)
{
    const int from = first - margin;
    const int to = last + margin;
    for (PageSpan &span : m_spans) {
        if (span.page <= 0 || span.dropped || span.count == 0)
            continue;
        const int spanLast = span.first + span.count - 1;
        if (spanLast >= from && span.first <= to)
            continue;
        span.dropped = true;
        for (int row = span.first; row <= spanLast; ++row) {
            if (m_slots[std::size_t(row)]) {
                m_slots[std::size_t(row)].reset();
                --m_held;
            }
        }
        // Far from view: nothing shown needs repainting, but the view's cached data must not be used.
        Q_EMIT dataChanged(index(span.first), index(spanLast));
    }
}

QList<int> ProductListModel::droppedPagesWithin(int first, int last) const
{
    QList<int> pages;
    for (const PageSpan &span : m_spans) {
        if (span.dropped && span.first + span.count - 1 >= first && span.first <= last)
            pages.append(span.page);
    }
    return pages;
}

void ProductListModel::refill(int page, const QList<Product> &products)
{
    const auto span = std::find_if(m_spans.begin(), m_spans.end(),
                                   [page](const PageSpan &each) { return each.page == page && each.dropped; });
    if (span == m_spans.end())
        return;
    const int first = span->first;
    const int last = span->first + span->count - 1;
    span->dropped = false;
    for (const Product &product : products) {
        const int row = rowOf(idOf(product));
        if (row < first || row > last || m_slots[std::size_t(row)])
            continue;
        auto filled = std::make_unique<Product>(product);
        // The quantity chosen while the page was away is the one shown.
        if (const double picked = m_picked.value(m_ids.at(row), 0); picked > 0)
            filled->quantityToBeSold = picked;
        m_slots[std::size_t(row)] = std::move(filled);
        ++m_held;
    }
    Q_EMIT dataChanged(index(first), index(last));
    // A product the page no longer lists (deleted, or moved by a change of the catalogue) leaves.
    for (int row = last; row >= first; --row) {
        if (!m_slots[std::size_t(row)])
            removeRow(row);
    }
}

void ProductListModel::removeRow(int row)
{
    beginRemoveRows({}, row, row);
    m_slots.erase(m_slots.begin() + row);
    const QString id = m_ids.takeAt(row);
    m_rows.remove(id);
    m_pendingDelete.remove(id);
    for (PageSpan &span : m_spans) {
        if (row >= span.first && row < span.first + span.count)
            --span.count;
        else if (span.first > row)
            --span.first;
    }
    reindex();
    endRemoveRows();
}

void ProductListModel::removeProduct(const QString &id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    if (m_slots[std::size_t(row)])
        --m_held;
    removeRow(row);
}

void ProductListModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    const int row = int(m_slots.size());
    if (loading) {
        beginInsertRows({}, row, row);
        m_loading = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_loading = false;
        endRemoveRows();
    }
}

void ProductListModel::setPendingDelete(const QString &id, bool pending)
{
    if (pending)
        m_pendingDelete.insert(id);
    else
        m_pendingDelete.remove(id);
    const int row = rowOf(id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

void ProductListModel::setPickedQuantity(const QString &id, double quantity)
{
    if (quantity > 0)
        m_picked.insert(id, quantity);
    else
        m_picked.remove(id);
    const int row = rowOf(id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}
