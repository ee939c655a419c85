/*
 * Decides whether a text can serve as a document's number, by one rule for sale returns and
 * another for the other kinds; a failed test is rejected under the caller's key.
 */
#include "api/documentnumber.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "api/bodyrules.h"

namespace svc::documentnumber {

bool isCountedNumber(const QString &number)
{
    // One leading digit plus up to 14 more makes the 15 of kMaxDigits; a lone 0 is refused.
    static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]{0,%1}$").arg(kMaxDigits - 1));
    return pattern.match(number).hasMatch();
}

bool isReturnStamp(const QString &number)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{2})([0-9]{2})([0-9]{4})([0-9]{2})([0-9]{2})([0-9]{2})$"));
    const auto match = pattern.match(number);
    if (!match.hasMatch())
        return false;
    const auto part = [&](int group) { return match.capturedView(group).toInt(); };
    // Groups run day, month, year, but QDate takes the year first. 31022024101500 matches the
    // pattern and is refused here, since February has no 31st.
    return QDate(part(3), part(2), part(1)).isValid() && QTime(part(4), part(5), part(6)).isValid();
}

void check(DocumentKind kind, const QString &number, const QString &key)
{
    if (kind == DocumentKind::SaleReturn) {
        if (!isReturnStamp(number))
            bodyrules::reject(key, QStringLiteral("must be the return's time stamp DDMMYYYYHHmmss"));
        return;
    }
    if (!isCountedNumber(number))
        bodyrules::reject(
            key, QStringLiteral("must be a whole number of 1 to %1 digits without a leading zero").arg(kMaxDigits));
}

} // namespace svc::documentnumber
