#pragma once

#include <QString>
#include <QStringList>

#include "core/models/user.h"

// Texts the documents share.

// The A4 invoice's shop address: the receipt's pieces, trimmed, the empty
// ones left out. No address gives no lines.
QStringList a4AddressLines(const User &user);

// The roll receipt's shop address: the first four comma-separated pieces with
// the brackets and the key labels taken out, blanks kept.
QStringList receiptAddressLines(const User &user);

// The text followed by blanks and cut to 30 characters.
QString paddedTo30(const QString &text);

// The phone number in decimal digits, empty when there is none.
QString phoneText(const User &user);

// The text, or empty when there is none.
QString textOrEmpty(const std::optional<QString> &text);
