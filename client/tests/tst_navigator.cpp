/*
 * Exercises the window's page stack: how a name and an argument become a page, what a caller
 * awaiting a push gets back, which pages survive the bulk operations, and how the loader sheet
 * keeps input from the page below. Each test gets a new MyApp built on probeTable(), whose pages
 * show a text that visibleText() reads back. awaitOutcome() starts a push through collect() and
 * returns a shared Outcome, which stays unfinished while the page is on the stack and is filled in
 * when the route fails or the page goes. The window opens on the splash page under the name "/",
 * so that entry is at the bottom of the stacks.
 */
#include <any>
#include <memory>
#include <optional>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "core/support/locator.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/routetable.h"
#include "ui/controls/bottomsheetloader.h"
#include "ui/session/splashscreen.h"

namespace {

struct OrderArgs
{
    QString orderId;
};

// A std::any matches on the exact type stored, so this does not pass for an OrderArgs although it
// derives from it. The route tests expect an error for it.
struct DerivedOrderArgs : OrderArgs
{};

struct TableArgs
{
    int table = 0;
};

// A page that shows one line of text, so a test can tell pages apart the way a
// user does.
class ProbePage : public QWidget
{
public:
    explicit ProbePage(const QString &text)
        : label(new QLabel(text, this))
        , edit(new QLineEdit(this))
        , button(new QPushButton(QStringLiteral("Save"), this))
    {
        // A child widget does not fill its background by default; this makes the page opaque, so
        // the pixels grabbed in the loader test are the page's own.
        setAutoFillBackground(true);
        label->setTextFormat(Qt::PlainText);
        // With the stretch of 1 in the layout, the button takes the height left under the text
        // field. Its centre is then well inside the page, where the loader tests aim their clicks.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
        // A shortcut covers its whole window by default, so moving the focus off this page does
        // not by itself silence it. That makes it a useful probe for input that gets past the
        // loader.
        auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
        connect(shortcut, &QShortcut::activated, this, [this] { ++shortcuts; });
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(button, 1);
    }

    QLabel *label;
    QLineEdit *edit;
    QPushButton *button;
    int clicks = 0;
    int shortcuts = 0;
};

// The second "/home" row is there to show that the first of two equal names wins. A reserved name
// is known but has no page: pushing it ends in an error, whereas an unknown name brings up the
// splash page.
RouteTable probeTable()
{
    RouteTable table;
    table.add(QStringLiteral("/home"), [] { return new ProbePage(QStringLiteral("home")); });
    table.add(QStringLiteral("/home"), [] { return new ProbePage(QStringLiteral("second home")); });
    table.add(QStringLiteral("/a"), [] { return new ProbePage(QStringLiteral("a")); });
    table.add(QStringLiteral("/b"), [] { return new ProbePage(QStringLiteral("b")); });
    table.add(QStringLiteral("/c"), [] { return new ProbePage(QStringLiteral("c")); });
    table.add<OrderArgs>(QStringLiteral("/order"), ArgumentRule::Required,
                         [](const OrderArgs &args) { return new ProbePage(QStringLiteral("order ") + args.orderId); });
    table.add<OrderArgs>(QStringLiteral("/maybe"), ArgumentRule::MayBeAbsent, [](std::optional<OrderArgs> args) {
        return new ProbePage(args ? QStringLiteral("maybe ") + args->orderId : QStringLiteral("maybe none"));
    });
    table.addReserved(QStringLiteral("/reserved"));
    table.addReserved<OrderArgs>(QStringLiteral("/reserved_order"), ArgumentRule::Required);
    return table;
}

enum class Argument { None, Order, DerivedOrder, Table, OrderPointer };

// Lets the data rows name an argument by kind. The pointer kind stores a shared_ptr in the
// std::any, so the stored type is not OrderArgs even though it points to one.
std::any makeArgument(Argument kind)
{
    switch (kind) {
    case Argument::None:
        return {};
    case Argument::Order:
        return OrderArgs{QStringLiteral("A1")};
    case Argument::DerivedOrder:
        return DerivedOrderArgs{{QStringLiteral("A1")}};
    case Argument::Table:
        return TableArgs{4};
    case Argument::OrderPointer:
        return std::make_shared<OrderArgs>(OrderArgs{QStringLiteral("A1")});
    }
    return {};
}

// What a caller awaiting a push got back.
struct Outcome
{
    // With done set, an empty value and an empty error mean that the page was closed without a
    // result.
    bool done = false;
    std::any value;
    QString error;
};

// Takes the task by value so that it lives in this coroutine's frame for as long as it is awaited.
// Only a RouteError is turned into text here.
QCoro::Task<> collect(QCoro::Task<std::any> task, std::shared_ptr<Outcome> outcome)
{
    try {
        outcome->value = co_await task;
    } catch (const RouteError &error) {
        outcome->error = QString::fromUtf8(error.what());
    }
    // Set last, so a test that sees it can rely on the value and the error being final.
    outcome->done = true;
}

std::shared_ptr<Outcome> awaitOutcome(QCoro::Task<std::any> task)
{
    auto outcome = std::make_shared<Outcome>();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and the copied shared pointer keeps the outcome alive. A route that fails during the
    // push is therefore finished before this function returns.
    collect(std::move(task), outcome);
    return outcome;
}

QString visibleText(QWidget *page)
{
    // ProbePage has no Q_OBJECT macro, so qobject_cast cannot be used on it.
    if (auto *probe = dynamic_cast<ProbePage *>(page))
        return probe->label->text();
    if (qobject_cast<SplashScreen *>(page)) {
        auto *logo = page->findChild<QWidget *>(QStringLiteral("splashLogo"));
        return logo ? QStringLiteral("splash: ") + logo->accessibleName() : QStringLiteral("splash");
    }
    return QStringLiteral("?");
}

// Keys sent here go to whichever widget has the focus, as the user's do.
QWidget *const kToFocus = nullptr;

// The first three push "/c" as part of the operation. The two pops push nothing, so
// stackOperations() has no outcome for "/c" in those rows.
enum class Operation { Replace, RemoveAll, RemoveUntilA, PopUntilA, PopUntilNever };

} // namespace

