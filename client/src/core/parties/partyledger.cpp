/*
 * Turns ledger entries and balances into the texts, links and choices the credit ledger shows. An
 * entry's amount is picked in one place, entryAmountToEdit, and entryAmountText only reformats
 * that result, so the list and the edit field agree. Balances are rounded to two decimals before
 * their sign is tested, which keeps label, number and reminder offer consistent.
 */
#include "core/parties/partyledger.h"

#include <cmath>

#include <QDebug>
#include <QDesktopServices>

#include "core/documents/whatsappinvoice.h"
#include "core/kot/kotprint.h"
#include "core/support/appconfig.h"
#include "core/support/jsontext.h"
#include "core/support/numbertext.h"

namespace PartyLedger {

namespace {

const QString kRupee = QStringLiteral("\u20B9");

// Drops a needless fraction: "150.00" becomes 150 and "150.50" becomes 150.5.
QString plainAmount(const QString &text)
{
    const auto value = parseDecimal(text);
    if (!value)
        return text;
    // A double holds whole numbers exactly up to 2^53, about 9e15, so values below this bound have
    // no rounding error to show.
    if (std::trunc(*value) == *value && std::fabs(*value) < 1e15)
        return integerText(*value);
    return plainNumberText(*value);
}

} // namespace

bool isSettled(const Order &entry)
{
    const auto &parts = entry.modeOfPayment;
    // No parts, an empty list and a first part that is no object all count as not settled. The
    // emptiness test must precede front(), which is undefined on an empty list.
    if (!parts || parts->empty() || !parts->front().is_object())
        return false;
    const Json mode = parts->front().value("mode", Json());
    return mode.is_string() && mode.get<std::string>() == "Settle";
}

QString entryAmountText(const Order &entry)
{
    return twoDecimalsText(entryAmountToEdit(entry));
}

QString entryAmountToEdit(const Order &entry)
{
    if (entry.modeOfPayment) {
        for (const Json &part : *entry.modeOfPayment) {
            // The object test comes first because value() throws on other JSON types.
            if (!part.is_object() || part.value("mode", Json()) != "Credit")
                continue;
            return plainAmount(jsonTextForm(part.value("amount", Json())));
        }
    }
    // A missing total becomes the text "null", which is no number and so passes through unchanged.
    return plainAmount(entry.total.value_or(QStringLiteral("null")));
}

QString entryDateLabel(const Order &entry)
{
    return entry.createdAt ? currentdate(entry.createdAt->toLocalTime()) : QString();
}

BalanceLine balanceLine(std::optional<double> balance)
{
    // An absent balance counts as zero. Rounding before the test matters near zero: -0.004 becomes
    // zero and is a Balance Due, not an advance of 0.00.
    const double value = roundedToTwoDecimals(balance.value_or(0));
    if (value < 0)
        return {true, QStringLiteral("Balance Advance"), twoDecimals(-value)};
    return {false, QStringLiteral("Balance Due"), kRupee + QLatin1Char(' ') + twoDecimals(value)};
}

bool reminderOffered(std::optional<double> balance, const QString &phoneNumber)
{
    // A balance of 0.004 rounds to zero and offers no reminder.
    return balance && roundedToTwoDecimals(*balance) > 0 && isWhatsAppNumber(phoneNumber);
}

QString reminderText(const QString &businessName, double balance)
{
    return QStringLiteral("Dear customer, your credit balance with ") + businessName + QStringLiteral(" is rupees ")
        + twoDecimals(std::fabs(balance))
        + QStringLiteral(". Please pay the amount as soon as possible. Thank you for your business.\n\n"
                         "*Powered by KorvanPOS*");
}

QUrl reminderUrl(const QString &businessName, const QString &phoneNumber, double balance)
{
    // The whole message is encoded here, values and all; "*" may stand in a
    // query as it is, and the chat shows the line between stars in bold.
    const QByteArray link = AppConfig::current().whatsAppUrl.toEncoded() + "91"
        + QUrl::toPercentEncoding(phoneNumber.trimmed())
        + "?text=" + QUrl::toPercentEncoding(reminderText(businessName, balance), "*");
    // Strict mode takes the bytes as already encoded and gives an invalid URL instead of repairing
    // a bad one; launchReminder tests for that.
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

bool launchReminder(const QUrl &url)
{
    if (url.isValid() && QDesktopServices::openUrl(url))
        return true;
    qWarning().noquote() << "Could not launch" << url.toString(QUrl::FullyEncoded);
    return false;
}

std::optional<double> enteredAmount(const QString &text)
{
    const auto amount = parseDecimal(text);
    if (!amount || *amount <= 0)
        return std::nullopt;
    return amount;
}

} // namespace PartyLedger
