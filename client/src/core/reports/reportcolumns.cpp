#include "core/reports/reportcolumns.h"

#include <optional>

#include <QDateTime>
#include <QLocale>

#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

const QString kNotAvailable = QStringLiteral("N/A");

const QLocale &englishLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// A product text the table can use: present and not "null".
std::optional<QString> productText(const std::optional<QString> &text)
{
    if (!text || isNullText(*text))
        return std::nullopt;
    return text;
}

// A decimal text times the quantity; none when the text is no number, so the
// entry shows "N/A" rather than a made-up amount.
std::optional<double> timesQuantity(const QString &text, double quantity)
{
    const std::optional<double> value = parseDecimal(text);
    if (!value)
        return std::nullopt;
    return *value * quantity;
}

QString firstUserName(const Order &order)
{
    for (const std::optional<QString> &name : {order.subUserName, order.userName,
                                               order.user ? order.user->name : std::optional<QString>()}) {
        if (name && !name->isEmpty())
            return *name;
    }
    return kNotAvailable;
}

QString partyName(const Order &order)
{
    if (order.party && order.party->name)
        return *order.party->name;
    return kNotAvailable;
}

// The sale side's tax of a line: the line's own per-unit text times the
// quantity in two decimals, else the product's times the quantity as plain
// number text, else "N/A".
QString saleTax(const QString &lineText, const std::optional<QString> &productValue, double quantity)
{
    if (!isNullText(lineText)) {
        const std::optional<double> value = timesQuantity(lineText, quantity);
        return value ? twoDecimals(*value) : kNotAvailable;
    }
    if (const std::optional<QString> text = productText(productValue)) {
        const std::optional<double> value = timesQuantity(*text, quantity);
        return value ? plainNumberText(*value) : kNotAvailable;
    }
    return kNotAvailable;
}

QString taxableOnSaleSide(const OrderItemInput &line, const Product *product)
{
    if (!isNullText(line.baseSellingPrice)) {
        const std::optional<double> value = timesQuantity(line.baseSellingPrice, line.quantity);
        return value ? twoDecimals(*value) : kNotAvailable;
    }
    if (const std::optional<QString> text = product ? productText(product->baseSellingPrice) : std::nullopt) {
        const std::optional<double> value = timesQuantity(*text, line.quantity);
        return value ? twoDecimals(*value) : kNotAvailable;
    }
    return kNotAvailable;
}

QString taxableOnPurchaseSide(const OrderItemInput &line, const Product *product)
{
    const std::optional<QString> text = product ? productText(product->basePurchasePrice) : std::nullopt;
    if (!text)
        return kNotAvailable;
    const std::optional<double> value = timesQuantity(*text, line.quantity);
    return value ? twoDecimals(*value) : kNotAvailable;
}

QString textOrNotAvailable(const std::optional<QString> &text)
{
    return productText(text).value_or(kNotAvailable);
}

PaymentParts notLastLinePayment()
{
    Json part = Json::object();
    part["mode"] = nullptr;
    return PaymentParts{part};
}

} // namespace

bool isOrderReport(const QString &reportType)
{
    return reportType == QLatin1String("ReportType.sale") || reportType == QLatin1String("ReportType.purchase")
        || reportType == QLatin1String("ReportType.estimate") || reportType == QLatin1String("ReportType.saleReturn");
}

ReportColumns ReportColumns::build(const tableArg &argument)
{
    ReportColumns columns;
    if (!isOrderReport(argument.reportType))
        return columns;
    const bool purchaseSide = argument.reportType == QLatin1String("ReportType.purchase")
        || argument.reportType == QLatin1String("ReportType.saleReturn");
    columns.itemSPRows(argument.orders.value_or(QList<Order>()), purchaseSide);
    columns.appendTotalEntry();
    return columns;
}

void ReportColumns::appendSeparator()
{
    for (QList<QString> *list : {&dates, &times, &partyNames, &estimateNumbers, &itemTexts, &taxableValues, &gstRates,
                                 &cgstValues, &sgstValues, &igstValues, &lineTotals, &unitAmounts, &hsnCodes,
                                 &discounts, &invoiceNumbers, &rates, &userNames})
        list->append(QString());
    payments.append(PaymentParts());
}

