/*
 * Converts report kinds to their names and prefixed texts and back. Reading compares against the
 * texts that writing produces, so both directions agree.
 */
#include "core/reports/reporttype.h"

#include <array>

namespace {

// reportTypeFromText() finds only what is listed here, so a new kind needs an entry as well as a
// case in reportTypeName().
constexpr std::array kTypes{ReportType::sale,  ReportType::purchase, ReportType::expense,
                            ReportType::stock, ReportType::estimate, ReportType::saleReturn};

} // namespace

QString reportTypeName(ReportType type)
{
    switch (type) {
    case ReportType::sale:
        return QStringLiteral("sale");
    case ReportType::purchase:
        return QStringLiteral("purchase");
    case ReportType::expense:
        return QStringLiteral("expense");
    case ReportType::stock:
        return QStringLiteral("stock");
    case ReportType::estimate:
        return QStringLiteral("estimate");
    case ReportType::saleReturn:
        return QStringLiteral("saleReturn");
    }
    return {};
}

QString reportTypeText(ReportType type)
{
    return QStringLiteral("ReportType.") + reportTypeName(type);
}

// "ReportType.sale" is read as a sale; a bare "sale" gives none.
std::optional<ReportType> reportTypeFromText(const QString &text)
{
    for (const ReportType type : kTypes) {
        if (reportTypeText(type) == text)
            return type;
    }
    return std::nullopt;
}
