/*
 * Shows the recorded expenses as a grid of cards, two to a row, and starts adding, editing and
 * deleting them. The cubit's states drive the display: render turns each into a loading, failed or
 * filled page and passes the sorted list to the model. Clicks on a card come back from the
 * delegate as a menu, whose actions run as coroutines that ask for the PIN first. Those coroutines
 * may outlast the page, so they check a guard after each wait before they touch it again.
 */
#include "ui/expenses/expensepage.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/expenses/expensecubit.h"
#include "core/session/pinservice.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/cardgrid.h"
#include "ui/controls/dangermenustyle.h"
#include "ui/controls/loadingpages.h"
#include "ui/controls/pinvalidation.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/snackbarhost.h"
#include "ui/controls/uistyle.h"
#include "ui/expenses/expensecardhorizontal.h"
#include "ui/expenses/expenselistmodel.h"

namespace {

const QString kFormRoute = QStringLiteral("/create_expense");
const QColor kBlue(0x21, 0x96, 0xF3);

GlobalServices &services()
{
    return locator().globalServices();
}

} // namespace

void ExpensePage::sortNewestFirst(QList<Expense> &expenses)
{
    // Stable, so expenses with the same date keep the order in which they arrived and do not swap
    // places at a reload.
    std::stable_sort(expenses.begin(), expenses.end(),
                     [](const Expense &a, const Expense &b) { return a.date > b.date; });
}

ExpensePage::ExpensePage(QWidget *parent)
    : QWidget(parent)
    , m_expenseCubit(new ExpenseCubit(this))
    , m_model(new ExpenseListModel(this))
{
    setObjectName(QStringLiteral("expensePage"));

    auto *bar = new AppBar(QStringLiteral("Expense"), this);
    bar->setBackButtonVisible(true);
    bar->setTitleCentred(true);

    m_body = new LoadingPages(this, kBlue);
    m_listPage = new QWidget(m_body);
    m_view = new QListView(m_listPage);
    m_view->setObjectName(QStringLiteral("expenseGrid"));
    setUpCardGrid(m_view);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->verticalScrollBar()->setSingleStep(24);
    // Set on the view and connected by the page: the delegate reports where the menu was asked
    // for, and the page decides what it offers.
    m_card = new ExpenseCardHorizontal(m_view);
    m_view->setItemDelegate(m_card);
    m_view->setModel(m_model);
    // The viewport is watched, not the page, because it is what gets resized when the cards' room
    // changes.
    m_view->viewport()->installEventFilter(this);
    connect(m_card, &ExpenseCardHorizontal::menuRequested, this, &ExpensePage::showMenu);
    // A right click on a card opens the same menu.
    connect(m_view, &QListView::customContextMenuRequested, this, [this](const QPoint &position) {
        // The position is in viewport coordinates, which indexAt expects and which must be mapped
        // to the screen for the menu. A click between or below the cards gives an invalid index
        // and opens nothing.
        const QModelIndex index = m_view->indexAt(position);
        if (index.isValid())
            showMenu(index, m_view->viewport()->mapToGlobal(position));
    });
    m_emptyText = plainLabel(QStringLiteral("No expenses recorded yet"), m_listPage);
    m_emptyText->setObjectName(QStringLiteral("noExpensesLabel"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px;"));
    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(8, 8, 8, 0);
    listLayout->addWidget(m_emptyText);
    listLayout->addWidget(m_view, 1);
    m_body->setContent(m_listPage);

    auto *retry = new QPushButton(QStringLiteral("Try again"), m_body);
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, &ExpensePage::reload);
    // The button becomes part of the failure display, so it is offered when a load has failed.
    m_body->setFailure(retry);
    m_body->failureText()->setObjectName(QStringLiteral("loadErrorText"));

    auto *add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addExpenseButton"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Record an expense"));
    add->setFixedSize(56, 56);
    // The radius is half of the 56-pixel side, which makes the button a circle.
    add->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 28px;"
                                      " font-size: 40px; font-weight: bold; padding-bottom: 6px; }")
                           .arg(UiStyle::kGreen.name()));
    connect(add, &QToolButton::clicked, this,
            [this] { fireAndForget(openForm(), QStringLiteral("Opening the expense form")); });
    auto *bottomRow = new QWidget(this);
    bottomRow->setObjectName(QStringLiteral("bottomButtonRow"));
    // Marked so that the snack bar host knows this row as the bar at the bottom of the page.
    SnackBarHost::markBottomBar(bottomRow);
    auto *bottom = new QHBoxLayout(bottomRow);
    bottom->setContentsMargins(16, 4, 24, 16);
    bottom->addStretch(1);
    bottom->addWidget(add);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);
    layout->addWidget(bottomRow);

    // Connected before the first load is started, and with all widgets in place, since render uses
    // the model, the empty text and the body.
    connect(m_expenseCubit, &ExpenseCubit::changed, this, &ExpensePage::render);
    reload();
}

ExpensePage::~ExpensePage()
{
    // The cubit is closed while it still exists as a child of the page; QWidget's destructor
    // deletes it later.
    m_expenseCubit->close();
}

// Watches for resizes without consuming them: the event goes on, so the view still does its own
// layout.
bool ExpensePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        layOutGrid();
    return QWidget::eventFilter(watched, event);
}

