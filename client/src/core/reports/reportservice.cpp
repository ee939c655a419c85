/*
 * Requests the report documents, the stock report and the current day from the service. The two
 * report calls pass the reply on unread, while getCurrentDate() checks its shape before taking the
 * text out.
 */
#include "core/reports/reportservice.h"

#include <stdexcept>

#include "core/net/apiv1service.h"
#include "core/support/json.h"

QCoro::Task<ApiResponse> ReportService::getAllReport(ReportInput input) const
{
    co_return co_await ApiV1Service::getDocument(QStringLiteral("/report"), input.toMap());
}

QCoro::Task<ApiResponse> ReportService::getStockReport() const
{
    co_return co_await ApiV1Service::getDocument(QStringLiteral("/report?type=report"));
}

QCoro::Task<QString> ReportService::getCurrentDate() const
{
    const ApiResponse reply = co_await ApiV1Service::getRequest(QStringLiteral("/current-date"));
    if (!reply.data.is_object())
        throw std::runtime_error("the current date reply is not an object");
    const auto date = reply.data.find("date");
    // Only the type is checked: an empty text passes, so the caller has to check the day it
    // parses.
    if (date == reply.data.end() || !date->is_string())
        throw std::runtime_error("the current date reply has no \"date\" text");
    co_return QString::fromStdString(date->get<std::string>());
}
