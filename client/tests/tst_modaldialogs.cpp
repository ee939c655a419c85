/*
 * Drives dialogs raised over a signed-in shell window with synthetic mouse and key events, and
 * checks what a click on the dimmed surroundings, Escape or Return does to them. Before a test,
 * init() starts a service and signs a shell in to it; cleanup() takes both down. The cart and
 * board tests reach their page through cartWithOneLine() or openBoard(), which return null when
 * the page does not come up in time, so the callers check the pointer first. Results are read from
 * the dialog's visibility, the shell's route names, the cart's order and the requests the service
 * recorded.
 */
#include <chrono>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/models/ordertype.h"
#include "core/products/productforminput.h"
#include "core/products/productservice.h"
#include "core/support/preferences.h"
#include "productinputs.h"
#include "screendriver.h"
#include "signedinshell.h"
#include "testservice.h"
#include "ui/app/billingpageargs.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/pinvalidation.h"
#include "ui/heldorders/billinglistscreen.h"
#include "ui/heldorders/heldorderlistmodel.h"
#include "ui/sale/createsale.h"
#include "ui/sale/linediscountdialog.h"
#include "ui/sale/productcardpurchase.h"
#include "ui/session/splashscreen.h"

using namespace std::chrono_literals;
using ScreenDriver::named;

namespace {

const QString kEmail = QStringLiteral("dialogs@shop.test");
const QString kPassword = QStringLiteral("dialogs-pass-1");
const QString kKotId = QStringLiteral("K1");
// Canned reply for the board's list: a single held order, so openBoard() can wait for exactly one
// row. Its kotId has to match the K1 in the stubbed update and delete paths. The line's prices
// agree with each other: 42.37 + 7.63 = 50.00.
const QByteArray kBills = R"({"allBillingOrder":[
 {"kotId":"K1","tableNo":"5","orderItems":[
  {"price":50,"quantity":2,"product":{"_id":"p1","itemName":"Tea","sellingPrice":50.0,"baseSellingPrice":"42.37","saleIGST":"7.63","createdAt":"2024-03-01T10:00:00.000Z"},"discountAmt":"0"}]}]})";

// Where a user would click: the widget under that point of the window.
void clickWindowAt(QWidget *window, const QPoint &at)
{
    // childAt() gives the innermost visible child at the point, so a backdrop lying over the page
    // receives the click instead of the page. The point is then mapped, because mouseClick()
    // expects coordinates local to the widget it is given.
    QWidget *hit = window->childAt(at);
    QVERIFY(hit);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, at));
}

// All three channels must be dark. A grey of 127 counts as dimmed; white does not, and neither
// does pure blue, whose blue channel is 255.
bool isDimmed(const QColor &color)
{
    // The pages are white; under the backdrop they are clearly darker.
    return color.red() < 160 && color.green() < 160 && color.blue() < 160;
}

} // namespace

class TestModalDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pinDialogIsFramedOverTheDimmedWindow();
    void lineDiscountClosesOnABackdropClick();
    void readyConfirmationClosesOnABackdropClick();
    void deleteConfirmationStaysOnABackdropClick();
    void keysOfTheConfirmation_data();
    void keysOfTheConfirmation();

private:
    CreateSale *cartWithOneLine();
    BillingListScreen *openBoard();
    QDialog *openReadyDialog(BillingListScreen *board);
    // Pixel positions in the image are window coordinates as long as the device pixel ratio is 1;
    // the pixel checks rely on that.
    QImage windowImage() { return m_shell->app().grab().toImage(); }

    // Declared before the shell, which is built on a reference to it. Members are destroyed in
    // reverse order, so the service outlives the shell even without cleanup().
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
};

void TestModalDialogs::initTestCase()
{
    // Test mode moves the standard paths to separate test locations, so the user's own files are
    // left alone. It has to be on before the first path is asked for.
    QStandardPaths::setTestModeEnabled(true);
    // An hour outlasts a test, so a replacement timed by this delay does not change the page
    // halfway through.
    SplashScreen::setReplacementDelay(1h);
}

void TestModalDialogs::init()
{
    // The order matters: the shell signs in while it is constructed, so the service must be
    // running and the account must exist by then. A new service for each test also starts with no
    // recorded requests, which the request counts depend on.
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    m_service->createAccount(kEmail, kPassword);
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    Preferences::seedHomeDefaults();
}

void TestModalDialogs::cleanup()
{
    m_shell.reset();
    m_service.reset();
}

