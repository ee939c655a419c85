#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include "core/models/order.h"

// How the credit ledger shows its entries and the party's balance.
namespace PartyLedger {

// Received from the party: the first payment part's mode is "Settle".
bool isSettled(const Order &entry);

// The amount of the first payment part of mode "Credit", else the entry's
// total, in two decimals: 150.00, 150.50. A text that is no number stays as it is.
QString entryAmountText(const Order &entry);
// The same amount as the "Enter Amount" sheet offers it for editing, as a
// plain number: 150, 150.5.
QString entryAmountToEdit(const Order &entry);

// "5.3.2024 | 2:07 PM" in local time, whatever zone the service wrote.
QString entryDateLabel(const Order &entry);

// The balance line: owed to the business ("Balance Due", with the rupee sign)
// for zero and more, an advance ("Balance Advance", the amount without sign)
// below zero; both to two decimals of the exact balance.
struct BalanceLine
{
    bool advance = false;
    QString label;
    QString amount;
};
BalanceLine balanceLine(std::optional<double> balance);

// A reminder is for a balance due above zero, to a ten-digit number.
bool reminderOffered(std::optional<double> balance, const QString &phoneNumber);

// The WhatsApp click-to-chat link of the payment reminder: the configured
// address, "91" and the ten digits, then the message with every value
// percent-encoded, so no business name can end the text or add a parameter.
QUrl reminderUrl(const QString &businessName, const QString &phoneNumber, double balance);

// The message as the party reads it.
QString reminderText(const QString &businessName, double balance);

// Opens the link through the desktop's handler for links; a refusal is logged
// as "Could not launch <link>" and gives false.
bool launchReminder(const QUrl &url);

// The amount typed into the "Add Amount" or "Enter Amount" sheet: a decimal
// number above zero (white space around it allowed); none for an empty text,
// letters, zero, a negative number or one too large to hold.
std::optional<double> enteredAmount(const QString &text);
// What the sheet says under its field when the text gives no amount.
inline const QString kAmountRequired = QStringLiteral("Enter an amount above zero");

} // namespace PartyLedger
