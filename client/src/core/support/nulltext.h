#pragma once

#include <QString>

#include <optional>

// The wire's way of saying "no value": a value the service left out, or sent
// as null, reads as the text "null", and writers and screens test for it.

// The text an absent value reads as.
QString nullText();
// The text, or "null" when there is none.
QString textOrNull(const std::optional<QString> &text);

// Exactly the text "null".
bool isNullText(const QString &text);
// No text, or the text "null".
bool isNullText(const std::optional<QString> &text);
// The empty text or "null".
bool isEmptyOrNullText(const QString &text);
// No text, the empty text or "null": nothing to show or compute with.
bool isEmptyOrNullText(const std::optional<QString> &text);
