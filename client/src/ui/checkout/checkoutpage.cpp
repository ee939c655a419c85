/*
 * Shows an order's totals, receiver, party and payment rows, and stores it through a cubit. Edits
 * go straight into the shared order or into the page's flags, and rebuild then brings the widgets
 * in line with both. A submit validates the visible parts, hands the request to submitCheckout and
 * follows the cubit's states; success locks the buttons and opens the share dialog. User data, the
 * network time stamp and the submit arrive asynchronously, so each coroutine checks that the page
 * still exists before touching it.
 */
#include "ui/checkout/checkoutpage.h"

#include <any>
#include <exception>
#include <utility>
#include <variant>

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/checkout/checkoutcubit.h"
#include "core/checkout/checkoutstate.h"
#include "core/checkout/checkouttotals.h"
#include "core/checkout/partysuggestions.h"
#include "core/net/apiresponse.h"
#include "core/sale/cartlines.h"
#include "core/session/userservice.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/platform/networktime.h"
#include "core/support/nulltext.h"
#include "core/support/preferences.h"
#include "ui/app/createpartyarguments.h"
#include "ui/app/navigator.h"
#include "ui/checkout/partyfield.h"
#include "ui/checkout/paymentrowseditor.h"
#include "ui/checkout/sharedialog.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield2.h"
#include "ui/controls/focusring.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/progressindicator.h"
#include "ui/controls/snackbarhost.h"
#include "ui/controls/textcontroller.h"
#include "ui/controls/uistyle.h"

namespace {

// Put before the formatted totals, so a total of "250.00" reads "₹ 250.00".
const QString kRupee = QStringLiteral("₹ ");

GlobalServices &services()
{
    return locator().globalServices();
}

// The shop's own user, when "/me" answers with one; every failure is logged.
QCoro::Task<std::optional<User>> fetchMe()
{
    // No user is an ordinary answer here, not an error: callers get an empty optional and decide
    // themselves whether to go on.
    try {
        const ApiResponse reply = co_await UserService::me();
        // The order of the tests matters: "user" is looked up only in an object, and indexed only
        // once it is known to be there.
        if (reply.statusOrBadRequest() >= 300 || !reply.data.is_object() || !reply.data.contains("user")
            || !reply.data["user"].is_object())
            co_return std::nullopt;
        co_return User::fromMap(reply.data["user"]);
    } catch (const std::exception &error) {
        qInfo().noquote() << "No shop user:" << error.what();
    }
    co_return std::nullopt;
}

// Returns the toggle and hands its row out through the last parameter, which must not be null. The
// caller needs both: the toggle for its signal, the row to hide title and box together.
QAbstractButton *switchRow(const QString &title, const QString &name, QWidget *parent, QWidget **row)
{
    *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(*row);
    // Room inside for the focus ring.
    layout->setContentsMargins(6, 4, 6, 4);
    auto *label = plainLabel(title, *row);
    QFont font = label->font();
    font.setPointSize(13);
    label->setFont(font);
    auto *toggle = new QCheckBox(*row);
    toggle->setObjectName(name);
    // The title ends in a space for the layout; a screen reader gets "Bill to:" without it.
    toggle->setAccessibleName(title.trimmed());
    // A box without a text shows no focus of its own: the row shows it.
    FocusRing::attach(toggle, 6, *row);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(toggle);
    return toggle;
}

} // namespace

