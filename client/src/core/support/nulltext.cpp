/*
 * Treats an absent text and the exact, case-sensitive text "null" alike; the optional overloads
 * check for absence before dereferencing.
 */
#include "core/support/nulltext.h"

namespace {
const QLatin1String kNull("null");
} // namespace

QString nullText()
{
    return kNull;
}

QString textOrNull(const std::optional<QString> &text)
{
    // An empty text counts as present and stays empty.
    return text ? *text : nullText();
}

bool isNullText(const QString &text)
{
    return text == kNull;
}

bool isNullText(const std::optional<QString> &text)
{
    return !text || isNullText(*text);
}

bool isEmptyOrNullText(const QString &text)
{
    return text.isEmpty() || isNullText(text);
}

bool isEmptyOrNullText(const std::optional<QString> &text)
{
    return !text || isEmptyOrNullText(*text);
}
