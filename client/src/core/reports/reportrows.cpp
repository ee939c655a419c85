/*
 * Turns a report's column lists, or its fetched expenses and products, into the header and text
 * rows of a table. The ReportRows constructor settles the kind and collects the orders that match
 * a payment-mode filter; grid() then joins the header and the rows of that kind. Order reports
 * draw header and cells from one column list, while a quarterly sale, an expense and a stock
 * report pair fixed headers with rows built in the same order. buildReportTable() runs all this on
 * a pool thread and passes the result back through a promise.
 */
#include "core/reports/reportrows.h"

#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include "core/support/jsontext.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

// A list text as a number for the sums; the empty text, "N/A", "null" and
// anything that is no number add nothing.
double summand(const QString &text)
{
    return reportNumber(text).value_or(0.0);
}

// Numbers and decimal texts count alike, so 132 and "132" both give 132. Other types give none,
// which paymentSummary() adds as zero.
std::optional<double> amountOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return parseDecimal(toQString(value.get<std::string>()));
    return std::nullopt;
}

// An id that is not a text is keyed by its JSON form, so paymentSummary() can still tell such
// parts apart.
QString idText(const Json &value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : jsonTextForm(value);
}

// A payment's amount in two decimals, whether the till sent 132, 132.0 or
// "132"; anything that is no number as its text.
QString amountText(const Json &amount)
{
    if (amount.is_number())
        return twoDecimals(amount.get<double>());
    if (amount.is_null())
        return QString();
    if (amount.is_string())
        return twoDecimalsText(toQString(amount.get<std::string>()));
    return jsonTextForm(amount);
}

// A missing key and a stored null count the same here, unlike contains(), which is true for a
// null.
bool isNullValue(const Json &map, const char *key)
{
    const auto found = map.find(key);
    return found == map.end() || found->is_null();
}

// The mode must match exactly, including its case. Parts that are no object, or whose mode is no
// text, do not match.
bool hasMode(const PaymentParts &parts, const QString &mode)
{
    for (const Json &part : parts) {
        if (!part.is_object())
            continue;
        const auto found = part.find("mode");
        if (found != part.end() && found->is_string() && toQString(found->get<std::string>()) == mode)
            return true;
    }
    return false;
}

} // namespace

QString paymentText(const Json &map, QStringView separator)
{
    // The other lines of an order carry its payments on its last line only: a map
    // without mode or amount says nothing, so its cell stays empty.
    if (!map.is_object() || (isNullValue(map, "mode") && !map.contains("amount")))
        return QString();
    // The blank stands in for a missing or null mode: an amount of 132 alone reads "  : 132.00"
    // with the default separator. A mode without an amount reads "Cash : ".
    QString mode = QStringLiteral(" ");
    QString amount;
    const auto foundMode = map.find("mode");
    if (foundMode != map.end() && !foundMode->is_null())
        mode = foundMode->is_string() ? toQString(foundMode->get<std::string>()) : jsonTextForm(*foundMode);
    const auto foundAmount = map.find("amount");
    if (foundAmount != map.end())
        amount = amountText(*foundAmount);
    return mode + separator + amount;
}

QString paymentTexts(const PaymentParts &parts, QStringView separator)
{
    QString texts;
    for (const Json &part : parts) {
        const QString text = paymentText(part, separator);
        // Empty texts are dropped before the comma is placed, so an empty map followed by 50 in
        // cash reads "Cash : 50.00" with no leading comma.
        if (text.isEmpty())
            continue;
        if (!texts.isEmpty())
            texts.append(QStringLiteral(", "));
        texts.append(text);
    }
    return texts;
}

QString paymentSummary(const ReportColumns &columns)
{
    double cash = 0, upi = 0, credit = 0, bank = 0;
    std::set<QString> seen;
    for (const PaymentParts &parts : columns.payments) {
        for (const Json &part : parts) {
            if (!part.is_object() || !part.contains("mode") || !part.contains("amount") || !part.contains("_id"))
                continue;
            // The same payment can appear under several entries. insert() reports false for an id
            // met before, so a Cash part of 100 listed twice under one id adds 100, not 200.
            if (!seen.insert(idText(part["_id"])).second)
                continue;
            const Json &modeValue = part["mode"];
            if (!modeValue.is_string())
                continue;
            const QString mode = toQString(modeValue.get<std::string>());
            const double amount = amountOf(part["amount"]).value_or(0.0);
            // Modes are compared by exact text, and a mode outside these four adds to none of the
            // sums.
            if (mode == QLatin1String("Cash"))
                cash += amount;
            else if (mode == QLatin1String("UPI"))
                upi += amount;
            else if (mode == QLatin1String("Credit"))
                credit += amount;
            else if (mode == QLatin1String("Bank Transfer"))
                bank += amount;
        }
    }
    return QStringLiteral("Cash: ") + twoDecimals(cash) + QStringLiteral(", UPI: ") + twoDecimals(upi)
        + QStringLiteral(", Bank: ") + twoDecimals(bank) + QStringLiteral(", Credit: ") + twoDecimals(credit);
}

