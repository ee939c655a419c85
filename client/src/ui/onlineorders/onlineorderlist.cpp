/*
 * Shows the online orders as a grid of cards, narrowed by status or by dates, and lets an order be
 * accepted or rejected from its card. m_allOrders holds what the last good load brought, less the
 * orders settled since; m_shownOrders is the part on screen and is worked out from it. Handlers
 * change these fields and then call render(), which copies them into the widgets. The network
 * calls are coroutines that raise m_isLoading, render, await, check that the screen still exists,
 * then lower the flag and render again.
 */
#include "ui/onlineorders/onlineorderlist.h"

#include <algorithm>

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/net/apiv1service.h"
#include "core/onlineorders/onlineorderfilters.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/datepickerdialog.h"
#include "ui/controls/loadingpages.h"
#include "ui/onlineorders/onlineorderlistmodel.h"

namespace {

// These texts also stand for "no date picked": pickDate() compares the fields with them before it
// filters, so each field holds either its placeholder or a yyyy-MM-dd date.
const QString kStartPlaceholder = QStringLiteral("Start date");
const QString kEndPlaceholder = QStringLiteral("End date");
// Declarations without a selector: each use wraps them in one, so the box style does not spread to
// child widgets of another kind.
const QString kBoxStyle = QStringLiteral("background: white; border: 0.5px solid #9E9E9E; border-radius: 10px;");

QPushButton *dateBox(const QString &name, QWidget *parent)
{
    auto *box = new QPushButton(parent);
    box->setObjectName(name);
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(QStringLiteral("QPushButton { %1 color: #757575; }").arg(kBoxStyle));
    return box;
}

// Reading failures the interceptor does not show: a reply of the wrong shape.
void reportUnreadable(const ModelReadError &error)
{
    locator().globalServices().errorSnackBar(
        QStringLiteral("Could not read the online orders: %1").arg(QString::fromUtf8(error.what())));
}

} // namespace

OnlineOrderList::OnlineOrderList(QWidget *parent)
    : QWidget(parent)
    , m_selectedStatus(OnlineOrderFilters::kAll)
    , m_startDate(kStartPlaceholder)
    , m_endDate(kEndPlaceholder)
{
    setObjectName(QStringLiteral("onlineOrderList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("Order Lists"), this);
    bar->setTitleCentred(true);
    bar->setBackButtonVisible(true);
    layout->addWidget(bar);

    m_body = new LoadingPages(this);
    m_contentPage = new QWidget(m_body);
    auto *content = new QVBoxLayout(m_contentPage);
    content->setContentsMargins(12, 12, 12, 0);
    content->setSpacing(12);

    m_filterBox = new QFrame(m_contentPage);
    m_filterBox->setObjectName(QStringLiteral("filterBox"));
    m_filterBox->setStyleSheet(QStringLiteral("QFrame#filterBox { %1 }").arg(kBoxStyle));
    auto *filterLayout = new QHBoxLayout(m_filterBox);
    filterLayout->setContentsMargins(5, 5, 5, 5);
    m_statusBox = new QComboBox(m_filterBox);
    m_statusBox->setObjectName(QStringLiteral("statusFilter"));
    m_statusBox->addItems(OnlineOrderFilters::statusNames());
    m_statusBox->setFrame(false);
    m_statusBox->setStyleSheet(QStringLiteral(
        "QComboBox { background: white; color: black; border: none; padding-left: 8px; }"
        "QComboBox::drop-down { border: none; width: 28px; }"
        "QComboBox::down-arrow { image: url(:/assets/icon/arrow_drop_down.svg); width: 24px; height: 24px; }"));
    filterLayout->addWidget(m_statusBox);
    // textActivated is sent only for a choice by the user, also when the same entry is chosen
    // again; choosing the all-orders entry twice therefore loads twice.
    connect(m_statusBox, &QComboBox::textActivated, this, &OnlineOrderList::onStatusChosen);
    content->addWidget(m_filterBox, 0, Qt::AlignHCenter);

    m_dateRow = new QWidget(m_contentPage);
    auto *dateLayout = new QHBoxLayout(m_dateRow);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->setSpacing(16);
    m_startBox = dateBox(QStringLiteral("startDateBox"), m_dateRow);
    m_endBox = dateBox(QStringLiteral("endDateBox"), m_dateRow);
    dateLayout->addStretch(1);
    dateLayout->addWidget(m_startBox);
    dateLayout->addWidget(m_endBox);
    dateLayout->addStretch(1);
    connect(m_startBox, &QPushButton::clicked, this,
            [this] { fireAndForget(pickDate(true), QStringLiteral("pick the start date")); });
    connect(m_endBox, &QPushButton::clicked, this,
            [this] { fireAndForget(pickDate(false), QStringLiteral("pick the end date")); });
    content->addWidget(m_dateRow);

    m_listOrEmpty = new QStackedWidget(m_contentPage);
    m_model = new OnlineOrderListModel(this);
    m_view = new QListView(m_listOrEmpty);
    m_view->setObjectName(QStringLiteral("ordersView"));
    m_view->setModel(m_model);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
    m_delegate = new OnlineOrderDelegate(
        [this](int row, OnlineOrderDelegate::Part part) { onPart(row, static_cast<int>(part)); }, this);
    m_view->setItemDelegate(m_delegate);
    m_view->viewport()->installEventFilter(this);
    m_listOrEmpty->addWidget(m_view);
    m_empty = new QLabel(QStringLiteral("No data found!"), m_listOrEmpty);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    QFont emptyFont = m_empty->font();
    emptyFont.setPointSize(15);
    m_empty->setFont(emptyFont);
    m_listOrEmpty->addWidget(m_empty);
    content->addWidget(m_listOrEmpty, 1);
    m_body->setContent(m_contentPage);
    layout->addWidget(m_body, 1);

    // Puts the starting fields into the widgets. The load comes last because a QCoro task runs at
    // once up to its first suspension, and getOrderHistory() renders before that, so all widgets
    // must exist by then.
    render();
    fireAndForget(getOrderHistory(), QStringLiteral("load online orders"));
}

OnlineOrderList::~OnlineOrderList() = default;

void OnlineOrderList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitLayout();
}

bool OnlineOrderList::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's width is known only once the view is laid out, and changes with its scroll bar.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fitLayout();
    return QWidget::eventFilter(watched, event);
}