// The product is stored under bar code 41 before that code is typed, so the scan has something to
// find. Returns null if the top page is not a CreateSale, its preferences are not read in time, or
// the scan does not give exactly one card.
CreateSale *TestModalDialogs::cartWithOneLine()
{
    ProductFormInput input = gstProductInput(QStringLiteral("Paneer"), QStringLiteral("5"));
    input.barCode = QStringLiteral("41");
    awaitTask(ProductService().createProduct(input));

    m_shell->open(QStringLiteral("/create_sale"), BillingPageArgs{});
    auto *cart = qobject_cast<CreateSale *>(m_shell->topPage());
    if (!cart || !QTest::qWaitFor([cart] { return cart->preferencesRead(); }, kTryMs))
        return nullptr;
    // As a keyboard-wedge scanner types into the page.
    QWidget *target = cart->findChild<QWidget *>(QStringLiteral("linesScroll"));
    QTest::keyClicks(target, QStringLiteral("41"));
    QTest::keyClick(target, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return cart->cards().size() == 1; }, kTryMs))
        return nullptr;
    return cart;
}

BillingListScreen *TestModalDialogs::openBoard()
{
    // The replies are set up before the page opens, so that its first requests already meet them.
    // The update path is spelled billingorder and the delete path billingOrder; the tests look
    // requests up by these same spellings, so change them together.
    m_service->faults().respond(QStringLiteral("/billingOrder/all"), 200, kBills, "GET");
    m_service->faults().respond(QStringLiteral("/qrOrder/all"), 200, R"({"allQrOrder":[]})", "GET");
    m_service->faults().respond(QStringLiteral("/billingorder/K1"), 200, "{}", "PUT");
    m_service->faults().respond(QStringLiteral("/billingOrder/K1"), 200, "{}", "DELETE");
    Preferences::setBool(PreferenceKeys::readyOrders, true);
    m_shell->open(QStringLiteral("/billing-list"), OrderType::sale);
    auto *board = qobject_cast<BillingListScreen *>(m_shell->topPage());
    // Both conditions are needed: the tests aim at the rectangle of row 0, which takes a row in
    // the model and a view that is on screen.
    if (!board
        || !QTest::qWaitFor([&] { return board->model()->rowCount() == 1 && board->view()->isVisible(); }, kTryMs))
        return nullptr;
    return board;
}

// The click target is a rectangle that the delegate works out from the row's rectangle, not a
// widget found by name, so the event goes to the view's viewport.
QDialog *TestModalDialogs::openReadyDialog(BillingListScreen *board)
{
    QListView *view = board->view();
    const QRect item = view->visualRect(board->model()->index(0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      HeldOrderDelegate::partRect(item, HeldOrderDelegate::Part::Ready).center());
    QDialog *dialog = nullptr;
    // The lambda assigns the dialog on each poll, so after a timeout it may point to a dialog that
    // exists but is hidden. The wait's result therefore decides what is returned.
    const bool open = QTest::qWaitFor(
        [&] { return (dialog = board->findChild<QDialog *>(QStringLiteral("readyDialog"))) && dialog->isVisible(); },
        kTryMs);
    return open ? dialog : nullptr;
}

void TestModalDialogs::pinDialogIsFramedOverTheDimmedWindow()
{
    // The outer optional says whether the dialog has finished, the inner one what it answered.
    // Escape is expected to leave the outer one set and the inner one empty, which differs from an
    // answer of false.
    std::optional<std::optional<bool>> answer;
    // The inputs are parameters because a coroutine copies those into its own frame; captures
    // would live in the lambda object instead.
    auto run = [](QWidget *context, std::optional<std::optional<bool>> *out) -> QCoro::Task<> {
        *out = co_await PinValidation::showPinDialog(context);
    };
    auto pending = run(m_shell->topPage(), &answer);
    QPointer<QDialog> dialog;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"))) && dialog->isVisible(), kTryMs);

    // Inside the window, over all of it, not a window of its own.
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->window(), &m_shell->app());
    // The two top left corners are compared in window coordinates; together with the equal sizes
    // this shows that the dialog covers the central widget exactly.
    QCOMPARE(dialog->mapTo(&m_shell->app(), QPoint()),
             m_shell->app().centralWidget()->mapTo(&m_shell->app(), QPoint()));
    QCOMPARE(dialog->size(), m_shell->app().centralWidget()->size());

    QWidget *panel = dialog->findChild<QWidget *>(QStringLiteral("dialogPanel"));
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    const QRect onWindow(panel->mapTo(&m_shell->app(), QPoint()), panel->size());
    // The slack absorbs integer rounding: a 400 px panel at x 440 in a 1280 px window spans 440 to
    // 839, so its centre comes out as 639, not 640.
    QVERIFY(qAbs(onWindow.center().x() - m_shell->app().width() / 2) <= 2);
    QVERIFY(panel->isAncestorOf(dialog->findChild<QWidget *>(QStringLiteral("verifyButton"))));

    const QImage shot = windowImage();
    QVERIFY(isDimmed(shot.pixelColor(5, m_shell->app().height() - 5)));
    QVERIFY(!isDimmed(shot.pixelColor(onWindow.center().x(), onWindow.top() + 4)));

    // The PIN dialog stays when the page beside it is clicked; Escape closes it like its close icon.
    clickWindowAt(&m_shell->app(), QPoint(5, m_shell->app().height() / 2));
    // Lets the effects of the click play out first; checked at once, a dialog about to close would
    // still look open.
    m_service->settle();
    QVERIFY(dialog && dialog->isVisible());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kTryMs);
    QCOMPARE(*answer, std::optional<bool>());
    QCOMPARE(m_shell->routeNames(), QStringList{ShellFixture::kBaseRoute});
}

