/*
 * Compares the application's version with the one the service reports and decides where the
 * program goes next. The constructor starts checkForUpdates(); equal versions lead on to
 * authStatus(), which tries to restore a session and, after a delay, lets replaceSelf() open the
 * home or the sign-in page. Different versions end in an update dialog that cannot be dismissed,
 * and a failed check ends the chain on this page. The coroutines hold a QPointer to the page,
 * since it may be destroyed while they wait. The delay and the URL opener are shared by all splash
 * screens.
 */
#include "ui/session/splashscreen.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

#include "core/net/apierror.h"
#include "core/session/authservice.h"
#include "core/session/versionservice.h"
#include "core/support/appconfig.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/picture.h"
#include "ui/controls/plainlabel.h"

namespace {

const QString kLogo = QStringLiteral(":/assets/icon/KorvanPos.svg");
const QString kCheckFailed = QStringLiteral("The version could not be checked with the service.");
constexpr int kLogoWidth = 700;

std::chrono::milliseconds s_replacementDelay = SplashScreen::kReplacementDelay;
SplashScreen::UrlOpener s_urlOpener;

// The update dialog has no way out: neither Escape nor the window's close
// button dismiss it.
class UpdateDialog : public ModalDialog
{
public:
    explicit UpdateDialog(QWidget *parent)
        : ModalDialog(parent, Backdrop::ignoresClicks)
    {
        setEscapeCancels(false);
    }

    // QDialog sends its window's close button through reject() as well, so the empty body blocks
    // that way out too.
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            return;
        ModalDialog::keyPressEvent(event);
    }
};

} // namespace

SplashScreen::SplashScreen(Opening opening, QWidget *parent)
    : QWidget(parent)
    , m_opening(opening)
    , m_appVersion(QStringLiteral(POS_APP_VERSION))
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    auto *bar = new AppBar(QString(), this);
    bar->setObjectName(QStringLiteral("splashAppBar"));

    auto *logo = new Picture(kLogo, this);
    logo->setObjectName(QStringLiteral("splashLogo"));
    logo->setAccessibleName(QStringLiteral("KorvanPOS"));
    const QSize natural = logo->naturalSize();
    // Keeps the picture's proportions: 1400 by 400 gives 700 * 400 / 1400 = 200. A picture without
    // a width gets 700 / 4 = 175, which avoids a division by zero.
    const int logoHeight = natural.width() > 0 ? kLogoWidth * natural.height() / natural.width() : kLogoWidth / 4;
    logo->setFixedSize(kLogoWidth, logoHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addStretch(1);
    layout->addWidget(logo, 0, Qt::AlignCenter);
    if (m_opening == Opening::later) {
        // The page that opened it is still below: back (Escape too) leads there.
        bar->setBackButtonVisible(true);
        // Made only for a later splash; showCheckFailed() tells the two openings apart by this
        // pointer.
        m_checkFailed = plainLabel(kCheckFailed, this);
        m_checkFailed->setObjectName(QStringLiteral("splashCheckFailed"));
        m_checkFailed->setAlignment(Qt::AlignCenter);
        m_checkFailed->hide();
        auto *back = new CustomButton(
            QStringLiteral("Back"), [this] { goBack(); },
            CustomButton::Options{.margin = 10, .type = ButtonType::outlined}, this);
        back->setObjectName(QStringLiteral("splashBackButton"));
        layout->addSpacing(24);
        layout->addWidget(m_checkFailed, 0, Qt::AlignCenter);
        layout->addWidget(back, 0, Qt::AlignCenter);
    }
    layout->addStretch(1);

    // Comes last because a QCoro task runs at once up to its first wait, and the check may need
    // the label made above.
    fireAndForget(checkForUpdates(), QStringLiteral("version check"));
}

// Counts for waits started afterwards; a timer that is already running keeps its delay.
void SplashScreen::setReplacementDelay(std::chrono::milliseconds delay)
{
    s_replacementDelay = delay;
}

std::chrono::milliseconds SplashScreen::replacementDelay()
{
    return s_replacementDelay;
}

// Setting an empty opener makes launchUrl() use QDesktopServices again.
void SplashScreen::setUrlOpener(UrlOpener opener)
{
    s_urlOpener = std::move(opener);
}

