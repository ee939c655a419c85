#pragma once

#include <optional>

#include <QString>
#include <QTimeZone>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

// The body of an expense create or update, checked as a whole before anything
// is stored: "header", "description" and "modeOfPayment" texts or null within
// their limits; "amount" a finite number above zero in whole paise, sent as a
// number or as decimal text, stored as a number; "date" an ISO-8601 date-time or null; "id"
// a text or null. Other keys are not kept. Throws BadRequest naming the key.
class ExpenseBody
{
public:
    // A "date" without a zone is the till's wall clock, read in `localZone`: the shop's.
    static ExpenseBody read(const Json &body, const QTimeZone &localZone = QTimeZone::systemTimeZone());

    // The instant an expense "date" text names, in UTC milliseconds: with "Z" or
    // an offset as given, without one in `localZone`, as the tills write their own
    // clock. None for anything else.
    static std::optional<qint64> instantOf(const QString &text,
                                           const QTimeZone &localZone = QTimeZone::systemTimeZone());

    const std::optional<QString> &bodyId() const { return m_id; }
    // The "date" text and its instant, when the body carries one.
    const std::optional<QString> &date() const { return m_date; }
    std::optional<qint64> dateMs() const { return m_dateMs; }

    // A new expense's record. Without a date of its own it is dated `createdAt`.
    Json createRecord(const QString &id, const QString &businessId, const QString &createdAt) const;
    // The stored record with the body's values; without a date in the body it keeps its date.
    Json updateRecord(const Json &stored, const QString &updatedAt) const;

private:
    Json m_header;
    Json m_description;
    Json m_modeOfPayment;
    Json m_amount;
    std::optional<QString> m_date;
    std::optional<qint64> m_dateMs;
    std::optional<QString> m_id;
};

} // namespace svc
