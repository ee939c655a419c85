/*
 * Lays a report out as named columns and writes them to an .xlsx workbook. exportReport runs on
 * the caller's side: it settles the path, keeps the report data alive and hands the slow part to a
 * document worker. There reportExportSheet picks the layout for the kind, and writeReportWorkbook
 * pulls each cell's text through the column's function as it reaches that row. The columns refer
 * to the report data and hold no copy, so the data must outlive the sheet.
 */
#include "core/reports/reportexport.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include "core/documents/documenterror.h"
#include "core/documents/documentfile.h"
#include "core/reports/reportrows.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

// The longest text a spreadsheet cell holds.
constexpr qsizetype kMaxCellText = 32767;

using ListOf = const QList<QString> ReportColumns::*;

// The member pointer names one of the parallel lists, and the returned function keeps a reference
// to that list inside `columns`. The order sheets take their row count from the dates list, so
// each list used here needs an entry for every date entry; at(i) does not tolerate a shorter one.
ReportExportColumn listColumn(const ReportColumns &columns, const QString &header, ListOf list,
                              ExportCell kind = ExportCell::text)
{
    const QList<QString> &source = columns.*list;
    return {header, [&source](qsizetype i) { return source.at(i); }, kind};
}

ReportExportColumn amountColumn(const ReportColumns &columns, const QString &header, ListOf list)
{
    return listColumn(columns, header, list, ExportCell::number);
}

// The separator is a view captured by value: its characters are not copied. Pass a string literal,
// as the callers do, since the view is read long after this function has returned.
ReportExportColumn paymentColumn(const ReportColumns &columns, const QString &header, QStringView separator)
{
    return {header, [&columns, separator](qsizetype i) { return paymentTexts(columns.payments.at(i), separator); }};
}

// The columns from "Product" to "Total" that every standard order layout shares.
QList<ReportExportColumn> productAndTaxColumns(const ReportColumns &c)
{
    // HSN and GST Rate are text columns, so their entries are written exactly as the list holds
    // them; the amounts go through amountColumn and become numbers where they can be read as such.
    return {listColumn(c, QStringLiteral("Product"), &ReportColumns::itemTexts),
            listColumn(c, QStringLiteral("HSN"), &ReportColumns::hsnCodes),
            amountColumn(c, QStringLiteral("Rate"), &ReportColumns::rates),
            amountColumn(c, QStringLiteral("Discount"), &ReportColumns::discounts),
            amountColumn(c, QStringLiteral("Taxable value"), &ReportColumns::taxableValues),
            listColumn(c, QStringLiteral("GST Rate"), &ReportColumns::gstRates),
            amountColumn(c, QStringLiteral("CGST"), &ReportColumns::cgstValues),
            amountColumn(c, QStringLiteral("SGST"), &ReportColumns::sgstValues),
            amountColumn(c, QStringLiteral("GST/Unit"), &ReportColumns::igstValues),
            amountColumn(c, QStringLiteral("Amount"), &ReportColumns::unitAmounts),
            amountColumn(c, QStringLiteral("Total"), &ReportColumns::lineTotals)};
}

// The quarterly file keeps only the line's product and its amounts.
QList<ReportExportColumn> quarterlyColumns(const ReportColumns &c)
{
    return {listColumn(c, QStringLiteral("Product"), &ReportColumns::itemTexts),
            amountColumn(c, QStringLiteral("Amount"), &ReportColumns::unitAmounts),
            amountColumn(c, QStringLiteral("Total"), &ReportColumns::lineTotals)};
}

// The layout is chosen once for the whole sheet, not per row. For a sale, "quarterly" gives 5 + 3
// = 8 columns and anything else 5 + 11 = 16.
QList<ReportExportColumn> lineColumns(const ReportColumns &c)
{
    return c.taxFile == QLatin1String("quarterly") ? quarterlyColumns(c) : productAndTaxColumns(c);
}

