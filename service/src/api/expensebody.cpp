/*
 * Checks an expense request and builds the JSON record to store from it. Reading stops at the
 * first bad key, so a body object exists only once its values have passed. The same object then
 * yields either a fresh record or a stored one with the body's values laid over it. The date is
 * held both as text and as an instant, set together or not at all.
 */
#include "api/expensebody.h"

#include <cmath>

#include <QTimeZone>

#include "api/bodyrules.h"
#include "http/httperror.h"

namespace svc {

using namespace bodyrules;

namespace {

// Beyond this a double no longer holds every whole number exactly.
constexpr double kMaxExactWhole = 9007199254740992.0;

QString textOf(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

Json optionalText(const Json &body, const char *key, int maxLength)
{
    // A missing key and an explicit null both come out as null here.
    Json value = body.value(key, Json());
    const QString name = QString::fromUtf8(key);
    if (value.is_null())
        return Json();
    if (!value.is_string())
        reject(name, QStringLiteral("must be a text or null"));
    checkText(textOf(value), name, maxLength);
    return value;
}

// Stored as a number whatever the till sent: a whole amount as an integer, so
// that 40 reads back as 40 and not as 40.0.
Json readAmount(const Json &body)
{
    const QString name = QStringLiteral("amount");
    const Json value = body.value("amount", Json());
    if (value.is_null())
        reject(name, QStringLiteral("is required"));
    std::optional<double> amount;
    if (value.is_number())
        amount = value.get<double>();
    else if (value.is_string() && textOf(value).size() <= kMaxCodeLength)
        amount = decimalOf(textOf(value));
    if (!amount || !std::isfinite(*amount) || *amount <= 0)
        reject(name, QStringLiteral("must be a number above zero"));
    // Money is kept to the paisa, as the expense form takes it.
    checkPaise(*amount, name);
    // 40.0 becomes the integer 40, while 40.5 stays a double. The upper limit also guards the
    // cast, as converting a double outside the range of qint64 is undefined.
    if (std::trunc(*amount) == *amount && *amount <= kMaxExactWhole)
        return Json(qint64(*amount));
    return Json(*amount);
}

} // namespace

std::optional<qint64> ExpenseBody::instantOf(const QString &text, const QTimeZone &localZone)
{
    // The namespace must be spelled out: a bare instantOf would find this method itself and
    // recurse without end.
    return bodyrules::instantOf(text, localZone);
}

ExpenseBody ExpenseBody::read(const Json &body, const QTimeZone &localZone)
{
    // Must come first, since value() throws the JSON library's own type error on anything but an
    // object.
    if (!body.is_object())
        throw BadRequest(QStringLiteral("Request body must be a JSON object"));
    ExpenseBody expense;
    expense.m_header = optionalText(body, "header", kMaxNameLength);
    expense.m_description = optionalText(body, "description", kMaxNoteLength);
    expense.m_modeOfPayment = optionalText(body, "modeOfPayment", kMaxCodeLength);
    expense.m_amount = readAmount(body);

    const Json date = body.value("date", Json());
    if (!date.is_null()) {
        const auto instant = date.is_string() ? instantOf(textOf(date).trimmed(), localZone) : std::nullopt;
        if (!instant)
            reject(QStringLiteral("date"), QStringLiteral("must be an ISO-8601 date-time or null"));
        // The trimmed text is kept, the same one that was just parsed, so reading the stored date
        // later gives the same instant in the same zone.
        expense.m_date = textOf(date).trimmed();
        expense.m_dateMs = instant;
    }

    const Json id = body.value("id", Json());
    if (!id.is_null()) {
        if (!id.is_string())
            reject(QStringLiteral("id"), QStringLiteral("must be a text or null"));
        expense.m_id = textOf(id);
    }
    return expense;
}

Json ExpenseBody::createRecord(const QString &id, const QString &businessId, const QString &createdAt) const
{
    return Json{
        {"_id", id.toStdString()},
        {"header", m_header},
        {"description", m_description},
        {"modeOfPayment", m_modeOfPayment},
        {"amount", m_amount},
        {"date", m_date.value_or(createdAt).toStdString()},
        {"user", businessId.toStdString()},
        {"createdAt", createdAt.toStdString()},
        {"updatedAt", createdAt.toStdString()},
        {"__v", 0},
    };
}

Json ExpenseBody::updateRecord(const Json &stored, const QString &updatedAt) const
{
    // Starting from a copy keeps the keys not set below, such as _id, user and createdAt. The
    // three texts are overwritten even when null, so an update that leaves out "description"
    // clears the stored one.
    Json record = stored;
    record["header"] = m_header;
    record["description"] = m_description;
    record["modeOfPayment"] = m_modeOfPayment;
    record["amount"] = m_amount;
    if (m_date)
        record["date"] = m_date->toStdString();
    record["updatedAt"] = updatedAt.toStdString();
    const Json version = stored.value("__v", Json());
    // A missing or non-integer version restarts at 1; a new record's 0 also becomes 1 on its first
    // update.
    record["__v"] = version.is_number_integer() ? version.get<qint64>() + 1 : 1;
    return record;
}

} // namespace svc