// Needed for use as test data columns. It stands outside the unnamed namespace because the macro
// specialises a Qt template, which must happen at global scope.
Q_DECLARE_METATYPE(Argument)
Q_DECLARE_METATYPE(Operation)

class TestNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnSplashWhateverTheTable();
    void routeResolution_data();
    void routeResolution();
    void popHandsValueToAwaiter_data();
    void popHandsValueToAwaiter();
    void stackOperations_data();
    void stackOperations();
    void bottomPageIsNeverPopped();
    void loaderLooksLikeABottomSheet();
    void loaderIgnoresInputUntilPopped_data();
    void loaderIgnoresInputUntilPopped();

private:
    std::unique_ptr<MyApp> m_app;
    // Not owned: it comes from m_app, so init() fetches it again for each window and cleanup()
    // clears it once the window is gone.
    Navigator *m_navigator = nullptr;
};

void TestNavigator::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestNavigator::init()
{
    m_app = std::make_unique<MyApp>(probeTable());
    m_navigator = m_app->navigator();
    m_app->show();
    // Focus, shortcuts and keys sent to the focused widget need an active window, so a test does
    // not begin before this one is active.
    QApplication::setActiveWindow(m_app.get());
    QVERIFY(QTest::qWaitForWindowActive(m_app.get()));
}

void TestNavigator::cleanup()
{
    m_app.reset();
    m_navigator = nullptr;
}

void TestNavigator::startsOnSplashWhateverTheTable()
{
    // probeTable() has no row for "/", yet the window starts there: the start page does not depend
    // on the table it is given.
    QCOMPARE(m_navigator->routeNames(), QStringList{QStringLiteral("/")});
    QCOMPARE(visibleText(m_navigator->topPage()), QStringLiteral("splash: KorvanPOS"));
    QVERIFY(m_navigator->topPage()->isVisible());
    QVERIFY(!m_navigator->canPop());
    // Code that has only the global services must reach this same navigator; the loader tests open
    // the sheet that way.
    QCOMPARE(Navigator::of(locator().globalServices()), m_navigator);
}

