#include "core/checkout/checkouttotals.h"

#include <cmath>
#include <cstdlib>

#include "core/models/lineprice.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

const QString kNotANumber = QStringLiteral("Enter a valid amount");
const QString kCommaRefused = QStringLiteral("(,) character are not allowed");
const QString kPaiseOnly = QStringLiteral("Enter at most two decimals");
constexpr double kMaxAmount = 99999;
// The most the rows may differ from the grand total, in paise.
constexpr qint64 kAllowedDifferencePaise = 99;
// Beyond this an amount no longer fits in whole paise as a 64-bit number.
constexpr double kLargestPaiseAmount = 1e15;

// A product text that holds no usable number ("null", absent, unreadable).
std::optional<double> numberOf(const std::optional<QString> &text)
{
    if (isEmptyOrNullText(text))
        return std::nullopt;
    return parseDecimal(*text);
}

struct LinePrices
{
    double unit = 1;
    double base = 1;
    double taxPerUnit = 0;
};

LinePrices linePrices(const OrderItemInput &line, OrderType type)
{
    if (!line.product)
        return {};
    const LinePrice price = linePrice(*line.product, type);
    return {price.unit, numberOf(price.base).value_or(price.unit), numberOf(price.gstPerUnit).value_or(0)};
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A row's amount or the grand total in whole paise, rounded the way the
// amounts are shown (exact ties away from zero); none when it is no number.
std::optional<qint64> paise(const QString &text)
{
    if (isBlank(text))
        return 0;
    const auto value = parseDecimal(text);
    if (!value || std::fabs(*value) > kLargestPaiseAmount)
        return std::nullopt;
    QString digits = twoDecimals(*value);
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const qint64 whole = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return whole;
}

std::optional<QString> amountMessage(const QString &text, const QString &tooLarge)
{
    if (text.contains(QLatin1Char(',')))
        return kCommaRefused;
    if (isBlank(text))
        return std::nullopt;
    const auto value = parseDecimal(text);
    if (!value || *value < 0)
        return kNotANumber;
    if (*value > kMaxAmount)
        return tooLarge;
    // Money is paid in rupees and paise, and the service keeps it so.
    if (!isWholePaise(*value))
        return kPaiseOnly;
    return std::nullopt;
}

} // namespace

CheckoutTotals checkoutTotals(const Order &order, OrderType type)
{
    double grand = 0;
    double base = 0;
    double tax = 0;
    double discount = 0;
    for (const OrderItemInput &line : order.orderItems) {
        const LinePrices prices = linePrices(line, type);
        grand += line.quantity * prices.unit;
        base += line.quantity * prices.base;
        // The tax is kept to paise line by line, as the invoice lists it.
        tax = roundedToTwoDecimals(tax + line.quantity * prices.taxPerUnit);
        discount += numberOf(line.discountAmt).value_or(0);
    }
    return {twoDecimals(base), twoDecimals(tax), twoDecimals(discount), twoDecimals(grand),
            invoiceTotalAmount(base, discount)};
}

QString invoiceTotalAmount(double subTotal, double discount)
{
    return twoDecimals(roundedToTwoDecimals(subTotal) + roundedToTwoDecimals(discount));
}

std::vector<Json> paymentList(const QList<PaymentRow> &rows, const QString &grandTotal)
{
    std::vector<Json> list;
    if (rows.size() <= 1) {
        // One row pays the whole bill, also a sale return, which shows no row at all.
        Json entry = Json::object();
        entry["mode"] = toStdString(rows.isEmpty() ? QString() : rows.first().mode);
        entry["amount"] = parseDecimal(grandTotal).value_or(0);
        list.push_back(std::move(entry));
        return list;
    }
    for (const PaymentRow &row : rows) {
        if (row.mode.isEmpty())
            continue;
        Json entry = Json::object();
        entry["mode"] = toStdString(row.mode);
        const auto amount = isBlank(row.amount) ? std::nullopt : parseDecimal(row.amount);
        // The service takes an empty row's amount as the text "0".
        entry["amount"] = amount ? Json(*amount) : Json("0");
        list.push_back(std::move(entry));
    }
    return list;
}

bool checkAmounts(const QList<PaymentRow> &rows, const QString &grandTotal)
{
    if (rows.size() <= 1)
        return true;
    const auto total = paise(grandTotal);
    if (!total)
        return false;
    qint64 sum = 0;
    for (const PaymentRow &row : rows) {
        const auto amount = paise(row.amount);
        if (!amount)
            return false;
        sum += *amount;
    }
    return std::llabs(sum - *total) <= kAllowedDifferencePaise;
}

bool hasCredit(const QList<PaymentRow> &rows)
{
    for (const PaymentRow &row : rows) {
        if (row.mode == QLatin1String("Credit"))
            return true;
    }
    return false;
}

std::optional<QString> numberFieldValidator(const QString &text)
{
    return amountMessage(text, QStringLiteral("Maximum value is 99999"));
}

std::optional<QString> furtherAmountValidator(const QString &text)
{
    return amountMessage(text, QStringLiteral("Amount not correct"));
}
