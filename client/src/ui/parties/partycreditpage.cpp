/*
 * Builds the ledger page of one party and keeps it in step with a SpecificPartyCubit, whose
 * changed signal runs onState to refresh the list, the balance and the reminder button. Amounts
 * travel the other way, from a sheet or an entry's menu through small coroutines into cubit calls
 * that differ for customers and suppliers. Changing or deleting an entry passes the PIN first;
 * adding one does not. The shop's user is fetched on its own and serves only the reminder.
 * Coroutines can outlast the page, so they work on copies and guarded pointers.
 */
#include "ui/parties/partycreditpage.h"

#include <exception>

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/net/apiv1service.h"
#include "core/parties/partyledger.h"
#include "core/parties/specificpartycubit.h"
#include "core/session/userservice.h"
#include "core/support/asynctask.h"
#include "core/platform/hapticfeedback.h"
#include "core/support/locator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/loadingpages.h"
#include "ui/controls/picture.h"
#include "ui/controls/pinvalidation.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/snackbarhost.h"
#include "ui/parties/amountsheet.h"
#include "ui/parties/ledgerentrymodel.h"
#include "ui/parties/missingid.h"
#include "ui/parties/partycolours.h"
#include "ui/parties/partymenudialog.h"
#include "ui/parties/presslistview.h"

namespace {

constexpr int kBottomBarHeight = 150;

std::chrono::milliseconds &reminderDelay()
{
    // One value for all pages, starting at 3000 ms. It is read at each tap, so a new delay applies
    // to later taps and leaves timers already running as they are.
    static std::chrono::milliseconds delay = PartyCreditPage::kReminderDelay;
    return delay;
}

GlobalServices &services()
{
    return locator().globalServices();
}

// "Received" and "Given": a picture and a word on a light card with a coloured outline.
QPushButton *amountButton(const QString &text, const QString &picture, const QColor &colour, const QColor &fill,
                          QWidget *parent)
{
    auto *button = new QPushButton(QIcon(picture), text, parent);
    button->setIconSize(QSize(32, 32));
    button->setMinimumHeight(56);
    button->setCursor(Qt::PointingHandCursor);
    // The second argument fills both places marked %2, so the text and the outline share a colour.
    // QColor::name() gives the form style sheets expect: PartyColours::advance, for one, becomes
    // "#2e7d32".
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1.5px solid %2;"
                       " border-radius: 10px; font-size: 20px; font-weight: bold; padding: 6px 16px; }"
                       " QPushButton:hover { border-width: 2.5px; }")
            .arg(fill.name(), colour.name()));
    return button;
}

} // namespace

void PartyCreditPage::setReminderDelay(std::chrono::milliseconds delay)
{
    reminderDelay() = delay;
}

PartyCreditPage::PartyCreditPage(ScreenArguments args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_specificpartyCubit(new SpecificPartyCubit(this))
{
    setObjectName(QStringLiteral("partyCreditPage"));
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildAppBar());
    layout->addWidget(buildEntries(), 1);
    layout->addWidget(buildBottomBar());

    // The order matters from here: onState uses the list, the labels and the reminder button
    // without null checks, so all sections must be built before it can run. The connection is made
    // before the loading starts so that no change is missed, and the direct call shows the cubit's
    // first state, for which no signal has come.
    connect(m_specificpartyCubit, &SpecificPartyCubit::changed, this, &PartyCreditPage::onState);
    onState();
    fetchdata();
}

QWidget *PartyCreditPage::buildAppBar()
{
    auto *appBar = new AppBar(QString(), this);
    appBar->setBackButtonVisible(true);
    appBar->setTitleWidget(buildTitle());

    m_reminder = new QToolButton(appBar);
    m_reminder->setObjectName(QStringLiteral("reminderButton"));
    m_reminder->setIcon(QIcon(QStringLiteral(":/assets/images/whats.png")));
    m_reminder->setIconSize(QSize(30, 30));
    m_reminder->setAutoRaise(true);
    m_reminder->setToolTip(QStringLiteral("Payment reminder on WhatsApp"));
    // Stays off until onState has a ledger whose balance and phone number allow a reminder.
    m_reminder->setEnabled(false);
    connect(m_reminder, &QToolButton::clicked, this, &PartyCreditPage::_launchUrl);
    appBar->addActionWidget(m_reminder);
    m_reminder->raise();
    return appBar;
}

