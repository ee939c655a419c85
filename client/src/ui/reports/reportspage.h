#pragma once

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/reports/reportinput.h"
#include "core/reports/reportservice.h"
#include "core/session/pinservice.h"

class CustomButton;
class CustomDatePicker;
class QCheckBox;
class ReportCubit;
class ReportLoadingPage;

// "/reports_page": the report chooser. The user ticks one of six kinds, picks
// a range and presses "View"; with a PIN lock set, a range other than the
// service's current day asks for the PIN first. A full-screen loading page
// covers the chooser while the report loads; the table then opens on
// "/table_page" above the chooser, which keeps its choices. A failed report
// closes the loading page and leaves the choices as they were.
class ReportsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ReportsPage(QWidget *parent = nullptr);
    ~ReportsPage() override;

    const ReportInput &input() const { return m_input; }
    // The three column preferences, once read.
    bool showName() const { return m_showName; }
    bool saleGst() const { return m_saleGst; }
    bool purchaseGst() const { return m_purchaseGst; }

    // Whether the range is the service's day only: the first ten characters of
    // the service's date text against the start and end written as local dates.
    static bool isServiceDayOnly(const QString &serviceDate, const ReportInput &input);

private:
    void readPreferences();
    void _toggleReportType(ReportType type);
    void showReportType();
    void _onSubmit();
    QCoro::Task<> submit();
    void render();
    void _handleReportsView();
    void closeLoadingPage();

    ReportCubit *m_reportCubit;
    ReportInput m_input;
    PinService m_pinService;
    const ReportService m_reportService{};
    bool m_showName = false;
    bool m_saleGst = false;
    bool m_purchaseGst = false;

    QWidget *m_form;
    QMap<ReportType, QCheckBox *> m_tiles;
    CustomDatePicker *m_startDate;
    CustomDatePicker *m_endDate;
    CustomButton *m_view;
    QPointer<ReportLoadingPage> m_loadingPage;
};
