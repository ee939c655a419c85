#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/support/json.h"

// The expense as the expense form edits it and as the service receives it on
// create and update. The amount stays the text typed; the service stores it
// as a number. Every field is none until set.
struct ExpenseFormInput
{
    std::optional<QString> header{};
    std::optional<QString> amount{};
    std::optional<QString> description{};
    std::optional<QString> modeOfPayment{}; // "Cash" or "Bank Transfer"
    std::optional<QString> id{}; // none for an expense not stored yet
    std::optional<QDateTime> date{};

    // One expense object of the service. The id is the text form of "_id"
    // ("null" when absent); a description or mode the service left out stays
    // none, so the form shows it empty; the date is "date", else "createdAt",
    // so that an edit keeps it. Throws ModelReadError and produces nothing
    // when a value is of the wrong kind.
    static ExpenseFormInput fromMap(const Json &map);

    // The body of the create and update requests: "header", "description",
    // "modeOfPayment", "amount", "id", "date", in this order, each null when
    // none; the date as ISO-8601 text with milliseconds, with "Z" only for a
    // UTC value.
    Json toMap() const;

    // The message under the amount field, or none when the text is a finite
    // decimal number above zero in whole paise (at most two decimals).
    static std::optional<QString> amountError(const QString &text);
};