void TestNavigator::routeResolution_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Argument>("argument");
    QTest::addColumn<QString>("expectedPage"); // empty when the route fails
    QTest::addColumn<QString>("expectedError");

    const QString splash = QStringLiteral("splash: KorvanPOS");
    QTest::newRow("exact name, first equal row wins") << "/home" << Argument::None << "home"
                                                      << "";
    QTest::newRow("argument to a plain row is ignored") << "/home" << Argument::Order << "home"
                                                        << "";
    // Names are compared exactly. A different case, a missing or extra slash, or a trailing space
    // makes the name unknown, and the splash page is shown without an error.
    QTest::newRow("other case") << "/Home" << Argument::None << splash << "";
    QTest::newRow("no leading slash") << "home" << Argument::None << splash << "";
    QTest::newRow("trailing slash") << "/home/" << Argument::None << splash << "";
    QTest::newRow("trailing space") << "/home " << Argument::None << splash << "";
    QTest::newRow("empty name") << "" << Argument::None << splash << "";
    QTest::newRow("unknown name with argument") << "/nowhere" << Argument::Table << splash << "";
    QTest::newRow("required given") << "/order" << Argument::Order << "order A1"
                                    << "";
    QTest::newRow("required missing") << "/order" << Argument::None << ""
                                      << "needs an argument";
    QTest::newRow("required of another type") << "/order" << Argument::Table << ""
                                              << "not";
    QTest::newRow("required as derived type") << "/order" << Argument::DerivedOrder << ""
                                              << "not";
    QTest::newRow("required behind a pointer") << "/order" << Argument::OrderPointer << ""
                                               << "not";
    QTest::newRow("may be absent, absent") << "/maybe" << Argument::None << "maybe none"
                                           << "";
    QTest::newRow("may be absent, given") << "/maybe" << Argument::Order << "maybe A1"
                                          << "";
    QTest::newRow("may be absent, another type") << "/maybe" << Argument::Table << ""
                                                 << "not";
    QTest::newRow("reserved") << "/reserved" << Argument::None << ""
                              << "no screen";
    // Two things are wrong with this push, and the missing argument is the one reported. With the
    // right argument, the next row gets as far as the lack of a screen.
    QTest::newRow("reserved, argument checked first") << "/reserved_order" << Argument::None << ""
                                                      << "needs an argument";
    QTest::newRow("reserved, argument right") << "/reserved_order" << Argument::Order << ""
                                              << "no screen";
}

void TestNavigator::routeResolution()
{
    QFETCH(QString, name);
    QFETCH(Argument, argument);
    QFETCH(QString, expectedPage);
    QFETCH(QString, expectedError);

    // Has to be registered before the push that logs the warning. It is also a check: the test
    // fails if no such warning comes.
    if (!expectedError.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open")));
    const auto outcome = awaitOutcome(m_navigator->pushNamed(name, makeArgument(argument)));

    if (expectedError.isEmpty()) {
        // The stack keeps the name that was asked for even when the splash page stands in: pushing
        // "/Home" gives "/" and "/Home".
        QCOMPARE(m_navigator->routeNames(), (QStringList{QStringLiteral("/"), name}));
        QCOMPARE(visibleText(m_navigator->topPage()), expectedPage);
        QVERIFY(m_navigator->topPage()->isVisible());
        // A page that opened has not been closed yet, so its caller must still be waiting.
        QVERIFY(!outcome->done);
        return;
    }
    QVERIFY(outcome->done);
    QVERIFY2(outcome->error.contains(expectedError), qPrintable(outcome->error));
    QCOMPARE(m_navigator->routeNames(), QStringList{QStringLiteral("/")});
    // A failed route must leave no widget behind either, so the stack still holds just the start
    // page.
    QCOMPARE(m_app->findChild<QStackedWidget *>()->count(), 1);
}

void TestNavigator::popHandsValueToAwaiter_data()
{
    QTest::addColumn<std::any>("result");

    QTest::newRow("text") << std::any(QStringLiteral("saved"));
    QTest::newRow("record") << std::any(OrderArgs{QStringLiteral("B7")});
    QTest::newRow("nothing") << std::any();
}

void TestNavigator::popHandsValueToAwaiter()
{
    QFETCH(std::any, result);

    const auto outcome = awaitOutcome(m_navigator->pushNamed(QStringLiteral("/a")));
    // The QPointer turns null when the page is deleted, which the last line of the test waits for.
    QPointer<QWidget> page = m_navigator->topPage();
    QCOMPARE(visibleText(page), QStringLiteral("a"));

    m_navigator->pop(result);

    QCOMPARE(m_navigator->routeNames(), QStringList{QStringLiteral("/")});
    QVERIFY(m_navigator->topPage()->isVisible());
    // Polled, because the awaiting coroutine need not have resumed by the time pop() returns; the
    // route names are checked right away.
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kTryMs);
    QVERIFY(outcome->error.isEmpty());
    QCOMPARE(outcome->value.has_value(), result.has_value());
    // The pointer form of any_cast gives null on another type instead of throwing, so a row runs
    // just the comparison that fits its value. The "nothing" row skips both and rests on
    // has_value().
    if (const auto *text = std::any_cast<QString>(&result))
        QCOMPARE(std::any_cast<QString>(outcome->value), *text);
    if (const auto *order = std::any_cast<OrderArgs>(&result))
        QCOMPARE(std::any_cast<OrderArgs>(outcome->value).orderId, order->orderId);
    QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), kTryMs);
}

