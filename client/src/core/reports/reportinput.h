#pragma once

#include <optional>

#include <QDateTime>

#include "core/net/apiv1service.h"
#include "core/reports/reporttype.h"

// What the report chooser asks for: a kind and the first and last day of the
// range, each a picked day at 00:00 local time. Empty until the user chooses.
struct ReportInput
{
    std::optional<QDateTime> startDate{};
    std::optional<QDateTime> endDate{};
    std::optional<ReportType> type{};

    // The query of the report request, in this order: "start_date" (the start as
    // a UTC instant, "2024-01-14T18:30:00.000Z"), "end_date" (the last second of
    // the end day as local wall-clock time without a zone,
    // "2024-01-15T23:59:59.000") and "type" (the kind's name). A value that is
    // not set is left out.
    ApiV1Service::QueryParameters toMap() const;
};
