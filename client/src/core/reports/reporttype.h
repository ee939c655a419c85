#pragma once

#include <optional>

#include <QString>

// The kinds of report the chooser offers.
enum class ReportType { sale, purchase, expense, stock, estimate, saleReturn };

// The kind's name as the report request sends it ("sale", "saleReturn").
QString reportTypeName(ReportType type);

// The kind as the report table compares it ("ReportType.sale").
QString reportTypeText(ReportType type);

// The kind whose text form is `text`, if any.
std::optional<ReportType> reportTypeFromText(const QString &text);