CheckoutPage::CheckoutPage(CheckoutPageArgs args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_order(m_args.order ? m_args.order : std::make_shared<Order>())
    , m_counters(std::make_shared<CheckoutCounters>())
    , m_receiverName(new TextController(this))
    , m_businessName(new TextController(this))
    , m_businessAddress(new TextController(this))
    , m_gst(new TextController(this))
    , m_dlNumber(new TextController(this))
{
    // m_order is never null from here on: without an order in the arguments the page works on an
    // empty one. Otherwise it shares the caller's order, so edits made here show there too.
    setObjectName(QStringLiteral("checkoutPage"));

    // The shop's user and the share preference come in their own time.
    fireAndForget(getUserData(), QStringLiteral("Checkout user"));
    // Set before the first rebuild, so the visibility rules know that the preference is still
    // unread.
    m_prefsLoading = true;
    // The zero timer fires from the event loop, after the constructor has ended, so the rebuild it
    // leads to finds all widgets in place.
    QTimer::singleShot(0, this, &CheckoutPage::readSharePreference);

    // The container outlives the page while a submit still runs on it.
    m_cubit = std::shared_ptr<CheckoutCubit>(new CheckoutCubit, [](CheckoutCubit *cubit) { cubit->deleteLater(); });
    // The page is the context of both connections, so a cubit kept alive by a running submit no
    // longer calls into a page that is gone.
    connect(m_cubit.get(), &Cubit::changed, this, &CheckoutPage::onState);
    connect(m_cubit.get(), &CheckoutCubit::failureMessage, this,
            [](const QString &message) { services().errorSnackBar(message); });

    // The receiver only when the order names one.
    if (!isEmptyOrNullText(m_order->reciverName)) {
        // Has to precede buildForm, which reads this flag for the first state of the "Bill to"
        // switch.
        m_billTo = true;
        m_receiverName->setText(m_order->reciverName.value_or(QString()));
        m_businessName->setText(m_order->businessName.value_or(QString()));
        m_businessAddress->setText(m_order->businessAddress.value_or(QString()));
        m_gst->setText(m_order->gst.value_or(QString()));
    }
    // A stored sale shows the tax split of its stored prices.
    if (m_args.canSave == false)
        CartLines::repriceFromLinePrices(m_order->orderItems);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new AppBar(QStringLiteral("Checkout"), this);
    m_appBar->setObjectName(QStringLiteral("appBar"));
    m_appBar->setBackButtonVisible(true);
    layout->addWidget(m_appBar);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("checkoutBody"));
    // The order of the two pages is fixed: rebuild selects the form as index 0 and the spinner as
    // index 1.
    m_body->addWidget(buildForm());
    auto *spinnerBox = new QWidget(m_body);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    auto *spinner = new ProgressIndicator(UiStyle::kAccent, spinnerBox);
    spinner->setObjectName(QStringLiteral("checkoutSpinner"));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerBox);
    layout->addWidget(m_body, 1);
    layout->addWidget(buildBottomBar());

    // The sale return's number; not waited for either.
    takeStamp();
    // Last, because rebuild writes to widgets from the form and the bottom bar without testing for
    // null.
    rebuild();
}

// Dropping the page's pointer does not end the cubit while a submit holds its own copy, so it is
// closed explicitly.
CheckoutPage::~CheckoutPage()
{
    m_cubit->close();
}

// The stretches 5, 40, 10, 40 and 5 add up to 100: a width of 1200 gives two columns of 480 with a
// gap of 120. When rebuild hides the right column its share goes to the rest, and the left one
// gets 40 parts of 60, about 800. Minimum widths can shift these figures.
QWidget *CheckoutPage::buildForm()
{
    auto *form = new QWidget(m_body);
    form->setObjectName(QStringLiteral("checkoutForm"));
    auto *row = new QHBoxLayout(form);
    row->setContentsMargins(0, 20, 0, 0);
    row->setSpacing(0);
    // Two columns of 40% each, pushed apart, together 90% of the width.
    row->addStretch(5);
    row->addWidget(buildLeftColumn(form), 40);
    row->addStretch(10);
    row->addWidget(buildRightColumn(form), 40);
    row->addStretch(5);
    return form;
}

