/*
 * Turns a list of orders into the parallel columns of a report: one entry per order line, blank
 * separators and a closing total. build() checks the report type, itemSPRows() fills the columns
 * and appendTotalEntry() closes them, in that order, since the total is read back from the
 * finished line totals. Every list has to grow by one at each entry, so that one index means the
 * same entry in all of them. Tax and taxable values that are absent or unreadable become "N/A"
 * instead of failing the report.
 */
#include "core/reports/reportcolumns.h"

#include <array>
#include <charconv>
#include <optional>

#include <QDateTime>

#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

const QString kNotAvailable = QStringLiteral("N/A");

// Takes 0 to 99 and pads with a zero: 7 gives "07". A value of 100 would put a ':' in front, as it
// follows '9'.
void appendTwoDigits(QString &text, int value)
{
    text.append(QChar(u'0' + value / 10));
    text.append(QChar(u'0' + value % 10));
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
    const std::optional<double> value = reportNumber(text);
    if (!value)
        return std::nullopt;
    return *value * quantity;
}

// What a sale made by the owner, not a sub-user, carries as its sub-user's name.
const QString kNoSubUser = QStringLiteral("NIL");

// Takes the first usable name, in the order sub-user, user name, user record: "NIL", an empty text
// and "Shop" give "Shop".
QString firstUserName(const Order &order)
{
    for (const std::optional<QString> &name :
         {order.subUserName, order.userName, order.user ? order.user->name : std::optional<QString>()}) {
        if (name && !name->isEmpty() && *name != kNoSubUser)
            return *name;
    }
    return kNotAvailable;
}

// Only an absent party or name gives "N/A"; an empty name is passed on as it is.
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
    // A line text that is not null text decides alone: "4.5" for 3 units gives "13.50", and one
    // that is no number gives "N/A" without trying the product's value.
    if (!isNullText(lineText)) {
        const std::optional<double> value = timesQuantity(lineText, quantity);
        return value ? twoDecimals(*value) : kNotAvailable;
    }
    if (const std::optional<QString> text = productText(productValue)) {
        const std::optional<double> value = timesQuantity(*text, quantity);
        return value ? twoDecimals(*value) : kNotAvailable;
    }
    return kNotAvailable;
}

// Makes the same choice as saleTax() for the base selling price: the line's own first, the
// product's only when the line's is null text.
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

// Only the product's base purchase price counts here; the line gives nothing but the quantity.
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

// A purchase line's tax part: the product's per-unit text times the quantity in
// two decimals; "N/A" when absent or no number.
QString purchaseTax(const std::optional<QString> &productValue, double quantity)
{
    const std::optional<QString> text = productText(productValue);
    const std::optional<double> value = text ? timesQuantity(*text, quantity) : std::nullopt;
    return value ? twoDecimals(*value) : kNotAvailable;
}

// One part with a null mode. It keeps a line that is not its order's last apart from the last line
// of an order without payments, which gets an empty list.
PaymentParts notLastLinePayment()
{
    Json part = Json::object();
    part["mode"] = nullptr;
    return PaymentParts{part};
}

} // namespace

// The texts must match exactly, case included.
bool isOrderReport(const QString &reportType)
{
    return reportType == QLatin1String("ReportType.sale") || reportType == QLatin1String("ReportType.purchase")
        || reportType == QLatin1String("ReportType.estimate") || reportType == QLatin1String("ReportType.saleReturn");
}

ReportColumns ReportColumns::build(const tableArg &argument)
{
    ReportColumns columns;
    // Another report type gets no entry, not even the total; an order report without orders still
    // gets its total entry.
    if (!isOrderReport(argument.reportType))
        return columns;
    // A sale return is read like a sale: its lines carry the prices refunded,
    // which are what the report shows, not the products' purchase prices.
    const bool purchaseSide = argument.reportType == QLatin1String("ReportType.purchase");
    columns.itemSPRows(argument.orders.value_or(QList<Order>()), purchaseSide);
    columns.appendTotalEntry();
    return columns;
}

