#include "ui/reports/reporttable.h"

#include <utility>

ReportTable::ReportTable(tableArg argument, QWidget *parent)
    : QWidget(parent)
    , m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("reportTable"));
}

ReportTable::~ReportTable() = default;
