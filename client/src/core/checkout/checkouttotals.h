#pragma once

#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "core/models/order.h"
#include "core/models/ordertype.h"
#include "core/support/json.h"

// The checkout's money rules: the four totals, the payment list and the
// amount check. A stored sale reopened to print it again is repriced by
// CartLines::repriceFromLinePrices.

// Each total as a text with two decimals.
struct CheckoutTotals
{
    QString totalbasePrice; // "Sub Total"
    QString totalgstPrice; // "Tax GST"
    QString totalDiscount; // "Discount"
    QString totalPrice; // "Grand Total"
    QString totalAmount; // the A4 invoice's "Total Amount:", see invoiceTotalAmount
};

// Four independent sums over the lines: the grand total does not take the
// discount off (the prices already carry it). A purchase prices lines by
// the purchase side. A line without a product counts a unit price of 1.
CheckoutTotals checkoutTotals(const Order &order, OrderType type);

// The A4 invoice's amount before discount: the sub total and the discount
// as printed (each to paise) added, so the figures on the page add up.
QString invoiceTotalAmount(double subTotal, double discount);

// One payment row of the form: the chosen mode ("" until chosen) and the typed amount.
struct PaymentRow
{
    QString mode;
    QString amount;
};

inline const QStringList kPaymentModes = {QStringLiteral("Cash"), QStringLiteral("Credit"),
                                          QStringLiteral("Bank Transfer"), QStringLiteral("UPI")};
inline constexpr int kMaxPaymentRows = 4;

// The order's payment list from the rows: one row pays the grand total;
// several keep the rows that have a mode, an empty amount going out as "0".
std::vector<Json> paymentList(const QList<PaymentRow> &rows, const QString &grandTotal);

// One row always passes; several pass when their amounts (empty as 0) are
// within 99 paise of the grand total, each taken in whole paise.
bool checkAmounts(const QList<PaymentRow> &rows, const QString &grandTotal);

// Some row has the mode "Credit".
bool hasCredit(const QList<PaymentRow> &rows);

// Validators of the payment amounts: a message, or none when the text is valid.
// The first row's amount; the report lookups' number fields use it too.
std::optional<QString> numberFieldValidator(const QString &text);
// The amount of every further row.
std::optional<QString> furtherAmountValidator(const QString &text);