// The argument and the columns are kept by reference and must outlive this object; a temporary
// passed for either would leave it dangling. The filters are owned.
ReportRows::ReportRows(const tableArg &argument, const ReportColumns &columns, ReportFilters filters)
    : m_argument(argument)
    , m_columns(columns)
    , m_filters(std::move(filters))
{
    // The text carries the "ReportType." prefix. Whatever matches none of the five texts below is
    // laid out as a stock report.
    const QString &type = argument.reportType;
    if (type == QLatin1String("ReportType.sale"))
        m_kind = Kind::Sale;
    else if (type == QLatin1String("ReportType.purchase"))
        m_kind = Kind::Purchase;
    else if (type == QLatin1String("ReportType.saleReturn"))
        m_kind = Kind::SaleReturn;
    else if (type == QLatin1String("ReportType.estimate"))
        m_kind = Kind::Estimate;
    else if (type == QLatin1String("ReportType.expense"))
        m_kind = Kind::Expense;
    else
        m_kind = Kind::Stock;
    // The orders with a part in the filter's mode: their payments sit on their last line.
    if (!m_filters.modeFilter.isEmpty()) {
        // Collecting whole orders first lets shown() keep lines that carry no payment themselves.
        // With orders 0, 0, 1 and payments none, Cash, UPI, the filter "Cash" stores order 0, so
        // entries 0 and 1 both show. Both list lengths bound the loop, and entries with a negative
        // order are passed over.
        for (qsizetype i = 0; i < columns.payments.size() && i < columns.orderOfEntry.size(); ++i) {
            if (columns.orderOfEntry.at(i) >= 0 && hasMode(columns.payments.at(i), m_filters.modeFilter))
                m_modeOrders.insert(columns.orderOfEntry.at(i));
        }
    }
}

bool ReportRows::isQuarterlySale() const
{
    // A purchase or a return with the quarterly tax file keeps the long layout; just the sale has
    // a short one.
    return m_kind == Kind::Sale && m_columns.taxFile == QLatin1String("quarterly");
}

// The one source of column order for headerRows() and orderRows(), which keeps titles above their
// cells. A new column also needs a case in headerRows() and in cell(), or its title is missing and
// its cells stay blank.
QList<ReportRows::Column> ReportRows::orderColumns() const
{
    // Estimates have the tax columns whatever the settings say; a purchase follows purchaseGst, a
    // sale or return saleGst. A sale without names has 9 columns when saleGst is off and 15 when
    // it is on: HSN and five tax columns more.
    const bool gst = m_kind == Kind::Estimate
        || (m_kind == Kind::Purchase ? m_argument.purchaseGst : m_argument.saleGst);
    QList<Column> columns{Column::Date, Column::Time};
    if (m_argument.showName)
        columns.append(Column::Name);
    if (m_kind == Kind::Sale || m_kind == Kind::SaleReturn)
        columns.append(Column::InvoiceNo);
    if (m_kind == Kind::Estimate)
        columns.append(Column::EstimateNo);
    if (m_kind != Kind::Estimate)
        columns.append(Column::Party);
    if (m_kind == Kind::Sale || m_kind == Kind::Purchase)
        columns.append(Column::Payment);
    columns.append(Column::Product);
    if (gst)
        columns.append(Column::Hsn);
    columns.append({Column::Rate, Column::Discount});
    if (gst)
        columns.append({Column::Taxable, Column::GstRate, Column::Cgst, Column::Sgst, Column::Gst});
    // Total has to stay last, because orderRows() writes a filtered table's sum into the last
    // cell.
    columns.append(Column::Total);
    return columns;
}

