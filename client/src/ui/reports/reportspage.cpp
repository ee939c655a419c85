/*
 * Lets the user choose a report kind and a date range, and carries that choice through validation
 * and a PIN check to the table page. The tiles and date pickers write into m_input, and the
 * validators, the PIN check and the request all read it back. Pressing View starts a coroutine
 * that ends by handing m_input to the cubit. The cubit answers through its changed signal, and
 * render turns the new state into a loading page, an opened table or an error message. The
 * coroutine can outlast the page, so it checks a guard after its waits.
 */
#include "ui/reports/reportspage.h"

#include <exception>
#include <utility>

#include <QCheckBox>
#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

#include "core/net/apierror.h"
#include "core/reports/reportcubit.h"
#include "core/reports/tablearg.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/support/preferences.h"
#include "ui/app/navigator.h"
#include "ui/app/pagenavigation.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customdatepicker.h"
#include "ui/controls/formfield.h"
#include "ui/controls/pagelayout.h"
#include "ui/controls/pinvalidation.h"
#include "ui/controls/uistyle.h"
#include "ui/reports/reportloadingpage.h"

namespace {

const QString kNoKind = QStringLiteral("Please select a report type");

struct Tile
{
    const char *label;
    ReportType type;
    const char *name;
};

const Tile kTiles[] = {
    {"Sale Report", ReportType::sale, "saleTile"},
    {"Sale Return Report", ReportType::saleReturn, "saleReturnTile"},
    {"Purchase Report", ReportType::purchase, "purchaseTile"},
    {"Expense Report", ReportType::expense, "expenseTile"},
    {"Stock Report", ReportType::stock, "stockTile"},
    {"Estimate Report", ReportType::estimate, "estimateTile"},
};

// A tick-box tile: a tap anywhere along it ticks, not only on its box and label.
class ReportTypeTile : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

GlobalServices &services()
{
    return locator().globalServices();
}

// The date part of a local date-time as the service writes its day: 2024-01-15.
QString localDay(const std::optional<QDateTime> &date)
{
    // The text "2024-01-15 09:30:00" is cut to its first ten characters, "2024-01-15". A missing
    // date gives an empty string, which cannot equal a ten-character service day.
    return date ? date->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).left(10) : QString();
}

QFont viewLabelFont()
{
    QFont font = UiStyle::largeTitleFont();
    font.setPointSize(18);
    return font;
}

} // namespace

