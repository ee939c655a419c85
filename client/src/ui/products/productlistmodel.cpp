#include "ui/products/productlistmodel.h"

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
    return int(m_products.size()) + (m_loading ? 1 : 0);
}

QVariant ProductListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool loadingCell = index.row() >= m_products.size();
    if (role == LoadingCellRole)
        return loadingCell;
    if (loadingCell)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("loading")) : QVariant();
    const Product &product = m_products.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return product.name.value_or(QString());
    case ProductRole:
        return QVariant::fromValue(static_cast<const void *>(&product));
    case PickedQuantityRole:
        return m_picked.value(idOf(product), 0);
    case PendingDeleteRole:
        return m_pendingDelete.contains(idOf(product));
    default:
        return {};
    }
}

Qt::ItemFlags ProductListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_products.size())
        return Qt::NoItemFlags;
    // Editable only for the quantity field; the delegate opens it itself.
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

const Product *ProductListModel::product(int row) const
{
    return row >= 0 && row < m_products.size() ? &m_products.at(row) : nullptr;
}

int ProductListModel::rowOf(const QString &id) const
{
    return m_rows.value(id, -1);
}

void ProductListModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(m_products.size());
    for (int row = 0; row < m_products.size(); ++row)
        m_rows.insert(idOf(m_products.at(row)), row);
}

void ProductListModel::replaceAll(QList<Product> products)
{
    beginResetModel();
    m_products = std::move(products);
    reindex();
    endResetModel();
}

void ProductListModel::appendNew(const QList<Product> &products)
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
    const int first = int(m_products.size());
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    for (Product &product : fresh) {
        m_rows.insert(idOf(product), int(m_products.size()));
        m_products.append(std::move(product));
    }
    endInsertRows();
}

void ProductListModel::removeProduct(const QString &id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_products.removeAt(row);
    m_pendingDelete.remove(id);
    reindex();
    endRemoveRows();
}

void ProductListModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    const int row = int(m_products.size());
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
