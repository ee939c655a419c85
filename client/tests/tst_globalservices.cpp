/*
 * Sends messages through the process-wide GlobalServices and checks what a real MyApp window, or a
 * recording context in its place, makes of them. send() turns the Message of a data row into the
 * matching service call, and look() reads the bar back from a grab of the window, so colour and
 * text are checked as painted. The tests share one GlobalServices: a shell attaches to its
 * navigator key while it lives, and the key must read null again once the shell is gone. That is
 * why the shells here are locals that end with their test or block.
 */
#include <chrono>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include "core/net/apierror.h"
#include "core/net/custominterceptor.h"
#include "core/support/locator.h"
#include "recordingnavigatorcontext.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/routes.h"
#include "ui/controls/snackbarhost.h"

using namespace std::chrono_literals;

namespace {

// Names the service call that send() is to make, so that a data row can choose it.
enum class Message { Info, Error, Success, Loader };

// The text is ignored for Loader, whose service call takes none, so rows of different kinds can
// share one test body.
void send(Message kind, const QString &text)
{
    GlobalServices &services = locator().globalServices();
    switch (kind) {
    case Message::Info:
        services.infoSnackBar(text);
        break;
    case Message::Error:
        services.errorSnackBar(text);
        break;
    case Message::Success:
        services.successSnackBar(text);
        break;
    case Message::Loader:
        services.showBottomSheetLoader();
        break;
    }
}

// A white page, so the bar is told apart from what is under it.
QWidget *plainPage()
{
    // Made without a parent and handed straight to push(); the callers keep no pointer to it.
    auto *page = new QWidget;
    // Without its own fill, a plain child widget lets the background of its parent show through.
    page->setAutoFillBackground(true);
    return page;
}

// What the user sees of the bar: its background, whether there is white text
// on it, and the text.
struct SeenBar
{
    QColor background;
    bool whiteText = false;
    QString text;
};

// Grabs the whole window and not just the host, so a page painted over the bar would show in the
// result. The grab has the window's origin, hence the mapping of host and label positions into the
// window.
SeenBar look(MyApp &app)
{
    SnackBarHost *host = app.snackBarHost();
    const QImage shot = app.grab().toImage();
    const QPoint origin = host->mapTo(&app, QPoint(0, 0));
    SeenBar seen;
    // Sampled four pixels in from the left edge at half height; text or an icon reaching that spot
    // would upset the colour comparison.
    seen.background = shot.pixelColor(origin + QPoint(4, host->height() / 2));
    if (auto *label = host->findChild<QLabel *>()) {
        // A label not set to PlainText gets a prefix, so the comparison fails even if the string
        // is right: Qt's default format would render a text like "<b>Table 4</b>" as bold.
        seen.text = label->textFormat() == Qt::PlainText ? label->text() : QStringLiteral("(rich) ") + label->text();
        const QRect area(label->mapTo(&app, QPoint(0, 0)), label->size());
        // Stops at the first near-white pixel. All three channels must exceed 230, which no bar
        // colour does: the orange has 245 red but 124 green. bottom() and right() of a QRect are
        // still inside it, hence the <=.
        for (int y = area.top(); y <= area.bottom() && !seen.whiteText; ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (pixel.red() > 230 && pixel.green() > 230 && pixel.blue() > 230) {
                    seen.whiteText = true;
                    break;
                }
            }
        }
    }
    return seen;
}

// Backgrounds expected for info, error and success, in that order. Pixels are compared exactly, so
// a new shade in the client has to be entered here too.
const QColor kOrange(0xF5, 0x7C, 0x00);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);

} // namespace

// Lets QTest keep a Message in a data column. The macro specialises a Qt template and so has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Message)

class TestGlobalServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void oneInstanceForTheProcess();
    void messageWithoutShellIsDropped_data();
    void messageWithoutShellIsDropped();
    void shellAttachesItsNavigator();
    void windowShowsTheServicesMessages();
    void messagesShowOneAfterAnother_data();
    void messagesShowOneAfterAnother();
    void messageSurvivesPageChange_data();
    void messageSurvivesPageChange();
};

