/*
 * Chooses the number a printed document carries from the order's own numbers, the fetched counters
 * and the number it was stored under. Two kinds of nothing are kept apart throughout: no value
 * means a needed counter is missing, while an empty string means the document has no number to
 * print. The helpers pass a missing value on instead of turning it into text.
 */
#include "core/documents/documentnumbers.h"

#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

std::optional<QString> counterText(std::optional<qint64> counter)
{
    return counter ? std::optional<QString>(integerText(*counter)) : std::nullopt;
}

std::optional<QString> ownOr(const std::optional<QString> &own, std::optional<qint64> counter)
{
    return isEmptyOrNullText(own) ? counterText(counter) : own;
}

// A missing number stays missing, so a label is not returned with nothing behind it.
std::optional<QString> prefixed(const QString &label, const std::optional<QString> &number)
{
    return number ? std::optional<QString>(label + *number) : std::nullopt;
}

} // namespace

std::optional<QString> receiptNumber(const Order &order, OrderType type, std::optional<qint64> salesNum,
                                     std::optional<qint64> purchasesNum, const std::optional<QString> &stored)
{
    // This comes before the order's own number too, for each type.
    if (stored)
        return stored;
    switch (type) {
    case OrderType::sale:
        return ownOr(order.invoiceNum, salesNum);
    case OrderType::saleReturn:
        // A sale return is numbered when it is stored; the purchases counter
        // counts other documents, so one not stored yet has no number.
        return isEmptyOrNullText(order.invoiceNum) ? QString() : *order.invoiceNum;
    case OrderType::purchase:
    case OrderType::estimate:
    case OrderType::none:
        break;
    }
    return counterText(purchasesNum);
}

std::optional<QString> a4HeaderText(const Order &order, OrderType type, bool convertToSale,
                                    std::optional<qint64> salesNum, std::optional<qint64> purchasesNum,
                                    std::optional<qint64> estimatesNum, const std::optional<QString> &stored)
{
    const QString invoice = QStringLiteral("Invoice No: ");
    const QString estimate = QStringLiteral("Estimate No: ");
    // Puts the stored number before the counter; the order's own number is not looked at here.
    const auto counted = [&stored](std::optional<qint64> counter) { return stored ? stored : counterText(counter); };
    switch (type) {
    case OrderType::sale:
        return prefixed(invoice, stored ? stored : ownOr(order.invoiceNum, salesNum));
    case OrderType::purchase:
        return prefixed(invoice, counted(purchasesNum));
    case OrderType::estimate:
        // Tested before convertToSale, so an estimate without a number keeps the estimate label
        // even when it is being converted.
        if (isEmptyOrNullText(order.estimateNum))
            return prefixed(estimate, counted(estimatesNum));
        // Order estimate number 7 with a sales counter of 42 and nothing stored gives "Invoice No:
        // 42" when converting and "Estimate No: 7" otherwise.
        if (convertToSale)
            return prefixed(invoice, counted(salesNum));
        return prefixed(estimate, order.estimateNum);
    case OrderType::saleReturn:
        return QString();
    case OrderType::none:
        break;
    }
    return QString();
}
