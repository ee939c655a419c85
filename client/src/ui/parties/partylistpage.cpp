/*
 * Shows customers and suppliers in two tabs, with a search field above them and a round add button
 * over the corner. The constructor builds the widgets, connects to the cubit's changed signal and
 * then starts the load; from there onState moves the body between spinner, lists and failure page.
 * The index of the tab bar decides which list is shown and which type a search or a new party
 * gets. Opening another page is a coroutine that waits for that page to close.
 */
#include "ui/parties/partylistpage.h"

#include <QDebug>
#include <QFrame>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/net/apiv1service.h"
#include "core/parties/partycubit.h"
#include "core/parties/partyservice.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/support/nulltext.h"
#include "ui/app/createpartyarguments.h"
#include "ui/app/navigator.h"
#include "ui/app/screenarguments.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/loadingpages.h"
#include "ui/parties/missingid.h"
#include "ui/parties/partieslistview.h"
#include "ui/parties/partysearchfield.h"
#include "ui/parties/partytabbar.h"

namespace {

// onState compares an error's message with this text to tell a failed load from other errors, so
// it must match the cubit's message for a failed load letter for letter.
const QString kFetchError = QStringLiteral("Error fetching parties");
constexpr int kAddButtonSize = 56;

GlobalServices &services()
{
    return locator().globalServices();
}

// The round green "+" of the page's corner.
QIcon plusIcon()
{
    // The arms run from 10 to 38 on a 48 pixel canvas and cross at its centre, 24; with the round
    // caps of the 5 pixel pen they end 7.5 pixels from the edge.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(24, 10, 24, 38);
    painter.drawLine(10, 24, 38, 24);
    return QIcon(pixmap);
}

} // namespace

