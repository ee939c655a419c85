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

void ProductListModel::replaceAll(QList<Product> products, int page, const QString &end)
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
    if (!m_slots.empty() || !end.isEmpty())
        m_spans.append(PageSpan{.key = m_nextKey++, .page = page, .end = end, .count = int(m_slots.size())});
    reindex();
    endResetModel();
}

void ProductListModel::appendNew(const QList<Product> &products)
{
    std::vector<Row> fresh;
    QSet<QString> seen;
    for (const Product &product : products) {
        const QString id = idOf(product);
        if (m_rows.contains(id) || seen.contains(id))
            continue;
        seen.insert(id);
        fresh.push_back(Row{id, std::make_unique<Product>(product)});
    }
    if (fresh.empty())
        return;
    m_spans.append(PageSpan{.key = m_nextKey++, .first = int(m_slots.size())});
    insertRows(int(m_slots.size()), std::move(fresh), m_spans.size() - 1);
}

namespace {

// Each product once, at its first place.
QList<Product> onceEach(QList<Product> products)
{
    QSet<QString> seen;
    products.removeIf([&seen](const Product &product) {
        const QString id = idOf(product);
        if (seen.contains(id))
            return true;
        seen.insert(id);
        return false;
    });
    return products;
}

} // namespace

void ProductListModel::appendPage(QList<Product> products, int page, const QString &end)
{
    products = onceEach(std::move(products));
    if (products.isEmpty() && (end.isEmpty() || end == lastEnd()))
        return;
    takeFromOtherPages(products, -1);
    std::vector<Row> rows;
    rows.reserve(std::size_t(products.size()));
    for (Product &product : products) {
        const QString id = idOf(product);
        rows.push_back(Row{id, std::make_unique<Product>(std::move(product))});
    }
    m_spans.append(PageSpan{.key = m_nextKey++, .page = page, .end = end, .first = int(m_slots.size())});
    insertRows(int(m_slots.size()), std::move(rows), m_spans.size() - 1);
}

QString ProductListModel::lastEnd() const
{
    return m_spans.isEmpty() ? QString() : m_spans.last().end;
}

qsizetype ProductListModel::spanIndex(int key) const
{
    for (qsizetype at = 0; at < m_spans.size(); ++at) {
        if (m_spans.at(at).key == key)
            return at;
    }
    return -1;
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
    QList<int> keys;
    for (const PageSpan &span : m_spans) {
        // A dropped page whose rows have all gone still has its place: products may have come there since.
        if (span.dropped && span.first + std::max(span.count, 1) - 1 >= first && span.first <= last)
            keys.append(span.key);
    }
    return keys;
}

std::optional<ProductListModel::PageBounds> ProductListModel::boundsOf(int key) const
{
    const qsizetype at = spanIndex(key);
    if (at < 0)
        return std::nullopt;
    return PageBounds{m_spans.at(at).page, at > 0 ? m_spans.at(at - 1).end : QString(), m_spans.at(at).end};
}

void ProductListModel::refill(int key, QList<Product> products, bool more, const QString &next)
{
    qsizetype at = spanIndex(key);
    if (at < 0 || !m_spans.at(at).dropped)
        return;
    products = onceEach(std::move(products));
    takeFromOtherPages(products, at);
    const PageSpan span = m_spans.at(at);
    const bool cut = more && !next.isEmpty();
    QSet<QString> sent;
    for (const Product &product : std::as_const(products))
        sent.insert(idOf(product));

    std::vector<Row> rows;
    rows.reserve(std::size_t(products.size()));
    for (Product &product : products) {
        const QString id = idOf(product);
        auto filled = std::make_unique<Product>(std::move(product));
        // The quantity chosen while the page was away is the one shown.
        if (const double picked = m_picked.value(id, 0); picked > 0)
            filled->quantityToBeSold = picked;
        rows.push_back(Row{id, std::move(filled)});
    }
    const std::size_t filledRows = rows.size();
    if (cut) {
        // The service had more here than one answer holds: the rest of the page
        // stays dropped, after the products sent. Of its rows, those listed after
        // the last one sent again may still be there; those before it are gone.
        int lastSent = -1;
        for (int row = 0; row < span.count; ++row) {
            if (sent.contains(m_ids.at(span.first + row)))
                lastSent = row;
        }
        for (int row = lastSent + 1; row < span.count; ++row) {
            const QString &id = m_ids.at(span.first + row);
            if (!sent.contains(id))
                rows.push_back(Row{id, nullptr});
        }
    }
    setSpanRows(at, std::move(rows));
    PageSpan &filled = m_spans[at];
    filled.dropped = false;
    if (!cut)
        return;
    const int rest = filled.count - int(filledRows);
    filled.count = int(filledRows);
    filled.end = next;
    m_spans.insert(at + 1,
                   PageSpan{.key = m_nextKey++,
                            .page = span.page,
                            .end = span.end,
                            .first = filled.first + filled.count,
                            .count = rest,
                            .dropped = true});
}

