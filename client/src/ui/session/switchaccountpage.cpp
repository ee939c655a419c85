/*
 * Lists the stored accounts as rows and moves the session to the one that is tapped. The
 * constructor builds the bar, the scrolled list and the add button, then fills the list once. A
 * tap starts a coroutine that fetches the stored password, signs the current session out, signs
 * the chosen account in and replaces the pages according to the cubit's state. The page may be
 * destroyed during a wait, so the coroutines test a QPointer to it before they touch a member
 * again.
 */
#include "ui/session/switchaccountpage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/heldorders/billing.h"
#include "core/session/authcubit.h"
#include "core/session/savedaccounts.h"
#include "core/support/asynctask.h"
#include "ui/app/pagenavigation.h"
#include "ui/app/signinpageargs.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/icons.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/uistyle.h"

namespace {

// A round grey avatar with a person in it.
class Avatar : public QWidget
{
public:
    explicit Avatar(QWidget *parent)
        : QWidget(parent)
        , m_icon(AppBar::blackIcon(Icons::person))
    {
        setFixedSize(40, 40);
        // Mouse events pass through to the row underneath, so the avatar counts as part of the
        // button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xBD, 0xBD, 0xBD));
        painter.drawEllipse(rect());
        // Eight pixels off each side of the 40-pixel circle leave 24 by 24 for the icon, the size
        // of the row's arrow.
        m_icon.paint(&painter, rect().adjusted(8, 8, -8, -8));
    }

private:
    QIcon m_icon;
};

// Lays labels over a real button, which keeps its click, hover and keyboard handling. The button's
// own text stays empty, so the address is also set as the accessible name. The caller connects the
// click and places the row.
QPushButton *accountRow(const QString &email, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("accountRow"));
    row->setProperty("email", email);
    row->setAccessibleName(email);
    row->setFlat(true);
    row->setAutoDefault(false);
    row->setCursor(Qt::PointingHandCursor);
    // Less the 8-pixel margins above and below, 64 leaves 48 pixels, enough for the 40-pixel
    // avatar.
    row->setMinimumHeight(64);
    row->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                      "QPushButton:hover { background: #F0F3FF; }"));

    auto *text = plainLabel(email, row);
    text->setObjectName(QStringLiteral("accountEmail"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = text->font();
    font.setPixelSize(16);
    text->setFont(font);
    auto *arrow = new QLabel(row);
    arrow->setPixmap(AppBar::blackIcon(Icons::arrowForward).pixmap(24, 24));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    layout->addWidget(new Avatar(row));
    layout->addWidget(text, 1);
    layout->addWidget(arrow);
    return row;
}

} // namespace

SwitchAccountPage::SwitchAccountPage(QWidget *parent)
    : QWidget(parent)
    , m_authCubit(new AuthCubit(this))
    , m_rows(new QVBoxLayout)
{
    setAutoFillBackground(true);
    auto *bar = new AppBar(QStringLiteral("Switch Account"), this);
    bar->setBackButtonVisible(true);
    if (auto *title = bar->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setAlignment(Qt::AlignCenter);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("accountList"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    // Hands m_rows, created without a parent, over to the list's layout; the stretch after it
    // keeps a short list at the top.
    listLayout->addLayout(m_rows);
    listLayout->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto *add = new CustomButton(
        QStringLiteral("Add Account"),
        [] {
            // Keeps the current session: only a sign-in attempt clears it.
            PageNavigation::replaceAll(QStringLiteral("/sign-in"));
        },
        this);
    add->setObjectName(QStringLiteral("addAccountButton"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addSpacing(100);
    layout->addWidget(scroll, 1);
    layout->addWidget(add, 0, Qt::AlignHCenter);

    getAccounts();
}

SwitchAccountPage::~SwitchAccountPage()
{
    // The cubit is a child of this page and is deleted only after this body has run, so it still
    // exists here.
    m_authCubit->close();
}

void SwitchAccountPage::getAccounts()
{
    m_accounts = SavedAccounts::emails();
    // Rows are appended and earlier ones stay, which suits the single call from the constructor.
    for (const QString &email : std::as_const(m_accounts)) {
        QPushButton *row = accountRow(email, this);
        connect(row, &QPushButton::clicked, this,
                [this, email] { fireAndForget(chooseAccount(email), QStringLiteral("Switching the account")); });
        m_rows->addWidget(row);
    }
}

// Takes the address by value: the coroutine's frame then holds its own copy across the waits.
QCoro::Task<> SwitchAccountPage::chooseAccount(QString email)
{
    // A tap while a switch is under way sends nothing more.
    if (m_switching)
        co_return;
    m_switching = true;
    QPointer guard(this);
    const std::optional<QString> password = co_await SavedAccounts::password(email);
    if (!guard)
        co_return;
    if (!password) {
        // Nothing to sign in with: ask for the password rather than end the
        // current session with an empty one.
        PageNavigation::replaceAll(QStringLiteral("/sign-in"), SignInPageArgs{email});
        // m_switching stays set on this path, so further taps on the outgoing page do nothing.
        co_return;
    }
    // LogIn returns no result; the outcome is read from the cubit's state below.
    co_await LogIn(email, *password);
    if (!guard)
        co_return;
    m_switching = false;
    if (std::holds_alternative<SignInSucces>(m_authCubit->state())) {
        PageNavigation::replaceAll(QStringLiteral("/home"));
        co_return;
    }
    reopenOverSignIn();
}

void SwitchAccountPage::reopenOverSignIn()
{
    // The previous account was signed out: the pages under this one belong to
    // a session that is gone, so going back leads to the sign-in screen. The
    // list stays in front for another choice.
    PageNavigation::replaceAll(QStringLiteral("/sign-in"));
    PageNavigation::open(QStringLiteral("Switch_Account"));
}

QCoro::Task<> SwitchAccountPage::LogIn(QString email, QString password)
{
    // Empties the shared billing before the first wait, so this happens even when the page goes
    // away during the sign-out or the sign-in then fails.
    Billing::instance().removeAll();
    QPointer guard(this);
    co_await m_authCubit->authService.signOut();
    if (!guard)
        co_return;
    co_await m_authCubit->signIn(email, password);
}
