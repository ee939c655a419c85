/*
 * Converts one expense between the service's JSON and the optional texts a form edits, and checks
 * the amount typed. fromMap and toMap are not mirror images: the id is read from "_id" but written
 * as "id".
 */
#include "core/expenses/expenseforminput.h"

#include <cmath>

#include "core/models/readfields.h"
#include "core/models/writefields.h"
#include "core/support/datetimetext.h"
#include "core/support/numbertext.h"

using namespace ReadFields;
using namespace WriteFields;

namespace {

std::optional<QString> textFormOrNone(const Object &map, const char *key)
{
    if (isMissing(map, key))
        return std::nullopt;
    return textForm(map, key);
}

std::optional<QDateTime> readDate(const Object &map)
{
    // The key is settled before any value is read, so a "date" that is present but malformed is
    // not replaced by "createdAt".
    const char *key = isMissing(map, "date") ? "createdAt" : "date";
    if (isMissing(map, key))
        return std::nullopt;
    return requiredDateTime(map, key);
}

} // namespace

ExpenseFormInput ExpenseFormInput::fromMap(const Json &value)
{
    const JsonDocument document = JsonDocument::fromJson(value);
    const Object map(document.root());
    ExpenseFormInput input;
    input.header = textOrNone(map, "header");
    input.description = textFormOrNone(map, "description");
    input.modeOfPayment = textFormOrNone(map, "modeOfPayment");
    input.amount = textFormOrNone(map, "amount");
    input.id = textForm(map, "_id");
    input.date = readDate(map);
    return input;
}

Json ExpenseFormInput::toMap() const
{
    Json map = Json::object();
    map["header"] = orNull(header);
    map["description"] = orNull(description);
    map["modeOfPayment"] = orNull(modeOfPayment);
    map["amount"] = orNull(amount);
    map["id"] = orNull(id);
    map["date"] = dateTimeOrNull(date, DateTimeSeparator::T);
    return map;
}

std::optional<QString> ExpenseFormInput::amountError(const QString &text)
{
    const std::optional<double> value = parseDecimal(text);
    // The finite check has to stay: infinity is above zero and NaN fails every comparison, so `<=
    // 0` would stop neither. "0" and "-5" end here, while "12.345" goes on to the paise check.
    if (!value || !std::isfinite(*value) || *value <= 0)
        return QStringLiteral("Please enter an amount above zero");
    // Money is kept in rupees and paise.
    if (!isWholePaise(*value))
        return QStringLiteral("Please enter at most two decimals");
    return std::nullopt;
}