// Sets the grid so that two cards share the width and each has the delegate's fixed height.
void ExpensePage::layOutGrid()
{
    // The view keeps room for its scroll bar whether it shows or not, and wraps
    // a row that would end exactly at the edge: one pixel spare.
    const int bar = m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    // With a contents width of 1000 and a scroll bar of 16, (1000 - 16 - 1) / 2 gives 491, so two
    // cards take 982 of the 984 pixels left. The lower bound keeps the cell size valid while the
    // view has no usable width yet.
    const int width = qMax(2, (m_view->contentsRect().width() - bar - 1) / 2);
    const QSize cell(width, ExpenseCardHorizontal::kCellHeight);
    // Setting the grid makes the view lay out its items again, so it is skipped when a resize
    // leaves the cell as it was.
    if (m_view->gridSize() != cell)
        m_view->setGridSize(cell);
}

void ExpensePage::reload()
{
    fireAndForget(m_expenseCubit->getExpense(), QStringLiteral("Loading the expenses"));
}

// Shows the list, then errors, and treats every other state as loading. The order of calls in the
// list branch matters, because the empty text is decided by the model's new row count.
void ExpensePage::render()
{
    const ExpenseState &state = m_expenseCubit->state();
    if (const auto *list = std::get_if<ExpenseListRender>(&state)) {
        // A copy, because the cubit's state is const and sorting works in place.
        QList<Expense> expenses = list->expenses;
        sortNewestFirst(expenses);
        m_model->setExpenses(std::move(expenses));
        m_emptyText->setVisible(m_model->rowCount() == 0);
        m_body->showContent();
        return;
    }
    if (const auto *error = std::get_if<ExpenseError>(&state)) {
        // A failed load says so in place of the list, with a way to ask again;
        // any other failure keeps the list and shows its message below it.
        if (m_body->isLoading()) {
            m_body->showFailure(error->message);
        } else if (!error->reported) {
            services().errorSnackBar(error->message);
        }
        return;
    }
    m_body->showLoading();
}

// Opens the card menu at a screen position, for the button and the right click alike.
void ExpensePage::showMenu(const QModelIndex &index, const QPoint &globalPosition)
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // Copied, since a reload while the menu is open replaces the model's list and would leave a
    // reference or a row number pointing at something else.
    const Expense expense = m_model->expenseAt(index.row());
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("expenseCardMenu"));
    // A new menu is made for each request, so it has to delete itself when closed instead of
    // staying with the page.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(QStringLiteral("Edit"), this, [this, expense] {
        // The coroutine takes its expense by value: the action and the copy it captured go with
        // the menu, while the PIN prompt may still be open.
        fireAndForget(editExpense(expense), QStringLiteral("Editing an expense"));
    });
    edit->setObjectName(QStringLiteral("editAction"));
    edit->setData(0);
    QAction *remove = menu->addAction(QStringLiteral("Delete"), this, [this, expense] {
        fireAndForget(deleteExpense(expense), QStringLiteral("Deleting an expense"));
    });
    remove->setObjectName(QStringLiteral("deleteAction"));
    remove->setData(1);
    auto *style = new DangerMenuStyle;
    // setStyle does not take ownership, so the style is made a child of the menu and goes with it.
    style->setParent(menu);
    menu->setStyle(style);
    menu->popup(globalPosition);
}

QCoro::Task<> ExpensePage::openForm()
{
    // The form lies over this page for as long as the user likes, and the page may be gone when
    // the wait ends.
    QPointer guard(this);
    Navigator *navigator = Navigator::of(services());
    if (!navigator)
        co_return;
    co_await navigator->pushNamed(kFormRoute);
    // Reloads whatever the form returned, so the list is fetched again even when nothing was
    // saved.
    if (guard)
        reload();
}

// Asks for the PIN, opens the form with the expense's id and reloads afterwards. The form loads
// the expense itself, so it does not depend on the values this list was showing.
QCoro::Task<> ExpensePage::editExpense(Expense expense)
{
    QPointer guard(this);
    // The guard's service lives in this call, which may outlast the page.
    PinService pins;
    const bool allowed = co_await runPinGuard(pins, this);
    // The guard is tested first: a closed page and a refused PIN both end the edit without a
    // message.
    if (!guard || !allowed)
        co_return;
    // Without an id the form would open as one for a new expense, and saving would add a second
    // record.
    if (!expense.id) {
        services().errorSnackBar(QStringLiteral("This expense has no id and cannot be edited"));
        co_return;
    }
    Navigator *navigator = Navigator::of(services());
    if (!navigator)
        co_return;
    co_await navigator->pushNamed(kFormRoute, *expense.id);
    if (guard)
        reload();
}

QCoro::Task<> ExpensePage::deleteExpense(Expense expense)
{
    QPointer guard(this);
    // A local of the coroutine, so it stays alive across the wait even if the page is deleted
    // meanwhile.
    PinService pins;
    const bool allowed = co_await runPinGuard(pins, this);
    if (!guard || !allowed)
        co_return;
    // Started and not awaited: the outcome reaches the page through the cubit's changed signal and
    // render, so nothing here runs after the deletion.
    fireAndForget(m_expenseCubit->deleteExpense(std::move(expense)), QStringLiteral("Deleting an expense"));
}