// Sizes come from the whole window, except the card width, which comes from the list's viewport. A
// 1300 x 800 window gives a filter box of 812 x 40, date boxes of 382 x 40 with 14 px text, and a
// card height of 307.
void OnlineOrderList::fitLayout()
{
    const QWidget *top = window() ? window() : this;
    const int height = top->height();
    const int width = top->width();
    // Boxes and cards grow with the window, within what a small laptop still shows.
    const int boxHeight = qMax(height / 20, 34);
    m_filterBox->setFixedSize(qMax(int(width / 1.6), 280), boxHeight);
    for (QPushButton *box : {m_startBox, m_endBox}) {
        box->setFixedSize(qMax(int(width / 3.4), 140), boxHeight);
        QFont font = box->font();
        font.setPixelSize(qMax(height / 55, 12));
        box->setFont(font);
    }
    const int bar = m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    // The scroll bar's width is taken off whether or not the bar shows, so two columns fit either
    // way. A viewport of 1256 px with a 16 px bar gives cards of (1256 - 16 - 4) / 2 = 618 px;
    // under 300 px the minimum wins.
    const int cardWidth = qMax((m_view->viewport()->width() - bar - 4) / 2, 300);
    const int cardHeight = qMax(int(height / 2.6), 220);
    if (cardWidth == m_delegate->cardWidth())
        return;
    m_delegate->setCardSize(cardWidth, cardHeight, qMax(height, 600));
    m_view->doItemsLayout();
}

void OnlineOrderList::render()
{
    if (m_isLoading)
        m_body->showLoading();
    else
        m_body->showContent();
    {
        // Setting the text in code must not come back as a choice by the user; the end of the
        // inner block lets the signals through again.
        const QSignalBlocker quiet(m_statusBox);
        m_statusBox->setCurrentText(m_selectedStatus);
    }
    m_dateRow->setVisible(m_showDateFilter);
    m_startBox->setText(m_startDate);
    m_endBox->setText(m_endDate);
    m_model->setOrders(m_shownOrders, m_selectedStatus == OnlineOrderFilters::kPending);
    m_listOrEmpty->setCurrentWidget(m_shownOrders.isEmpty() ? static_cast<QWidget *>(m_empty) : m_view);
}

QCoro::Task<> OnlineOrderList::getOrderHistory()
{
    m_isLoading = true;
    render();
    // After the await no member may be touched until this pointer has been checked, since the
    // screen can be destroyed while the reply is under way.
    QPointer guard(this);
    std::optional<QList<OnlineOrder>> loaded;
    try {
        loaded = co_await OrderServices::orderHistory();
    } catch (const ApiError &error) {
        // The HTTP client's interceptor has shown the service's message.
        qInfo().noquote() << "Online orders not loaded:" << error.description();
    } catch (const ModelReadError &error) {
        if (guard)
            reportUnreadable(error);
    }
    if (!guard)
        co_return;
    // Whatever came back, the spinner goes: a failed load keeps the list there was.
    if (loaded) {
        // The reply's last order comes first on screen. m_allOrders is copied before the list is
        // moved into m_shownOrders, as a moved-from list can no longer be relied on.
        std::reverse(loaded->begin(), loaded->end());
        m_allOrders = *loaded;
        m_shownOrders = std::move(*loaded);
    }
    m_isLoading = false;
    render();
}

