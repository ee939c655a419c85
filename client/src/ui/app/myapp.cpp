#include "ui/app/myapp.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QLocale>
#include <QPalette>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include "core/documents/documenterror.h"
#include "core/documents/documentfile.h"
#include "core/support/appconfig.h"
#include "core/platform/camerascanner.h"
#include "core/support/locator.h"
#include "ui/app/navigator.h"
#include "ui/app/routeopener.h"
#include "ui/app/routes.h"
#include "ui/app/servicemessages.h"
#include "ui/controls/snackbarhost.h"
#include "ui/controls/wheelguard.h"
#include "ui/sale/wedgescanner.h"
#include "ui/session/splashscreen.h"

// The assets live in a static library: register them before first use.
static void initAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace {

QPalette lightPalette()
{
    const QColor accent(0x00, 0x47, 0xFF);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0x75, 0x75, 0x75));
    palette.setColor(QPalette::Button, QColor(0xF5, 0xF5, 0xF5));
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x9E, 0x9E, 0x9E));
    return palette;
}

QString openSansFamily()
{
    static const QString family = [] {
        initAssets();
        // The screens use the documents' font: one copy in the resources, loaded once.
        try {
            return documentFontFamily();
        } catch (const DocumentError &error) {
            qWarning().noquote() << "MyApp: cannot load the application font:" << error.message();
            return QString();
        }
    }();
    return family;
}

} // namespace

MyApp::MyApp(QWidget *parent)
    : MyApp(appRouteTable(), parent)
{}

MyApp::MyApp(RouteTable routes, QWidget *parent)
    : MyApp(std::move(routes), SnackBarHost::kStandardDuration, parent)
{}

MyApp::MyApp(RouteTable routes, std::chrono::milliseconds snackBarDuration, QWidget *parent)
    : QMainWindow(parent)
{
    applyLightTheme();
    WheelGuard::installApplicationWide();
    // A till scans with its keyboard-wedge scanner where a camera scan is asked for.
    CameraScanner::setInstance(std::make_unique<WedgeScanner>());
    setWindowTitle(QStringLiteral("KorvanPOS"));
    placeOnScreen();

    auto *central = new QWidget(this);
    m_pages = new QStackedWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // A sibling above the pages, so messages outlive the page they were shown on.
    m_snackBars = new SnackBarHost(central, snackBarDuration);
    setCentralWidget(central);

    m_navigator = new Navigator(m_pages, m_snackBars, std::move(routes), this);
    m_navigator->attachTo(locator().globalServices().navigatorKey);
    showServiceMessages();
    // The route named on the command line opens over the first home page.
    if (const QString route = AppConfig::current().openRoute; !route.isEmpty())
        new RouteOpener(m_navigator, route, this);
    // Whatever route was asked for, the application starts on the start page.
    m_navigator->push(new SplashScreen, QStringLiteral("/"));
}

MyApp::~MyApp()
{
    // Pages go first, so that coroutines they own find their guards down when
    // the navigator tells their awaiters the pages closed.
    delete m_pages;
    delete m_navigator;
}

MyApp::Placement MyApp::placementFor(const QRect &available)
{
    Placement placement;
    placement.minimumSize = kMinimumSize.boundedTo(available.size());
    if (available.width() < kDefaultSize.width() || available.height() < kDefaultSize.height()) {
        placement.geometry = available;
        placement.maximised = true;
        return placement;
    }
    QRect geometry(QPoint(), kDefaultSize);
    geometry.moveCenter(available.center());
    placement.geometry = geometry;
    return placement;
}

void MyApp::placeOnScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(kDefaultSize);
        setMinimumSize(kMinimumSize);
        return;
    }
    const Placement placement = placementFor(screen->availableGeometry());
    setMinimumSize(placement.minimumSize);
    setGeometry(placement.geometry);
    if (placement.maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MyApp::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!std::exchange(m_placed, true) && !isMaximized() && screen()) {
        // The frame is known once shown; move in if it pushed the window out.
        const QRect available = screen()->availableGeometry();
        const QRect frame = frameGeometry();
        if (!available.contains(frame) && frame.width() <= available.width() && frame.height() <= available.height()) {
            QRect inside = frame;
            inside.moveCenter(available.center());
            move(inside.topLeft());
        }
    }
}

void MyApp::applyLightTheme()
{
    if (!QApplication::style() || QApplication::style()->name() != QLatin1String("fusion"))
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(lightPalette());
    if (const QString family = openSansFamily(); !family.isEmpty()) {
        QFont font = QApplication::font();
        font.setFamily(family);
        QApplication::setFont(font);
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