QWidget *PartyCreditPage::buildTitle()
{
    auto *title = new QWidget;
    auto *picture = new Picture(QStringLiteral(":/assets/images/teamwork.png"), title);
    picture->setFixedSize(30, 30);
    auto *name = plainLabel(m_args.name, title);
    name->setObjectName(QStringLiteral("partyName"));
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPointSize(14);
    name->setFont(nameFont);
    auto *phone = plainLabel(m_args.phoneNumber, title);
    phone->setObjectName(QStringLiteral("partyPhone"));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    lines->addWidget(name);
    lines->addWidget(phone);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    titleRow->addWidget(picture);
    titleRow->addLayout(lines);
    return title;
}

QWidget *PartyCreditPage::buildEntries()
{
    // Holds the loading, failure and content views, between which onState switches. Retry asks for
    // the same party on the same side, customer or supplier, as the first load did.
    m_body = new LoadingPages(this);
    // A ledger that could not be read says so and can be asked again.
    auto *retry = new CustomButton(
        QStringLiteral("Retry"),
        [this] { fireAndForget(m_specificpartyCubit->reload(m_args.id, isSupplier()), QStringLiteral("Ledger")); },
        CustomButton::Options{.margin = 10, .type = ButtonType::outlined}, m_body);
    retry->setObjectName(QStringLiteral("retryButton"));
    m_body->setFailure(retry);
    m_body->failurePage()->setObjectName(QStringLiteral("ledgerFailure"));
    m_body->failureText()->setObjectName(QStringLiteral("ledgerFailureText"));

    m_view = new PressListView(m_body);
    m_view->setObjectName(QStringLiteral("ledgerEntries"));
    m_model = new LedgerEntryModel(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new LedgerEntryDelegate(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setBottomAnchored(true);
    // The newest entry stands at the bottom, just above the balance: the list opens there.
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, m_view,
            [bar = m_view->verticalScrollBar()](int, int maximum) { bar->setValue(maximum); });
    // Only the long press is connected; a plain tap on an entry does nothing on this page.
    connect(m_view, &PressListView::longPressed, this, [this](const QModelIndex &index) { onEntryHeld(index.row()); });
    m_body->setContent(m_view);
    return m_body;
}

QWidget *PartyCreditPage::buildBottomBar()
{
    auto *bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("ledgerBottomBar"));
    // With a fixed height here and the stretch factor on the entries, a taller window gives its
    // extra room to the list.
    bottom->setFixedHeight(kBottomBarHeight);
    bottom->setStyleSheet(QStringLiteral("#ledgerBottomBar { border-top: 1px solid #D0D0D0; }"));
    // A message shows above the balance and its buttons, never over "Received" and "Given".
    SnackBarHost::markBottomBar(bottom);
    m_balanceLabel = plainLabel(QString(), bottom);
    m_balanceLabel->setObjectName(QStringLiteral("balanceLabel"));
    m_balanceAmount = plainLabel(QString(), bottom);
    m_balanceAmount->setObjectName(QStringLiteral("balanceAmount"));
    auto *balanceRow = new QHBoxLayout;
    balanceRow->addStretch(1);
    balanceRow->addWidget(m_balanceLabel);
    balanceRow->addStretch(1);
    balanceRow->addWidget(m_balanceAmount);
    balanceRow->addStretch(1);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 12, 16, 16);
    bottomLayout->addLayout(balanceRow);
    bottomLayout->addStretch(1);
    bottomLayout->addLayout(buildAmountButtons(bottom));
    return bottom;
}