void TestGlobalServices::initTestCase()
{
    // Sends files placed through QStandardPaths to test locations, away from the user's own
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);
}

void TestGlobalServices::oneInstanceForTheProcess()
{
    // A shell attached through one reading gets what is sent through a later
    // one, and every reading sees the same navigator key holding it.
    RecordingNavigatorContext shell;
    locator().globalServices().errorSnackBar(QStringLiteral("Out of stock"));
    locator().globalServices().showBottomSheetLoader();
    QCOMPARE(shell.snackBars,
             (QList<QPair<SnackBarKind, QString>>{{SnackBarKind::Error, QStringLiteral("Out of stock")}}));
    QCOMPARE(shell.loaders, 1);
    QCOMPARE(locator().globalServices().navigatorKey.currentContext(), &shell);
}

// The last two rows build and close a window first, so they cover a key that was filled and then
// cleared, and not just one that was never set.
void TestGlobalServices::messageWithoutShellIsDropped_data()
{
    QTest::addColumn<Message>("kind");
    QTest::addColumn<bool>("shellBuiltBefore");

    QTest::newRow("info, no shell yet") << Message::Info << false;
    QTest::newRow("error, no shell yet") << Message::Error << false;
    QTest::newRow("success, no shell yet") << Message::Success << false;
    QTest::newRow("loader, no shell yet") << Message::Loader << false;
    QTest::newRow("error, shell closed") << Message::Error << true;
    QTest::newRow("loader, shell closed") << Message::Loader << true;
}

void TestGlobalServices::messageWithoutShellIsDropped()
{
    QFETCH(Message, kind);
    QFETCH(bool, shellBuiltBefore);

    if (shellBuiltBefore) {
        // Destroyed at the end of this block, which has to clear the key checked next.
        MyApp closed;
    }
    QCOMPARE(locator().globalServices().navigatorKey.currentContext(), nullptr);

    send(kind, QStringLiteral("Nobody sees this"));

    // Nor is it kept for the next window.
    MyApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    // Lets events posted during start-up run, so that a bar shown late would still be caught
    // below.
    QCoreApplication::processEvents();
    QVERIFY(!app.snackBarHost()->isShowing());
    QCOMPARE(app.snackBarHost()->queueLength(), 0);
    // The start route alone is left, so a dropped loader has put nothing on the navigator either.
    QCOMPARE(app.navigator()->routeNames(), QStringList{QStringLiteral("/")});
}

// Navigator::of() follows the service's key: null before the window exists, the window's own
// navigator while it lives, and null again after the inner block has destroyed it.
void TestGlobalServices::shellAttachesItsNavigator()
{
    QCOMPARE(Navigator::of(locator().globalServices()), nullptr);
    {
        MyApp app;
        QCOMPARE(Navigator::of(locator().globalServices()), app.navigator());
    }
    QCOMPARE(Navigator::of(locator().globalServices()), nullptr);
}

void TestGlobalServices::windowShowsTheServicesMessages()
{
    // No sink is set, as the message is expected to reach the window through the global services.
    CustomInterceptor::setMessageSink({});
    ApiResponse reply;
    reply.statusCode = 500;
    reply.isJson = true;
    reply.data["message"] = "Store is closed";
    const ApiError error = ApiError::fromReply(reply);

    MyApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    // The bar must be up when onError() returns, since no events are processed before the next
    // check.
    CustomInterceptor().onError(error);
    QVERIFY(app.snackBarHost()->isShowing());
    const SeenBar seen = look(app);
    QCOMPARE(seen.text, QStringLiteral("Store is closed"));
    QCOMPARE(seen.background, kRed);
}

// Both texts of the last row hold markup, which look() would report with its "(rich) " prefix if
// the label were to interpret it.
void TestGlobalServices::messagesShowOneAfterAnother_data()
{
    QTest::addColumn<Message>("firstKind");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QColor>("firstColor");
    QTest::addColumn<Message>("secondKind");
    QTest::addColumn<QString>("secondText");
    QTest::addColumn<QColor>("secondColor");

    QTest::newRow("two errors") << Message::Error << "No internet connection" << kRed << Message::Error
                                << "Session expired" << kRed;
    QTest::newRow("info then success") << Message::Info << "Printer not found" << kOrange << Message::Success
                                       << "Bill saved" << kGreen;
    QTest::newRow("success then error") << Message::Success << "Item added" << kGreen << Message::Error
                                        << "Stock too low" << kRed;
    QTest::newRow("markup shows as typed")
        << Message::Info << "<b>Table 4</b> & 5" << kOrange << Message::Error << "<i>x</i>" << kRed;
}

