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

// The fixed pieces, stored percent-encoded; the rupee sign stays a character
// and is encoded with the link.
const QString kDoubleRule = QStringLiteral("%0A%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%0A");
const QString kRule = QStringLiteral("%0A------------------------------------");

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString amountOrNull(const std::optional<double> &value)
{
    return value ? twoDecimals(*value) : nullText();
}

QString itemRows(const QList<OrderItemInput> &lines)
{
    QString rows;
    for (const OrderItemInput &line : lines) {
        const std::optional<Product> &product = line.product;
        const QString name = product ? textOrNull(product->name) : nullText();
        const std::optional<double> price = product ? std::optional<double>(product->sellingPrice) : std::nullopt;
        const std::optional<double> total = price ? std::optional<double>(*price * line.quantity) : std::nullopt;
        rows += QStringLiteral("%0A%09%09%09") + encoded(name.left(4)) + QStringLiteral("%09%09%20%09%09%09")
                + encoded(plainNumberText(line.quantity)) + QStringLiteral("%09%09%09%09%09%09")
                + encoded(amountOrNull(price)) + QStringLiteral("%09%09%09%09%09%09%09") + encoded(amountOrNull(total));
        if (name.size() > 4)
            rows += QStringLiteral("%0A%09%09%09") + encoded(name.mid(4));
    }
    return rows;
}

QString paymentText(const Json &payment)
{
    QString mode = QStringLiteral("N/A");
    QString amount;
    if (payment.is_object()) {
        if (payment.contains("mode") && !payment.at("mode").is_null())
            mode = jsonTextForm(payment.at("mode"));
        if (payment.contains("amount") && !payment.at("amount").is_null()) {
            const Json &value = payment.at("amount");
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

// The message with its fixed pieces and its encoded values.
QString encodedText(const WhatsAppInvoiceInput &input, QDate today)
{
    const User &user = input.user;
    const QString date = QLocale(QLocale::English, QLocale::UnitedStates).toString(today, QStringLiteral("dd MMMM yyyy"));
    const QString phone = user.phoneNumber ? integerText(*user.phoneNumber) : nullText();
    const QString rupee = QStringLiteral("\u20B9");
    return kDoubleRule
           + QStringLiteral("%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20%20INVOICE")
           + kDoubleRule + QStringLiteral("Date%3A%20") + encoded(date)
           + QStringLiteral("%0ACustomer%20Name%3A%20") + encoded(textOrNull(user.businessName))
           + QStringLiteral("%0AEmail%3A%20") + encoded(textOrNull(user.email))
           + QStringLiteral("%0AMobile%20Number%3A%20") + encoded(phone) + kRule
           + QStringLiteral("%0A%20%20%20%20%20ITEM%20%20%20%20%20QTY%20%20%20%20%20PRICE%20%20%20%20%20TOTAL") + kRule
           + itemRows(input.lines) + kRule
           + QStringLiteral("%0ASubtotal%3A%20") + rupee + QStringLiteral("%20") + encoded(input.subTotal)
           + QStringLiteral("%0AGST%20Charges%3A%20") + rupee + QStringLiteral("%20") + encoded(input.taxTotal)
           + QStringLiteral("%0ADiscount%3A%20") + rupee + QStringLiteral("%20") + encoded(input.discountTotal)
           + QStringLiteral("%0AGrand%20Total%3A%20") + rupee + QStringLiteral("%20") + encoded(input.grandTotal)
           + kRule + QStringLiteral("%0A%20%20%20%20%20%20%20%20%20%20%20%20%20%20PAYMENT%20DETAILS") + kRule
           + QStringLiteral("%0APayment%20Method%3A%20") + encoded(payments(input.payments)) + kRule
           + QStringLiteral("%0AThank%20you%20for%20your%20business%21%0A");
}

} // namespace

bool isWhatsAppNumber(const QString &number)
{
    const QString trimmed = number.trimmed();
    if (trimmed.size() != 10)
        return false;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString whatsAppInvoiceText(const WhatsAppInvoiceInput &input, QDate today)
{
    return QUrl::fromPercentEncoding(encodedText(input, today).toUtf8());
}

QUrl whatsAppInvoiceUrl(const QString &number, const WhatsAppInvoiceInput &input, QDate today)
{
    QString digits = number;
    digits.remove(QRegularExpression(QStringLiteral("\\s")));
    // The rupee sign is the one character of the text that is not encoded yet.
    const QByteArray text = encodedText(input, today).toUtf8().replace("\xE2\x82\xB9", "%E2%82%B9");
    const QByteArray link = AppConfig::current().whatsAppUrl.toEncoded() + "91" + QUrl::toPercentEncoding(digits)
                            + "?text=" + text;
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

bool launchWhatsAppInvoice(const QString &number, const WhatsAppInvoiceInput &input)
{
    const QUrl url = whatsAppInvoiceUrl(number, input, QDate::currentDate());
    if (url.isValid() && QDesktopServices::openUrl(url))
        return true;
    qWarning().noquote() << "Could not launch" << url.toString(QUrl::FullyEncoded);
    return false;
}
