#pragma once

#include <QString>

#include <optional>
#include <string_view>

// Number texts shared by every model writer, screen and document.

// Exactly two decimals, rounded from the exact binary value with exact ties
// away from zero: 12.5 -> "12.50", 0.125 -> "0.13", 1.005 -> "1.00".
QString twoDecimals(double value);

// A stored decimal text as the amount a person reads: two decimals ("85" ->
// "85.00", "117.98819999999999" -> "117.99"); a text that is no number
// ("null", "") stays as it is.
QString twoDecimalsText(const QString &text);

// The value written with two decimals and read back.
double roundedToTwoDecimals(double value);

// Whether an amount is in whole paise: its shortest text, the one that reads
// back as the same double, has at most two decimals ("12.50" yes, "12.345" no).
bool isWholePaise(double value);

// The shortest text that reads back as the same double, always with a point
// or an exponent: 2 -> "2.0", 3 * 1.1 -> "3.3000000000000003", 1e-7 -> "1e-7".
QString plainNumberText(double value);

// A whole number without a point; a double is cut towards zero.
QString integerText(qint64 value);
QString integerText(double value);

// Rounds a quantity to `places` decimals, halves away from zero, without
// passing through an integer type (so huge values cannot overflow).
double roundToDecimalPlaces(double value, int places = 4);

// Reads a decimal number: surrounding white space, a sign and an exponent are
// accepted; anything else, and every non-finite result ("nan", "inf",
// "1e400"), gives none.
std::optional<double> parseDecimal(const QString &text);
// The same reading of a text's UTF-8 bytes.
std::optional<double> parseDecimal(std::string_view utf8);

// A text that reads as a whole number once trimmed: an optional sign, then
// decimal digits or 0x with hexadecimal digits, within the signed 64-bit
// range. Type-ahead fields ask nothing for such a text: it is a phone number,
// an amount or a code, never a name.
bool readsAsWholeNumber(const QString &typed);
