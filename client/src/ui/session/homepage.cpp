/*
 * Switches a stacked widget between loading, error and loaded views as the HomeCubit's state
 * changes, and lays a drawer with a dimming scrim over them. The constructor builds the views and
 * the drawer first, then connects to the cubit and asks for the user; from there onStateChanged()
 * picks the view and showUser() fills the labels that the build methods left empty. Cards, tiles
 * and drawer entries lead to other pages, mostly through PageNavigation. Actions that wait are
 * coroutines: those that touch the page after a wait hold a QPointer to it, while logout() is
 * static and needs no page.
 */
#include "ui/session/homepage.h"

#include <any>
#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/models/order.h"
#include "core/models/ordertype.h"
#include "core/models/user.h"
#include "core/heldorders/billing.h"
#include "core/session/authservice.h"
#include "core/session/homecubit.h"
#include "core/support/asynctask.h"
#include "core/support/preferences.h"
#include "ui/app/billingpageargs.h"
#include "ui/app/estimatebillingpageargs.h"
#include "ui/app/navigator.h"
#include "ui/app/pagenavigation.h"
#include "ui/app/productlistpageargs.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/focusring.h"
#include "ui/controls/picture.h"
#include "ui/controls/pinvalidation.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/progressindicator.h"
#include "ui/controls/uistyle.h"
#include "ui/heldorders/billinglistscreen.h"
#include "ui/session/homecard.h"