QStringList ReportRows::headerRows() const
{
    // These fixed headers match the cells of showExpenseRow() and showStockRow() by position, so a
    // change to one side needs the same change on the other.
    switch (m_kind) {
    case Kind::Expense:
        return {QStringLiteral("Date"),        QStringLiteral("Time"),  QStringLiteral("Header"),
                QStringLiteral("Description"), QStringLiteral("M.O.P"), QStringLiteral("Amount")};
    case Kind::Stock:
        return {QStringLiteral("Item Name"), QStringLiteral("Stock Quantity"), QStringLiteral("Sales Value"),
                QStringLiteral("Purchase Value"), QStringLiteral("profit margin")};
    default:
        break;
    }
    // These seven titles follow the cell order of quarterlySaleRows().
    if (isQuarterlySale())
        return {QStringLiteral("Date"),   QStringLiteral("Time"),    QStringLiteral("Party"),
                QStringLiteral("M.O.P."), QStringLiteral("Product"), QStringLiteral("MRP/Unit"),
                QStringLiteral("Total")};
    QStringList header;
    for (const Column column : orderColumns()) {
        switch (column) {
        case Column::Date:
            header.append(QStringLiteral("Date"));
            break;
        case Column::Time:
            header.append(QStringLiteral("Time"));
            break;
        case Column::Name:
            header.append(QStringLiteral("Name"));
            break;
        case Column::InvoiceNo:
            header.append(QStringLiteral("Invoice No"));
            break;
        case Column::EstimateNo:
            header.append(QStringLiteral("Estimate No"));
            break;
        case Column::Party:
            header.append(QStringLiteral("Party"));
            break;
        case Column::Payment:
            header.append(QStringLiteral("Mode of Payment"));
            break;
        case Column::Product:
            header.append(QStringLiteral("Product"));
            break;
        case Column::Hsn:
            header.append(QStringLiteral("HSN"));
            break;
        case Column::Rate:
            header.append(QStringLiteral("Rate"));
            break;
        case Column::Discount:
            header.append(QStringLiteral("Discount"));
            break;
        case Column::Taxable:
            header.append(QStringLiteral("Taxable value"));
            break;
        case Column::GstRate:
            header.append(QStringLiteral("GST Rate"));
            break;
        case Column::Cgst:
            header.append(QStringLiteral("CGST"));
            break;
        case Column::Sgst:
            header.append(QStringLiteral("SGST"));
            break;
        case Column::Gst:
            header.append(QStringLiteral("GST"));
            break;
        case Column::MrpUnit:
            header.append(QStringLiteral("MRP/Unit"));
            break;
        case Column::Total:
            header.append(QStringLiteral("Total"));
            break;
        }
    }
    return header;
}

// Reads the prepared text of one entry; only the payment cell is composed here. at() does not
// tolerate an index out of range, so each list that is read must reach as far as m_columns.size().
QString ReportRows::cell(Column column, qsizetype i) const
{
    const ReportColumns &c = m_columns;
    switch (column) {
    case Column::Date:
        return c.dates.at(i);
    case Column::Time:
        return c.times.at(i);
    case Column::Name:
        return c.userNames.at(i);
    case Column::InvoiceNo:
        return c.invoiceNumbers.at(i);
    case Column::EstimateNo:
        return c.estimateNumbers.at(i);
    case Column::Party:
        return c.partyNames.at(i);
    case Column::Payment:
        return paymentTexts(c.payments.at(i));
    case Column::Product:
        return c.itemTexts.at(i);
    case Column::Hsn:
        return c.hsnCodes.at(i);
    case Column::Rate:
        return c.rates.at(i);
    case Column::Discount:
        return c.discounts.at(i);
    case Column::Taxable:
        return c.taxableValues.at(i);
    case Column::GstRate:
        return c.gstRates.at(i);
    case Column::Cgst:
        return c.cgstValues.at(i);
    case Column::Sgst:
        return c.sgstValues.at(i);
    case Column::Gst:
        // The column headed "GST" is filled from igstValues, and orderRows() sums the same list
        // for it.
        return c.igstValues.at(i);
    case Column::MrpUnit:
        return c.unitAmounts.at(i);
    case Column::Total:
        return c.lineTotals.at(i);
    }
    return {};
}

bool ReportRows::shown(qsizetype i) const
{
    // The estimate table offers no filter: every entry shows.
    if (m_kind == Kind::Estimate || !m_filters.isSet())
        return true;
    // The whole name must match: the filter "Shop" does not show "Shop Two". Should both filters
    // be set, an entry that meets either one shows.
    if (!m_filters.partyFilter.isEmpty() && m_columns.partyNames.at(i) == m_filters.partyFilter)
        return true;
    // A payment-mode filter keeps every line of an order paid in part in that mode.
    return !m_filters.modeFilter.isEmpty() && i < m_columns.orderOfEntry.size()
        && m_modeOrders.contains(m_columns.orderOfEntry.at(i));
}

