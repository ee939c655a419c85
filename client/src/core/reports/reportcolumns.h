#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "core/reports/tablearg.h"
#include "core/support/json.h"

// The payment parts of one table entry: the order's payment maps on its last
// line, one map with a null "mode" on its other lines, none on a separator
// or the Total entry.
// Shared, not copied, between the lines that carry the same parts.
using PaymentParts = QList<Json>;

// The order reports as eighteen parallel column lists, built once when the
// table opens: one entry per order line, a blank separator whenever the order
// time changes, and a closing Total entry. Views, filters, lookups and
// exports read them by index; nothing changes them afterwards.
struct ReportColumns
{
    QList<QString> dates;
    QList<QString> times;
    QList<QString> partyNames;
    QList<QString> estimateNumbers;
    QList<QString> itemTexts;
    QList<QString> taxableValues;
    QList<QString> gstRates;
    QList<QString> cgstValues;
    QList<QString> sgstValues;
    QList<QString> igstValues;
    QList<QString> lineTotals;
    QList<PaymentParts> payments;
    QList<QString> unitAmounts;
    QList<QString> hsnCodes;
    QList<QString> discounts;
    QList<QString> invoiceNumbers;
    QList<QString> rates;
    QList<QString> userNames;
    // Beside the lists, not shown: the place of each entry's order in the fetched
    // list, -1 for a separator and the Total entry. A payment-mode filter keeps
    // whole orders by it, as only an order's last line carries its payments.
    QList<qsizetype> orderOfEntry;

    // The tax-filing kind of the last line's order user ("notdone" without
    // one); "quarterly" selects the short layouts. Untouched for expense and
    // stock reports.
    QString taxFile = QStringLiteral("initailized");

    qsizetype size() const { return dates.size(); }
    bool isTotalEntry(qsizetype index) const { return index == size() - 1; }

    // The lists of an order report ("ReportType.sale", "ReportType.purchase",
    // "ReportType.estimate", "ReportType.saleReturn") with their Total entry;
    // empty lists for any other kind.
    static ReportColumns build(const tableArg &argument);

    // Appends the entries of `orders`, separators included (the table's
    // itemSPRows). `purchaseSide` reads the product's purchase prices and
    // taxes (the purchase report) instead of the line's sale ones.
    void itemSPRows(const QList<Order> &orders, bool purchaseSide);
    // The report total over the line totals, in two decimals.
    QString total() const;
    void appendTotalEntry();

private:
    void appendSeparator();
    QString m_lastTimeText;
};

// Whether the kind is one of the four order reports that build column lists.
bool isOrderReport(const QString &reportType);

// The report's date and time texts of a moment, on the shop's clock (the
// local time zone), whatever zone the service wrote it in: "05 Mar, 2024"
// and "02:30 PM".
QString reportDateText(const QDateTime &moment);
QString reportTimeText(const QDateTime &moment);

// A list text read as a decimal number, quickly for the plain texts the
// lists hold; none for "", "N/A", "null" and anything that is no number.
std::optional<double> reportNumber(const QString &text);
// Only a plain decimal: an optional minus, digits, at most one point between
// digits ("12.50", "-3"); none for anything else, exponents included.
std::optional<double> plainDecimal(const QString &text);
