/*
 * Composes an invoice as plain text, packs it into a click-to-chat link and asks the desktop to
 * open that link. launchWhatsAppInvoice drives the path: whatsAppInvoiceUrl calls
 * whatsAppInvoiceText for the message, encodes it and joins it to the configured address and the
 * number. The helpers above them turn order lines and payments into text and put a placeholder
 * where a value is missing. whatsAppCustomerName and isWhatsAppNumber are not called along this
 * path; callers use them to prepare or check the input.
 */
#include "core/documents/whatsappinvoice.h"

#include <QDebug>
#include <QDesktopServices>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include "core/support/appconfig.h"
#include "core/support/jsontext.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

// The fixed pieces as the recipient reads them; the link encodes the whole text.
const QString kDoubleRule = QLatin1Char('\n') + QString(24, QLatin1Char('=')) + QLatin1Char('\n');
// Unlike the double rule it has no line break at its end, so whatever follows must bring its own.
const QString kRule = QLatin1Char('\n') + QString(36, QLatin1Char('-'));

QString amountOrNull(const std::optional<double> &value)
{
    return value ? twoDecimals(*value) : nullText();
}

// A name is cut after four characters to hold the columns: "Notebook" prints "Note" in the row and
// "book" on a line below. Names of up to four characters take one line.
QString itemRows(const QList<OrderItemInput> &lines)
{
    QString rows;
    for (const OrderItemInput &line : lines) {
        const std::optional<Product> &product = line.product;
        const QString name = product ? textOrNull(product->name) : nullText();
        const std::optional<double> price = product ? std::optional<double>(product->sellingPrice) : std::nullopt;
        // Without a product there is no price and hence no total, and both print the null text;
        // the quantity is printed regardless. A price of 12.5 and a quantity of 3 give 37.50.
        const std::optional<double> total = price ? std::optional<double>(*price * line.quantity) : std::nullopt;
        rows += QStringLiteral("\n\t\t\t") + name.left(4) + QStringLiteral("\t\t \t\t\t")
            + plainNumberText(line.quantity) + QStringLiteral("\t\t\t\t\t\t") + amountOrNull(price)
            + QStringLiteral("\t\t\t\t\t\t\t") + amountOrNull(total);
        if (name.size() > 4)
            rows += QStringLiteral("\n\t\t\t") + name.mid(4);
    }
    return rows;
}

// Gives "mode : amount". A missing or null mode becomes "N/A" and a missing amount stays empty, so
// an entry that is no object at all yields "N/A : ".
QString paymentText(const Json &payment)
{
    QString mode = QStringLiteral("N/A");
    QString amount;
    if (payment.is_object()) {
        if (payment.contains("mode") && !payment.at("mode").is_null())
            mode = jsonTextForm(payment.at("mode"));
        if (payment.contains("amount") && !payment.at("amount").is_null()) {
            const Json &value = payment.at("amount");
            // The amount may arrive as a number or as text, and each has its own route to two
            // decimals.
            amount = value.is_number() ? twoDecimals(value.get<double>()) : twoDecimalsText(jsonTextForm(value));
        }
    }
    return mode + QStringLiteral(" : ") + amount;
}

QString payments(const std::vector<Json> &list)
{
    QStringList entries;
    for (const Json &payment : list)
        entries.append(paymentText(payment));
    return entries.join(QStringLiteral(", "));
}

// Brings its own line break, so an empty name leaves no blank line in the message.
QString customerLine(const QString &name)
{
    return name.isEmpty() ? QString() : QStringLiteral("\nCustomer Name: ") + name;
}

// Trimmed at the end, so a name made of blanks comes out empty and whatsAppCustomerName moves on
// to the receiver.
QString shownName(const std::optional<QString> &name)
{
    return isEmptyOrNullText(name) ? QString() : name->trimmed();
}

} // namespace

QString whatsAppCustomerName(const Order &order)
{
    const QString party = order.party ? shownName(order.party->name) : QString();
    return party.isEmpty() ? shownName(order.reciverName) : party;
}

QString whatsAppInvoiceText(const WhatsAppInvoiceInput &input, QDate today)
{
    const User &user = input.user;
    // The locale is fixed so that the month is in English whatever language the desktop uses.
    const QString date =
        QLocale(QLocale::English, QLocale::UnitedStates).toString(today, QStringLiteral("dd MMMM yyyy"));
    const QString phone = user.phoneNumber ? integerText(*user.phoneNumber) : nullText();
    const QString rupee = QStringLiteral("\u20B9");
    return kDoubleRule + QString(23, QLatin1Char(' ')) + QStringLiteral("INVOICE") + kDoubleRule
        + QStringLiteral("Date: ") + date + customerLine(input.customerName) + QStringLiteral("\nEmail: ")
        + textOrNull(user.email) + QStringLiteral("\nMobile Number: ") + phone + kRule
        + QStringLiteral("\n     ITEM     QTY     PRICE     TOTAL") + kRule + itemRows(input.lines) + kRule
        + QStringLiteral("\nSubtotal: ") + rupee + QStringLiteral(" ") + input.subTotal
        + QStringLiteral("\nGST Charges: ") + rupee + QStringLiteral(" ") + input.taxTotal
        + QStringLiteral("\nDiscount: ") + rupee + QStringLiteral(" ") + input.discountTotal
        + QStringLiteral("\nGrand Total: ") + rupee + QStringLiteral(" ") + input.grandTotal + kRule
        + QStringLiteral("\n") + QString(14, QLatin1Char(' ')) + QStringLiteral("PAYMENT DETAILS") + kRule
        + QStringLiteral("\nPayment Method: ") + payments(input.payments) + kRule
        + QStringLiteral("\nThank you for your business!\n");
}

bool isWhatsAppNumber(const QString &number)
{
    const QString trimmed = number.trimmed();
    // Blanks inside the number count towards the ten: "98765 43210" has eleven characters and is
    // refused, though whatsAppInvoiceUrl would strip the blank.
    if (trimmed.size() != 10)
        return false;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Doesn't check the number; isWhatsAppNumber is the caller's to ask first.
QUrl whatsAppInvoiceUrl(const QString &number, const WhatsAppInvoiceInput &input, QDate today)
{
    QString digits = number;
    digits.remove(QRegularExpression(QStringLiteral("\\s")));
    // Encoded whole, so no name or amount can end the text or add a parameter.
    const QByteArray text = QUrl::toPercentEncoding(whatsAppInvoiceText(input, today));
    // The number follows the configured address with no separator, so that address must already
    // end where a number can start. "98765 43210" becomes "919876543210", and an "&" in a name
    // becomes "%26".
    const QByteArray link = AppConfig::current().whatsAppUrl.toEncoded() + "91" + QUrl::toPercentEncoding(digits)
        + "?text=" + text;
    // The bytes are already encoded, hence fromEncoded; strict mode makes a malformed link invalid
    // instead of repairing it, which launchWhatsAppInvoice tests.
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

bool launchWhatsAppInvoice(const QString &number, const WhatsAppInvoiceInput &input)
{
    const QUrl url = whatsAppInvoiceUrl(number, input, QDate::currentDate());
    // An invalid link is not handed to the desktop and ends in the same warning as a refused one.
    if (url.isValid() && QDesktopServices::openUrl(url))
        return true;
    qWarning().noquote() << "Could not launch" << url.toString(QUrl::FullyEncoded);
    return false;
}
