#pragma once

#include <QCoro/QCoroTask>

#include "core/reports/reportinput.h"
#include "core/reports/reportservice.h"
#include "core/reports/reportstate.h"
#include "core/support/cubit.h"

// Fetches one report for the report chooser. Each getReport emits
// ReportLoading at once, then ReportsView with the parsed list of the kind,
// or ReportError when the request failed or its reply could not be read, so
// no failure leaves the chooser loading.
class ReportCubit : public StateCubit<ReportState>
{
    Q_OBJECT

public:
    explicit ReportCubit(QObject *parent = nullptr);

    // The stock report asks for no dates; every other kind sends the input's range.
    QCoro::Task<> getReport(ReportInput input);

private:
    const ReportService m_service{};
};
