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

std::optional<QString> prefixed(const QString &label, const std::optional<QString> &number)
{
    return number ? std::optional<QString>(label + *number) : std::nullopt;
}

} // namespace

std::optional<QString> receiptNumber(const Order &order, OrderType type, std::optional<qint64> salesNum,
                                     std::optional<qint64> purchasesNum)
{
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
                                    std::optional<qint64> estimatesNum)
{
    const QString invoice = QStringLiteral("Invoice No: ");
    const QString estimate = QStringLiteral("Estimate No: ");
    switch (type) {
    case OrderType::sale:
        return prefixed(invoice, ownOr(order.invoiceNum, salesNum));
    case OrderType::purchase:
        return prefixed(invoice, counterText(purchasesNum));
    case OrderType::estimate:
        if (isEmptyOrNullText(order.estimateNum))
            return prefixed(estimate, counterText(estimatesNum));
        if (convertToSale)
            return prefixed(invoice, counterText(salesNum));
        return prefixed(estimate, order.estimateNum);
    case OrderType::saleReturn:
        return QString();
    case OrderType::none:
        break;
    }
    return QString();
}