namespace {

constexpr int kDrawerWidth = 304;
constexpr int kCardCellHeight = 166;
constexpr int kTileGap = 120;
constexpr std::chrono::milliseconds kLongPress{500};

const QString kMenuIcon = QStringLiteral("M3 18h18v-2H3v2zm0-5h18v-2H3v2zm0-7v2h18V6H3z");

// These are positions in m_states, so they must match the order in which the constructor adds the
// three views.
enum StateIndex { LoadingIndex = 0, ErrorIndex = 1, RenderIndex = 2 };

// Falls back to the business name when the name is unset or empty, and to an empty string when
// that is unset too.
QString displayName(const User &user)
{
    const QString name = user.name.value_or(QString());
    return name.isEmpty() ? user.businessName.value_or(QString()) : name;
}

// A new estimate: the cart fills this very order and the checkout saves it.
EstimateBillingPageArgs newEstimateArgs()
{
    // Runs at each click on the drawer entry, so every new estimate gets an order of its own and
    // nothing carries over from the last one.
    auto estimate = std::make_shared<Order>();
    estimate->id = QStringLiteral("-1");
    estimate->tableNo = QStringLiteral("-1");
    return EstimateBillingPageArgs{.estimate = std::move(estimate), .isEdit = false};
}

// A picture on a tinted, bordered card with its caption below. A tap runs
// one action, a press held for half a second another; a tile without that
// other action opens on release however long it was held.
class InvoiceTile : public QWidget
{
public:
    InvoiceTile(const QString &image, const QString &caption, const QColor &fill, const QColor &border,
                std::function<void()> onTap, std::function<void()> onLongPress, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
        , m_onLongPress(std::move(onLongPress))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(caption);
        auto *card = new QWidget(this);
        card->setObjectName(QStringLiteral("invoiceTileFace"));
        card->setAttribute(Qt::WA_StyledBackground);
        // The fill is written with its alpha and the border without: QColor(0xFF, 0x65, 0x7A,
        // 0x80) becomes "#80ff657a", a half-transparent tint, while border.name() gives a plain
        // "#rrggbb".
        card->setStyleSheet(QStringLiteral("#invoiceTileFace { background: %1; border: 2px solid %2;"
                                           " border-radius: 12px; }")
                                .arg(fill.name(QColor::HexArgb), border.name()));
        auto *picture = new Picture(":/" + image, card);
        picture->setFixedSize(150, 100);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(16, 12, 16, 12);
        cardLayout->addWidget(picture);

        auto *title = plainLabel(caption, this);
        title->setAlignment(Qt::AlignCenter);
        title->setFont(UiStyle::largeTitleFont());

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(card);
        layout->addWidget(title);
        FocusRing::attach(this, 12);

        m_holdTimer = new QTimer(this);
        m_holdTimer->setObjectName(QStringLiteral("longPressTimer"));
        m_holdTimer->setSingleShot(true);
        m_holdTimer->setInterval(kLongPress);
        // Without a long-press action the timer leaves m_heldLong false, and that is what lets the
        // later release still count as a tap.
        QObject::connect(m_holdTimer, &QTimer::timeout, this, [this] {
            if (!m_onLongPress)
                return;
            // Set before the action runs, so that a release arriving from then on is not taken for
            // a tap as well.
            m_heldLong = true;
            m_onLongPress();
        });
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Cleared at the press too: if the release of an earlier long press never reached this
        // tile, the flag would still be set and would swallow the next tap.
        m_heldLong = false;
        m_holdTimer->start();
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Only a press the long-press action took is no tap.
        const bool tookLongPress = m_heldLong;
        // The flag is copied and reset before any action is called, so the tile is ready for its
        // next press whatever the action does.
        m_heldLong = false;
        // A release before 500 ms must stop the timer, or a quick tap would be followed by the
        // long-press action.
        m_holdTimer->stop();
        // A tap needs all three: no long press taken, the release inside the tile, and an action
        // to run. Dragging off the tile before letting go therefore cancels it.
        if (!tookLongPress && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // The keyboard reaches the tap action only; the long-press action is started by the timer,
        // and only a mouse press starts that.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && m_onTap) {
            m_onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    QTimer *m_holdTimer = nullptr;
    bool m_heldLong = false;
};

// One row of the drawer: a picture, a title and an optional second line.
class DrawerTile : public QPushButton
{
public:
    DrawerTile(const QString &image, QLabel *title, QLabel *subtitle, QWidget *parent)
        : QPushButton(parent)
    {
        setFlat(true);
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        // The class has no Q_OBJECT macro, so style sheets know it under its base class name and
        // the QPushButton selector is the one that matches.
        setStyleSheet(QStringLiteral("DrawerTile, QPushButton { text-align: left; border: none; }"
                                     "QPushButton:hover { background: #F0F3FF; }"));
        auto *picture = new Picture(":/" + image, this);
        picture->setFixedSize(40, 40);
        // The picture and the labels let the mouse through, so a click or hover anywhere on the
        // row belongs to the button itself.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The caller creates the labels as children of the drawer; from here on the tile owns them
        // and deletes them with itself. The subtitle may be null, the title may not.
        title->setParent(this);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = title->font();
        font.setPixelSize(16);
        title->setFont(font);
        texts->addWidget(title);
        if (subtitle) {
            subtitle->setParent(this);
            subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
            QPalette grey = subtitle->palette();
            grey.setColor(QPalette::WindowText, QColor(0x61, 0x61, 0x61));
            subtitle->setPalette(grey);
            texts->addWidget(subtitle);
        }
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->setSpacing(24);
        layout->addWidget(picture);
        layout->addLayout(texts, 1);
        // QPushButton takes its size hint from its own text and icon, which are unset here, and
        // not from the layout inside it. Without a minimum height the drawer's layout would
        // squeeze the rows: 68 pixels leave 52 for two lines after the margins of 8, and 56 leave
        // 40, just the picture's height.
        setMinimumHeight(subtitle ? 68 : 56);
    }
};

} // namespace

HomePage::HomePage(QWidget *parent)
    : QWidget(parent)
    , m_homeCubit(new HomeCubit(this))
    , m_states(new QStackedWidget(this))
{
    setAutoFillBackground(true);
    // Added in the order of StateIndex. The first widget added becomes the current one, so the
    // page starts on the loading view before the cubit has reported anything.
    m_states->addWidget(buildLoading());
    m_states->addWidget(buildError());
    m_states->addWidget(buildRender());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_states);

    m_scrim = new QWidget(this);
    m_scrim->setObjectName(QStringLiteral("drawerScrim"));
    m_scrim->setAttribute(Qt::WA_StyledBackground);
    m_scrim->setStyleSheet(QStringLiteral("#drawerScrim { background: rgba(0, 0, 0, 110); }"));
    // Clicks on the scrim come to eventFilter(), which closes the drawer. Scrim and drawer are
    // children of the page outside its layout, so placeDrawer() has to give them their geometry.
    m_scrim->installEventFilter(this);
    m_scrim->hide();
    m_drawer = buildDrawer();
    m_drawer->hide();

