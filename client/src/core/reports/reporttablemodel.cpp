/*
 * Serves one stored grid of texts to a Qt view. Rows are counted from the cells and columns from
 * the header, so setGrid() replaces both within one model reset.
 */
#include "core/reports/reporttablemodel.h"

#include <utility>

void ReportTableModel::setGrid(ReportGrid grid)
{
    beginResetModel();
    m_grid = std::move(grid);
    endResetModel();
}

int ReportTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(m_grid.rows.size());
}

int ReportTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_grid.header.size());
}

QVariant ReportTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_grid.rows.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // value() gives an empty text for a column beyond a short row, where at() would not allow it.
    return m_grid.rows.at(index.row()).value(index.column());
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_grid.header.value(section);
    return {};
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex &index) const
{
    // Rows are read, never selected or edited.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
