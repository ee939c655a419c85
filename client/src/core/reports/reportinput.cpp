#include "core/reports/reportinput.h"

#include <QTime>

ApiV1Service::QueryParameters ReportInput::toMap() const
{
    ApiV1Service::QueryParameters query;
    if (startDate)
        query.append({QStringLiteral("start_date"),
                      startDate->toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))});
    if (endDate) {
        // The end day's own last second: on a day that a clock change makes 23 or
        // 25 hours long, midnight plus a day's seconds would miss it.
        const QDateTime lastSecond(endDate->toLocalTime().date(), QTime(23, 59, 59));
        query.append({QStringLiteral("end_date"), lastSecond.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))});
    }
    if (type)
        query.append({QStringLiteral("type"), reportTypeName(*type)});
    return query;
}