// The all-orders choice shows the list in hand at once and also loads a new one; the other choices
// only filter what was loaded before, without a request.
void OnlineOrderList::onStatusChosen(const QString &status)
{
    m_selectedStatus = status;
    if (status == OnlineOrderFilters::kAll) {
        m_showDateFilter = true;
        m_shownOrders = m_allOrders;
        render();
        fireAndForget(getOrderHistory(), QStringLiteral("load online orders"));
        return;
    }
    // Pending and confirmed orders are looked at now, not by their dates.
    m_showDateFilter = status != OnlineOrderFilters::kPending && status != OnlineOrderFilters::kConfirmed;
    filterData();
}

void OnlineOrderList::filterData()
{
    // Filtering starts from m_allOrders, not from the orders on show, so changing from one status
    // to another loses nothing.
    m_shownOrders = OnlineOrderFilters::filterData(m_allOrders, m_selectedStatus);
    render();
}

void OnlineOrderList::dateFilterData()
{
    m_shownOrders = OnlineOrderFilters::dateFilterData(m_allOrders, m_startDate, m_endDate);
    render();
}

// Sets one end of the date range. A picker that gives no date changes nothing; the first date
// picked only updates its field, and the filter runs once both are set. Picking the 10th and the
// 12th stores the 9th and the 13th.
QCoro::Task<> OnlineOrderList::pickDate(bool start)
{
    QPointer guard(this);
    // The leading :: is needed: inside the class, the plain name means this method.
    const std::optional<QDate> picked = co_await ::pickDate(this, QDate::currentDate(), QDate(2000, 1, 1),
                                                            QDate(2101, 1, 1));
    if (!guard || !picked)
        co_return;
    // The bounds are kept a day outside the picked days, so both picked days count.
    if (start)
        m_startDate = picked->addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    else
        m_endDate = picked->addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    render();
    if (m_startDate != kStartPlaceholder && m_endDate != kEndPlaceholder)
        dateFilterData();
}

// Clicks are dropped while a request runs, so a second tap cannot send the same order again, and
// the row must still exist in the model.
void OnlineOrderList::onPart(int row, int part)
{
    if (m_isLoading || row < 0 || row >= m_model->rowCount())
        return;
    const auto which = static_cast<OnlineOrderDelegate::Part>(part);
    if (which == OnlineOrderDelegate::Part::Card
        || !m_model->index(row).data(OnlineOrderListModel::ActionsRole).toBool())
        return;
    const QString id = m_model->orderAt(row).id.value_or(QString());
    fireAndForget(settle(id, row, which == OnlineOrderDelegate::Part::Accept),
                  which == OnlineOrderDelegate::Part::Accept ? QStringLiteral("accept online order")
                                                             : QStringLiteral("reject online order"));
}

// The id is taken by value, as the coroutine outlives the caller's string. The position is where
// the card was at the click and serves only as a first guess afterwards.
QCoro::Task<> OnlineOrderList::settle(QString id, int position, bool accept)
{
    m_isLoading = true;
    render();
    QPointer guard(this);
    bool done = false;
    try {
        if (accept)
            co_await m_orderStatus.orderAcceptAll(id);
        else
            co_await m_orderStatus.orderRejectAll(id);
        done = true;
    } catch (const ApiError &error) {
        qInfo().noquote() << "Online order not changed:" << error.description();
    } catch (const ModelReadError &error) {
        if (guard)
            reportUnreadable(error);
    } catch (const MissingIdError &error) {
        // Nothing was sent: an order the service listed without its id cannot be named.
        qWarning().noquote() << "Online order not changed:" << error.what();
        if (guard)
            locator().globalServices().errorSnackBar(error.text());
    }
    if (!guard)
        co_return;
    // A failed request leaves the order where it was; the spinner goes either way.
    if (done) {
        // Guards against the shown list having changed during the request. If the click was on row
        // 2 and another order sits there now, the ids differ and the order is removed by id
        // instead. m_allOrders loses it too, or the next filtering would bring it back.
        if (position < m_shownOrders.size() && m_shownOrders.at(position).id == id)
            m_shownOrders.removeAt(position);
        else
            // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
            m_shownOrders.removeIf([&](const OnlineOrder &order) { return order.id == id; });
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
        m_allOrders.removeIf([&](const OnlineOrder &order) { return order.id == id; });
    }
    m_isLoading = false;
    render();
}
