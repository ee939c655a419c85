#pragma once

#include <QAbstractTableModel>

#include "core/reports/reportrows.h"

// The report grid for a table view: header texts and cell texts, nothing
// else. A rebuild (a filter changed) swaps the whole grid in one reset.
class ReportTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setGrid(ReportGrid grid);
    const ReportGrid &grid() const { return m_grid; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    ReportGrid m_grid;
};