void ProductListModel::takeFromOtherPages(const QList<Product> &products, qsizetype span)
{
    for (const Product &product : products) {
        const int row = rowOf(idOf(product));
        if (row < 0)
            continue;
        if (span >= 0) {
            const PageSpan &own = m_spans.at(span);
            if (row >= own.first && row < own.first + own.count)
                continue;
        }
        eraseRows(row, 1);
    }
}

void ProductListModel::setSpanRows(qsizetype span, std::vector<Row> rows)
{
    const int first = m_spans.at(span).first;
    const int count = m_spans.at(span).count;
    QSet<QString> wanted;
    for (const Row &row : rows)
        wanted.insert(row.id);
    QSet<QString> present;
    QList<QString> kept;
    for (int row = first; row < first + count; ++row) {
        present.insert(m_ids.at(row));
        if (wanted.contains(m_ids.at(row)))
            kept.append(m_ids.at(row));
    }
    QList<QString> keptWanted;
    for (const Row &row : rows) {
        if (present.contains(row.id))
            keptWanted.append(row.id);
    }
    if (kept == keptWanted) {
        // The rows that stay are in the service's order: only those that go or come move.
        for (int row = first + count - 1; row >= first; --row) {
            if (!wanted.contains(m_ids.at(row)))
                eraseRows(row, 1);
        }
        int row = first;
        for (Row &wantedRow : rows) {
            if (!present.contains(wantedRow.id)) {
                std::vector<Row> one;
                one.push_back(Row{wantedRow.id, nullptr});
                insertRows(row, std::move(one), span);
            }
            ++row;
        }
    } else {
        eraseRows(first, count);
        std::vector<Row> placeholders;
        placeholders.reserve(rows.size());
        for (const Row &row : rows)
            placeholders.push_back(Row{row.id, nullptr});
        insertRows(first, std::move(placeholders), span);
    }
    for (std::size_t at = 0; at < rows.size(); ++at) {
        auto &slot = m_slots[std::size_t(first) + at];
        if (slot)
            --m_held;
        slot = std::move(rows[at].product);
        if (slot)
            ++m_held;
    }
    if (!rows.empty())
        Q_EMIT dataChanged(index(first), index(first + int(rows.size()) - 1));
}

void ProductListModel::eraseRows(int row, int count)
{
    if (count <= 0)
        return;
    beginRemoveRows({}, row, row + count - 1);
    for (int at = row; at < row + count; ++at) {
        if (m_slots[std::size_t(at)])
            --m_held;
    }
    m_slots.erase(m_slots.begin() + row, m_slots.begin() + row + count);
    m_ids.remove(row, count);
    for (PageSpan &span : m_spans) {
        const int removedBefore = std::clamp(span.first - row, 0, count);
        const int overlap = std::max(0, std::min(span.first + span.count, row + count) - std::max(span.first, row));
        span.first -= removedBefore;
        span.count -= overlap;
    }
    reindex();
    endRemoveRows();
}

void ProductListModel::insertRows(int row, std::vector<Row> rows, qsizetype span)
{
    if (rows.empty())
        return;
    const int count = int(rows.size());
    beginInsertRows({}, row, row + count - 1);
    for (int at = 0; at < count; ++at) {
        Row &inserted = rows[std::size_t(at)];
        if (inserted.product)
            ++m_held;
        m_ids.insert(row + at, inserted.id);
        m_slots.insert(m_slots.begin() + row + at, std::move(inserted.product));
    }
    m_spans[span].count += count;
    for (qsizetype after = span + 1; after < m_spans.size(); ++after)
        m_spans[after].first += count;
    reindex();
    endInsertRows();
}

void ProductListModel::removeProduct(const QString &id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_pendingDelete.remove(id);
    eraseRows(row, 1);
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