void TestNavigator::stackOperations_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("expectedRoutes");
    QTest::addColumn<QString>("expectedTop");
    // The operations start from "/", "/a" and "/b". The routes listed here are removed, so their
    // callers must resume, but with no value.
    QTest::addColumn<QStringList>("endedEmpty"); // routes whose awaiters got no value

    QTest::newRow("replacement") << Operation::Replace << QStringList{"/", "/a", "/c"} << "c" << QStringList{"/b"};
    QTest::newRow("remove every route") << Operation::RemoveAll << QStringList{"/c"} << "c"
                                        << QStringList{"/", "/a", "/b"};
    QTest::newRow("remove until a") << Operation::RemoveUntilA << QStringList{"/", "/a", "/c"} << "c"
                                    << QStringList{"/b"};
    QTest::newRow("pop until a") << Operation::PopUntilA << QStringList{"/", "/a"} << "a" << QStringList{"/b"};
    QTest::newRow("pop until never keeps the bottom")
        << Operation::PopUntilNever << QStringList{"/"} << "splash: KorvanPOS" << QStringList{"/a", "/b"};
}

void TestNavigator::stackOperations()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, expectedRoutes);
    QFETCH(QString, expectedTop);
    QFETCH(QStringList, endedEmpty);

    // The start page was pushed by the window; take it over as "/" by replacing it.
    const auto root = awaitOutcome(m_navigator->pushReplacementNamed(QStringLiteral("/")));
    const auto a = awaitOutcome(m_navigator->pushNamed(QStringLiteral("/a")));
    const auto b = awaitOutcome(m_navigator->pushNamed(QStringLiteral("/b")));
    const QList<QPair<QString, std::shared_ptr<Outcome>>> awaiting{{"/", root}, {"/a", a}, {"/b", b}};
    QList<QPointer<QWidget>> pages;
    // Direct children only, which gives the pages without the labels and buttons inside them.
    // Collected before the operation, so the list holds the three starting pages and not "/c".
    for (QWidget *page : m_app->findChild<QStackedWidget *>()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        pages.append(page);

    const auto isA = [](const RouteEntryInfo &entry) { return entry.name == QLatin1String("/a"); };
    // Matches no entry. Removing until this holds empties the whole stack before "/c" goes on,
    // while popping until it holds stops at the bottom page.
    const auto never = [](const RouteEntryInfo &) { return false; };
    std::shared_ptr<Outcome> c;
    switch (operation) {
    case Operation::Replace:
        c = awaitOutcome(m_navigator->pushReplacementNamed(QStringLiteral("/c")));
        break;
    case Operation::RemoveAll:
        c = awaitOutcome(m_navigator->pushNamedAndRemoveUntil(QStringLiteral("/c"), {}, never));
        break;
    case Operation::RemoveUntilA:
        c = awaitOutcome(m_navigator->pushNamedAndRemoveUntil(QStringLiteral("/c"), {}, isA));
        break;
    case Operation::PopUntilA:
        m_navigator->popUntil(isA);
        break;
    case Operation::PopUntilNever:
        m_navigator->popUntil(never);
        break;
    }

    QCOMPARE(m_navigator->routeNames(), expectedRoutes);
    QCOMPARE(m_navigator->depth(), expectedRoutes.size());
    QCOMPARE(visibleText(m_navigator->topPage()), expectedTop);
    QVERIFY(m_navigator->topPage()->isVisible());
    QCOMPARE(m_app->findChild<QStackedWidget *>()->count(), expectedRoutes.size());

    for (const auto &[route, outcome] : awaiting) {
        if (endedEmpty.contains(route)) {
            QTRY_VERIFY2_WITH_TIMEOUT(outcome->done, qPrintable(route), kTryMs);
            QVERIFY2(!outcome->value.has_value(), qPrintable(route));
        }
    }
    // Only removed pages are deleted; kept ones still wait.
    QTest::qWait(0);
    // Pages released with deleteLater() go only when this event is handled; sending it here makes
    // the count below reliable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto &[route, outcome] : awaiting) {
        if (!endedEmpty.contains(route))
            QVERIFY2(!outcome->done, qPrintable(route));
    }
    int alive = 0;
    for (const auto &page : pages)
        alive += page ? 1 : 0;
    // One starting page goes for each route that ended empty: a replacement removes "/b" and
    // leaves 2 of 3, removing every route leaves 0.
    QCOMPARE(alive, 3 - endedEmpty.size());
    // Set only by the operations that pushed "/c"; that page is still open, so its caller waits.
    if (c)
        QVERIFY(!c->done);
}