// Adds one blank entry to all 19 lists; the -1 says that no order stands behind it. A new column
// has to be filled both here and in itemSPRows(), or its indexes shift against the others.
void ReportColumns::appendSeparator()
{
    for (QList<QString> *list : {&dates, &times, &partyNames, &estimateNumbers, &itemTexts, &taxableValues, &gstRates,
                                 &cgstValues, &sgstValues, &igstValues, &lineTotals, &unitAmounts, &hsnCodes,
                                 &discounts, &invoiceNumbers, &rates, &userNames})
        list->append(QString());
    payments.append(PaymentParts());
    orderOfEntry.append(-1);
}

void ReportColumns::appendTotalEntry()
{
    // Summed before the new entry exists. That entry starts as a separator, so apart from the
    // label and the sum its columns stay blank and it belongs to no order.
    const QString reportTotal = total();
    appendSeparator();
    unitAmounts.last() = QStringLiteral("Total");
    lineTotals.last() = reportTotal;
}

// Walks the orders and their lines as given; what is the same for a whole order is worked out
// once, before its lines. An order without lines adds no entry and leaves taxFile as it was.
void ReportColumns::itemSPRows(const QList<Order> &orders, bool purchaseSide)
{
    const PaymentParts notLast = notLastLinePayment();
    for (qsizetype orderIndex = 0; orderIndex < orders.size(); ++orderIndex) {
        const Order &order = orders.at(orderIndex);
        // Not value_or: asking the clock costs a look at the time zone for every order.
        const QDateTime createdAt = order.createdAt ? order.createdAt->toLocalTime() : QDateTime::currentDateTime();
        const QString dateText = reportDateText(createdAt);
        const QString timeText = reportTimeText(createdAt);
        const QString userName = firstUserName(order);
        const QString party = partyName(order);
        const QString estimateNumber = textOrNull(order.estimateNum);
        const PaymentParts orderPayments = order.modeOfPayment
            ? PaymentParts(order.modeOfPayment->begin(), order.modeOfPayment->end())
            : PaymentParts();
        const QString orderTaxFile = order.user && order.user->taxFile ? *order.user->taxFile
                                                                       : QStringLiteral("notdone");

        // Counts down to 1 at the last line, which alone carries the invoice number and the
        // payments: an order of three lines shows them once, at the third.
        qsizetype remaining = order.orderItems.size();
        for (const OrderItemInput &line : order.orderItems) {
            taxFile = orderTaxFile;
            // Lines of one order share their time text, so only its first line can bring a
            // separator. Neighbouring orders with the same time text follow each other without
            // one.
            if (timeText != m_lastTimeText)
                appendSeparator();
            const Product *product = line.product ? &*line.product : nullptr;
            const bool lastLine = remaining == 1;

            dates.append(dateText);
            times.append(timeText);
            userNames.append(userName);
            partyNames.append(party);
            estimateNumbers.append(estimateNumber);
            // A line without a product, or whose product has no usable name, still shows its
            // quantity, with nothing after the "x".
            const QString name = product ? productText(product->name).value_or(QString()) : QString();
            itemTexts.append(plainNumberText(line.quantity) + QStringLiteral(" x ") + name);
            gstRates.append((product ? textOrNotAvailable(product->gstRate) : kNotAvailable) + QLatin1Char('%'));
            hsnCodes.append(product ? textOrNotAvailable(product->hsn) : kNotAvailable);
            // An absent discount counts as 0, while one that holds null text shows "N/A".
            const QString discount = line.discountAmt.value_or(QStringLiteral("0"));
            discounts.append(isNullText(discount) ? kNotAvailable : twoDecimalsText(discount));
            invoiceNumbers.append(lastLine ? order.invoiceNum.value_or(kNotAvailable) : QString());
            // A purchase's rate is what was paid for a unit, as its total is.
            const double rate = product ? (purchaseSide ? product->purchasePrice : product->sellingPrice) : 0.0;
            rates.append(product ? twoDecimals(rate) : kNotAvailable);
            payments.append(lastLine ? orderPayments : notLast);
            orderOfEntry.append(orderIndex);

            if (purchaseSide) {
                taxableValues.append(taxableOnPurchaseSide(line, product));
                // The line's tax, like its taxable value: the unit's tax times the quantity.
                cgstValues.append(purchaseTax(product ? product->purchaseCGST : std::nullopt, line.quantity));
                sgstValues.append(purchaseTax(product ? product->purchaseSGST : std::nullopt, line.quantity));
                igstValues.append(purchaseTax(product ? product->purchaseIGST : std::nullopt, line.quantity));
                unitAmounts.append(product ? twoDecimals(product->purchasePrice) : kNotAvailable);
                // Without a product the total is zero beside a unit amount of "N/A", so the line
                // adds nothing to the report's total.
                lineTotals.append(twoDecimals(line.quantity * (product ? product->purchasePrice : 0.0)));
            } else {
                taxableValues.append(taxableOnSaleSide(line, product));
                cgstValues.append(saleTax(line.saleCGST, product ? product->saleCGST : std::nullopt, line.quantity));
                sgstValues.append(saleTax(line.saleSGST, product ? product->saleSGST : std::nullopt, line.quantity));
                igstValues.append(saleTax(line.saleIGST, product ? product->saleIGST : std::nullopt, line.quantity));
                // The price on the line, not the product's selling price that the rates column
                // shows: 3 units sold at 40 of a product priced 50 give the rate 50.00, the unit
                // amount 40.00 and the total 120.00.
                unitAmounts.append(twoDecimals(line.price));
                lineTotals.append(twoDecimals(line.quantity * line.price));
            }

            m_lastTimeText = timeText;
            --remaining;
        }
    }
}