// Builds the totals card, the two switches and the receiver fields. The amounts stay empty until
// the first rebuild.
QWidget *CheckoutPage::buildLeftColumn(QWidget *parent)
{
    // The receiver fields under the totals need more than a laptop's height.
    auto *outer = new QScrollArea(parent);
    outer->setObjectName(QStringLiteral("leftColumn"));
    // Tab goes to the controls inside, never to the column itself.
    outer->setFocusPolicy(Qt::NoFocus);
    outer->setWidgetResizable(true);
    outer->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget(outer);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto *scroll = new QScrollArea(column);
    scroll->setObjectName(QStringLiteral("totalsScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Maximum keeps the totals area from growing past its content, so spare height goes to the
    // stretch at the end of the column.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *card = new QFrame(scroll);
    card->setObjectName(QStringLiteral("totalsCard"));
    card->setStyleSheet(QStringLiteral("#totalsCard { background: white; border: 1px solid #E0E0E0;"
                                       " border-radius: 10px; }"));
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setVerticalSpacing(12);
    // Adds a title and its amount as one grid row and returns the amount label, the only part that
    // rebuild changes later.
    auto addTotal = [card, grid](int at, const QString &title, const QString &name, bool bold) {
        auto *label = plainLabel(title, card);
        auto *amount = plainLabel(QString(), card);
        amount->setObjectName(name);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont font = label->font();
        font.setPointSize(13);
        font.setBold(bold);
        label->setFont(font);
        amount->setFont(font);
        grid->addWidget(label, at, 0);
        grid->addWidget(amount, at, 1);
        return amount;
    };
    m_subTotal = addTotal(0, QStringLiteral("Sub Total"), QStringLiteral("subTotalAmount"), false);
    m_tax = addTotal(1, QStringLiteral("Tax GST"), QStringLiteral("taxAmount"), false);
    m_discount = addTotal(2, QStringLiteral("Discount"), QStringLiteral("discountAmount"), false);
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
    grid->addWidget(divider, 3, 0, 1, 2);
    // Row 4, because the divider takes row 3 across both columns.
    m_grandTotal = addTotal(4, QStringLiteral("Grand Total"), QStringLiteral("grandTotalAmount"), false);
    // Only the amount turns bold; passing true to addTotal would make the title bold as well.
    QFont bold = m_grandTotal->font();
    bold.setBold(true);
    m_grandTotal->setFont(bold);
    scroll->setWidget(card);
    // Keeps the card at its full height in a low window, so the outer column scrolls instead of
    // the totals being squeezed.
    scroll->setMinimumHeight(card->sizeHint().height());
    layout->addWidget(scroll);

    m_convertSwitch = switchRow(QStringLiteral("Convert to Sale: "), QStringLiteral("convertToSaleSwitch"), column,
                                &m_convertRow);
    layout->addWidget(m_convertRow);
    // Besides the visible controls, this flag decides the success text and goes out with the
    // submit request and the share document.
    connect(m_convertSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_convertToSale = on;
        rebuild();
    });

    QWidget *billToRow = nullptr;
    m_billToSwitch = switchRow(QStringLiteral("Bill to: "), QStringLiteral("billToSwitch"), column, &billToRow);
    // Set before the signal is connected. Otherwise a receiver in the order would trigger a
    // rebuild while the right column and the bottom bar do not exist yet.
    m_billToSwitch->setChecked(m_billTo);
    layout->addWidget(billToRow);
    // The switch only shows or hides the fields. Turning it off leaves the receiver's values in
    // the order.
    connect(m_billToSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_billTo = on;
        rebuild();
    });

    // The fields take 30% of the window: three quarters of this column.
    auto *fieldsRow = new QHBoxLayout;
    fieldsRow->setContentsMargins(0, 0, 0, 0);
    m_receiverFields = new QWidget(column);
    m_receiverFields->setObjectName(QStringLiteral("receiverFields"));
    auto *fields = new QVBoxLayout(m_receiverFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);
    // One row per field: its controller and the order member it writes to. A null member marks a
    // field whose text stays on the page.
    struct Receiver
    {
        QString title;
        QString name;
        TextController *text;
        std::optional<QString> Order::*into;
    };
    const Receiver receivers[] = {
        {QStringLiteral("Receiver name"), QStringLiteral("receiverNameField"), m_receiverName, &Order::reciverName},
        {QStringLiteral("Business Name"), QStringLiteral("businessNameField"), m_businessName, &Order::businessName},
        {QStringLiteral("Business Address"), QStringLiteral("businessAddressField"), m_businessAddress,
         &Order::businessAddress},
        {QStringLiteral("GSTIN"), QStringLiteral("gstinField"), m_gst, &Order::gst},
        // Only the A4 invoice prints it; the order does not carry it.
        {QStringLiteral("DL Number"), QStringLiteral("dlNumberField"), m_dlNumber, nullptr},
    };
    for (const Receiver &receiver : receivers) {
        // Stays empty for a field without an order member, so typing there neither changes the
        // order nor rebuilds the page.
        std::function<void(const QString &)> onChanged;
        if (receiver.into) {
            // The member pointer is captured by value because the receivers array ends with this
            // function. Clearing a field stores an empty string in the order, not an absent value.
            onChanged = [this, into = receiver.into](const QString &text) {
                (*m_order).*into = text;
                rebuild();
            };
        }
        auto *field = new CustomTextField2(receiver.text, std::move(onChanged),
                                           CustomTextField2::Options{.label = receiver.title}, m_receiverFields);
        field->setObjectName(receiver.name);
        fields->addWidget(field);
    }
    fieldsRow->addWidget(m_receiverFields, 3);
    fieldsRow->addStretch(1);
    layout->addLayout(fieldsRow);
    layout->addStretch(1);
    outer->setWidget(column);
    return outer;
}