PartyListPage::PartyListPage(QWidget *parent)
    : QWidget(parent)
    , m_partyCubit(new PartyCubit(this))
{
    setObjectName(QStringLiteral("partyListPage"));
    setAutoFillBackground(true);

    auto *appBar = new AppBar(QStringLiteral("Party"), this);
    appBar->setBackButtonVisible(true);
    appBar->setTitleCentred(true);

    // The type is read when a search runs, not when the field is built, so the search follows the
    // tab shown at that moment. The page is also the overlay host, which lets the suggestion box
    // lie over the lists.
    m_typeAheadController = new PartySearchField(
        [this](QString text) { return searchParties(std::move(text), currentType()); }, this, this);
    connect(m_typeAheadController, &PartySearchField::partySelected, this,
            [this](const Party &party) { fireAndForget(openSearched(party), QStringLiteral("Searched party")); });

    m_body = new LoadingPages(this);
    // A load that failed says so and can be asked again, rather than spinning on.
    auto *retry = new CustomButton(
        QStringLiteral("Retry"),
        [this] { fireAndForget(m_partyCubit->getInitialCreditParties(), QStringLiteral("Loading the parties")); },
        CustomButton::Options{.margin = 10, .type = ButtonType::outlined}, m_body);
    retry->setObjectName(QStringLiteral("retryButton"));
    m_body->setFailure(retry);
    m_body->failurePage()->setObjectName(QStringLiteral("partiesFailure"));

    m_tabs = new QWidget(m_body);
    m_tabController = new PartyTabBar(m_tabs);
    m_tabController->setObjectName(QStringLiteral("partyTabs"));
    m_tabController->addTab(QStringLiteral("Customer"));
    m_tabController->addTab(QStringLiteral("Supplier"));
    auto *divider = new QFrame(m_tabs);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    m_tabViews = new QStackedWidget(m_tabs);
    // The indexes 0 and 1 follow the order of the addTab calls above and the addWidget calls
    // below; showTab and listView rely on all three agreeing.
    m_customers = new PartiesListView({}, 0, m_partyCubit, m_tabViews);
    m_customers->setObjectName(QStringLiteral("customerList"));
    m_suppliers = new PartiesListView({}, 1, m_partyCubit, m_tabViews);
    m_suppliers->setObjectName(QStringLiteral("supplierList"));
    m_tabViews->addWidget(m_customers);
    m_tabViews->addWidget(m_suppliers);
    auto *tabsLayout = new QVBoxLayout(m_tabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    tabsLayout->addWidget(m_tabController);
    tabsLayout->addWidget(divider);
    tabsLayout->addWidget(m_tabViews, 1);
    // Connected only now because the first addTab already makes a tab current and emits this
    // signal, at a time when m_tabViews is still null.
    connect(m_tabController, &QTabBar::currentChanged, this, &PartyListPage::showTab);

    m_body->setContent(m_tabs);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(16, 8, 16, 0);
    content->setSpacing(12);
    content->addWidget(m_typeAheadController);
    content->addWidget(m_body, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar);
    layout->addLayout(content, 1);

    // In no layout, so it floats over the lists; placeAddButton positions it on each resize.
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addPartyButton"));
    m_addButton->setIcon(plusIcon());
    m_addButton->setIconSize(QSize(28, 28));
    m_addButton->setFixedSize(kAddButtonSize, kAddButtonSize);
    m_addButton->setToolTip(QStringLiteral("New party"));
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setStyleSheet(QStringLiteral("QToolButton { background: #4CAF50; border: none; border-radius: 28px; }"
                                              " QToolButton:hover { background: #43A047; }"));
    connect(m_addButton, &QToolButton::clicked, this,
            [this] { fireAndForget(addParty(), QStringLiteral("New party")); });

    // Connected before the load starts, so that no change is missed. The direct call shows the
    // state the cubit already has, which no signal has announced to this page.
    connect(m_partyCubit, &PartyCubit::changed, this, &PartyListPage::onState);
    onState();
    fireAndForget(m_partyCubit->getInitialCreditParties(), QStringLiteral("Loading the parties"));
}

PartyListPage::~PartyListPage()
{
    // The cubit is a child object and is deleted only later, in the base destructor; it is closed
    // here while the page is still whole.
    m_partyCubit->close();
}

PartiesListView *PartyListPage::listView(int tabIndex) const
{
    return tabIndex == 0 ? m_customers : m_suppliers;
}

QString PartyListPage::currentType() const
{
    return m_tabController->currentIndex() == 0 ? QStringLiteral("customer") : QStringLiteral("supplier");
}

void PartyListPage::showTab(int index)
{
    m_tabViews->setCurrentIndex(index);
}

// An error goes to the snack bar whatever its cause, but changes the body only when the load
// itself failed. A state that is neither the lists nor an error shows the spinner.
void PartyListPage::onState()
{
    const PartyState &state = m_partyCubit->state();
    if (const auto *render = std::get_if<CreditPartiesListRender>(&state)) {
        m_customers->setParties(render->saleParties);
        m_suppliers->setParties(render->purchaseParties);
        m_body->showContent();
        return;
    }
    if (const auto *error = std::get_if<PartyError>(&state)) {
        services().errorSnackBar(error->message);
        // A failed delete leaves the lists as they were; only a failed load has none to show.
        if (error->message == kFetchError)
            m_body->showFailure(error->message);
        return;
    }
    m_body->showLoading();
}

QCoro::Task<> PartyListPage::addParty()
{
    Navigator *navigator = Navigator::of(services());
    if (!navigator)
        co_return;
    // The page can be destroyed while the form is open, so it is watched and checked before
    // m_partyCubit is used again.
    QPointer guard(this);
    CreatePartyArguments arguments{
        .id = QString(), .name = QString(), .phoneNumber = QString(), .address = QString(), .type = currentType()};
    const std::any result = co_await navigator->pushNamed(QStringLiteral("/create_party"), std::move(arguments));
    // The pointer form of any_cast gives null instead of throwing when the result is empty or of
    // another type, so leaving the form without an answer counts as not saved.
    const bool *saved = std::any_cast<bool>(&result);
    if (guard && saved && *saved)
        fireAndForget(m_partyCubit->getInitialCreditParties(), QStringLiteral("Loading the parties"));
}

// The party is taken by value: the search field's signal passes a reference to a local, which is
// gone once the coroutine is suspended.
QCoro::Task<> PartyListPage::openSearched(Party party)
{
    // A party the service sent without an id has no ledger to open.
    if (ApiV1Service::lacksId(party.id)) {
        sayMissingId("party");
        co_return;
    }
    Navigator *navigator = Navigator::of(services());
    if (!navigator)
        co_return;
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    const auto shown = [](const std::optional<QString> &text) { return isNullText(text) ? QString() : *text; };
    // A named argument, not a temporary inside the co_await: GCC 12 destroys such a temporary twice.
    ScreenArguments arguments{.id = *party.id,
                              .name = shown(party.name),
                              .phoneNumber = shown(party.phoneNumber),
                              .tabIndex = m_tabController->currentIndex()};
    const QString route = QStringLiteral("/party_credit");
    // The lists are not read again when this ledger closes.
    co_await navigator->pushNamed(route, std::move(arguments));
}

void PartyListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Keeps 24 pixels to the right and bottom edges: on a page 400 wide the left edge of the button is
// at 400 - 56 - 24 = 320.
void PartyListPage::placeAddButton()
{
    m_addButton->move(width() - kAddButtonSize - 24, height() - kAddButtonSize - 24);
    m_addButton->raise();
}