QLayout *PartyCreditPage::buildAmountButtons(QWidget *bottom)
{
    // The buttons differ in the mode they pass on: "Settle" for money received, "Credit" for money
    // given. The text ends up in modeOfPayment in addEntry, so it is data for the service call and
    // not a caption.
    auto *received = amountButton(QStringLiteral("Received"), QStringLiteral(":/assets/images/recieve.png"),
                                  PartyColours::advance, PartyColours::advanceFill, bottom);
    received->setObjectName(QStringLiteral("receivedButton"));
    connect(received, &QPushButton::clicked, this, [this] { modelOpen(QStringLiteral("Settle")); });
    auto *given = amountButton(QStringLiteral("Given"), QStringLiteral(":/assets/images/given.png"), PartyColours::due,
                               PartyColours::dueFill, bottom);
    given->setObjectName(QStringLiteral("givenButton"));
    connect(given, &QPushButton::clicked, this, [this] { modelOpen(QStringLiteral("Credit")); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    buttons->addStretch(1);
    // The stretch factors 1, 2, 2 and 1 add up to 6, which gives each button about a third of the
    // row and centres the pair.
    buttons->addWidget(received, 2);
    buttons->addWidget(given, 2);
    buttons->addStretch(1);
    return buttons;
}

PartyCreditPage::~PartyCreditPage()
{
    // The base class deletes the child cubit only after this body has run, so it is still there to
    // be closed.
    m_specificpartyCubit->close();
}

void PartyCreditPage::fetchdata()
{
    // The ledger and the shop's user load side by side and neither waits for the other; the ledger
    // can be shown while the user is still on its way or has failed to load.
    if (isSupplier())
        fireAndForget(m_specificpartyCubit->getInitialpurchasedHistory(m_args.id), QStringLiteral("Ledger"));
    else
        fireAndForget(m_specificpartyCubit->getInitialCreditHistory(m_args.id), QStringLiteral("Ledger"));
    fireAndForget(fetchUser(), QStringLiteral("Shop user"));
}

QCoro::Task<> PartyCreditPage::fetchUser()
{
    // Reading the user runs across a wait during which the page can close, so the result is kept
    // in a local and stored only if the page still exists.
    QPointer guard(this);
    std::optional<User> user;
    try {
        const ApiResponse reply = co_await UserService::me();
        // The tests run in this order because a const JSON value must not be indexed with a key it
        // lacks. A reply of another shape leaves the user empty, just as a failed request does,
        // and then sendReminder does nothing.
        if (reply.data.is_object() && reply.data.contains("user") && reply.data["user"].is_object())
            user = User::fromMap(reply.data["user"]);
    } catch (const std::exception &error) {
        qInfo().noquote() << "No shop user for the reminder:" << error.what();
    }
    if (guard)
        m_user = std::move(user);
}

std::optional<double> PartyCreditPage::balance() const
{
    // A ledger that was read but carries no balance counts as 0, while a ledger still loading or
    // failed gives nothing at all. onState relies on the difference: the first shows a zero line,
    // the second clears both labels.
    if (const auto *render = std::get_if<SpecificPartyListRender>(&m_specificpartyCubit->state()))
        return render->party.balance.value_or(0);
    return std::nullopt;
}

void PartyCreditPage::onState()
{
    const SpecificPartyState &state = m_specificpartyCubit->state();
    // A rendered ledger shows its entries and an error shows its message; any other state counts
    // as loading. The model keeps its old entries in the last two cases, hidden behind the other
    // view.
    if (const auto *render = std::get_if<SpecificPartyListRender>(&state)) {
        m_model->setEntries(render->orders);
        m_body->showContent();
    } else if (const auto *error = std::get_if<SpecificPartyError>(&state)) {
        m_body->showFailure(error->message);
    } else {
        m_body->showLoading();
    }

    // Only a ledger read from the service has a balance to show; none is no balance of zero.
    const std::optional<double> shown = balance();
    if (!shown) {
        m_balanceLabel->clear();
        m_balanceAmount->clear();
    } else {
        const PartyLedger::BalanceLine line = PartyLedger::balanceLine(*shown);
        m_balanceLabel->setText(line.label);
        m_balanceAmount->setText(line.amount);
        // Label and amount share one font and one colour, chosen by the side of the balance: 17
        // points for an advance, 20 for an amount due.
        const QColor colour = line.advance ? PartyColours::advance : PartyColours::due;
        QFont font = m_balanceLabel->font();
        font.setBold(true);
        font.setPointSize(line.advance ? 17 : 20);
        for (QLabel *label : {m_balanceLabel, m_balanceAmount}) {
            label->setFont(font);
            label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        }
    }
    // Worked out again on every state change, including those without a balance, so the button
    // cannot stay enabled from an earlier state.
    m_reminder->setEnabled(PartyLedger::reminderOffered(shown, m_args.phoneNumber));
}

void PartyCreditPage::modelOpen(const QString &mode)
{
    // The sheet calls back with the amount and gets a task telling whether it was saved. The mode
    // is captured by value because the sheet stays open after this method has returned.
    auto *sheet = new AmountSheet(
        {.title = QStringLiteral("Add Amount"), .titlePointSize = 20, .initialText = QString()},
        [this, mode](double amount) { return addEntry(mode, amount); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QCoro::Task<bool> PartyCreditPage::addEntry(QString mode, double amount)
{
    // For 250 entered under "Given", the input holds mode "Credit", total 250, this party's id and
    // the present local time. The fields are set anew on each call, so nothing of these four
    // carries over from the last entry.
    m_specificPartyInput.modeOfPayment = mode;
    m_specificPartyInput.total = amount;
    m_specificPartyInput.id = m_args.id;
    m_specificPartyInput.createdAt = QDateTime::currentDateTime();
    // The coroutine sends its own copy, since another entry may overwrite the member while this
    // one waits. After the wait it uses only locals, so the page may close meanwhile.
    const Party entry = m_specificPartyInput;
    QPointer<SpecificPartyCubit> cubit = m_specificpartyCubit;
    // Two plain awaits: GCC 12 miscompiles co_await inside a conditional expression.
    bool saved = false;
    if (isSupplier())
        saved = co_await cubit->updatepurchaseHistory(entry);
    else
        saved = co_await cubit->updateCreditHistory(entry);
    co_return saved;
}

void PartyCreditPage::onEntryHeld(int row)
{
    // Comes before the checks, so a hold that ends in a refusal is felt as well.
    HapticFeedback::vibrate();
    // A reference into the model's list, valid until the next setEntries. It is used only within
    // this call; the menu captures copies of the id and the amount text.
    const Order &entry = m_model->entryAt(row);
    // A sale or purchase changes with its own document, not here.
    if (!entry.orderItems.isEmpty()) {
        services().infoSnackBar(QStringLiteral("You cannot edit sale order"));
        return;
    }
    // An entry the service listed without its id can be neither changed nor deleted.
    if (ApiV1Service::lacksId(entry.objectId)) {
        sayMissingId("ledger entry");
        return;
    }
    openEditModal(*entry.objectId, PartyLedger::entryAmountToEdit(entry));
}

void PartyCreditPage::openEditModal(const QString &entryId, const QString &total)
{
    auto *menu = new PartyMenuDialog(
        {{QStringLiteral("deleteRow"), QStringLiteral("Delete")}, {QStringLiteral("editRow"), QStringLiteral("Edit")}},
        this);
    menu->setObjectName(QStringLiteral("entryMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, perhaps while the PIN is being asked; the guarded
    // pointer lets the handler notice that.
    QPointer<PartyMenuDialog> guarded(menu);
    connect(menu, &PartyMenuDialog::rowTapped, this, [this, guarded, entryId, total](const QString &row) {
        fireAndForget(onEntryMenuRow(guarded, entryId, total, row), QStringLiteral("Entry menu"));
    });
    menu->open();
}

QCoro::Task<> PartyCreditPage::onEntryMenuRow(QPointer<PartyMenuDialog> menu, QString entryId, QString total,
                                              QString row)
{
    // A tap that comes while an earlier one waits for the PIN is dropped, not queued.
    if (m_menuBusy)
        co_return;
    m_menuBusy = true;
    QPointer guard(this);
    const bool deleting = row == QLatin1String("deleteRow");
    // The flags start as a refusal and tell the outcomes apart. No PIN set: allowed, without a
    // dialog. Right PIN: allowed. Wrong PIN: answer false, so refused with no further message.
    // Dialog closed: no answer, so refusedByPin is set. Status request failed: both allowed and
    // pinSet stay false, so no dialog appears and nothing is changed.
    bool allowed = false;
    bool refusedByPin = false;
    bool pinSet = false;
    try {
        pinSet = co_await m_pinService.pinStatus();
        allowed = !pinSet;
    } catch (const std::exception &error) {
        // The HTTP client has shown why; nothing is changed.
        qWarning().noquote() << "PIN status failed:" << error.what();
    }
    // The first wait may have outlasted the page, which is the dialog's parent, so the guard is
    // tested before the dialog and again after it.
    if (guard && pinSet) {
        const std::optional<bool> answer = co_await PinValidation::showPinDialog(this);
        allowed = answer.value_or(false);
        // A wrong PIN has said "Incorrect pin" already; the close icon has not.
        refusedByPin = !answer.has_value();
    }
    if (!guard)
        co_return;
    // Reset ahead of the returns below, so a menu that stays open after a refused "Edit" answers
    // the next tap.
    m_menuBusy = false;
    // A menu closed during the wait cancels the action, even if the PIN was right.
    if (!menu)
        co_return;
    if (!allowed) {
        // Refused: "Delete" closes its menu and says so; "Edit" leaves the menu as it is.
        if (deleting) {
            menu->reject();
            if (refusedByPin)
                services().errorSnackBar(QStringLiteral("Incorrect pin"));
        }
        co_return;
    }
    menu->accept();
    // The deletion is started and not awaited, so this coroutine ends without knowing its outcome.
    // The calls need the party's id next to the entry's own.
    if (deleting) {
        // No question first: the PIN, when set, was the confirmation.
        if (isSupplier())
            fireAndForget(m_specificpartyCubit->deleteSupplierExpense(entryId, m_args.id), QStringLiteral("Entry"));
        else
            fireAndForget(m_specificpartyCubit->deleteCustomerExpense(entryId, m_args.id), QStringLiteral("Entry"));
        co_return;
    }
    modelOpenUpdate(entryId, total);
}

void PartyCreditPage::modelOpenUpdate(const QString &entryId, const QString &total)
{
    // Opens with the entry's present amount filled in, unlike the empty sheet for a new entry. The
    // callback carries the entry's id, as the sheet itself knows only the amount.
    auto *sheet = new AmountSheet(
        {.title = QStringLiteral("Enter Amount"), .titlePointSize = 25, .initialText = total},
        [this, entryId](double amount) { return changeAmount(entryId, amount); }, this);
    sheet->setObjectName(QStringLiteral("enterAmountSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QCoro::Task<bool> PartyCreditPage::changeAmount(QString entryId, double amount)
{
    // Cubit and party id are copied into locals before the wait, and nothing of the page is used
    // after it.
    QPointer<SpecificPartyCubit> cubit = m_specificpartyCubit;
    const QString partyId = m_args.id;
    bool saved = false;
    if (isSupplier())
        saved = co_await cubit->updateAmountSupplier(entryId, amount, partyId);
    else
        saved = co_await cubit->updateAmountCustomer(entryId, amount, partyId);
    co_return saved;
}

void PartyCreditPage::_launchUrl()
{
    // Every tap sends its own reminder, a moment later; one that outlives the page is dropped.
    QTimer::singleShot(reminderDelay(), this, &PartyCreditPage::sendReminder);
}

void PartyCreditPage::sendReminder()
{
    // Without a loaded user or a business name the tap has no effect and no message, because the
    // reminder's text is built with that name.
    if (!m_user || !m_user->businessName || m_user->businessName->isEmpty())
        return;
    // The balance is read now and not at the tap: within the 3 seconds between, the ledger may
    // have been settled or begun to load again. The button's own condition is therefore tested
    // once more.
    const std::optional<double> due = balance();
    if (!PartyLedger::reminderOffered(due, m_args.phoneNumber))
        return;
    PartyLedger::launchReminder(PartyLedger::reminderUrl(*m_user->businessName, m_args.phoneNumber, *due));
}