void ReportColumns::appendTotalEntry()
{
    const QString reportTotal = total();
    appendSeparator();
    unitAmounts.last() = QStringLiteral("Total");
    lineTotals.last() = reportTotal;
}

void ReportColumns::itemSPRows(const QList<Order> &orders, bool purchaseSide)
{
    const PaymentParts notLast = notLastLinePayment();
    for (const Order &order : orders) {
        const QDateTime createdAt = order.createdAt.value_or(QDateTime::currentDateTime());
        // Formatted as read: the service's time, not moved to this machine's zone.
        const QString dateText = englishLocale().toString(createdAt, QStringLiteral("dd MMM, yyyy"));
        const QString timeText = englishLocale().toString(createdAt, QStringLiteral("hh:mm AP"));
        const QString userName = firstUserName(order);
        const QString party = partyName(order);
        const QString estimateNumber = textOrNull(order.estimateNum);
        const QString orderTaxFile = order.user && order.user->taxFile ? *order.user->taxFile : QStringLiteral("notdone");

        qsizetype remaining = order.orderItems.size();
        for (const OrderItemInput &line : order.orderItems) {
            taxFile = orderTaxFile;
            if (timeText != m_lastTimeText)
                appendSeparator();
            const Product *product = line.product ? &*line.product : nullptr;
            const bool lastLine = remaining == 1;

            dates.append(dateText);
            times.append(timeText);
            userNames.append(userName);
            partyNames.append(party);
            estimateNumbers.append(estimateNumber);
            const QString name = product ? productText(product->name).value_or(QString()) : QString();
            itemTexts.append(plainNumberText(line.quantity) + QStringLiteral(" x ") + name);
            gstRates.append((product ? textOrNotAvailable(product->gstRate) : kNotAvailable) + QLatin1Char('%'));
            hsnCodes.append(product ? textOrNotAvailable(product->hsn) : kNotAvailable);
            const QString discount = line.discountAmt.value_or(QStringLiteral("0"));
            discounts.append(isNullText(discount) ? kNotAvailable : discount);
            invoiceNumbers.append(lastLine ? order.invoiceNum.value_or(kNotAvailable) : QString());
            rates.append(product ? plainNumberText(product->sellingPrice) : kNotAvailable);
            payments.append(lastLine ? order.modeOfPayment.value_or(PaymentParts()) : notLast);

            if (purchaseSide) {
                taxableValues.append(taxableOnPurchaseSide(line, product));
                cgstValues.append(product ? textOrNotAvailable(product->purchaseCGST) : kNotAvailable);
                sgstValues.append(product ? textOrNotAvailable(product->purchaseSGST) : kNotAvailable);
                igstValues.append(product ? textOrNotAvailable(product->purchaseIGST) : kNotAvailable);
                unitAmounts.append(product ? plainNumberText(product->purchasePrice) : kNotAvailable);
                lineTotals.append(twoDecimals(line.quantity * (product ? product->purchasePrice : 0.0)));
            } else {
                taxableValues.append(taxableOnSaleSide(line, product));
                cgstValues.append(saleTax(line.saleCGST, product ? product->saleCGST : std::nullopt, line.quantity));
                sgstValues.append(saleTax(line.saleSGST, product ? product->saleSGST : std::nullopt, line.quantity));
                igstValues.append(saleTax(line.saleIGST, product ? product->saleIGST : std::nullopt, line.quantity));
                unitAmounts.append(twoDecimals(line.price));
                lineTotals.append(twoDecimals(line.quantity * line.price));
            }

            m_lastTimeText = timeText;
            --remaining;
        }
    }
}

QString ReportColumns::total() const
{
    double sum = 0;
    for (const QString &entry : lineTotals) {
        if (entry.isEmpty())
            continue;
        sum += parseDecimal(entry).value_or(0.0);
    }
    return twoDecimals(sum);
}