ReportExportSheet saleSheet(const ReportColumns &c)
{
    QList<ReportExportColumn> columns{listColumn(c, QStringLiteral("Date"), &ReportColumns::dates),
                                      listColumn(c, QStringLiteral("Time"), &ReportColumns::times),
                                      listColumn(c, QStringLiteral("invoice No"), &ReportColumns::invoiceNumbers),
                                      listColumn(c, QStringLiteral("Party"), &ReportColumns::partyNames),
                                      paymentColumn(c, QStringLiteral("M.O.P."), u" : ")};
    columns.append(lineColumns(c));
    return {columns, c.size()};
}

ReportExportSheet purchaseSheet(const ReportColumns &c)
{
    // The quarterly file parts a purchase's modes as the sale's do.
    const QStringView separator = c.taxFile == QLatin1String("quarterly") ? QStringView(u" : ") : QStringView(u": ");
    QList<ReportExportColumn> columns{listColumn(c, QStringLiteral("Date"), &ReportColumns::dates),
                                      listColumn(c, QStringLiteral("Time"), &ReportColumns::times),
                                      listColumn(c, QStringLiteral("Party"), &ReportColumns::partyNames),
                                      paymentColumn(c, QStringLiteral("M.O.P."), separator)};
    columns.append(lineColumns(c));
    return {columns, c.size()};
}

// Has no payment column and does not look at taxFile, so a return keeps the full product and tax
// columns for quarterly users too.
ReportExportSheet saleReturnSheet(const ReportColumns &c)
{
    QList<ReportExportColumn> columns{listColumn(c, QStringLiteral("Date"), &ReportColumns::dates),
                                      listColumn(c, QStringLiteral("Time"), &ReportColumns::times),
                                      listColumn(c, QStringLiteral("Invoice No"), &ReportColumns::invoiceNumbers),
                                      listColumn(c, QStringLiteral("Party"), &ReportColumns::partyNames)};
    columns.append(productAndTaxColumns(c));
    return {columns, c.size()};
}

// Carries neither party nor payment columns and, like the sale return, ignores taxFile.
ReportExportSheet estimateSheet(const ReportColumns &c)
{
    QList<ReportExportColumn> columns{listColumn(c, QStringLiteral("Date"), &ReportColumns::dates),
                                      listColumn(c, QStringLiteral("Time"), &ReportColumns::times),
                                      listColumn(c, QStringLiteral("Estimate No"), &ReportColumns::estimateNumbers)};
    columns.append(productAndTaxColumns(c));
    return {columns, c.size()};
}

// Missing optional texts become empty cells. The amount is turned into text here and read back
// into a number by writeCell, so it must stay in a form that reportNumber accepts.
ReportExportSheet expenseSheet(const QList<Expense> &expenses)
{
    return {{{QStringLiteral("Date"), [&expenses](qsizetype i) { return reportDateText(expenses.at(i).date); }},
             {QStringLiteral("Time"), [&expenses](qsizetype i) { return reportTimeText(expenses.at(i).date); }},
             {QStringLiteral("Header"), [&expenses](qsizetype i) { return expenses.at(i).header.value_or(QString()); }},
             {QStringLiteral("Description"),
              [&expenses](qsizetype i) { return expenses.at(i).description.value_or(QString()); }},
             {QStringLiteral("M.O.P"),
              [&expenses](qsizetype i) { return expenses.at(i).modeOfPayment.value_or(QString()); }},
             {QStringLiteral("Amount"), [&expenses](qsizetype i) { return plainNumberText(expenses.at(i).amount); },
              ExportCell::number}},
            expenses.size()};
}

