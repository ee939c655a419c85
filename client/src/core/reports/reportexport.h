#pragma once

#include <functional>

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/reports/reportcolumns.h"
#include "core/reports/tablearg.h"

inline const QString kSpreadsheetMimeType = QStringLiteral(
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// Where one report kind's export goes and how it is handed on.
struct ReportExportFile
{
    QString fileName; // "Sale.xlsx": the sale and the estimate exports share it
    QString mimeType; // empty: the sale export shares the file itself
    bool announcesPath = false; // the sale export says "Downloaded at <path>" first
};

ReportExportFile reportExportFile(const QString &reportType);

// How a column's cells are written. Texts (dates, names, numbers that name
// something) stay text cells; the amounts and quantities are number cells
// shown with two decimals, as the grid shows them, so that a sum over a
// column adds them up. An entry of a number column that reads as no number
// ("N/A", "Total", a separator's empty text) stays text. Never a formula.
enum class ExportCell { text, number };

// One column of an export: its header and the text of row i (0 = first data
// row).
struct ReportExportColumn
{
    QString header;
    std::function<QString(qsizetype)> text;
    ExportCell kind = ExportCell::text;
};

struct ReportExportSheet
{
    QList<ReportExportColumn> columns;
    qsizetype rowCount = 0;
};

// The export layout of the report: one row per column-list entry (separators
// and the Total entry included, filters ignored) for the order reports, one
// per expense or product otherwise. The sheet reads `argument` and `columns`
// by reference: keep them alive while it is written.
ReportExportSheet reportExportSheet(const tableArg &argument, const ReportColumns &columns);

// Writes the sheet as an .xlsx workbook at `path`, rows streamed in
// libxlsxwriter's constant-memory mode into a temporary file of the same
// folder that then replaces `path` in one rename. Gives an error text for
// the user, empty when written. Safe on any thread.
QString writeReportWorkbook(const QString &path, const ReportExportSheet &sheet);

// Writes the report's export in the documents folder off the GUI thread and
// gives its path. Throws DocumentError with a message for the user.
QCoro::Task<QString> exportReport(tableArg argument, ReportColumns columns);
