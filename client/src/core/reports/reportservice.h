#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "core/net/apiresponse.h"
#include "core/reports/reportinput.h"

// The report calls of the service. Stateless; one request per call; a failed
// request throws ApiError.
class ReportService
{
public:
    // GET "/report" with the input's query: the documents or expenses of the range.
    QCoro::Task<ApiResponse> getAllReport(ReportInput input) const;
    // GET "/report?type=report": the stock, with no dates.
    QCoro::Task<ApiResponse> getStockReport() const;
    // The service's "date" text, which begins with its current day as
    // yyyy-MM-dd. Throws std::runtime_error when "date" is not a text.
    QCoro::Task<QString> getCurrentDate() const;
};