ReportExportSheet stockSheet(const QList<Product> &products)
{
    // A product made to order keeps no stock (no stock figure): "Unlimited", and no values.
    const auto kept = [&products](qsizetype i) { return products.at(i).quantity.has_value(); };
    // The 0 only lets the products below be computed when there is no stock figure; `kept` decides
    // whether a result is shown. A real stock of 0 is kept and is written as 0.
    const auto quantity = [&products](qsizetype i) { return products.at(i).quantity.value_or(0.0); };
    const auto sales = [&products, quantity](qsizetype i) { return quantity(i) * products.at(i).sellingPrice; };
    // The helpers capture one another by value and only `products` by reference, so they stay
    // usable after this function returns. With 3 in stock, a selling price of 120 and a purchase
    // price of 100, the row shows 360, 300 and a profit margin of 60: an amount, not a percentage.
    const auto purchase = [&products, quantity](qsizetype i) { return quantity(i) * products.at(i).purchasePrice; };
    const auto value = [kept](qsizetype i, double amount) { return kept(i) ? plainNumberText(amount) : QString(); };
    return {
        {{QStringLiteral("Item Name"), [&products](qsizetype i) { return products.at(i).name.value_or(QString()); }},
         {QStringLiteral("Stock Quantity"),
          [kept, quantity](qsizetype i) { return kept(i) ? plainNumberText(quantity(i)) : kUnlimitedStock; },
          ExportCell::number},
         {QStringLiteral("Sales Value"), [value, sales](qsizetype i) { return value(i, sales(i)); },
          ExportCell::number},
         {QStringLiteral("Purchase Value"), [value, purchase](qsizetype i) { return value(i, purchase(i)); },
          ExportCell::number},
         {QStringLiteral("profit margin"),
          [value, sales, purchase](qsizetype i) { return value(i, sales(i) - purchase(i)); }, ExportCell::number}},
        products.size()};
}

QString libraryError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace

ReportExportFile reportExportFile(const QString &reportType)
{
    if (reportType == QLatin1String("ReportType.sale"))
        return {QStringLiteral("Sale.xlsx"), QString(), true};
    if (reportType == QLatin1String("ReportType.purchase"))
        return {QStringLiteral("Purchase.xlsx"), kSpreadsheetMimeType};
    if (reportType == QLatin1String("ReportType.saleReturn"))
        return {QStringLiteral("SaleReturn.xlsx"), kSpreadsheetMimeType};
    if (reportType == QLatin1String("ReportType.estimate"))
        return {QStringLiteral("Sale.xlsx"), kSpreadsheetMimeType};
    if (reportType == QLatin1String("ReportType.expense"))
        return {QStringLiteral("Expense.xlsx"), kSpreadsheetMimeType};
    // Any kind not matched above is exported as stock; reportExportSheet falls back the same way,
    // so file name and content agree.
    return {QStringLiteral("Stock.xlsx"), kSpreadsheetMimeType};
}

ReportExportSheet reportExportSheet(const tableArg &argument, const ReportColumns &columns)
{
    const QString &type = argument.reportType;
    if (type == QLatin1String("ReportType.sale"))
        return saleSheet(columns);
    if (type == QLatin1String("ReportType.purchase"))
        return purchaseSheet(columns);
    if (type == QLatin1String("ReportType.saleReturn"))
        return saleReturnSheet(columns);
    if (type == QLatin1String("ReportType.estimate"))
        return estimateSheet(columns);
    // Static because the sheet's functions keep a reference to the list they are given; a local
    // one would be gone by the time the rows are written. With an empty list the workbook holds
    // just its header row.
    static const QList<Expense> noExpenses;
    static const QList<Product> noProducts;
    if (type == QLatin1String("ReportType.expense"))
        return expenseSheet(argument.expenses ? *argument.expenses : noExpenses);
    return stockSheet(argument.products ? *argument.products : noProducts);
}