void TestGlobalServices::messagesShowOneAfterAnother()
{
    QFETCH(Message, firstKind);
    QFETCH(QString, firstText);
    QFETCH(QColor, firstColor);
    QFETCH(Message, secondKind);
    QFETCH(QString, secondText);
    QFETCH(QColor, secondColor);

    MyApp app(appRouteTable(), 300ms);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));

    send(firstKind, firstText);
    send(secondKind, secondText);

    QVERIFY(app.snackBarHost()->isVisible());
    // The bar on screen is not counted: two were sent, one shows, one waits.
    QCOMPARE(app.snackBarHost()->queueLength(), 1);
    // Read before any waiting, because the second message takes the bar over by itself after a
    // while.
    SeenBar seen = look(app);
    QCOMPARE(seen.text, firstText);
    QCOMPARE(seen.background, firstColor);
    QVERIFY(seen.whiteText);

    QTRY_COMPARE_WITH_TIMEOUT(app.snackBarHost()->currentText(), secondText, kTryMs);
    seen = look(app);
    QCOMPARE(seen.text, secondText);
    QCOMPARE(seen.background, secondColor);
    QVERIFY(seen.whiteText);
    QCOMPARE(app.snackBarHost()->queueLength(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(!app.snackBarHost()->isVisible(), kTryMs);
    QVERIFY(!app.snackBarHost()->isShowing());
}

void TestGlobalServices::messageSurvivesPageChange_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("push") << "push";
    QTest::newRow("replace every route") << "replace all";
    QTest::newRow("push then pop") << "push pop";
    QTest::newRow("loader") << "loader";
}

void TestGlobalServices::messageSurvivesPageChange()
{
    QFETCH(QString, change);

    MyApp app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    Navigator *navigator = app.navigator();
    // Replacing the routes may delete this page; a QPointer then reads null instead of dangling.
    QPointer<QWidget> shownOn = navigator->topPage();

    locator().globalServices().errorSnackBar(QStringLiteral("Could not reach the server"));

    if (change == QLatin1String("push")) {
        navigator->push(plainPage(), QStringLiteral("/other"));
    } else if (change == QLatin1String("replace all")) {
        // The predicate is false for every route, so no old route stops the removal.
        navigator->pushNamedAndRemoveUntil(QStringLiteral("/other"), {}, [](const RouteEntryInfo &) { return false; });
    } else if (change == QLatin1String("push pop")) {
        navigator->push(plainPage());
        navigator->pop();
    } else if (change == QLatin1String("loader")) {
        locator().globalServices().showBottomSheetLoader();
    }
    // Objects released with deleteLater() go when this event is handled. Sending it here means
    // that a bar owned by a removed page would be gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    SnackBarHost *host = app.snackBarHost();
    QVERIFY(host->isVisible());
    // The bar has to belong to the window: neither the page it was first shown over, if that is
    // still alive, nor the present one may contain it.
    QVERIFY(!shownOn || !shownOn->isAncestorOf(host));
    QVERIFY(!navigator->topPage()->isAncestorOf(host));
    // On top of whatever page is shown now.
    const QPoint onBar = host->mapTo(&app, host->rect().center());
    // childAt() gives the topmost visible child at the point, so a page or sheet lying over the
    // bar would be found in its place.
    QWidget *hit = app.childAt(onBar);
    QVERIFY(hit == host || host->isAncestorOf(hit));
    const SeenBar seen = look(app);
    QCOMPARE(seen.text, QStringLiteral("Could not reach the server"));
    QCOMPARE(seen.background, kRed);
}

// Widgets need a full QApplication, which this macro sets up.
QTEST_MAIN(TestGlobalServices)
#include "tst_globalservices.moc"