// Adds up the texts shown, not the unrounded amounts, so the total agrees with the lines above it:
// "", "20.00" and "5.50" give "25.50". Separators are skipped and an entry that is no number
// counts as zero.
QString ReportColumns::total() const
{
    double sum = 0;
    for (const QString &entry : lineTotals) {
        if (entry.isEmpty())
            continue;
        sum += reportNumber(entry).value_or(0.0);
    }
    return twoDecimals(sum);
}

// Gives texts like "05 Mar, 2024". The month names are fixed, so the user's locale does not change
// them; an invalid moment gives an empty text.
QString reportDateText(const QDateTime &moment)
{
    static const std::array<const char16_t *, 12> months{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                         u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    const QDate date = moment.toLocalTime().date();
    if (!date.isValid())
        return QString();
    QString text;
    text.reserve(12);
    appendTwoDigits(text, date.day());
    text.append(QLatin1Char(' '));
    text.append(QStringView(months.at(size_t(date.month() - 1))));
    text.append(QStringLiteral(", "));
    text.append(QString::number(date.year()).rightJustified(4, QLatin1Char('0')));
    return text;
}

QString reportTimeText(const QDateTime &moment)
{
    const QTime time = moment.toLocalTime().time();
    if (!time.isValid())
        return QString();
    // Hours 0 and 12 both show as 12: 00:05 gives "12:05 AM", 12:05 gives "12:05 PM" and 13:05
    // gives "01:05 PM".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    QString text;
    text.reserve(8);
    appendTwoDigits(text, hour);
    text.append(QLatin1Char(':'));
    appendTwoDigits(text, time.minute());
    text.append(time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
    return text;
}

// The quick way for short plain texts. None means that the text is not in this simple form, not
// that it is no number, so reportNumber() then asks parseDecimal().
std::optional<double> plainDecimal(const QString &text)
{
    constexpr qsizetype kShort = 32;
    if (text.isEmpty() || text.size() > kShort)
        return std::nullopt;
    std::array<char, kShort> digits{};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A minus passes only in front; exponents, grouping commas, blanks and a plus are left to
        // parseDecimal().
        if (!((c >= u'0' && c <= u'9') || c == u'.' || (c == u'-' && i == 0)))
            return std::nullopt;
        digits[size_t(i)] = char(c);
    }
    double value = 0;
    const char *end = digits.data() + text.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // from_chars stops at the first character it cannot use, so "1.2.3" leaves `stop` short of the
    // end. It would take ".5" and "5.", which are turned away here by their dot. Empty texts
    // returned above, so end[-1] exists.
    if (error != std::errc() || stop != end || digits[0] == '.' || end[-1] == '.')
        return std::nullopt;
    return value;
}

std::optional<double> reportNumber(const QString &text)
{
    // "N/A" is what the columns hold for a missing amount, so it has to read as none when total()
    // takes the entries back in.
    if (text.isEmpty() || text == QLatin1String("N/A") || isNullText(text))
        return std::nullopt;
    // The lists' own texts ("12.50", "-3", "18.0") are read straight from
    // their digits; anything else goes through the full reading rules.
    if (const std::optional<double> value = plainDecimal(text))
        return value;
    return parseDecimal(text);
}
