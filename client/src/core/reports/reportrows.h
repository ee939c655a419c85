#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QStringView>

#include "core/reports/reportcolumns.h"
#include "core/reports/tablearg.h"
#include "core/support/json.h"

// A stock report's quantity of a product that keeps no stock (made to order),
// as its card shows it; such a product is not valued.
inline const QString kUnlimitedStock = QStringLiteral("Unlimited");

// The two filters of the order tables; the empty text means not set. The
// filter dialogs keep at most one of them set.
struct ReportFilters
{
    QString partyFilter;
    QString modeFilter;

    bool isSet() const { return !partyFilter.isEmpty() || !modeFilter.isEmpty(); }
};

// What the table shows: its header and its rows, every row one cell per
// header column.
struct ReportGrid
{
    QStringList header;
    QList<QStringList> rows;
};

// One payment map as a cell text: its "mode" (a blank when it has none),
// the separator, then its "amount" in two decimals (132 and 132.0 both read
// 132.00; nothing when absent). A map with neither mode nor amount (the other
// lines of an order) gives the empty text.
QString paymentText(const Json &map, QStringView separator = u" : ");
// The texts of the parts joined with ", ", empty ones left out.
QString paymentTexts(const PaymentParts &parts, QStringView separator = u" : ");
// "Cash: …, UPI: …, Bank: …, Credit: …" over every entry, each payment part
// counted once by its "_id".
QString paymentSummary(const ReportColumns &columns);

// The rows of one report for the current filters, recomputed from the column
// lists (or the fetched expenses and products) each time the table rebuilds.
class ReportRows
{
public:
    ReportRows(const tableArg &argument, const ReportColumns &columns, ReportFilters filters = {});

    QStringList headerRows() const;
    QList<QStringList> showSaleRow() const;
    QList<QStringList> showPurchaseRow() const;
    QList<QStringList> showSaleReturnReport() const;
    QList<QStringList> showEstimateRow() const;
    QList<QStringList> showExpenseRow() const;
    QList<QStringList> showStockRow() const;

    // The header and the rows of the report's kind.
    ReportGrid grid() const;

    bool isQuarterlySale() const;

private:
    enum class Column {
        Date,
        Time,
        Name,
        InvoiceNo,
        EstimateNo,
        Party,
        Payment,
        Product,
        Hsn,
        Rate,
        Discount,
        Taxable,
        GstRate,
        Cgst,
        Sgst,
        Gst,
        MrpUnit,
        Total
    };
    enum class Kind { Sale, Purchase, SaleReturn, Estimate, Expense, Stock };

    QList<Column> orderColumns() const;
    QList<QStringList> orderRows() const;
    QList<QStringList> quarterlySaleRows() const;
    QString cell(Column column, qsizetype index) const;
    bool shown(qsizetype index) const;

    const tableArg &m_argument;
    const ReportColumns &m_columns;
    ReportFilters m_filters;
    Kind m_kind;
    QSet<qsizetype> m_modeOrders;
};

// What the table shows when it opens: the column lists and the unfiltered
// grid, built on the thread pool so that a year of sales never holds up the
// screens.
struct ReportTableContent
{
    ReportColumns columns;
    ReportGrid grid;
};

QCoro::Task<ReportTableContent> buildReportTable(tableArg argument);