QList<QStringList> ReportRows::orderRows() const
{
    const QList<Column> columns = orderColumns();
    const qsizetype count = m_columns.size();
    // The same exception for estimates as in shown(): they ignore the filters, so they get no
    // extra sum row either.
    const bool filtered = m_kind != Kind::Estimate && m_filters.isSet();

    double lineSum = 0, taxableSum = 0, cgstSum = 0, sgstSum = 0, igstSum = 0;
    QList<qsizetype> shownEntries;
    shownEntries.reserve(count);
    // The sums need a pass of their own, because a total entry prints them and they must be
    // complete before any row is written.
    for (qsizetype i = 0; i < count; ++i) {
        if (!shown(i))
            continue;
        shownEntries.append(i);
        // A total entry is shown but not summed. Lines of 100 and 50 with a total entry of 150
        // would otherwise add up to 300.
        if (m_columns.isTotalEntry(i))
            continue;
        lineSum += summand(m_columns.lineTotals.at(i));
        taxableSum += summand(m_columns.taxableValues.at(i));
        cgstSum += summand(m_columns.cgstValues.at(i));
        sgstSum += summand(m_columns.sgstValues.at(i));
        igstSum += summand(m_columns.igstValues.at(i));
    }

    QList<QStringList> rows;
    rows.reserve(shownEntries.size() + 1);
    for (const qsizetype i : shownEntries) {
        QStringList row;
        row.reserve(columns.size());
        const bool totalEntry = m_columns.isTotalEntry(i);
        for (const Column column : columns) {
            if (!totalEntry) {
                row.append(cell(column, i));
                continue;
            }
            // In a total entry only the columns with a sum have a text; the others get an empty
            // cell so that the row keeps its width.
            switch (column) {
            case Column::Payment:
                // Computed from the column lists directly, so the filters do not narrow it.
                row.append(paymentSummary(m_columns));
                break;
            case Column::Taxable:
                row.append(twoDecimals(taxableSum));
                break;
            case Column::Cgst:
                row.append(twoDecimals(cgstSum));
                break;
            case Column::Sgst:
                row.append(twoDecimals(sgstSum));
                break;
            case Column::Gst:
                row.append(twoDecimals(igstSum));
                break;
            case Column::Total:
                // The grand total is the entry's own stored text, whereas the tax totals above
                // come from the sums made here.
                row.append(m_columns.lineTotals.at(i));
                break;
            default:
                row.append(QString());
                break;
            }
        }
        rows.append(row);
    }
    if (filtered) {
        // orderColumns() gives at least the date, so last() has a cell to write to. Shown lines of
        // 100.00 and 50.00 leave a row of blanks ending in 150.00.
        QStringList summary(columns.size(), QString());
        summary.last() = twoDecimals(lineSum);
        rows.append(summary);
    }
    return rows;
}

// The short layout filters as the long one does, by party or by payment mode:
// a filtered table's total is the total of the lines it shows, never the
// report's.
QList<QStringList> ReportRows::quarterlySaleRows() const
{
    QList<QStringList> rows;
    double lineSum = 0;
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (!shown(i))
            continue;
        // As in orderRows(), a total entry is listed but kept out of the sum, or its amount would
        // count twice.
        if (!m_columns.isTotalEntry(i))
            lineSum += summand(m_columns.lineTotals.at(i));
        rows.append({m_columns.dates.at(i), m_columns.times.at(i), m_columns.partyNames.at(i),
                     paymentTexts(m_columns.payments.at(i)), m_columns.itemTexts.at(i), m_columns.unitAmounts.at(i),
                     m_columns.lineTotals.at(i)});
    }
    // Five blanks put the label under "MRP/Unit" and the sum under "Total". Without a filter no
    // row is added here.
    if (m_filters.isSet())
        rows.append(
            {QString(), QString(), QString(), QString(), QString(), QStringLiteral("Total"), twoDecimals(lineSum)});
    return rows;
}

QList<QStringList> ReportRows::showSaleRow() const
{
    // headerRows() branches on the same test, so the short rows meet the short header.
    return isQuarterlySale() ? quarterlySaleRows() : orderRows();
}

QList<QStringList> ReportRows::showPurchaseRow() const
{
    return orderRows();
}

QList<QStringList> ReportRows::showSaleReturnReport() const
{
    return orderRows();
}

QList<QStringList> ReportRows::showEstimateRow() const
{
    return orderRows();
}