    // Connected only after all views and the drawer exist, because onStateChanged() writes to
    // their labels. It also comes before the request below: a QCoro task runs at once up to its
    // first wait, so a state change could otherwise be missed.
    connect(m_homeCubit, &HomeCubit::changed, this, &HomePage::onStateChanged);
    // The user request and the preference seeding both start now.
    fireAndForget(m_homeCubit->currentUser(), QStringLiteral("Loading the current user"));
    init();
}

HomePage::~HomePage()
{
    // The cubit is a child object, deleted only later by the QObject base class. It is closed
    // here, while the page's own members still exist.
    m_homeCubit->close();
}

void HomePage::init()
{
    Preferences::seedHomeDefaults();
}

QWidget *HomePage::buildLoading()
{
    auto *page = new QWidget(m_states);
    auto *progress = new ProgressIndicator(UiStyle::kAccent, page);
    progress->setObjectName(QStringLiteral("homeProgress"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    return page;
}

QWidget *HomePage::buildError()
{
    auto *page = new QWidget(m_states);
    page->setObjectName(QStringLiteral("homeErrorView"));
    auto *heading = plainLabel(QStringLiteral("Could not load your account"), page);
    QFont headingFont = UiStyle::largeTitleFont();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);

    // Stays empty until onStateChanged() puts in the message of a HomeError, just before this view
    // is shown.
    m_errorMessage = plainLabel(QString(), page);
    m_errorMessage->setObjectName(QStringLiteral("homeErrorMessage"));
    m_errorMessage->setAlignment(Qt::AlignCenter);
    m_errorMessage->setWordWrap(true);
    QFont messageFont = m_errorMessage->font();
    messageFont.setPixelSize(16);
    m_errorMessage->setFont(messageFont);

    auto *retry = new CustomButton(
        QStringLiteral("Try again"),
        [this] {
            // One request at a time: the retry shows the progress indicator first.
            if (std::holds_alternative<HomeError>(m_homeCubit->state()))
                fireAndForget(m_homeCubit->currentUser(), QStringLiteral("Loading the current user"));
        },
        page);
    retry->setObjectName(QStringLiteral("homeRetryButton"));
    // Runs the same logout() as the drawer's entry. The drawer cannot be opened in the error
    // state, so this button is the way to the sign-in page from here.
    auto *signIn = new CustomButton(
        QStringLiteral("Sign in again"), [] { fireAndForget(logout(), QStringLiteral("Signing out")); },
        CustomButton::Options{.type = ButtonType::outlined}, page);
    signIn->setObjectName(QStringLiteral("homeSignInAgainButton"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(retry);
    buttons->addWidget(signIn);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(heading);
    layout->addWidget(m_errorMessage);
    layout->addLayout(buttons);
    layout->addStretch(2);
    return page;
}

QWidget *HomePage::buildRender()
{
    auto *page = new QWidget(m_states);
    page->setObjectName(QStringLiteral("homeRenderView"));

    auto *menu = new QToolButton(page);
    menu->setObjectName(QStringLiteral("drawerButton"));
    menu->setIcon(AppBar::blackIcon(kMenuIcon));
    menu->setIconSize(QSize(24, 24));
    menu->setAutoRaise(true);
    FocusRing::attach(menu, 6);
    menu->setToolTip(QStringLiteral("Open menu"));
    connect(menu, &QToolButton::clicked, this, &HomePage::openDrawer);

    auto *bar = new AppBar(QString(), page);
    // The title label is looked up under the name AppBar gives it, so this must come before the
    // renaming in the next line. The label has to exist, as the pointer is used without a check
    // here and in showUser().
    m_greeting = bar->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    m_greeting->setObjectName(QStringLiteral("homeGreeting"));
    m_greeting->setAlignment(Qt::AlignCenter);
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->addWidget(menu);
    barRow->addWidget(bar, 1);
    // Balances the menu button, so the title sits in the middle of the window.
    barRow->addSpacing(menu->sizeHint().width());

    // What differs from card to card. A row that leaves out the argument gets an empty std::any,
    // so its route is opened with no value inside.
    struct CardRow
    {
        const char *object;
        QString title;
        QString image;
        QRgb color;
        QString route;
        std::any argument;
    };
    const CardRow cards[] = {
        // The catalogue: browsing, no order type, no cart lines.
        {"productsCard", QStringLiteral("Products"), QStringLiteral("assets/images/products.png"), 0xFF48AFFF,
         QStringLiteral("/search-product-list-screen"),
         ProductListPageArgs{.isSelecting = false, .orderType = OrderType::none}},
        {"partyCard", QStringLiteral("Party"), QStringLiteral("assets/images/party.png"), 0xFFFFC700,
         QStringLiteral("/party_list")},
        {"expenseCard", QStringLiteral("Expense"), QStringLiteral("assets/images/expense.png"), 0xFFFF5959,
         QStringLiteral("/expense")},
        {"reportsCard", QStringLiteral("Reports"), QStringLiteral("assets/images/reports.png"), 0xFF5642A6,
         QStringLiteral("/reports_page")},
    };
    auto *grid = new QGridLayout;
    grid->setContentsMargins(16, 16, 16, 0);
    // The bound must equal the number of rows in the table above: a further row would not appear
    // until it is raised, and a removed one would be read past the end.
    for (int column = 0; column < 4; ++column) {
        const CardRow &row = cards[column];
        // Route and argument are copied into the action by value, because the table is a local
        // array that is gone by the time a card is tapped.
        const QString route = row.route;
        const std::any argument = row.argument;
        auto *card = new HomeCard(
            row.image, [route, argument] { PageNavigation::open(route, argument); }, row.title, row.color, page);
        card->setObjectName(QLatin1String(row.object));
        // The height leaves 32 pixels for the caption: 166 less 116 for the face (picture 100,
        // margins 8 + 8), less 12 for the outer margins and 6 for the spacing.
        card->setFixedHeight(kCardCellHeight);
        grid->addWidget(card, 0, column);
    }

    auto *invoiceHeading = plainLabel(QStringLiteral("Create Invoice"), page);
    invoiceHeading->setObjectName(QStringLiteral("createInvoiceHeading"));
    QFont headingFont = UiStyle::largeTitleFont();
    headingFont.setBold(true);
    invoiceHeading->setFont(headingFont);
    invoiceHeading->setAlignment(Qt::AlignCenter);

    // The empty braces mean no long-press action, so however long this tile is held, letting go on
    // it opens the purchase page. The sale tile below has one: holding it opens the sale return
    // instead.
    auto *purchase = new InvoiceTile(
        QStringLiteral("assets/images/purchase.png"), QStringLiteral("Purchase"), QColor(0xFF, 0x65, 0x7A, 0x80),
        QColor(0xAF, 0x4C, 0x4C), [] { PageNavigation::open(QStringLiteral("/create_purchase")); }, {}, page);
    purchase->setObjectName(QStringLiteral("purchaseTile"));
    auto *sale = new InvoiceTile(
        QStringLiteral("assets/images/sale.png"), QStringLiteral("Sale"), QColor(0x65, 0xFF, 0x6A, 0x80),
        UiStyle::kGreen,
        // The sale cart takes an empty BillingPageArgs once it exists.
        [] { PageNavigation::open(QStringLiteral("/create_sale"), BillingPageArgs{}); },
        [] { PageNavigation::open(QStringLiteral("/create_sale_return")); }, page);
    sale->setObjectName(QStringLiteral("saleTile"));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(kTileGap);
    tiles->addStretch(1);
    tiles->addWidget(purchase);
    tiles->addWidget(sale);
    tiles->addStretch(1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->addLayout(barRow);
    layout->addLayout(grid);
    // This stretch and the one at the end are equal, so heading and tiles sit midway between the
    // cards and the bottom margin.
    layout->addStretch(1);
    layout->addWidget(invoiceHeading);
    layout->addSpacing(12);
    layout->addLayout(tiles);
    layout->addStretch(1);
    return page;
}

QWidget *HomePage::buildDrawer()
{
    // Built once and then only shown or hidden. It is not part of the page's layout, so opening it
    // moves nothing on the loaded view.
    auto *drawer = new QWidget(this);
    drawer->setObjectName(QStringLiteral("homeDrawer"));
    drawer->setAttribute(Qt::WA_StyledBackground);
    drawer->setStyleSheet(QStringLiteral("#homeDrawer { background: white; }"));

    auto *logo = new Picture(QStringLiteral(":/assets/images/korvan.png"), drawer);
    logo->setObjectName(QStringLiteral("drawerLogo"));
    logo->setFixedHeight(72);
    auto *divider = new QFrame(drawer);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));

    m_accountName = plainLabel(QString(), drawer);
    m_accountName->setObjectName(QStringLiteral("drawerAccountName"));
    m_accountEmail = plainLabel(QString(), drawer);
    m_accountEmail->setObjectName(QStringLiteral("drawerAccountEmail"));

    auto *layout = new QVBoxLayout(drawer);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(0);
    layout->addWidget(logo);
    layout->addSpacing(8);
    layout->addWidget(divider);

    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    auto add = [&](const char *object, const QString &image, QLabel *title, QLabel *subtitle,
                   std::function<void()> action) {
        // The lambda captures by reference, which is fine as it is called only inside
        // buildDrawer(); what has to live longer, the action, is moved into the connection.
        auto *tile = new DrawerTile(image, title, subtitle, drawer);
        tile->setObjectName(QLatin1String(object));
        connect(tile, &QPushButton::clicked, this, std::move(action));
        layout->addWidget(tile);
    };
    // These two labels are members because their texts arrive later: showUser() fills them once
    // the user has loaded. The other entries have fixed titles.
    add("drawerAccount", QStringLiteral("assets/images/shop.png"), m_accountName, m_accountEmail,
        [] { PageNavigation::open(QStringLiteral("Switch_Account")); });
    add("drawerEstimates", QStringLiteral("assets/images/calcicon3.jpeg"),
        plainLabel(QStringLiteral("Estimates"), drawer), nullptr,
        [] { PageNavigation::open(QStringLiteral("/create_estimate"), newEstimateArgs()); });
    add("drawerPreferences", QStringLiteral("assets/icon/preferences_icon.png"),
        plainLabel(QStringLiteral("Preferences"), drawer), nullptr,
        [this] { fireAndForget(openPreferences(), QStringLiteral("Opening the preferences")); });
    // The board is pushed as a page of its own, for the held sale orders.
    add("drawerPendingOrders", QStringLiteral("assets/icon/to_do_list.png"),
        plainLabel(QStringLiteral("Pending Orders"), drawer), nullptr, [] {
            // Without a navigator there is nothing to push onto, and the click does nothing.
            if (Navigator *navigator = PageNavigation::navigator())
                fireAndForget(
                    [](Navigator *nav) -> QCoro::Task<> {
                        // The navigator is passed as a parameter and not captured. Parameters are
                        // copied into the coroutine's frame, whereas captures live in the lambda
                        // object, a temporary that is gone once the call statement ends, while the
                        // coroutine may still be waiting.
                        co_await nav->push(new BillingListScreen(OrderType::sale), QStringLiteral("/billing-list"));
                    }(navigator),
                    QStringLiteral("Opening the pending orders"));
        });
    add("drawerChangePassword", QStringLiteral("assets/images/lock.png"),
        plainLabel(QStringLiteral("Change Password"), drawer), nullptr,
        [this] { fireAndForget(changePassword(), QStringLiteral("Changing the password")); });
    add("drawerAbout", QStringLiteral("assets/images/about.png"), plainLabel(QStringLiteral("About"), drawer), nullptr,
        [] { PageNavigation::open(QStringLiteral("about")); });
    add("drawerLogout", QStringLiteral("assets/images/logout.png"), plainLabel(QStringLiteral("Logout"), drawer),
        nullptr, [] { fireAndForget(logout(), QStringLiteral("Signing out")); });
    layout->addStretch(1);
    return drawer;
}

void HomePage::onStateChanged()
{
    const HomeState &state = m_homeCubit->state();
    if (const auto *render = std::get_if<HomeRender>(&state)) {
        // The labels are filled before the view is switched, so the loaded view never appears with
        // the texts of an earlier user.
        showUser(render->user);
        m_states->setCurrentIndex(RenderIndex);
        return;
    }
    // Loading and error both close the drawer. Together with the check in openDrawer() this keeps
    // it open over the loaded view only, even when the state changes while it is open.
    closeDrawer();
    if (const auto *error = std::get_if<HomeError>(&state)) {
        m_errorMessage->setText(error->message);
        m_states->setCurrentIndex(ErrorIndex);
        return;
    }
    // Whatever is neither HomeRender nor HomeError counts as loading.
    m_states->setCurrentIndex(LoadingIndex);
}

// Greeting and drawer take the same name: a user with an empty name and the business name "Corner
// Shop" is greeted with "Hi Corner Shop!" and listed as "Corner Shop". A missing e-mail leaves its
// line empty.
void HomePage::showUser(const User &user)
{
    const QString name = displayName(user);
    m_greeting->setText(QStringLiteral("Hi ") + name + QStringLiteral("!"));
    m_accountName->setText(name);
    m_accountEmail->setText(user.email.value_or(QString()));
}

// isHidden() looks at the drawer's own state, while isVisible() would also be false whenever a
// parent is not shown.
bool HomePage::isDrawerOpen() const
{
    // Open also while another page covers the home page.
    return !m_drawer->isHidden();
}

void HomePage::openDrawer()
{
    // The drawer belongs to the loaded screen only.
    if (m_states->currentIndex() != RenderIndex)
        return;
    placeDrawer();
    m_scrim->show();
    // The order of the two raise() calls matters: the scrim goes above the views, then the drawer
    // above the scrim. The other way round the scrim would cover the drawer and take its clicks.
    m_scrim->raise();
    m_drawer->show();
    m_drawer->raise();
}

void HomePage::closeDrawer()
{
    m_scrim->hide();
    m_drawer->hide();
}

// Scrim and drawer fill the page's full height. A page 1000 pixels wide gets a drawer of 304, one
// of only 280 a drawer of 280, so it never sticks out.
void HomePage::placeDrawer()
{
    m_scrim->setGeometry(rect());
    m_drawer->setGeometry(0, 0, std::min(kDrawerWidth, width()), height());
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeDrawer();
}

// A spontaneous show comes from the window system, for example when a minimised window is
// restored; an open drawer stays open then.
void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back from a page a drawer entry opened: the drawer stayed open under it,
    // and the first click on the home page would only close it.
    if (!event->spontaneous())
        closeDrawer();
}

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the press here, so the click that closes the drawer does nothing else.
    // Other events of the scrim go on as usual.
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        closeDrawer();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> HomePage::openPreferences()
{
    // A second press while the status or the dialog is pending is ignored.
    if (m_guardRunning)
        co_return;
    // Set before the first wait, so a second click already finds it. It is cleared below once the
    // guard has answered, whether the answer was yes or no.
    m_guardRunning = true;
    // The page may be deleted while the guard waits. The QPointer then turns null, and the
    // coroutine must end without touching a member, m_guardRunning included.
    QPointer guard(this);
    const bool allowed = co_await runPinGuard(pinService, this);
    if (!guard)
        co_return;
    m_guardRunning = false;
    // The drawer is not closed here: after a refusal it stays as it was, and after a visit to the
    // preferences showEvent() closes it.
    if (allowed)
        PageNavigation::open(QStringLiteral("default-preferences"));
}

QCoro::Task<> HomePage::changePassword()
{
    Navigator *navigator = PageNavigation::navigator();
    if (!navigator)
        co_return;
    // Stays empty unless a user is loaded. The user is copied in, because the cubit's state may
    // change while the password page is open.
    std::any user;
    if (const auto *render = std::get_if<HomeRender>(&m_homeCubit->state()))
        user = render->user;
    QPointer guard(this);
    co_await navigator->pushNamed(QStringLiteral("changepassword"), std::move(user));
    // The wait lasts as long as the pushed page, and the home page may be gone by its end, so
    // closeDrawer() is called only if it still exists.
    if (!guard)
        co_return;
    closeDrawer();
}

// Static, so the coroutine holds no pointer to the page and can finish even if the page is deleted
// while it waits.
QCoro::Task<> HomePage::logout()
{
    // Works offline: nothing here waits for the service.
    AuthService auth;
    co_await auth.signOut();
    // Billing is a shared instance outside the page, so replacing the pages would not clear it. It
    // is emptied before the sign-in page opens.
    Billing::instance().removeAll();
    PageNavigation::replaceAll(QStringLiteral("/sign-in"));
}