ReportsPage::ReportsPage(QWidget *parent)
    : QWidget(parent)
    , m_reportCubit(new ReportCubit(this))
{
    setObjectName(QStringLiteral("reportsPage"));
    setAutoFillBackground(true);

    auto *bar = new AppBar(QStringLiteral("Reports"), this);
    bar->setBackButtonVisible(true);
    bar->setTitleCentred(true);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("reportsForm"));
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    for (const Tile &tile : kTiles) {
        auto *box = new ReportTypeTile(QString::fromUtf8(tile.label), m_form);
        box->setObjectName(QString::fromLatin1(tile.name));
        box->setLayoutDirection(Qt::LeftToRight);
        box->setStyleSheet(QStringLiteral("QCheckBox { font-size: 17px; padding: 8px 0; }"));
        const ReportType type = tile.type;
        // A click comes from the user but not from setChecked, so the ticks that showReportType
        // sets do not return here as new choices.
        connect(box, &QCheckBox::clicked, this, [this, type] { _toggleReportType(type); });
        m_tiles.insert(type, box);
        column->addWidget(box);
    }

    const auto dateValidator = [this](const char *message, bool start) {
        return [this, message, start](const std::optional<QDateTime> &) -> std::optional<QString> {
            // The value the field passes in is ignored and m_input is read instead. An empty kind
            // also differs from stock, so the dates are required while no tile is ticked.
            const bool missing = start ? !m_input.startDate : !m_input.endDate;
            if (missing && m_input.type != ReportType::stock)
                return QString::fromUtf8(message);
            return std::nullopt;
        };
    };
    m_startDate = new CustomDatePicker(
        CustomDatePicker::Options{.label = QStringLiteral("Start date"),
                                  .hint = QStringLiteral("dd/mm/yyyy"),
                                  .onChanged =
                                      [this](const QDateTime &day) {
                                          // The date goes into m_input before the field receives
                                          // it, because the validator looks at m_input and not at
                                          // the field's own value.
                                          m_input.startDate = day;
                                          m_startDate->setValue(day);
                                      },
                                  .validator = dateValidator("Please select start date", true)},
        m_form);
    m_startDate->setObjectName(QStringLiteral("startDateField"));
    column->addWidget(m_startDate);
    m_endDate = new CustomDatePicker(
        CustomDatePicker::Options{.label = QStringLiteral("End date"),
                                  .hint = QStringLiteral("dd/mm/yyyy"),
                                  .onChanged =
                                      [this](const QDateTime &day) {
                                          m_input.endDate = day;
                                          m_endDate->setValue(day);
                                      },
                                  .validator = dateValidator("Please select end date", false)},
        m_form);
    m_endDate->setObjectName(QStringLiteral("endDateField"));
    column->addWidget(m_endDate);

    m_view = new CustomButton(
        QStringLiteral("View"), [this] { _onSubmit(); },
        CustomButton::Options{.textStyle = viewLabelFont(), .textColor = QColor(Qt::white)}, m_form);
    m_view->setObjectName(QStringLiteral("viewButton"));
    column->addWidget(m_view, 0, Qt::AlignHCenter);
    column->addStretch(1);

    setBarOverScrolledBody(this, bar, m_form, QStringLiteral("reportsScroll"));

    connect(m_reportCubit, &ReportCubit::changed, this, &ReportsPage::render);
    // After the first frame: reading the store never holds the page up.
    QTimer::singleShot(0, this, &ReportsPage::readPreferences);
}

ReportsPage::~ReportsPage()
{
    // The cubit is a child of the page, so it still exists here; the base class deletes it after
    // this body has run.
    m_reportCubit->close();
}

void ReportsPage::readPreferences()
{
    // Until this has run the three flags hold false, and a table opened from this page takes
    // whatever values they have at that moment.
    m_showName = Preferences::boolValue(PreferenceKeys::showName);
    m_saleGst = Preferences::boolValue(PreferenceKeys::saleGst);
    m_purchaseGst = Preferences::boolValue(PreferenceKeys::purchaseGst);
}

void ReportsPage::_toggleReportType(ReportType type)
{
    // Tapping the ticked kind again clears it. With sale ticked, a tap on sale leaves no kind
    // chosen, while a tap on purchase replaces sale.
    if (m_input.type == type)
        m_input.type.reset();
    else
        m_input.type = type;
    showReportType();
}

void ReportsPage::showReportType()
{
    // The boxes are not exclusive by themselves and the tapped one has already flipped, so setting
    // all of them from m_input.type is what leaves at most one ticked.
    for (auto tile = m_tiles.cbegin(); tile != m_tiles.cend(); ++tile)
        tile.value()->setChecked(m_input.type == tile.key());
    // The stock report needs no dates: their messages go with the choice.
    m_startDate->revalidate();
    m_endDate->revalidate();
}

bool ReportsPage::isServiceDayOnly(const QString &serviceDate, const ReportInput &input)
{
    // For "2024-01-15T09:30:00" the day is "2024-01-15": a range from the 15th to the 15th gives
    // true, one ending on the 16th gives false. A missing date or a shorter service text also
    // gives false, which leads submit to ask for the PIN when one is set.
    const QString day = serviceDate.left(10);
    if (!input.startDate || !input.endDate || day.size() < 10)
        return false;
    return localDay(input.startDate) == day && localDay(input.endDate) == day;
}

void ReportsPage::_onSubmit()
{
    fireAndForget(submit(), QStringLiteral("Viewing a report"));
}