QList<QStringList> ReportRows::showExpenseRow() const
{
    QList<QStringList> rows;
    double sum = 0;
    // value_or() returns a list of its own, which the loop keeps alive until it ends. When no
    // expenses were set the loop does not run and the sum row stands alone.
    for (const Expense &expense : m_argument.expenses.value_or(QList<Expense>())) {
        // A text the expense was stored without shows nothing, as on its card and in the export.
        rows.append({reportDateText(expense.date), reportTimeText(expense.date), expense.header.value_or(QString()),
                     expense.description.value_or(QString()), expense.modeOfPayment.value_or(QString()),
                     twoDecimals(expense.amount)});
        sum += expense.amount;
    }
    // Added for an empty list too. The sum is built from the amounts themselves, so 120.50 and 30
    // give 150.50.
    rows.append({QString(), QString(), QString(), QString(), QString(), twoDecimals(sum)});
    return rows;
}

QList<QStringList> ReportRows::showStockRow() const
{
    QList<QStringList> rows;
    double quantityTotal = 0, salesTotal = 0, purchaseTotal = 0, profitTotal = 0;
    for (const Product &product : m_argument.products.value_or(QList<Product>())) {
        // A product made to order keeps no stock: it has nothing in hand to value.
        if (!product.quantity) {
            // The blanks fill the three value columns, and skipping the rest keeps the product out
            // of all four totals. A quantity of zero is different: it is set, so it is valued at
            // nothing.
            rows.append({textOrNull(product.name), kUnlimitedStock, QString(), QString(), QString()});
            continue;
        }
        // The "profit margin" column holds a sum of money, not a percentage: 3 pieces sold at 50
        // and bought at 40 give 150, 120 and a margin of 30.
        const double q = *product.quantity;
        const double s = q * product.sellingPrice;
        const double p = q * product.purchasePrice;
        rows.append({textOrNull(product.name), twoDecimals(q), twoDecimals(s), twoDecimals(p), twoDecimals(s - p)});
        quantityTotal += q;
        salesTotal += s;
        purchaseTotal += p;
        profitTotal += s - p;
    }
    // The totals are the rows' amounts added up, in rupees and paise like them.
    rows.append({QString(), plainNumberText(quantityTotal), twoDecimals(salesTotal), twoDecimals(purchaseTotal),
                 twoDecimals(profitTotal)});
    return rows;
}

// Header and rows both follow m_kind, which does not change after construction. A new kind without
// a case here would show a header with no rows.
ReportGrid ReportRows::grid() const
{
    ReportGrid grid;
    grid.header = headerRows();
    switch (m_kind) {
    case Kind::Sale:
        grid.rows = showSaleRow();
        break;
    case Kind::Purchase:
        grid.rows = showPurchaseRow();
        break;
    case Kind::SaleReturn:
        grid.rows = showSaleReturnReport();
        break;
    case Kind::Estimate:
        grid.rows = showEstimateRow();
        break;
    case Kind::Expense:
        grid.rows = showExpenseRow();
        break;
    case Kind::Stock:
        grid.rows = showStockRow();
        break;
    }
    return grid;
}

// The argument is taken by value and moved into the pool task, so the work does not depend on
// anything the caller may destroy while it waits.
QCoro::Task<ReportTableContent> buildReportTable(tableArg argument)
{
    // QPromise can be moved but not copied, so a shared pointer lets the coroutine and the pool
    // task both hold it. It also lets the task call the promise's changing members from a lambda
    // that is not mutable.
    auto promise = std::make_shared<QPromise<ReportTableContent>>();
    QFuture<ReportTableContent> future = promise->future();
    promise->start();
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    QThreadPool::globalInstance()->start([promise, argument = std::move(argument)] {
        ReportTableContent content;
        try {
            // The columns must be stored first, since ReportRows refers to them. That object is
            // gone by the end of the next statement, so moving the content away later leaves no
            // reference behind.
            content.columns = ReportColumns::build(argument);
            content.grid = ReportRows(argument, content.columns).grid();
        } catch (const std::exception &error) {
            // Out of memory, say: an empty table rather than an ended program.
            qWarning().noquote() << "The report table could not be built:" << error.what();
            // Drops whatever was half built, so columns never arrive without their grid.
            content = ReportTableContent();
        }
        // Reached after a caught exception as well, so the awaiting coroutine gets a result either
        // way. The result has to be added before finish(), after which the promise accepts none.
        promise->addResult(std::move(content));
        promise->finish();
    });
    co_return co_await future;
}