// Builds the party search and the payment rows. They depend on each other: a credit row makes a
// chosen party compulsory.
QWidget *CheckoutPage::buildRightColumn(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("rightColumn"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rightColumn = scroll;
    auto *column = new QWidget(scroll);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const OrderType type = m_args.orderType;
    m_partyField = new PartyField([type](QString text) { return partySuggestions(std::move(text), type); }, column);
    m_partyField->setObjectName(QStringLiteral("partyField"));
    // The chosen party counts, not the text: a typed name alone is no party.
    m_partyField->setValidator([this](const QString &) -> std::optional<QString> {
        // Both flags are read at the time of validation. With a credit row, a typed name without a
        // choice is refused; with no credit row the field may stay empty.
        if (m_isCredit && !m_partyChosen)
            return QStringLiteral("Please select a party for credit order");
        return std::nullopt;
    });
    connect(m_partyField, &PartyField::partyChosen, this, &CheckoutPage::onPartyChosen);
    connect(m_partyField, &PartyField::edited, this, &CheckoutPage::onPartyEdited);
    connect(m_partyField, &PartyField::addRequested, this,
            [this] { fireAndForget(openCreateParty(), QStringLiteral("New party")); });
    layout->addWidget(m_partyField);
    layout->addSpacing(30);

    m_paymentRows = new PaymentRowsEditor(column);
    m_paymentRows->setObjectName(QStringLiteral("paymentRows"));
    // The credit flag is derived from all rows again on each change, so removing the last credit
    // row lifts the demand for a party.
    connect(m_paymentRows, &PaymentRowsEditor::rowsChanged, this, [this] {
        m_isCredit = hasCredit(m_paymentRows->rows());
        rebuild();
    });
    layout->addWidget(m_paymentRows);
    layout->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

// Creates all three buttons at once; rebuild decides which of them show. Submit and Save run the
// same coroutine and differ only in looks and in the label used for logging.
QWidget *CheckoutPage::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    SnackBarHost::markBottomBar(bar);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(20);

    QFont submitFont = UiStyle::buttonFont();
    submitFont.setPointSize(18);
    m_submit = new CustomButton(
        QStringLiteral("Submit"), [this] { fireAndForget(onTapSubmit(), QStringLiteral("Submit")); },
        CustomButton::Options{.textStyle = submitFont, .textColor = QColor(Qt::white)}, bar);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    layout->addWidget(m_submit, 80);

    m_share = new CustomButton(
        QStringLiteral("Share"), [this] { fireAndForget(onShare(), QStringLiteral("Share")); },
        CustomButton::Options{.type = ButtonType::outlined}, bar);
    m_share->setObjectName(QStringLiteral("shareButton"));
    layout->addWidget(m_share);

    // A widget rather than layout spacing, so the gap can be hidden together with Save.
    m_saveGap = new QWidget(bar);
    m_saveGap->setFixedWidth(20);
    layout->addWidget(m_saveGap);
    QFont saveFont = UiStyle::buttonFont();
    saveFont.setPointSize(16);
    m_save = new CustomButton(
        QStringLiteral("Save"), [this] { fireAndForget(onTapSubmit(), QStringLiteral("Save")); },
        CustomButton::Options{.textStyle = saveFont, .textColor = QColor(Qt::white)}, bar);
    m_save->setObjectName(QStringLiteral("saveButton"));
    layout->addWidget(m_save);
    return bar;
}

QString CheckoutPage::dlNumber() const
{
    return m_dlNumber->text();
}

// Collects the page's state for the shared visibility rules. Both rebuild and validateForm go
// through here, so what is validated is what is shown.
CheckoutVisibility CheckoutPage::visibility() const
{
    return checkoutVisibility(CheckoutConditions{
        .estimate = m_args.orderType == OrderType::estimate,
        .saleReturn = m_args.orderType == OrderType::saleReturn,
        .reopenedSale = m_args.canSave == false,
        .convertToSale = m_convertToSale,
        .sharePref = m_sharePref,
        .storedEstimate = hasEstimateNum(),
        .prefsLoading = m_prefsLoading,
    });
}

// An order that already has an estimate number was stored before; the success text uses this to
// tell an update from a creation.
bool CheckoutPage::hasEstimateNum() const
{
    return !isEmptyOrNullText(m_order->estimateNum);
}

// A submit that threw can leave the cubit in its loading state for good, so the page's own flag
// overrules that state.
bool CheckoutPage::isLoading() const
{
    return std::holds_alternative<CheckoutLoading>(m_cubit->state()) && !m_loadingAbandoned;
}

// For an estimate without a number the text speaks of creation, even with the convert switch on.
// With a number the switch chooses between conversion and update.
QString CheckoutPage::successText() const
{
    if (m_args.orderType != OrderType::estimate)
        return QStringLiteral("Order was created successfully");
    if (!hasEstimateNum())
        return QStringLiteral("Estimate Created Successfully");
    return m_convertToSale ? QStringLiteral("Estimate Converted to Sale")
                           : QStringLiteral("Estimate Updated successfully");
}

// Brings every changing widget in line with the order and the flags. It keeps no state of its own
// and may run any number of times, so any code that changes either simply calls it afterwards.
void CheckoutPage::rebuild()
{
    const CheckoutTotals totals = checkoutTotals(*m_order, m_args.orderType);
    m_subTotal->setText(kRupee + totals.totalbasePrice);
    m_tax->setText(kRupee + totals.totalgstPrice);
    m_discount->setText(kRupee + totals.totalDiscount);
    m_grandTotal->setText(kRupee + totals.totalPrice);

    const CheckoutVisibility shown = visibility();
    m_convertRow->setVisible(shown.convertSwitch);
    m_receiverFields->setVisible(m_billTo);
    // Hides the whole column, so the payment rows inside disappear with the party field whatever
    // their own visibility says.
    m_rightColumn->setVisible(shown.partyField);
    m_paymentRows->setVisible(shown.paymentRows);
    m_submit->setVisible(shown.submit);
    m_share->setVisible(shown.share);
    m_saveGap->setVisible(shown.save);
    m_save->setVisible(shown.save);
    // Once the document is stored both buttons stay disabled, which keeps the same order from
    // being submitted twice.
    m_submit->setEnabled(!m_stored);
    m_save->setEnabled(!m_stored);
    m_body->setCurrentIndex(isLoading() ? 1 : 0);
}

// Runs on each state change of the cubit, also in the middle of a submit.
void CheckoutPage::onState()
{
    // A new state replaces the one that was given up, so a second attempt after a failed one shows
    // the spinner again.
    m_loadingAbandoned = false;
    rebuild();
    if (!std::holds_alternative<CheckoutSuccess>(m_cubit->state()))
        return;
    // Set here and not only after the submit returns, because the success state can arrive while
    // onTapSubmit is still waiting.
    m_stored = true;
    // The cart below still holds the stored order: the way back leads past it.
    m_appBar->setBackAction(&SharePrint::returnToFirstScreen);
    rebuild();
    services().successSnackBar(successText());
    fireAndForget(afterStored(), QStringLiteral("Share after checkout"));
}

QCoro::Task<> CheckoutPage::getUserData()
{
    QPointer guard(this);
    const std::optional<User> user = co_await fetchMe();
    // The page may have been closed during the request, so the guard is tested before any member
    // is touched. Without a user the old values stay.
    if (!guard || !user)
        co_return;
    m_user = *user;
    // Tells a user read from the service from the default one; afterStored offers a retry while
    // this is false.
    m_userRead = true;
    rebuild();
}

void CheckoutPage::readSharePreference()
{
    m_sharePref = Preferences::boolValue(PreferenceKeys::shareButton);
    m_prefsLoading = false;
    rebuild();
}

// Merges requests for a fresh stamp. Five resizes during one running query lead to a single
// further query, not to five.
void CheckoutPage::takeStamp()
{
    // One query at a time; a change meanwhile asks for one more after it.
    if (m_stampInFlight) {
        m_stampAgain = true;
        return;
    }
    fireAndForget(fetchNTPTime(), QStringLiteral("Network time"));
}

QCoro::Task<> CheckoutPage::fetchNTPTime()
{
    m_stampInFlight = true;
    QPointer guard(this);
    const QString stamp = co_await NetworkTime::fetchStamp();
    if (!guard)
        co_return;
    // Cleared before takeStamp is called again; otherwise that call would take the finished query
    // for a running one and only set the flag.
    m_stampInFlight = false;
    m_ntpStamp = stamp;
    // The exchange resets the wish before acting on it, so one merged request gives one query.
    if (std::exchange(m_stampAgain, false))
        takeStamp();
}

void CheckoutPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing asks for a stamp; coming back from hidden does not.
    if (!std::exchange(m_shownOnce, true))
        takeStamp();
}

void CheckoutPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Sizes set before the first showing are part of building the page and ask for nothing.
    if (m_shownOnce)
        takeStamp();
}

void CheckoutPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    // Style, palette and font changes also arrive while the page is being built, hence the test
    // for the first showing.
    if (m_shownOnce && (type == QEvent::StyleChange || type == QEvent::PaletteChange || type == QEvent::FontChange))
        takeStamp();
}

// Hidden parts are skipped, so a message the user cannot see never blocks a submit.
bool CheckoutPage::validateForm()
{
    const CheckoutVisibility shown = visibility();
    bool valid = true;
    // The call stands to the left of &&, so it runs even after an earlier failure. Written the
    // other way round, a party error would keep the payment rows from showing theirs.
    if (shown.partyField)
        valid = m_partyField->validate() && valid;
    if (shown.paymentRows)
        valid = m_paymentRows->validate() && valid;
    return valid;
}

QCoro::Task<> CheckoutPage::onTapSubmit()
{
    // Three separate cases: the order is already stored, a submit is still waiting, or the cubit
    // reports loading. The disabled buttons alone do not cover the last two.
    if (m_stored || m_submitting || isLoading())
        co_return;
    if (!validateForm())
        co_return;
    const CheckoutTotals totals = checkoutTotals(*m_order, m_args.orderType);
    // A single payment covers the whole order: with a total of "250.00" row 0 becomes "250.00".
    // This must come before the rows are read into the request.
    if (m_paymentRows->singlePayment())
        m_paymentRows->setAmount(0, totals.totalPrice);
    CheckoutRequest request{
        .orderType = m_args.orderType,
        .rows = m_paymentRows->rows(),
        .convertToSale = m_convertToSale,
        .ntpStamp = m_ntpStamp,
    };
    // Set before the first wait, so a second press during the submit returns at the top.
    m_submitting = true;
    QPointer guard(this);
    // Held here as well, so they live as long as the submit does.
    const std::shared_ptr<CheckoutCubit> cubit = m_cubit;
    const std::shared_ptr<CheckoutCounters> counters = m_counters;
    // Remains empty when the submit throws, which separates a broken-off submit from one that
    // ended with an outcome.
    std::optional<SubmitOutcome> outcome;
    try {
        outcome = co_await submitCheckout(*cubit, m_order, std::move(request), *counters);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Checkout not stored:" << error.what();
    }
    if (!guard)
        co_return;
    // Reset after a failure too, so that the user can try again.
    m_submitting = false;
    // A submit that broke off leaves no spinner behind.
    if (!outcome && std::holds_alternative<CheckoutLoading>(m_cubit->state()))
        m_loadingAbandoned = true;
    if (outcome == SubmitOutcome::Stored)
        m_stored = true;
    // A mismatch stores nothing in m_stored, so the amounts can be corrected and submitted again.
    if (outcome == SubmitOutcome::AmountMismatch)
        services().errorSnackBar(kAmountMismatch);
    rebuild();
}