QCoro::Task<> ReportsPage::submit()
{
    // The fields are checked before the kind, so the message about a missing kind appears once the
    // fields themselves are in order.
    if (!FormField::validateAll(m_form))
        co_return;
    if (!m_input.type) {
        services().errorSnackBar(kNoKind);
        co_return;
    }

    // The page may be destroyed during a wait. The pointer then reads null and the coroutine
    // leaves before it touches a member.
    QPointer guard(this);
    bool pinSet = false;
    QString serviceDate;
    try {
        pinSet = co_await m_pinService.pinStatus();
        if (!guard)
            co_return;
        serviceDate = co_await m_reportService.getCurrentDate();
    } catch (const ApiError &error) {
        qInfo().noquote() << "reports: the PIN status or the service's date was not read:" << error.what();
        // The HTTP client has shown the service's own message; say something when it sent none.
        if (guard && !error.serviceMessage())
            services().errorSnackBar(QStringLiteral("The service could not be reached: ") + error.description());
        co_return;
    } catch (const std::exception &error) {
        qWarning().noquote() << "reports: the PIN status or the service's date could not be read:" << error.what();
        if (guard)
            services().errorSnackBar(QStringLiteral("The service's answer could not be read"));
        co_return;
    }
    if (!guard)
        co_return;

    // A stock report without dates does not count as the service's day, so it asks for the PIN too
    // when one is set.
    if (pinSet && !isServiceDayOnly(serviceDate, m_input)) {
        const std::optional<bool> answer = co_await PinValidation::showPinDialog(this);
        // An empty answer differs from true just as false does, so a dialog that ends without an
        // answer stops the report.
        if (!guard || answer != true)
            co_return;
    }
    // The result is not awaited here; it arrives as a state change that render handles.
    fireAndForget(m_reportCubit->getReport(m_input), QStringLiteral("Fetching a report"));
}

void ReportsPage::render()
{
    const ReportState &state = m_reportCubit->state();
    if (std::holds_alternative<ReportLoading>(state)) {
        Navigator *navigator = PageNavigation::navigator();
        if (!navigator)
            return;
        // A loading page left from an earlier request goes first, since m_loadingPage can track
        // one page at a time.
        closeLoadingPage();
        auto *page = new ReportLoadingPage;
        m_loadingPage = page;
        // The lambda captures nothing and takes both pointers as parameters. Parameters are kept
        // in the coroutine's frame, while captures would vanish with the temporary lambda at the
        // end of this statement.
        fireAndForget(
            [](Navigator *navigator, QWidget *page) -> QCoro::Task<> {
                co_await navigator->push(page, ReportLoadingPage::kRoute);
            }(navigator, page),
            QStringLiteral("Showing the report loading page"));
        return;
    }
    if (std::holds_alternative<ReportsView>(state)) {
        // The loading page must go before the table opens: with the table on top, closeLoadingPage
        // would leave it in place.
        closeLoadingPage();
        _handleReportsView();
        return;
    }
    if (const auto *error = std::get_if<ReportError>(&state)) {
        closeLoadingPage();
        if (!error->reported)
            services().errorSnackBar(error->message);
    }
}

void ReportsPage::closeLoadingPage()
{
    Navigator *navigator = PageNavigation::navigator();
    // The pointer is copied and cleared before anything is popped, so a second call finds nothing
    // to close. It also reads null if the page has already been destroyed.
    ReportLoadingPage *page = m_loadingPage;
    m_loadingPage = nullptr;
    if (!navigator || !page)
        return;
    // Only the loading page goes: a page that came over it is not the chooser's to close.
    if (navigator->topPage() == page)
        navigator->pop();
    else
        qWarning() << "reports: the loading page is not on top and stays";
}

void ReportsPage::_handleReportsView()
{
    const auto *view = std::get_if<ReportsView>(&m_reportCubit->state());
    if (!view || !m_input.type)
        return;
    tableArg argument;
    argument.reportType = reportTypeText(*m_input.type);
    argument.showName = m_showName;
    argument.saleGst = m_saleGst;
    argument.purchaseGst = m_purchaseGst;
    // The state sets exactly one list.
    if (view->expenses)
        argument.expenses = view->expenses;
    else if (view->orders)
        argument.orders = view->orders;
    else if (view->products)
        argument.products = view->products;
    else
        return;
    PageNavigation::open(QStringLiteral("/table_page"), std::move(argument));
}
