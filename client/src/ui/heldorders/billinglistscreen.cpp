/*
 * Shows the held orders as a grid of cards and carries out what is pressed on them, from editing
 * and deleting to printing and checkout. A load or search goes to the cubit, its changed signal
 * runs render(), render() copies the orders into m_bills, and showBills() filters them into the
 * model. Presses come back from the delegate through onPart(), which opens a page or starts a
 * coroutine. The refresh timer follows two flags: m_refreshWanted says whether it should run,
 * m_covered whether a later page hides the board. Coroutines can outlast the board, so those that
 * use it after an await hold a QPointer and check it first.
 */
#include "ui/heldorders/billinglistscreen.h"

#include <exception>
#include <tuple>
#include <utility>

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/documents/documenterror.h"
#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/heldorders/billing.h"
#include "core/heldorders/billingcubit.h"
#include "core/heldorders/billingservice.h"
#include "core/heldorders/holdsession.h"
#include "core/kot/kotservice.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/support/preferences.h"
#include "ui/app/billingpageargs.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/navigator.h"
#include "ui/app/pagenavigation.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/customtextfield2.h"
#include "ui/controls/dialogawait.h"
#include "ui/controls/icons.h"
#include "ui/controls/loadingpages.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/pinvalidation.h"
#include "ui/controls/textcontroller.h"
#include "ui/heldorders/heldorderlistmodel.h"
#include "ui/kot/kothistorysheet.h"
#include "ui/onlineorders/qrorderdialogs.h"