// Asks for the user afresh at each press; without an answer no dialog opens. The false marks a
// share that does not follow a sale.
QCoro::Task<> CheckoutPage::onShare()
{
    QPointer guard(this);
    const std::optional<User> user = co_await fetchMe();
    if (!guard || !user)
        co_return;
    openShareModal(*user, false);
}

// Unlike onShare this goes on without a user, using the last one known or the default.
QCoro::Task<> CheckoutPage::afterStored()
{
    QPointer guard(this);
    const std::optional<User> user = co_await fetchMe();
    if (!guard)
        co_return;
    if (user) {
        m_user = *user;
        m_userRead = true;
    }
    // The document is stored whatever "/me" says: the dialog, and closing it,
    // are the one way on. What it lacks it can ask for again.
    ShareDialog *dialog = openShareModal(m_user, true);
    // Tests the flag rather than this reply: a user read when the page opened is good enough and
    // needs no retry.
    if (!m_userRead) {
        QPointer<CheckoutPage> page(this);
        dialog->offerShopRetry(
            [page]() -> QCoro::Task<std::optional<User>> { return page ? page->refetchUser() : fetchMe(); });
    }
}

// Also updates the page, because the share document takes its user from m_user. The answer is
// returned even when the page has closed meanwhile.
QCoro::Task<std::optional<User>> CheckoutPage::refetchUser()
{
    QPointer guard(this);
    const std::optional<User> user = co_await fetchMe();
    if (guard && user) {
        m_user = *user;
        m_userRead = true;
    }
    co_return user;
}