// Goes on to authStatus() only when a version has arrived and equals m_appVersion. An ApiError and
// an empty answer end alike, in showCheckFailed().
QCoro::Task<> SplashScreen::checkForUpdates()
{
    QPointer guard(this);
    std::optional<QString> latest;
    try {
        // Goes out with the chain as it stands: on the first splash of a run
        // there is no cookie manager and no error interceptor yet.
        latest = co_await VersionService::latestVersion();
    } catch (const ApiError &error) {
        qInfo().noquote() << "Version check failed:" << error.description();
        if (guard)
            showCheckFailed();
        co_return;
    }
    if (!guard)
        co_return;
    if (!latest) {
        showCheckFailed();
        co_return;
    }
    m_latestVersion = *latest;
    // Any difference asks for the update, an older service version as well.
    if (m_latestVersion != m_appVersion) {
        // With 1.4.0 here and 1.3.9 at the service the dialog opens too. The return after it keeps
        // authStatus() from running, so no other page is opened.
        alertUpdate();
        co_return;
    }
    co_await authStatus();
}

QCoro::Task<> SplashScreen::authStatus()
{
    QPointer guard(this);
    const bool hasSession = co_await AuthService().restoreSession();
    if (!guard)
        co_return;
    // A child timer rather than a single shot, so that a test can watch the wait.
    auto *wait = new QTimer(this);
    wait->setObjectName(QStringLiteral("replacementTimer"));
    wait->setSingleShot(true);
    // The timer is a child of the page and dies with it, so the captured this is valid whenever it
    // fires. hasSession is captured by value because the coroutine has ended by then.
    connect(wait, &QTimer::timeout, this, [this, hasSession] { replaceSelf(hasSession); });
    wait->start(s_replacementDelay);
}

void SplashScreen::replaceSelf(bool hasSession)
{
    Navigator *navigator = Navigator::of(locator().globalServices());
    if (!navigator)
        return;
    if (navigator->topPage() != this) {
        // Something was opened over the splash: leave it to that page.
        qInfo() << "Splash screen no longer on top; not replacing it";
        return;
    }
    // The splash is replaced, not covered, so going back from the new page does not lead to it.
    navigator->pushReplacementNamed(hasSession ? QStringLiteral("/home") : QStringLiteral("/sign-in"));
}

void SplashScreen::showCheckFailed()
{
    // The first splash of a run stays silent; a later one says why it goes no further.
    if (m_checkFailed)
        m_checkFailed->show();
}

// Does nothing unless this page is on top and the navigator can pop, so the button cannot remove a
// page opened over the splash.
void SplashScreen::goBack()
{
    Navigator *navigator = Navigator::of(locator().globalServices());
    if (navigator && navigator->topPage() == this && navigator->canPop())
        navigator->pop();
}

void SplashScreen::alertUpdate()
{
    auto *dialog = new UpdateDialog(this);
    dialog->setObjectName(QStringLiteral("updateDialog"));
    dialog->setWindowTitle(QStringLiteral("Update Available"));
    dialog->setModal(true);

    auto *title = plainLabel(QStringLiteral("Update Available"), dialog);
    title->setObjectName(QStringLiteral("updateTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);

    // The button only calls launchUrl() and does not close the dialog, so it can be pressed again
    // if the website did not open.
    auto *update = new CustomButton(
        QStringLiteral("Update"), [this] { launchUrl(); }, dialog);
    update->setObjectName(QStringLiteral("updateButton"));

    dialog->setMainButton(update);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 24, 24, 8);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(plainLabel(QStringLiteral("A new version of KorvanPOS is available."), dialog));
    layout->addWidget(plainLabel(QStringLiteral("Please update to the latest version."), dialog));
    layout->addWidget(update, 0, Qt::AlignRight);

    m_updateDialog = dialog;
    dialog->open();
}

// The address is read at each press. A false result, whether from the opener that was set or from
// QDesktopServices, is shown to the user together with the address.
void SplashScreen::launchUrl()
{
    const QUrl url = AppConfig::current().vendorWebsiteUrl;
    const bool opened = s_urlOpener ? s_urlOpener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        locator().globalServices().errorSnackBar(QStringLiteral("Could not launch ") + url.toString());
}
