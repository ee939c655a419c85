#pragma once

#include <QWidget>

#include "core/reports/tablearg.h"

// "/table_page": one fetched report as a table.
class ReportTable : public QWidget
{
    Q_OBJECT

public:
    explicit ReportTable(tableArg argument, QWidget *parent = nullptr);
    ~ReportTable() override;

    const tableArg &argument() const { return m_argument; }

private:
    tableArg m_argument;
};