// The dialog deletes itself when closed, so the returned pointer is for immediate use and must not
// be kept.
ShareDialog *CheckoutPage::openShareModal(const User &user, bool afterSale)
{
    Q_EMIT shareRequested(user, afterSale);
    // The dialog reads the screen at each press, and nothing once it is gone.
    QPointer<CheckoutPage> page(this);
    // The callback yields no document once the page is gone, instead of reading freed members.
    auto *dialog = new ShareDialog(
        this,
        [page]() -> std::optional<ShareDocument> {
            return page ? std::optional<ShareDocument>(page->shareDocument()) : std::nullopt;
        },
        user, afterSale);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// Totals and payment rows are worked out at each call, so a document requested after an edit
// includes that edit.
ShareDocument CheckoutPage::shareDocument() const
{
    return ShareDocument{
        .orderType = m_args.orderType,
        .order = m_order,
        .canSave = m_args.canSave,
        .convertToSale = m_convertToSale,
        .user = m_user,
        .dlNumber = dlNumber(),
        .totals = checkoutTotals(*m_order, m_args.orderType),
        .rows = m_paymentRows->rows(),
        .cubit = m_cubit,
        .counters = m_counters,
    };
}

QCoro::Task<> CheckoutPage::openCreateParty()
{
    Navigator *nav = Navigator::of(services());
    if (!nav)
        co_return;
    // The route's row demands exactly this type. The texts go in empty; only the party type
    // follows from the order type.
    CreatePartyArguments arguments{.id = QString(),
                                   .name = QString(),
                                   .phoneNumber = QString(),
                                   .address = QString(),
                                   .type = partyTypeFor(m_args.orderType)};
    try {
        // The new party is found through the search afterwards.
        co_await nav->pushNamed(QStringLiteral("/create_party"), std::move(arguments));
    } catch (const RouteError &error) {
        qInfo().noquote() << "No party form:" << error.what();
    }
}

// The flag is set before the validation below, because the validator asks for the flag and not for
// the text.
void CheckoutPage::onPartyChosen(const Party &party)
{
    m_order->party = party;
    m_partyChosen = true;
    rebuild();
    m_partyField->setText(party.name.value_or(QString()));
    // A message from the last Save about the party is answered now, not at the next Save.
    if (!m_partyField->errorText().isEmpty())
        m_partyField->validate();
}

// The first edit after a choice removes the party from the order; further keystrokes find the flag
// already false and return early.
void CheckoutPage::onPartyEdited()
{
    // The text no longer names the chosen party.
    if (!std::exchange(m_partyChosen, false))
        return;
    m_order->party.reset();
    rebuild();
}
