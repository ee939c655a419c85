#pragma once

#include <optional>

#include <QString>

class QTimeZone;

namespace svc::bodyrules {

// Limits every request body is held to, so a stored record stays one the tills
// can show, print and add up.
constexpr int kMaxNameLength = 200; // names of products, dishes, people and shops
constexpr int kMaxNoteLength = 500; // addresses and other free texts
constexpr int kMaxCodeLength = 64; // ids, codes, numbers and marks written as text
constexpr double kMaxAmount = 1.0e9; // prices, amounts, tax parts, stock
constexpr double kMaxQuantity = 1.0e6; // how many of a thing a line, entry or component holds
constexpr double kMaxRate = 100.0; // a percentage

// What is wrong with a text, if anything: too long, or holding a control character.
std::optional<QString> textProblem(const QString &text, int maxLength);
// What is wrong with a number, if anything: not finite, below `low` or above `high`.
std::optional<QString> rangeProblem(double value, double low, double high);

// An amount in whole paise, rounded as the tills show amounts (two decimals,
// exact ties away from zero); an amount too large for that counts as the largest.
qint64 paiseOf(double amount);
// What is wrong with an amount of money, if anything: not finite, above
// `high`, or negative once rounded to the paisa. A tax part the tills round
// from a zero rate may read "-0.00", which is no amount below zero.
std::optional<QString> amountProblem(double value, double high = kMaxAmount);
// Whether an amount is written with at most two decimals, as money is kept.
bool isWholePaise(double amount);
// What is wrong with an amount the tills type or work out to the paisa (a
// payment row, a discount, an expense), if anything: not finite, below zero,
// above `high`, or a fraction of a paisa.
std::optional<QString> paiseProblem(double value, double high = kMaxAmount);
// Two decimals, as a message shows an amount.
QString amountText(double amount);

// `name` is the key or path shown in the message, without quotes.
[[noreturn]] void reject(const QString &name, const QString &problem);
// Throw BadRequest ("\"name\" problem") when the value breaks its limits.
void checkText(const QString &text, const QString &name, int maxLength);
void checkRange(double value, const QString &name, double low, double high);
void checkAmount(double value, const QString &name, double high = kMaxAmount);
void checkPaise(double value, const QString &name, double high = kMaxAmount);

// A strict decimal after trimming: digits with an optional sign, point and
// exponent. Never "nan", "inf", hex or thousands separators.
std::optional<double> decimalOf(const QString &text);
bool isDecimalText(const QString &text);
// The texts a till writes for "no value" in an amount: "" and "null". A text of
// blanks is neither that nor a number.
bool isNoValueText(const QString &text);
// Texts the till reads as a date-time: a date, optionally a time after "T" or a
// space with seconds and a fraction, optionally "Z" or an offset.
bool isDateTimeText(const QString &text);
// The instant an ISO-8601 date-time text names, in UTC milliseconds: with "Z" or
// an offset as given, without one as a wall-clock time in `localZone`. A date
// alone is its midnight. None for anything else.
std::optional<qint64> instantOf(const QString &text, const QTimeZone &localZone);
// The form the tills make a kotId in, from their local time: "2024-03-05
// 14:07:09.123", three more digits when there are microseconds; a real date and time.
bool isKotIdText(const QString &text);

} // namespace svc::bodyrules