QString writeReportWorkbook(const QString &path, const ReportExportSheet &sheet)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    // The file is made beside the target so that the closing rename stays within one file system.
    // QTemporaryFile replaces the XXXXXX, giving for Sale.xlsx a name such as
    // ".Sale.xlsx-aBcDeF.part".
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") + name + QStringLiteral("-XXXXXX.part"));
    if (!partial.open())
        return QStringLiteral("Could not save %1: %2").arg(name, partial.errorString());
    // Closing gives up the handle but keeps the file, which the library then opens by its path.
    // `partial` still owns the name and deletes the file when an early return destroys it.
    partial.close();
    const QByteArray partialPath = QFile::encodeName(partial.fileName());

    lxw_workbook_options options{};
    // In this mode a row is flushed once a later row is begun and cannot be written to again, so
    // cells have to be written row by row from the top.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(partialPath.constData(), &options);
    if (!workbook)
        return QStringLiteral("Could not save %1: the workbook cannot be made").arg(name);
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook, nullptr);
    // The grid's two decimals; the cell keeps the whole value for sums.
    lxw_format *twoPlaces = workbook_add_format(workbook);
    format_set_num_format(twoPlaces, "0.00");

    lxw_error failure = LXW_NO_ERROR;
    // Holds on to the first error, which is the one reported; later ones do not overwrite it.
    const auto keep = [&failure](lxw_error error) {
        if (error != LXW_NO_ERROR && failure == LXW_NO_ERROR)
            failure = error;
    };
    // The library refuses a text over the cell limit with an error, which would end the export, so
    // long texts are cut first. An empty text without a format writes no cell, which leaves
    // separator rows blank.
    const auto writeText = [&](lxw_row_t row, lxw_col_t column, const QString &text) {
        // A string cell: a text starting with "=" stays text.
        const QByteArray bytes = text.left(kMaxCellText).toUtf8();
        keep(worksheet_write_string(worksheet, row, column, bytes.constData(), nullptr));
    };
    const auto writeCell = [&](lxw_row_t row, lxw_col_t column, const ReportExportColumn &source, const QString &text) {
        // Only number columns are parsed: an invoice number "0012" keeps its zeros as text, while
        // an amount "12.50" is stored as 12.5 and shown as 12.50.
        const std::optional<double> value = source.kind == ExportCell::number ? reportNumber(text) : std::nullopt;
        if (value)
            keep(worksheet_write_number(worksheet, row, column, *value, twoPlaces));
        else
            writeText(row, column, text);
    };
    for (qsizetype column = 0; column < sheet.columns.size(); ++column)
        writeText(0, lxw_col_t(column), sheet.columns.at(column).header);
    // Row 0 holds the headers, so entry 0 goes to sheet row index 1. An error ends the loop after
    // the current row; a report with more rows than a worksheet can hold stops this way too.
    for (qsizetype row = 0; row < sheet.rowCount && failure == LXW_NO_ERROR; ++row) {
        for (qsizetype column = 0; column < sheet.columns.size(); ++column) {
            const ReportExportColumn &source = sheet.columns.at(column);
            writeCell(lxw_row_t(row + 1), lxw_col_t(column), source, source.text(row));
        }
    }
    // Called even after a failed write, because closing also frees the workbook with its worksheet
    // and format. It is the step that assembles the file, so its own error counts as well, but an
    // earlier write error is reported first.
    const lxw_error closed = workbook_close(workbook);
    if (failure != LXW_NO_ERROR)
        return QStringLiteral("Could not save %1: %2").arg(name, libraryError(failure));
    if (closed != LXW_NO_ERROR)
        return QStringLiteral("Could not save %1: %2").arg(name, libraryError(closed));

    // One rename replaces the earlier file, so a reader never sees half a workbook.
    std::error_code error;
    // The overload with an error code does not throw, so a failed rename comes back as a text like
    // the other failures, and `partial` still removes its file.
    std::filesystem::rename(std::filesystem::path(partialPath.toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        return QStringLiteral("Could not save %1: %2").arg(name, QString::fromStdString(error.message()));
    // The temporary name has been renamed away, so there is nothing left for the destructor to
    // delete.
    partial.setAutoRemove(false);
    return {};
}

// Both parameters are taken by value because the coroutine can outlive the caller's statement.
QCoro::Task<QString> exportReport(tableArg argument, ReportColumns columns)
{
    const ReportExportFile file = reportExportFile(argument.reportType);
    // The fixed name goes after the documents folder with a forward slash, also on Windows.
    const QString path = documentsFolder(file.fileName) + QLatin1Char('/') + file.fileName;
    // The sheet's functions refer into this pair, so it sits on the heap at a fixed address and
    // the work shares its ownership, however the lambda is moved or copied. The file name is
    // settled above, before `argument` is moved from.
    auto shared = std::make_shared<std::pair<tableArg, ReportColumns>>(std::move(argument), std::move(columns));
    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): the lambda's, not the coroutine's.
    QCoro::Task<> work = runDocumentWork(
        [shared, path] { return writeReportWorkbook(path, reportExportSheet(shared->first, shared->second)); });
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_await std::move(work);
    // Reached only when the awaited work did not throw, so the path returned is the one just
    // written.
    co_return path;
}
