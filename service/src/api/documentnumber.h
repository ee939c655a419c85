#pragma once

#include <QString>

#include "store/documentstore.h"

namespace svc::documentnumber {

// The longest number a sale, purchase or estimate may have: every counter
// stays below 2^53, so a till that adds 1 in double precision gets the next one.
constexpr int kMaxDigits = 15;

// A sale's, purchase's or estimate's number: plain decimal digits without a
// leading zero, at most kMaxDigits of them. One number has one text, so the
// unique key on the text is a key on the number.
bool isCountedNumber(const QString &number);
// A sale return's number: its 14-digit time stamp DDMMYYYYHHmmss.
bool isReturnStamp(const QString &number);

// Throws BadRequest naming `key` when `number` is not a number of the kind.
void check(DocumentKind kind, const QString &number, const QString &key);

} // namespace svc::documentnumber