void TestModalDialogs::lineDiscountClosesOnABackdropClick()
{
    CreateSale *cart = cartWithOneLine();
    QVERIFY(cart);
    ProductCardPurchase *card = cart->cards().front();
    // Carries the same point twice, local to the card and on the screen, and is delivered
    // synchronously by sendEvent().
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), card->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(card, &press);
    QPointer<LineDiscountDialog> dialog;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = cart->findChild<LineDiscountDialog *>()) && dialog->isVisible(), kTryMs);
    // Typed but not confirmed: the checks after closing show that the 90 was dropped, with the
    // base price still 100 and no discount on the line.
    ScreenDriver::type(dialog->taxableField(), QStringLiteral("90"));

    // Beside the dialog, on the dimmed cart.
    const QWidget *panel = dialog->findChild<QWidget *>(QStringLiteral("dialogPanel"));
    QVERIFY(panel);
    const QRect onWindow(panel->mapTo(&m_shell->app(), QPoint()), panel->size());
    // Halfway between the window's left edge and the panel, level with the panel's middle: a panel
    // starting at x 400 gives x 200.
    const QPoint beside(onWindow.left() / 2, onWindow.center().y());
    QVERIFY(!onWindow.contains(beside));
    clickWindowAt(&m_shell->app(), beside);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), kTryMs);
    QCOMPARE(cart->order()->orderItems.size(), 1);
    QCOMPARE(cart->order()->orderItems[0].discountAmt, std::optional<QString>());
    QCOMPARE(cart->order()->orderItems[0].product->baseSellingPrice, QStringLiteral("100"));
    QCOMPARE(m_shell->routeNames().constLast(), QStringLiteral("/create_sale"));
}

void TestModalDialogs::readyConfirmationClosesOnABackdropClick()
{
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QPointer<QDialog> dialog = openReadyDialog(board);
    QVERIFY(dialog);
    clickWindowAt(&m_shell->app(), QPoint(5, m_shell->app().height() - 5));
    // A closed dialog may be hidden or already deleted; the QPointer turns null in the second
    // case, so both count as closed.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), kTryMs);
    // A missing request proves something only once pending work has run, hence the wait before the
    // check.
    m_service->settle();
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/billingorder/K1")).isEmpty());
    QCOMPARE(m_shell->routeNames().constLast(), QStringLiteral("/billing-list"));
}

void TestModalDialogs::deleteConfirmationStaysOnABackdropClick()
{
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QListView *view = board->view();
    const QRect item = view->visualRect(board->model()->index(0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      HeldOrderDelegate::partRect(item, HeldOrderDelegate::Part::Delete).center());
    QPointer<QDialog> dialog;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = board->findChild<QDialog *>(QStringLiteral("deleteDialog"))) && dialog->isVisible(), kTryMs);
    QVERIFY(!dialog->isWindow());
    clickWindowAt(&m_shell->app(), QPoint(5, m_shell->app().height() - 5));
    m_service->settle();
    QVERIFY(dialog && dialog->isVisible());
    ScreenDriver::click(named<QAbstractButton>(dialog, QStringLiteral("noButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), kTryMs);
    QVERIFY(m_service->faults().requestsTo(QStringLiteral("/billingOrder/K1")).isEmpty());
}

void TestModalDialogs::keysOfTheConfirmation_data()
{
    QTest::addColumn<int>("key");
    // The second column is the number of requests expected at the order's update path: cancelling
    // sends none, OK sends one.
    QTest::addColumn<int>("updates");
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << 0;
    QTest::newRow("Enter presses OK") << int(Qt::Key_Return) << 1;
}

void TestModalDialogs::keysOfTheConfirmation()
{
    QFETCH(int, key);
    QFETCH(int, updates);
    BillingListScreen *board = openBoard();
    QVERIFY(board);
    QPointer<QDialog> dialog = openReadyDialog(board);
    QVERIFY(dialog);
    QWidget *focus = QApplication::focusWidget();
    // The focus must already be inside the dialog, since the key is sent to the focused widget, as
    // a real key press would be.
    QVERIFY(focus && dialog->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key(key));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), kTryMs);
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/billingorder/K1")).size(), updates);
    // The key went to the dialog, not to the board's back.
    QCOMPARE(m_shell->routeNames().constLast(), QStringLiteral("/billing-list"));
}

QTEST_MAIN(TestModalDialogs)
#include "tst_modaldialogs.moc"
