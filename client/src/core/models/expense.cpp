/*
 * Reads an expense entry from parsed JSON, with fromMap handing its tree to fromElement so that
 * both follow the same rules. An entry needs an amount and a date, while its texts may be absent.
 */
#include "core/models/expense.h"

#include "core/models/readfields.h"

using namespace ReadFields;

Expense Expense::fromMap(const Json &map)
{
    return fromElement(JsonDocument::fromJson(map).root());
}

Expense Expense::fromElement(const simdjson::dom::element &value)
{
    const Object map(value);
    Expense expense;
    expense.header = textOrNone(map, "header");
    const auto amount = numberOrNone(map, "amount");
    // Zero is a possible amount, so an absent one throws instead of reading as 0.
    if (!amount)
        throw ModelReadError(QStringLiteral("amount"), QStringLiteral("missing"));
    expense.amount = *amount;
    expense.description = textOrNone(map, "description");
    expense.modeOfPayment = textOrNone(map, "modeOfPayment");
    expense.id = textOrNone(map, "_id");
    // An entry dated by the user keeps that date; older ones only have their creation time.
    expense.date = requiredDateTime(map, isMissing(map, "date") ? "createdAt" : "date");
    integerOrNone(map, "__v");
    return expense;
}