void TestNavigator::bottomPageIsNeverPopped()
{
    // Popping the last page is refused with a warning, not an error, and the value passed along
    // goes nowhere.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nothing to pop")));
    m_navigator->pop(QStringLiteral("ignored"));
    QCOMPARE(m_navigator->routeNames(), QStringList{QStringLiteral("/")});
    QVERIFY(m_navigator->topPage()->isVisible());
}

void TestNavigator::loaderLooksLikeABottomSheet()
{
    awaitOutcome(m_navigator->pushNamed(QStringLiteral("/a")));
    locator().globalServices().showBottomSheetLoader();

    auto *loader = qobject_cast<BottomSheetLoader *>(m_navigator->topPage());
    QVERIFY(loader);
    const QImage shot = m_app->grab().toImage();
    // sheetRect() is relative to the loader, while the grabbed image starts at the window's
    // corner, so the rectangle is moved by the loader's position before pixels are read.
    const QPoint origin = loader->mapTo(m_app.get(), QPoint(0, 0));
    const QRect sheet = loader->sheetRect().translated(origin);

    // The page stays in view, dimmed; the sheet is white with rounded top corners.
    const QColor dimmed = shot.pixelColor(sheet.left() + sheet.width() / 2, sheet.top() - 20);
    // Bounded on both sides: above 160 the page would hardly be dimmed, and below 60 it would
    // hardly be visible.
    QVERIFY2(dimmed.lightness() > 60 && dimmed.lightness() < 160, qPrintable(dimmed.name()));
    QCOMPARE(shot.pixelColor(sheet.left() + 20, sheet.top() + 20), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(sheet.left() + 20, sheet.bottom() - 1), QColor(Qt::white));
    // The outermost top corner pixel is cut away by the rounding, while a point 20 px further in
    // is white. The bottom corner is square, so its very last pixel is white too.
    QVERIFY(shot.pixelColor(sheet.topLeft()) != QColor(Qt::white));
    QCOMPARE(shot.pixelColor(sheet.bottomLeft()), QColor(Qt::white));

    // The indicator turns in the middle of the sheet: seen once it has turned.
    const QRect middle(sheet.center() - QPoint(25, 25), QSize(50, 50));
    // Counts exact matches only, so blended pixels at the indicator's edge are left out. More than
    // 20 of the 2500 pixels must match, and a new image is grabbed on each poll because the
    // drawing changes as it turns.
    const auto blueInTheMiddle = [&] {
        const QImage now = m_app->grab().toImage();
        int blue = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                blue += now.pixelColor(x, y) == QColor(0x00, 0x47, 0xFF) ? 1 : 0;
        return blue;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(blueInTheMiddle() > 20, qPrintable(QString::number(blueInTheMiddle())), kTryMs);
}

void TestNavigator::loaderIgnoresInputUntilPopped_data()
{
    QTest::addColumn<QString>("input");

    QTest::newRow("click on the scrim over a button") << "click";
    QTest::newRow("double click on the scrim") << "double click";
    QTest::newRow("click on the sheet") << "sheet click";
    QTest::newRow("escape") << "escape";
    QTest::newRow("typing") << "typing";
    QTest::newRow("tab back to the page, then typing") << "tab";
    QTest::newRow("page shortcut") << "shortcut";
}

void TestNavigator::loaderIgnoresInputUntilPopped()
{
    QFETCH(QString, input);

    awaitOutcome(m_navigator->pushNamed(QStringLiteral("/a")));
    auto *page = dynamic_cast<ProbePage *>(m_navigator->topPage());
    QVERIFY(page);
    // The field gets the focus before the loader opens, so keys that slipped past the loader would
    // show up as text in it.
    page->edit->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(page->edit->hasFocus(), kTryMs);

    locator().globalServices().showBottomSheetLoader();
    QPointer<QWidget> loader = m_navigator->topPage();
    QVERIFY(qobject_cast<BottomSheetLoader *>(loader));
    QVERIFY(loader->isVisible());
    QCOMPARE(m_navigator->routeNames().constLast(), Navigator::kBottomSheetLoaderRoute);

    // Aim where the user would: the widget under the pointer gets the event.
    const QPoint onButton = page->button->mapTo(m_app.get(), page->button->rect().center());
    const QPoint onSheet = loader->mapTo(m_app.get(),
                                         static_cast<BottomSheetLoader *>(loader.data())->sheetRect().center());
    // Looks up the widget at the moment of the click. The same window point therefore hits
    // whatever covers the button while the loader is up, and the button itself once it is gone.
    const auto clickAt = [this](const QPoint &at, bool twice) {
        QWidget *hit = m_app->childAt(at);
        QVERIFY(hit);
        const QPoint local = hit->mapFrom(m_app.get(), at);
        if (twice)
            QTest::mouseDClick(hit, Qt::LeftButton, {}, local);
        else
            QTest::mouseClick(hit, Qt::LeftButton, {}, local);
    };
    if (input == QLatin1String("click"))
        clickAt(onButton, false);
    else if (input == QLatin1String("double click"))
        clickAt(onButton, true);
    else if (input == QLatin1String("sheet click"))
        clickAt(onSheet, false);
    else if (input == QLatin1String("escape"))
        QTest::keyClick(kToFocus, Qt::Key_Escape);
    else if (input == QLatin1String("typing"))
        QTest::keyClicks(kToFocus, QStringLiteral("12"));
    else if (input == QLatin1String("tab")) {
        // Steps forward and back again, to try to bring the focus into the page behind the loader
        // before typing.
        QTest::keyClick(kToFocus, Qt::Key_Tab);
        QTest::keyClick(kToFocus, Qt::Key_Backtab);
        QTest::keyClicks(kToFocus, QStringLiteral("12"));
    } else if (input == QLatin1String("shortcut"))
        QTest::keyClick(kToFocus, Qt::Key_S, Qt::ControlModifier);
    // What the input set off, if anything, is handled with the events in hand.
    QCoreApplication::processEvents();

    // Checks both that the loader is still there and that nothing reached the page: no click, no
    // shortcut, no text.
    QVERIFY(loader);
    QVERIFY(loader->isVisible());
    QCOMPARE(m_navigator->topPage(), loader.data());
    QCOMPARE(page->clicks, 0);
    QCOMPARE(page->shortcuts, 0);
    QCOMPARE(page->edit->text(), QString());

    // Only its caller closes it; then the page takes input again where it left off.
    m_navigator->pop();
    QCOMPARE(m_navigator->topPage(), page);
    QTRY_VERIFY_WITH_TIMEOUT(loader.isNull(), kTryMs);
    // The focus must return to the field without a click, because the keys that follow go to
    // whatever has it.
    QVERIFY(page->edit->hasFocus());
    // Repeats input that was swallowed before. Its arrival now shows that the loader was what held
    // it back, and the text is exactly "12" because nothing was queued up meanwhile.
    QTest::keyClicks(kToFocus, QStringLiteral("12"));
    QCOMPARE(page->edit->text(), QStringLiteral("12"));
    // The same point as in the blocked click now reaches the button, taking its count from 0 to 1.
    clickAt(onButton, false);
    QCOMPARE(page->clicks, 1);
}

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