namespace {

// Returned by reference so that setRefreshInterval() can replace the value. It starts at 30000 ms,
// half a minute between two refreshes.
std::chrono::milliseconds &refreshInterval()
{
    static std::chrono::milliseconds interval{30000};
    return interval;
}

const QColor kBlue(0x21, 0x96, 0xF3);

// Whether Enter may give the second answer. A destructive question never
// takes Enter as yes: a stray key, or the Enter that ends a wedge scan, keeps
// what it asks about, and yes needs its own button.
enum class Question { enterAnswersYes, destructive };

// A small question with two answers; accepted is the second answer.
QDialog *questionDialog(QWidget *parent, const QString &name, const QString &title, const QString &noText,
                        const QString &noName, const QString &yesText, const QString &yesName,
                        ModalDialog::Backdrop backdrop, Question kind = Question::enterAnswersYes)
{
    auto *dialog = new ModalDialog(parent, backdrop);
    dialog->setObjectName(name);
    // The dialog deletes itself when it closes, so callers keep it in a QPointer and must not
    // count on it after waiting for the close.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 20, 24, 16);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSize(16);
    heading->setFont(font);
    auto *titleIcon = new QLabel(dialog);
    // Stays hidden, taking no room in the title row, unless the caller finds it by this name,
    // gives it a pixmap and shows it, as showDialog() does.
    titleIcon->setObjectName(QStringLiteral("dialogTitleIcon"));
    titleIcon->hide();
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(titleIcon);
    titleRow->addWidget(heading, 1);
    layout->addLayout(titleRow);
    layout->addWidget(new QLabel(QStringLiteral("Are you sure?"), dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *no = new QPushButton(noText, dialog);
    no->setObjectName(noName);
    auto *yes = new QPushButton(yesText, dialog);
    yes->setObjectName(yesName);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    // Only the first answer is wired here. The caller finds the second button by yesName and
    // connects it, because what has to happen before accept() differs: one question sends an
    // update first, the other records the answer.
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    if (kind == Question::destructive) {
        // Focused first and pressed by Enter; yes is never a default button, even when Tab reaches it.
        yes->setAutoDefault(false);
        no->setDefault(true);
        dialog->setMainButton(no);
    } else {
        dialog->setMainButton(yes);
    }
    return dialog;
}

// The delete icon of the board: a red bin.
QPixmap redBin()
{
    QPixmap pixmap(24, 24);
    // A new QPixmap holds undefined pixels, so it is cleared before the lid, the handle and the
    // body are painted on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawRect(QRectF(6, 7, 12, 14));
    painter.drawRect(QRectF(5, 4, 14, 2));
    painter.drawRect(QRectF(9.5, 2.5, 5, 2));
    return pixmap;
}

QString reasonOf(const ApiError &error)
{
    // The service's own message is preferred; the general description stands in when the error
    // carries none.
    return error.serviceMessage().value_or(error.description());
}

// Runs on its own once the dialog has started it, whether the board is still
// open or not; what goes wrong is told in a snack bar.
QCoro::Task<> printKitchenTicket(QString kotId, KotSize size, QString tableNo)
{
    // Shared by the handlers for failures that left no ticket. The KotRecordError handler does not
    // use it, since there the paper is already out and a cashier told "could not print" would
    // print it twice.
    const QString failed = QStringLiteral("Could not print the kitchen ticket: ");
    try {
        co_await printKot(std::move(kotId), size, std::move(tableNo));
    } catch (const KotRecordError &error) {
        locator().globalServices().errorSnackBar(
            QStringLiteral("The kitchen ticket was printed, but its print could not be recorded: ") + error.reason());
    } catch (const DocumentError &error) {
        locator().globalServices().errorSnackBar(failed + error.message());
    } catch (const ApiError &error) {
        locator().globalServices().errorSnackBar(failed + reasonOf(error));
    } catch (const ModelReadError &error) {
        locator().globalServices().errorSnackBar(
            failed + QStringLiteral("the ticket could not be read (%1)").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace

void BillingListScreen::setRefreshInterval(std::chrono::milliseconds interval)
{
    // A timer already running keeps its old interval; the new one is read at the next start.
    refreshInterval() = interval;
}

BillingListScreen::BillingListScreen(OrderType orderType, QWidget *parent)
    : QWidget(parent)
    , m_orderType(orderType)
    , m_billingCubit(new BillingCubit(this))
    , m_tableNoController(new TextController(this))
{
    // These callbacks capture the board, which is why the destructor has to detach it. buzzerOn
    // reads m_buzzerOn when it is called, so attaching before the preference is loaded further
    // down does no harm.
    QrOrderDialogs::instance().attach(this, m_billingCubit,
                                      {.buzzerOn = [this] { return m_buzzerOn; },
                                       .onArrival = [this] { stopTimer(); },
                                       // After the last answer the board refreshes, whatever its preference.
                                       .onAllAnswered = [this] { startTimer(); },
                                       .fetchQrOrders = [this] { fetchQrOrders(); }});
    setObjectName(QStringLiteral("billingListScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new AppBar(QStringLiteral("Pending orders"), this);
    bar->setTitleCentred(true);
    bar->setBackButtonVisible(true);
    // Leaving the board always lands on a fresh home screen.
    bar->setBackAction([this] { leave(); });
    auto *refresh = new QToolButton(bar);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setText(QStringLiteral("Refresh"));
    refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this,
            [this] { fireAndForget(refreshBills(), QStringLiteral("refresh bills")); });
    bar->addActionWidget(refresh);
    layout->addWidget(bar);

    m_body = new LoadingPages(this, kBlue);
    m_listPage = new QWidget(m_body);
    auto *listLayout = new QVBoxLayout(m_listPage);
    // Tapping the field stops the refresh timer, because a refresh loads the whole list and would
    // replace the search result being looked at. onSearchChanged() starts it again once the field
    // is emptied, if auto refresh is on.
    m_search = new CustomTextField(
        CustomTextField::Options{.hintText = QStringLiteral("Search"),
                                 .prefixIcon = style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                 .onChanged = [this](const QString &text) { onSearchChanged(text); },
                                 .onTap = [this] { stopTimer(); }},
        m_listPage);
    m_search->setObjectName(QStringLiteral("searchField"));
    listLayout->addWidget(m_search);
    m_listOrEmpty = new QStackedWidget(m_listPage);
    m_model = new HeldOrderListModel(this);
    m_view = new QListView(m_listOrEmpty);
    m_view->setObjectName(QStringLiteral("billsView"));
    m_view->setModel(m_model);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    m_view->setResizeMode(QListView::Adjust);
    // Lets the view measure one card and use that size for the rest, which holds because
    // fitCards() gives the delegate a single size.
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The delegate reports which part of which row was pressed; the part travels as a plain int
    // and onPart() casts it back.
    m_delegate = new HeldOrderDelegate(
        [this](int row, HeldOrderDelegate::Part part) { onPart(row, static_cast<int>(part)); }, this);
    m_view->setItemDelegate(m_delegate);
    // Watched for its resizes, which also come when the scroll bar appears or goes and which
    // resizeEvent() of the board does not see.
    m_view->viewport()->installEventFilter(this);
    m_listOrEmpty->addWidget(m_view);
    m_empty = new QLabel(QStringLiteral("No bills are pending"), m_listOrEmpty);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    QFont emptyFont = m_empty->font();
    emptyFont.setPointSize(17);
    emptyFont.setWeight(QFont::DemiBold);
    m_empty->setFont(emptyFont);
    m_listOrEmpty->addWidget(m_empty);
    listLayout->addWidget(m_listOrEmpty, 1);
    m_body->setContent(m_listPage);
    // Retry runs the same refresh as the timer, so the QR orders are fetched again along with the
    // bills.
    auto *retry = new CustomButton(
        QStringLiteral("Retry"), [this] { refreshPage(); },
        CustomButton::Options{.margin = 10, .type = ButtonType::outlined}, m_body);
    retry->setObjectName(QStringLiteral("retryButton"));
    m_body->setFailure(retry);
    m_body->failurePage()->setObjectName(QStringLiteral("billsFailure"));
    layout->addWidget(m_body, 1);

    // Two sources redraw the grid: the cubit's states go through render(), while a change in the
    // app-wide notifier only filters again what is already held.
    connect(m_billingCubit, &BillingCubit::changed, this, &BillingListScreen::render);
    connect(&Billing::instance(), &Billing::changed, this, &BillingListScreen::showBills);
    connect(&m_refreshTimer, &QTimer::timeout, this, &BillingListScreen::refreshPage);

    // The preferences are read once, here. A setting changed later takes effect on a board opened
    // after that.
    m_buzzerOn = Preferences::boolValue(PreferenceKeys::buzzerQrOrder);
    m_autoRefresh = Preferences::boolValue(PreferenceKeys::refreshPendingOrders);
    m_showReady = Preferences::boolValue(PreferenceKeys::readyOrders);
    m_showName = Preferences::boolValue(PreferenceKeys::showName);
    m_model->setShowReady(m_showReady);
    m_model->setShowName(m_showName);
    if (m_autoRefresh)
        startTimer();
    // Comes after the widgets and connections are made: a QCoro task runs at once up to its first
    // suspension, so a state emitted on the way already reaches render(), which uses m_body,
    // m_search and the model.
    refreshPage();
    finishLeftHolds();
}

BillingListScreen::~BillingListScreen()
{
    // Detached first, so that the dialogs no longer call back into a board being destroyed. The
    // cubit is a child of the board and still alive here; Qt deletes children later, in the base
    // destructor.
    QrOrderDialogs::instance().detach(this);
    m_billingCubit->close();
}

QrOrderDialogs *BillingListScreen::qrOrderDialogs() const
{
    return &QrOrderDialogs::instance();
}

void BillingListScreen::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, for example when the window is restored
    // after being minimised. They are passed over here and in hideEvent(), so only showing and
    // hiding within the application changes the timer and m_covered.
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    QrOrderDialogs::instance().boardShown(this);
    if (m_refreshWanted)
        m_refreshTimer.start(refreshInterval());
    // Back on screen after later pages: what changed meanwhile is fetched now.
    if (std::exchange(m_covered, false))
        refreshPage();
}

void BillingListScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // A board under later pages neither refreshes nor fetches QR orders.
    m_covered = true;
    // Stops the timer directly and not through stopTimer(), which would also clear
    // m_refreshWanted. That flag has to survive so that showEvent() knows whether to start the
    // timer again.
    m_refreshTimer.stop();
}

void BillingListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCards();
}

bool BillingListScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's width is known only once the view is laid out, and changes with its scroll bar.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fitCards();
    return QWidget::eventFilter(watched, event);
}

void BillingListScreen::fitCards()
{
    // Two cards across, each 0.4 of the window's height.
    const int height = window() ? window()->height() : this->height();
    // Room kept for the scroll bar, so that two still fit once it shows.
    const int bar = m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    // With a viewport of 1000 pixels and a scroll bar of 16, a card is (1000 - 16 - 4) / 2 = 490
    // wide. Two take 980 and still fit in the 984 left when the bar appears.
    const int width = (m_view->viewport()->width() - bar - 4) / 2;
    // The size never falls below 320 by 220. A window 900 high gives cards of 360; one 500 high
    // would give 200 and gets 220. In a viewport narrower than 640 two cards of the least width no
    // longer fit side by side, and the grid wraps to one.
    const QSize size(qMax(width, 320), qMax(static_cast<int>(height * 0.4), 220));
    if (size == m_delegate->cardSize())
        return;
    // Reached only when the size really changed. The new layout may itself resize the viewport and
    // call this method again, and the comparison above ends that round.
    m_delegate->setCardSize(size);
    m_view->doItemsLayout();
}

void BillingListScreen::startTimer()
{
    // The wish is noted even while the board is covered; showEvent() then starts the timer.
    // Starting a timer that already runs begins a full interval anew, so a manual refresh pushes
    // the next automatic one back.
    m_refreshWanted = true;
    if (!m_covered)
        m_refreshTimer.start(refreshInterval());
}

void BillingListScreen::stopTimer()
{
    m_refreshWanted = false;
    m_refreshTimer.stop();
}

void BillingListScreen::refreshPage()
{
    // Both loads are started and neither is waited for, so they may finish in either order and one
    // failing does not hold up the other.
    reloadBills();
    fetchQrOrders();
}

void BillingListScreen::fetchQrOrders()
{
    QrOrderDialogs::instance().fetchedNow();
    fireAndForget(m_billingCubit->getQrOrders(), QStringLiteral("load QR orders"));
}

void BillingListScreen::reloadBills()
{
    // The board is a parameter and not a capture: parameters are kept in the coroutine's frame,
    // while captures would vanish with this temporary lambda at the first suspension. The result
    // is dropped because loadBills() deals with its own failures.
    fireAndForget(
        [](QPointer<BillingListScreen> board) -> QCoro::Task<> {
            if (board)
                co_await board->loadBills();
        }(this),
        QStringLiteral("load held orders"));
}

QCoro::Task<bool> BillingListScreen::loadBills()
{
    // The board may be destroyed during the await. On the failure path the guard is therefore
    // tested before m_showingList, since reading a member of a deleted board would be undefined.
    QPointer guard(this);
    QString failure;
    try {
        // The orders are not returned here. They arrive through the changed signal and render();
        // the bool only tells refreshBills() whether to announce success.
        co_await m_billingCubit->getBillingOrders();
        co_return true;
    } catch (const ApiError &error) {
        failure = reasonOf(error);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    qInfo().noquote() << "Held orders not loaded:" << failure;
    // A list on screen stays, told of by the error snack bar; without one the failure is the page.
    if (guard && !m_showingList)
        m_body->showFailure(QStringLiteral("The pending orders could not be loaded.\n") + failure);
    co_return false;
}

void BillingListScreen::render()
{
    const BillingState &state = m_billingCubit->state();
    if (const auto *list = std::get_if<BillingListRender>(&state)) {
        // Each order is copied into a shared pointer of the board's own. The model, checkout and
        // the print dialog share that object, so an edit made by one is seen by the others until
        // the next list replaces it.
        m_bills.clear();
        for (const Order &bill : list->bills)
            m_bills.append(std::make_shared<Order>(bill));
        // A fresh list decides again what exists, so ids hidden for a pending delete are
        // forgotten. A deleted order stays away because the new list no longer has it.
        m_hiddenKotIds.clear();
        if (!m_showingList) {
            // A search field shown again after the spinner starts empty.
            m_search->lineEdit()->clear();
            // From now on a reload or a failed load leaves the list in place; the spinner and the
            // failure page are for a board that has no list yet.
            m_showingList = true;
        }
        m_body->showContent();
        showBills();
        return;
    }
    if (std::holds_alternative<BillingSuccess>(state)) {
        // A success is answered by loading, not by drawing. The new list comes back into this
        // method as a BillingListRender.
        reloadBills();
        return;
    }
    // The dialogs open over what the board shows.
    if (const auto *qr = std::get_if<BillingQrDialog>(&state)) {
        QrOrderDialogs::instance().show(qr->qrOrders);
        return;
    }
    // A list on screen stays while it is loaded again.
    if (std::holds_alternative<BillingLoading>(state) && !m_showingList)
        m_body->showLoading();
}

void BillingListScreen::showBills()
{
    QList<std::shared_ptr<Order>> shown;
    if (m_orderType == OrderType::sale) {
        // Hidden orders are left out by id. With bills A, B and C and A in m_hiddenKotIds, the
        // grid shows B and C. An order without an id is looked up as the empty string.
        for (const auto &bill : std::as_const(m_bills)) {
            if (!m_hiddenKotIds.contains(bill->kotId.value_or(QString())))
                shown.append(bill);
        }
    } else {
        // Purchases would come from the app-wide notifier, which holds none.
        for (const auto &entry : Billing::instance().purchaseBilling())
            shown.append(std::make_shared<Order>(entry.second));
    }
    m_model->setOrders(shown);
    // The cast gives both branches of the conditional one type; QLabel and QListView pointers have
    // no common type of their own.
    m_listOrEmpty->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget *>(m_empty) : m_view);
}

void BillingListScreen::onPart(int row, int part)
{
    // A row outside the model is ignored, so orderAt() is asked only for rows that exist.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Holding a shared pointer keeps the order alive through the switch even if a handler causes
    // the model to be filled anew. Handlers that wait take their own copy or share the pointer.
    const std::shared_ptr<Order> bill = m_model->orderAt(row);
    const Order &order = *bill;
    switch (static_cast<HeldOrderDelegate::Part>(part)) {
    case HeldOrderDelegate::Part::Edit:
        // A hold a cart of this order left unfinished is finished first.
        if (HoldSession::hasLeftHold(order.kotId.value_or(QString())))
            fireAndForget(editAfterLeftHold(order), QStringLiteral("edit held order"));
        else
            editBill(order);
        break;
    case HeldOrderDelegate::Part::Ready:
        // A press does nothing when ready marks are switched off or the order is already ready. A
        // missing orderReady counts as not ready.
        if (m_showReady && !order.orderReady.value_or(false))
            fireAndForget(markReady(order), QStringLiteral("mark order ready"));
        break;
    case HeldOrderDelegate::Part::Delete:
        fireAndForget(deleteBill(order), QStringLiteral("delete held order"));
        break;
    case HeldOrderDelegate::Part::History:
        fireAndForget(showKotHistory(order.kotId.value_or(QString())), QStringLiteral("show KOT history"));
        break;
    case HeldOrderDelegate::Part::Print:
        fireAndForget(showNewDialog(bill), QStringLiteral("kitchen ticket dialog"));
        break;
    case HeldOrderDelegate::Part::Card:
        // The order itself, not a copy: checkout edits it in place.
        PageNavigation::open(QStringLiteral("/checkout"), CheckoutPageArgs{.orderType = m_orderType, .order = bill});
        break;
    }
}

void BillingListScreen::editBill(const Order &order)
{
    PageNavigation::open(QStringLiteral("/create_sale"),
                         BillingPageArgs{.orderItems = order.orderItems,
                                         .kotId = order.kotId,
                                         .tableNo = order.tableNo,
                                         .revision = order.revision});
}

QCoro::Task<> BillingListScreen::editAfterLeftHold(Order order)
{
    // The order is passed by value because it must last over the await, during which a reload may
    // drop the board's own copy.
    QPointer guard(this);
    const HoldOutcome outcome = co_await HoldSession::finishLeftHold(order.kotId.value_or(QString()));
    if (!guard)
        co_return;
    if (!outcome.done) {
        // An outcome marked as shown has already been told to the cashier, so only the others get
        // a snack bar. An empty message falls back to a general text. Either way the cart is not
        // opened.
        if (!outcome.shown)
            locator().globalServices().errorSnackBar(
                outcome.message.isEmpty() ? QStringLiteral("The last changes to this order are still being sent")
                                          : outcome.message);
        co_return;
    }
    // The cart opens on the order as it now stands, the finished hold in it.
    if (outcome.stored)
        order = *outcome.stored;
    // The grid behind the cart is loaded again too, since the finished hold changed the stored
    // order.
    reloadBills();
    editBill(order);
}

void BillingListScreen::finishLeftHolds()
{
    fireAndForget(
        [](QPointer<BillingListScreen> board) -> QCoro::Task<> {
            // Runs without touching the board until it is done, then checks that the board still
            // exists. With nothing finished the list cannot have changed through this, so no
            // second load is made.
            const int finished = co_await HoldSession::finishLeftHolds();
            if (board && finished > 0)
                board->reloadBills();
        }(this),
        QStringLiteral("finish left holds"));
}

void BillingListScreen::onSearchChanged(const QString &text)
{
    // Any text searches by table number and leaves the timer as it is, normally stopped by the tap
    // on the field. Emptying the field brings the whole list back and, with auto refresh on, the
    // timer as well.
    if (!text.isEmpty()) {
        fireAndForget(m_billingCubit->searchByTableNo(text), QStringLiteral("search held orders"));
        return;
    }
    reloadBills();
    if (m_autoRefresh)
        startTimer();
}

void BillingListScreen::leave()
{
    // Stopped before navigating. The predicate below answers false for every route, so the whole
    // stack is removed, this board included, and the coroutine therefore works with the navigator
    // alone.
    stopTimer();
    if (Navigator *navigator = PageNavigation::navigator())
        fireAndForget(
            [](Navigator *nav) -> QCoro::Task<> {
                // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
                co_await nav->pushNamedAndRemoveUntil(QStringLiteral("/home"), {},
                                                      [](const RouteEntryInfo &) { return false; });
                // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
            }(navigator),
            QStringLiteral("leave the board"));
}

QCoro::Task<> BillingListScreen::refreshBills()
{
    // The load may take longer than the board lives, for example when the cashier leaves
    // meanwhile, so m_autoRefresh is read only after the guard is checked.
    QPointer guard(this);
    // Both lists: a QR order placed since comes up too.
    fetchQrOrders();
    // A failure is on screen already; auto refresh tries again.
    const bool refreshed = co_await loadBills();
    if (!guard)
        co_return;
    if (m_autoRefresh)
        startTimer();
    // Said only once the refreshed list is on screen.
    if (refreshed)
        locator().globalServices().successSnackBar(QStringLiteral("Bills Refreshed"));
}

QCoro::Task<> BillingListScreen::markReady(Order order)
{
    QPointer dialog = questionDialog(this, QStringLiteral("readyDialog"), QStringLiteral("Confirmation"),
                                     QStringLiteral("Cancel"), QStringLiteral("cancelButton"), QStringLiteral("OK"),
                                     QStringLiteral("okButton"), ModalDialog::Backdrop::cancels);
    // The click handler can outlast both the dialog and the board that owns the cubit, so it holds
    // each in a QPointer and carries its own copy of the order.
    QPointer cubit = m_billingCubit;
    connect(dialog->findChild<QPushButton *>(QStringLiteral("okButton")), &QPushButton::clicked, dialog,
            [dialog, cubit, order] {
                // Everything is handed over as parameters because closing the dialog destroys the
                // connected lambda and its captures while the update may still be running.
                fireAndForget(
                    [](QPointer<QDialog> dialog, QPointer<BillingCubit> cubit, Order order) -> QCoro::Task<> {
                        if (!cubit)
                            co_return;
                        // Only the mark is changed, on the order as another till may have stored it since.
                        // A refused update leaves the dialog open; Cancel still closes it.
                        co_await cubit->changeBillingOrder(std::move(order),
                                                           [](Order &stored) { stored.orderReady = true; });
                        if (dialog)
                            dialog->accept();
                    }(dialog, cubit, order),
                    QStringLiteral("update held order"));
            });
    dialog->open();
    // Waits for the close however it comes about. Nothing of the board is used afterwards, so no
    // guard is needed here.
    co_await dialogClosed(dialog);
}

QCoro::Task<bool> BillingListScreen::showDialog()
{
    QPointer dialog = questionDialog(this, QStringLiteral("deleteDialog"), QStringLiteral("Delete"),
                                     QStringLiteral("No"), QStringLiteral("noButton"), QStringLiteral("Yes"),
                                     QStringLiteral("yesButton"), ModalDialog::Backdrop::ignoresClicks,
                                     Question::destructive);
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    title->setStyleSheet(QStringLiteral("color: red;"));
    auto *icon = dialog->findChild<QLabel *>(QStringLiteral("dialogTitleIcon"));
    icon->setPixmap(redBin());
    icon->show();
    // Starts as false, so No, Escape or any other way of closing counts as a refusal. It is shared
    // between the handler and this coroutine because the dialog is deleted on closing and cannot
    // be asked afterwards.
    auto answer = std::make_shared<bool>(false);
    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    connect(dialog->findChild<QPushButton *>(QStringLiteral("yesButton")), &QPushButton::clicked, dialog,
            [dialog, answer] {
                *answer = true;
                // The answer is set before this call, because closing the dialog is what lets the
                // waiting coroutine go on and read it.
                dialog->accept();
            });
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    dialog->open();
    co_await dialogClosed(dialog);
    co_return *answer;
}

QCoro::Task<> BillingListScreen::deleteBill(Order order)
{
    QPointer guard(this);
    // The steps run in a fixed order: the question, hiding the card, the PIN, then the delete
    // itself. A no ends it before anything was hidden.
    const bool yes = co_await showDialog();
    if (!guard)
        co_return;
    const QString kotId = order.kotId.value_or(QString());
    if (!yes) {
        if (m_autoRefresh)
            startTimer();
        co_return;
    }
    // Hidden by id and not by row, since a reload can reorder the list while the PIN is being
    // asked.
    m_hiddenKotIds.append(kotId);
    showBills();
    const bool allowed = co_await runPinGuard(m_pinService, this);
    if (!guard)
        co_return;
    // Not waited for, so the timer starts again at once while the request is under way;
    // deleteHeld() brings the card back if it fails.
    if (allowed)
        fireAndForget(deleteHeld(kotId), QStringLiteral("delete held order"));
    if (m_autoRefresh)
        startTimer();
    // A refused delete shows its card again; a sent one waits for the reload.
    if (!allowed) {
        m_hiddenKotIds.removeAll(kotId);
        showBills();
    }
}

QCoro::Task<> BillingListScreen::deleteHeld(QString kotId)
{
    QPointer guard(this);
    try {
        co_await m_billingCubit->deleteBillingOrder(kotId);
        // On success the id stays hidden, so the card does not flash up again before render()
        // clears the ids with the next list.
        co_return;
    } catch (const std::exception &error) {
        qInfo().noquote() << "Held order not deleted:" << error.what();
    }
    // The list stays on screen: a card whose delete failed comes back.
    if (!guard)
        co_return;
    m_hiddenKotIds.removeAll(kotId);
    showBills();
}

QCoro::Task<> BillingListScreen::showNewDialog(std::shared_ptr<Order> order)
{
    const QString table = order->tableNo.value_or(QString());
    // The texts "-1" and "null" stand for no table and show as an empty field; a table "12" is
    // shown as it is.
    m_tableNoController->setText(table == QLatin1String("-1") || table == QLatin1String("null") ? QString() : table);
    // Any stored text offers Submit; only "57mm" and "80mm" print.
    const bool sizeStored = Preferences::textValue(PreferenceKeys::defaultKot).has_value();

    // Kept in a QPointer because it deletes itself on closing, while confirmPrint() may still be
    // waiting for the service.
    QPointer<QDialog> dialog = new ModalDialog(this, ModalDialog::Backdrop::cancels);
    auto *modal = static_cast<ModalDialog *>(dialog.data());
    dialog->setObjectName(QStringLiteral("kotPrintDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    // One flag for this dialog, shared by its handlers and confirmPrint(). It is set at the first
    // confirmation and cleared only when saving the table fails, so that the cashier can confirm
    // again.
    auto busy = std::make_shared<bool>(false);
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    const auto confirm = [this, order, dialog, busy](std::optional<KotSize> choice) {
        // One confirmation at a time: Enter and a click must not print twice.
        if (*busy)
            return;
        *busy = true;
        fireAndForget(confirmPrint(order, choice, dialog, busy), QStringLiteral("print kitchen ticket"));
    };

    auto *layout = new QVBoxLayout(modal->panel());
    layout->setContentsMargins(24, 20, 24, 16);
    // With no size stored, Enter in this field confirms without a choice: the table is saved but
    // no ticket is printed, since confirmPrint() finds no size.
    auto *field = new CustomTextField2(
        m_tableNoController, {},
        CustomTextField2::Options{
            .hintText = QStringLiteral("Enter Table No (optional)"),
            .inputType = KeyboardType::number,
            // With a size stored, Enter presses Submit, the dialog's main button.
            .onsubmitted = sizeStored
                ? std::function<void(const QString &)>()
                // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
                : [confirm](const QString &) { confirm(std::nullopt); }},
        modal->panel());
    field->setObjectName(QStringLiteral("tableNoField"));
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    // A stored size needs just one Submit button. Otherwise the two size buttons serve as both
    // choice and confirmation, and the press is remembered for next time.
    if (sizeStored) {
        auto *submit = new QPushButton(QStringLiteral("Submit"), dialog);
        submit->setObjectName(QStringLiteral("submitButton"));
        submit->setFlat(true);
        submit->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(kBlue.name()));
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
        connect(submit, &QPushButton::clicked, dialog, [confirm] { confirm(std::nullopt); });
        buttons->addWidget(submit, 0, Qt::AlignHCenter);
        modal->setMainButton(submit);
    } else {
        // The label 58mm belongs to KotSize::mm57, so the label must not be used as the stored
        // text; confirmPrint() stores the choice through kotSizeText().
        for (const auto &[text, name, size] :
             {std::tuple{QStringLiteral("58mm"), QStringLiteral("size57Button"), KotSize::mm57},
              std::tuple{QStringLiteral("80mm"), QStringLiteral("size80Button"), KotSize::mm80}}) {
            auto *button = new QPushButton(text, dialog);
            button->setObjectName(name);
            // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
            connect(button, &QPushButton::clicked, dialog, [confirm, size = size] { confirm(size); });
            buttons->addWidget(button);
        }
    }
    layout->addLayout(buttons);
    dialog->open();
    co_await dialogClosed(dialog);
}

QCoro::Task<> BillingListScreen::confirmPrint(std::shared_ptr<Order> order, std::optional<KotSize> choice,
                                              QPointer<QDialog> dialog, std::shared_ptr<bool> busy)
{
    QPointer guard(this);
    // Taken now: the ticket prints the table of this order, whatever the field shows later.
    const QString table = m_tableNoController->text();
    // Written to the shared order straight away, before the service has answered, so whoever else
    // holds this order sees the new table too.
    order->tableNo = table;
    if (choice)
        Preferences::setText(PreferenceKeys::defaultKot, kotSizeText(*choice));
    // A size just pressed wins; otherwise the stored text decides. Pressing 80mm gives mm80
    // directly, and Submit with "80mm" stored gives the same. Without a usable size the print is
    // skipped and the table is still saved.
    const std::optional<KotSize> size = choice ? choice
                                               : kotSizeFromText(Preferences::textValue(PreferenceKeys::defaultKot));
    // The print is started before the table is saved and is not waited for, so a refused update
    // does not stop the ticket. It gets the id and table by value and needs neither the board nor
    // the dialog.
    if (size)
        fireAndForget(printKitchenTicket(order->kotId.value_or(QString()), *size, table),
                      QStringLiteral("print kitchen ticket"));

    // A service of its own, outside the board's container, so the board emits no state.
    // Only the table is changed, on the order as another till may have stored it since.
    try {
        // Lives in the coroutine's frame, so it lasts until the update has finished even if the
        // board and its cubit are gone by then.
        const BillingService service;
        QCoro::Task<ApiResponse> update = service.changeBillingOrder(
            *order, [table](Order &stored) { stored.tableNo = table; });
        co_await std::move(update);
    } catch (const ApiError &error) {
        // The client's interceptor has told the cashier; the dialog stays open.
        qInfo().noquote() << "Table number not saved:" << error.description();
        *busy = false;
        co_return;
    }
    // Tested before the dialog and the reload: a board closed during the update took its dialog
    // along and has no list left to refresh.
    if (!guard)
        co_return;
    if (dialog)
        dialog->accept();
    // This service emits no state to the board's cubit, so the list with the saved table has to be
    // asked for here.
    refreshPage();
}

QCoro::Task<> BillingListScreen::showKotHistory(QString kotId)
{
    // The leading colons pick the free function; without them the name would find this method
    // itself.
    co_await ::showKotHistory(this, KOTService::getTicket(std::move(kotId)));
}
