// Renders the cashier's pages against the in-process service with the demo
// shop and saves each as a PNG, to look at a layout at a given screen size:
//   QT_QPA_PLATFORM=offscreen:configfile=SCREEN.json client_pageshots OUTPUT_DIR [maximised]
// where SCREEN.json gives the screen, e.g. {"screens":[{"name":"laptop",
// "x":0,"y":0,"width":1366,"height":768,"logicalDpi":96}]}.

#include <chrono>
#include <cstdio>
#include <functional>
#include <source_location>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include "awaittask.h"
#include "core/checkout/checkouttotals.h"
#include "core/documents/a4invoice.h"
#include "core/documents/documentfile.h"
#include "documentfixtures.h"
#include "documentsandbox.h"
#include "core/models/ordertype.h"
#include "core/net/apiv1service.h"
#include "core/heldorders/billing.h"
#include "core/kot/kotcubit.h"
#include "core/products/searchproductservices.h"
#include "core/reports/reportcubit.h"
#include "core/reports/reporttype.h"
#include "core/reports/tablearg.h"
#include "core/session/authservice.h"
#include "core/support/locator.h"
#include "core/support/nulltext.h"
#include "core/support/preferences.h"
#include "screendriver.h"
#include "seed/demoseed.h"
#include "store/orderingkeystore.h"
#include "testservice.h"
#include "ui/app/billingpageargs.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/createproductargs.h"
#include "ui/app/estimatebillingpageargs.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/productlistpageargs.h"
#include "ui/app/routeopener.h"
#include "ui/checkout/checkoutpage.h"
#include "ui/checkout/partyfield.h"
#include "ui/checkout/paymentrowseditor.h"
#include "ui/controls/pinvalidation.h"
#include "ui/controls/snackbarhost.h"
#include "ui/expenses/createexpensepage.h"
#include "ui/expenses/expensecardhorizontal.h"
#include "ui/expenses/expenselistmodel.h"
#include "ui/expenses/expensepage.h"
#include "ui/heldorders/billinglistscreen.h"
#include "ui/heldorders/heldorderlistmodel.h"
#include "ui/onlineorders/onlineorderlist.h"
#include "ui/onlineorders/onlineorderlistmodel.h"
#include "ui/onlineorders/qrorderdialogs.h"
#include "ui/products/createproduct.h"
#include "ui/products/subproductnamefield.h"
#include "ui/reports/reportspage.h"
#include "ui/reports/reporttable.h"
#include "ui/sale/createsale.h"
#include "ui/sale/productcardpurchase.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/session/homepage.h"
#include "ui/session/signinpage.h"
#include "ui/session/splashscreen.h"
#include "core/checkout/documentservices.h"
#include "core/parties/partyservice.h"
#include "core/parties/specificpartyservice.h"
#include "core/products/searchproductservices.h"
#include "ui/app/createpartyarguments.h"
#include "ui/app/screenarguments.h"
#include "ui/parties/partycreditpage.h"
#include "ui/parties/partylistpage.h"
#include "ui/parties/partysearchfield.h"
#include "ui/parties/presslistview.h"

using namespace std::chrono_literals;

namespace {

QString s_output;
// Counts shots that could not be written and states that never came. The run goes on after one, so
// the remaining pages are still drawn, and main() turns the count into its exit status.
int s_failures = 0;

// qWait() keeps the event loop running, so timers, repaints and replies from the in-process
// service are handled during the wait. A plain sleep would freeze them, as the service shares this
// process.
void settle(int ms = 300)
{
    QTest::qWait(ms);
}

// Settles first, so callers can trigger a change and shoot directly after it. Slower changes need
// a longer settle() or a waitUntil() before the call.
void shoot(MyApp &window, const QString &name)
{
    settle();
    const QString path = QDir(s_output).filePath(name + QStringLiteral(".png"));
    // Popups (a completer's list) are windows of their own: drawn over the window where they stand.
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    // Popup positions are global, so the window's own origin is subtracted: with the window at
    // (100, 50), a popup at (140, 250) is drawn at (40, 200) in the shot.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    for (QWidget *popup : QApplication::topLevelWidgets()) {
        if (popup != &window && popup->isVisible() && popup->windowType() == Qt::Popup)
            painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - origin, popup->grab());
    }
    // The painter must let go of the pixmap before it is saved.
    painter.end();
    if (!shot.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++s_failures;
        return;
    }
    std::printf("%s (%dx%d)\n", qPrintable(path), window.width(), window.height());
}

// A state that never comes fails the run: its shot would show something else.
bool waitUntil(const std::function<bool()> &ready, int timeoutMs,
               std::source_location where = std::source_location::current())
{
    // The condition is polled while events are handled. `where` is a default argument and so is
    // filled in at the call, which makes the message below name the caller's line and not this
    // one.
    if (QTest::qWaitFor(ready, timeoutMs))
        return true;
    std::fprintf(stderr, "line %u: the awaited state did not come in %d ms\n", unsigned(where.line()), timeoutMs);
    ++s_failures;
    return false;
}

// Gives the top page once it is a T, or null after the timeout. The timeout is already counted as
// a failure by then, so callers just skip the block that needs the page. `where` is handed on so
// that the report names the caller.
template<typename T>
T *waitForTop(Navigator &navigator, std::source_location where = std::source_location::current())
{
    T *page = nullptr;
    waitUntil([&] { return (page = qobject_cast<T *>(navigator.topPage())) != nullptr; }, kTryMs, where);
    return page;
}

// Rejects instead of accepting, so that a confirmation opened for a shot is not carried out.
// Dialogs are searched at any depth below the window; menus are not dialogs and have to be closed
// by themselves.
void closeDialogs(MyApp &window)
{
    for (QDialog *dialog : window.findChildren<QDialog *>()) {
        if (dialog->isVisible())
            dialog->reject();
    }
    settle(100);
}

} // namespace

// Works through one long session: service and demo data first, then the window, sign-in, and the
// pages in turn. Later blocks lean on earlier ones for the session, the held order and the page
// stack, so their order matters. Wrong usage returns 2, a setup that fails returns 1 at once, and
// failed shots return 1 at the end.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Has to come before anything asks for a storage path: from here on QStandardPaths answers
    // with test locations, apart from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    s_output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(s_output);
    // An hour is far longer than the waits in this run, so neither timer should change a page
    // between two shots.
    SplashScreen::setReplacementDelay(1h);
    BillingListScreen::setRefreshInterval(1h);

    ScreenDriver::resetLocalState();
    TestService service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "service: %s\n", qPrintable(service.errorText()));
        return 1;
    }
    QString error;
    // A seed that created nothing is treated as a failure too, because the sign-in below needs the
    // password handed back in this result.
    const auto seeded = svc::seedDemo(service.service().store(), &error);
    if (!seeded || !seeded->created) {
        std::fprintf(stderr, "demo seed: %s\n", qPrintable(error));
        return 1;
    }
    awaitTask(ApiV1Service::initCookiesManager());
    locator().globalServices();
    Billing::instance();
    KotCubit::instance();

    MyApp window;
    // Any other second argument is ignored and the window opens at its normal size.
    if (argc > 2 && QByteArray(argv[2]) == "maximised")
        window.showMaximized();
    else
        window.show();
    // Key clicks, mouse clicks and grabs below need a window that is on screen and laid out.
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    Navigator &navigator = *window.navigator();
    // The predicate refuses each entry, so no page is kept and `route` becomes the whole stack.
    // Page pointers taken before a call to this must not be used after it.
    const auto replaceAll = [&](const QString &route, std::any argument = {}) {
        navigator.pushNamedAndRemoveUntil(route, std::move(argument), [](const RouteEntryInfo &) { return false; });
        settle();
    };

    replaceAll(QStringLiteral("/sign-in"));
    shoot(window, QStringLiteral("01-sign-in"));
    // A control that is not found just leaves out its shot here and in similar places below. This
    // differs from waitForTop() and waitUntil(), whose timeouts count as failures.
    if (auto *remember = window.findChild<QAbstractButton *>(QStringLiteral("rememberMe"))) {
        remember->setChecked(true);
        shoot(window, QStringLiteral("02-sign-in-remember-me"));
    }

    // "Forgot Password?" while the service cannot be reached: a later splash, with its way back.
    service.faults().respond(QStringLiteral("/version/latest/korvanPos"), 503,
                             QByteArray(R"({"message":"Service unavailable"})"), "GET");
    // The 503 answer was set without a limit, so it holds for each GET of that path until
    // clearFaults() below, however often the splash asks.
    if (auto *forgot = window.findChild<QAbstractButton *>(QStringLiteral("forgotPasswordLink"))) {
        forgot->click();
        if (auto *later = waitForTop<SplashScreen>(navigator)) {
            waitUntil(
                [later] {
                    // The widget may exist while still hidden, so both its presence and its
                    // visibility are checked.
                    auto *failed = later->findChild<QWidget *>(QStringLiteral("splashCheckFailed"));
                    return failed && failed->isVisible();
                },
                kTryMs);
            shoot(window, QStringLiteral("02a-later-splash-service-unreachable"));
            // Escape has to lead back to the sign-in page, because the block after this one types
            // into whatever SignInPage is on top and is skipped without one.
            QTest::keyClick(&window, Qt::Key_Escape);
            settle();
            shoot(window, QStringLiteral("02b-later-splash-escape-back-to-sign-in"));
        }
    }
    // Cleared before signing in, so that the pages that follow get the service's own answers
    // again.
    service.faults().clearFaults();

    // Return in the password field signs in.
    if (auto *signIn = qobject_cast<SignInPage *>(navigator.topPage())) {
        // The named widget is a wrapper; the text goes into the line edit inside it.
        auto *email = signIn->findChild<QWidget *>(QStringLiteral("emailField"))->findChild<QLineEdit *>();
        auto *password = signIn->findChild<QWidget *>(QStringLiteral("passwordField"))->findChild<QLineEdit *>();
        QTest::keyClicks(email, svc::kDemoEmail);
        QTest::keyClicks(password, seeded->password);
        shoot(window, QStringLiteral("02c-sign-in-filled"));
        QTest::keyClick(password, Qt::Key_Return);
        if (waitForTop<HomePage>(navigator)) {
            // Longer than the usual settle, to leave the home page time for its own requests.
            settle(800);
            shoot(window, QStringLiteral("02d-sign-in-return-opened-home"));
        }
    }

    // Signs in once more without the form, so that the later pages have a session even if the
    // form's shots were skipped. Without a session there is nothing useful left to draw, hence the
    // early return.
    if (!awaitTask(AuthService().signInRequest(svc::kDemoEmail, seeded->password))) {
        std::fprintf(stderr, "cannot sign in to the demo shop\n");
        return 1;
    }
    // The defaults go in first and the two switches after them, and both before the home page is
    // built again.
    Preferences::seedHomeDefaults();
    // The board's optional parts on, so that they are seen.
    Preferences::setBool(PreferenceKeys::readyOrders, true);
    Preferences::setBool(PreferenceKeys::showName, true);
    replaceAll(QStringLiteral("/home"));
    if (auto *home = waitForTop<HomePage>(navigator)) {
        settle(800);
        shoot(window, QStringLiteral("03-home"));
        home->openDrawer();
        shoot(window, QStringLiteral("04-home-drawer"));
        home->closeDrawer();
    }

    // The routes only their names reach, as `--open NAME` opens them over the first home page.
    for (const auto &[route, name] :
         {std::pair{QStringLiteral("set-pin"), QStringLiteral("04a-open-set-pin")},
          std::pair{QStringLiteral("/onlineorder_list"), QStringLiteral("04b-open-online-orders")}}) {
        // The opener must exist before "/home" is pushed, since it acts when the home page comes
        // up. The route then has to appear at index 1, directly above home at index 0.
        auto *opener = new RouteOpener(&navigator, route, &window);
        replaceAll(QStringLiteral("/home"));
        waitUntil([&] { return navigator.routeNames().value(1) == route; }, kTryMs);
        settle(800);
        shoot(window, name);
        // Its parent is the window, so it would otherwise live on and still be there when the next
        // "/home" is pushed.
        delete opener;
    }
    replaceAll(QStringLiteral("/home"));

    navigator.pushNamed(QStringLiteral("default-preferences"));
    settle();
    shoot(window, QStringLiteral("05-preferences"));
    if (auto *scroll = navigator.topPage()->findChild<QScrollArea *>()) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(window, QStringLiteral("06-preferences-scrolled"));
    }
    navigator.pop();

    // The board first: its held orders give the cart its lines.
    navigator.pushNamed(QStringLiteral("/billing-list"), OrderType::sale);
    // Filled below with a copy of the first held order, as the board is gone by the time the cart
    // opens. If the board does not come or is empty, this stays a default order and the cart opens
    // without lines.
    Order held;
    if (auto *board = waitForTop<BillingListScreen>(navigator)) {
        // The demo's two waiting QR orders come up first: the top one is accepted, the other rejected.
        waitUntil([&] { return board->qrOrderDialogs()->dialogCount() == 2; }, kTryMs);
        shoot(window, QStringLiteral("07a-qr-order-dialogs"));
        // The dialogs are looked up anew for each answer, because the accepted one should be
        // closed by then. The last in the list is taken as the top one: the first pass accepts it,
        // the second rejects the one that remains.
        for (const char *answer : {"acceptButton", "rejectButton"}) {
            const auto dialogs = board->findChildren<QDialog *>(QStringLiteral("qrOrderDialog"));
            if (!dialogs.isEmpty())
                if (auto *button = dialogs.last()->findChild<QAbstractButton *>(QLatin1String(answer)))
                    button->click();
            // Gives the answer time to reach the service and the dialog time to close before the
            // next lookup.
            settle(500);
        }
        waitUntil([&] { return board->model()->rowCount() > 3; }, kTryMs);
        shoot(window, QStringLiteral("07-pending-orders"));
        if (board->model()->rowCount() > 0)
            held = *board->model()->orderAt(0);
        // The parts of a row are painted by the delegate and are no widgets to click. The row's
        // rectangle is turned into the part's rectangle, and the click goes to the viewport at its
        // centre.
        const QRect item = board->view()->visualRect(board->model()->index(0));
        QTest::mouseClick(board->view()->viewport(), Qt::LeftButton, {},
                          HeldOrderDelegate::partRect(item, HeldOrderDelegate::Part::Ready).center());
        shoot(window, QStringLiteral("08-ready-confirmation"));
        closeDialogs(window);
        // `item` is still right here because the Ready question was rejected, so the row should
        // not have moved.
        QTest::mouseClick(board->view()->viewport(), Qt::LeftButton, {},
                          HeldOrderDelegate::partRect(item, HeldOrderDelegate::Part::Delete).center());
        shoot(window, QStringLiteral("08b-delete-confirmation"));
        // Answers with No, which keeps the order on the board.
        if (auto *no = window.findChild<QAbstractButton *>(QStringLiteral("noButton")))
            no->click();
        settle(100);
    }

    replaceAll(QStringLiteral("/home"));
    navigator.pushNamed(QStringLiteral("/create_sale"),
                        BillingPageArgs{.orderItems = held.orderItems, .kotId = held.kotId, .tableNo = held.tableNo});
    if (auto *cart = waitForTop<CreateSale>(navigator)) {
        shoot(window, QStringLiteral("09-sale-cart"));
        locator().globalServices().infoSnackBar(QStringLiteral("Quantity not available"));
        shoot(window, QStringLiteral("10-snack-bar-over-cart"));
        if (!cart->cards().empty()) {
            ProductCardPurchase *card = cart->cards().front();
            // Sent straight to the card as a context menu event, with the same point in the card's
            // own and in global coordinates. The handler runs before sendEvent() returns, so an
            // event on the stack is enough.
            QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), card->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(card, &press);
            settle(800);
            shoot(window, QStringLiteral("11-line-discount"));
            closeDialogs(window);
        }
        // The result is held but not awaited: the shot needs the dialog open, and waiting here for
        // an answer would block before closeDialogs() could end it.
        auto pin = PinValidation::showPinDialog(cart);
        shoot(window, QStringLiteral("12-pin-dialog"));
        closeDialogs(window);

        // `cartItems` points at the list inside the cart's order but shares ownership of the whole
        // order. The picker thus sees the cart's current lines without a copy, and the list cannot
        // vanish while the picker holds it.
        navigator.pushNamed(QStringLiteral("/search-product-list-screen"),
                            ProductListPageArgs{.isSelecting = true,
                                                .orderType = OrderType::sale,
                                                .cartItems = std::shared_ptr<const QList<OrderItemInput>>(
                                                    cart->order(), &cart->order()->orderItems)});
        settle(800);
        shoot(window, QStringLiteral("13-product-picker"));
        if (auto *filter = navigator.topPage()->findChild<QAbstractButton *>(QStringLiteral("filterButton"))) {
            filter->click();
            shoot(window, QStringLiteral("14-product-filter"));
            closeDialogs(window);
        }
        // The picker was pushed over the cart, so `cart` is still a live page after this and can
        // hand its order to the checkout.
        navigator.pop();

        navigator.pushNamed(QStringLiteral("/checkout"),
                            CheckoutPageArgs{.orderType = OrderType::sale, .order = cart->order()});
        if (auto *checkout = waitForTop<CheckoutPage>(navigator)) {
            shoot(window, QStringLiteral("15-checkout"));
            if (auto *billTo = checkout->findChild<QAbstractButton *>(QStringLiteral("billToSwitch")))
                billTo->click();
            // Two more rows beside the one the editor starts with make the three payments in the
            // shot.
            checkout->paymentRows()->addChip()->click();
            checkout->paymentRows()->addChip()->click();
            shoot(window, QStringLiteral("16-checkout-bill-to-three-payments"));
            // Saved on purpose with the bill-to fields and amounts untouched, to bring up the
            // form's messages.
            if (auto *save = checkout->findChild<QAbstractButton *>(QStringLiteral("saveButton")))
                save->click();
            shoot(window, QStringLiteral("17-checkout-messages"));
            // On credit the party is asked for; choosing one answers the message at once.
            if (auto *mode = checkout->paymentRows()->modeField(0)) {
                const int credit = mode->comboBox()->findText(QStringLiteral("Credit"));
                mode->comboBox()->setCurrentIndex(credit);
                // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by
                // the user. It is emitted by hand so that the page reacts as it would to a click.
                Q_EMIT mode->comboBox()->activated(credit);
            }
            if (auto *save = checkout->findChild<QAbstractButton *>(QStringLiteral("saveButton")))
                save->click();
            shoot(window, QStringLiteral("17a-checkout-credit-needs-a-party"));
            QLineEdit *party = checkout->partyField()->lineEdit();
            party->setFocus();
            // Typed key by key, since a completer reacts to typing and not to text set by code.
            QTest::keyClicks(party, QStringLiteral("Ra"));
            QAbstractItemView *suggestions = checkout->partyField()->completer()->popup();
            // An open list with no rows would give an empty shot, so rows are awaited as well.
            waitUntil([suggestions] { return suggestions->isVisible() && suggestions->model()->rowCount() > 0; },
                      kTryMs);
            shoot(window, QStringLiteral("17b-checkout-party-suggestions"));
            const QModelIndex first = suggestions->model()->index(0, 0);
            // Clicks the first suggestion in the popup, the way a cashier picks a party.
            QTest::mouseClick(suggestions->viewport(), Qt::LeftButton, {}, suggestions->visualRect(first).center());
            shoot(window, QStringLiteral("17c-checkout-party-chosen"));
            navigator.pop();
        }
    }

    // The product form: empty, with its GST block and a sub-product row, and on a demo product.
    replaceAll(QStringLiteral("/home"));
    navigator.pushNamed(QStringLiteral("/create-product"), CreateProductArgs{});
    if (auto *form = waitForTop<CreateProduct>(navigator)) {
        shoot(window, QStringLiteral("18-product-form"));
        // GST on, one sub-product row added and nothing filled in: saving then shows the messages
        // of these parts as well as the basic ones.
        if (auto *gst = form->findChild<QAbstractButton *>(QStringLiteral("gstSwitch")))
            gst->click();
        if (auto *add = form->findChild<QAbstractButton *>(QStringLiteral("addSubProductButton")))
            add->click();
        if (auto *save = form->findChild<QAbstractButton *>(QStringLiteral("saveButton")))
            save->click();
        shoot(window, QStringLiteral("19-product-form-gst-messages"));
        if (auto *scroll = form->findChild<QScrollArea *>(QStringLiteral("formScroll")))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(window, QStringLiteral("20-product-form-sub-products"));
        navigator.pop();
    }
    // Fetched once and used twice, for the edit form here and for the carts below.
    const QList<Product> demo = awaitTask(SearchProductServices().allproduct(1));
    // Opens the first product that has a GST rate, so that the edit form shows its GST block
    // filled, and then stops. If no product has one, the shot is left out without counting as a
    // failure.
    for (const Product &product : demo) {
        if (isEmptyOrNullText(product.gstRate))
            continue;
        navigator.pushNamed(QStringLiteral("/create-product"), CreateProductArgs{.id = product.id});
        if (auto *form = waitForTop<CreateProduct>(navigator)) {
            // The form is given just an id and has to load the product, so the shot waits until
            // loading is over.
            waitUntil([form] { return !form->isLoading(); }, kTryMs);
            shoot(window, QStringLiteral("21-product-form-edit"));
            navigator.pop();
        }
        break;
    }

    // The other carts, each with a demo product's line.
    if (!demo.isEmpty()) {
        // The same line, two of the first demo product, goes into the estimate and the purchase;
        // the sale return opens with no argument.
        OrderItemInput line;
        line.product = demo.first();
        line.quantity = 2;
        auto estimate = std::make_shared<Order>();
        estimate->id = QStringLiteral("-1");
        estimate->orderItems = {line};
        navigator.pushNamed(QStringLiteral("/create_estimate"), EstimateBillingPageArgs{.estimate = estimate});
        shoot(window, QStringLiteral("22-estimate-cart"));
        navigator.pop();
        navigator.pushNamed(QStringLiteral("/create_purchase"), BillingPageArgs{.orderItems = {line}});
        shoot(window, QStringLiteral("23-purchase-cart"));
        navigator.pop();
        navigator.pushNamed(QStringLiteral("/create_sale_return"));
        shoot(window, QStringLiteral("24-sale-return-cart"));
        navigator.pop();
    }

    replaceAll(QStringLiteral("/home"));
    navigator.pushNamed(QStringLiteral("/onlineorder_list"));
    if (auto *online = waitForTop<OnlineOrderList>(navigator)) {
        // An empty model can mean that loading has not finished, so both the end of loading and a
        // first row are awaited.
        waitUntil([&] { return !online->isLoading() && online->model()->rowCount() > 0; }, kTryMs);
        shoot(window, QStringLiteral("25-online-orders"));
        if (auto *status = online->findChild<QComboBox *>(QStringLiteral("statusFilter"))) {
            status->setCurrentText(QStringLiteral("PENDING"));
            // As with the payment mode, setting the text in code does not emit textActivated(), so
            // the filter would not hear of the change without this.
            Q_EMIT status->textActivated(QStringLiteral("PENDING"));
            shoot(window, QStringLiteral("26-online-orders-pending"));
            // Switched again after the shot, so the date picker below is drawn over the delivered
            // orders.
            status->setCurrentText(QStringLiteral("DELIVERED"));
            Q_EMIT status->textActivated(QStringLiteral("DELIVERED"));
        }
        if (auto *start = online->findChild<QAbstractButton *>(QStringLiteral("startDateBox"))) {
            start->click();
            shoot(window, QStringLiteral("27-online-orders-date-picker"));
            closeDialogs(window);
        }
    }

    // The demo shop's expenses, their card menu and the form, new and editing.
    replaceAll(QStringLiteral("/home"));
    navigator.pushNamed(QStringLiteral("/expense"));
    if (auto *expenses = waitForTop<ExpensePage>(navigator)) {
        waitUntil([&] { return expenses->model()->rowCount() > 0; }, kTryMs);
        shoot(window, QStringLiteral("28-expenses"));
        // The card's menu button is painted too, so its place is worked out from the card's
        // rectangle.
        const QRect cell = expenses->view()->visualRect(expenses->model()->index(0));
        QTest::mouseClick(expenses->view()->viewport(), Qt::LeftButton, {},
                          ExpenseCardHorizontal::geometry(cell).menuButton.center());
        shoot(window, QStringLiteral("29-expense-card-menu"));
        // Closed directly, because closeDialogs() looks for dialogs and would leave a menu open
        // over the next page.
        if (auto *menu = window.findChild<QMenu *>(QStringLiteral("expenseCardMenu")))
            menu->close();
        navigator.pushNamed(QStringLiteral("/create_expense"));
        shoot(window, QStringLiteral("30-expense-form-new"));
        // Saves the empty form to show its checks.
        if (auto *save = navigator.topPage()->findChild<QAbstractButton *>(QStringLiteral("saveButton")))
            save->click();
        shoot(window, QStringLiteral("31-expense-form-checks"));
        navigator.pop();
        if (expenses->model()->rowCount() > 0) {
            // The id as argument is what makes the same route open an existing expense instead of
            // a new one.
            navigator.pushNamed(QStringLiteral("/create_expense"), *expenses->model()->expenseAt(0).id);
            settle(800);
            shoot(window, QStringLiteral("32-expense-form-edit"));
            navigator.pop();
        }
    }

    // Parties: a customer with a credit sale and a settlement on the ledger.
    replaceAll(QStringLiteral("/home"));
    const QList<Party> customers = awaitTask(PartyService::getCreditSaleParties());
    const QList<Product> products = awaitTask(SearchProductServices().searchproduct(QString()));
    // Without a credit customer or a product the whole party part is left out, and this is not
    // counted as a failure.
    if (!customers.isEmpty() && !products.isEmpty()) {
        // The first customer is the fallback when the one looked for below is not among them.
        Party ravi = customers.first();
        for (const Party &customer : customers) {
            if (customer.name == QStringLiteral("Ravi Kumar"))
                ravi = customer;
        }
        Order sale;
        sale.orderItems.append(OrderItemInput{.quantity = 2, .product = products.first()});
        // Part in cash, the rest on credit: the rows add up to the sale's total.
        const double total = checkoutTotals(sale, OrderType::sale).totalPrice.toDouble();
        // The credit row takes what the cash row leaves: a total of 250 would give 100 in cash and
        // 150 on credit. Changing the product or quantity must keep the total above 100, or the
        // credit amount would no longer be positive.
        sale.modeOfPayment = std::vector<Json>{Json{{"mode", "Cash"}, {"amount", 100}},
                                               Json{{"mode", "Credit"}, {"amount", total - 100}}};
        sale.party = ravi;
        // The next number is the count so far plus one: with 4 sales the new one is "5". A reply
        // without "numSales" counts as 0 and gives "1".
        const qint64 number = awaitTask(SalesService::getNumberOfSales()).value("numSales", qint64(0)) + 1;
        awaitTask(SalesService::createSalesOrder(sale, QString::number(number)));
        // A settlement of 200 for the same customer. It is awaited after the sale, and both before
        // the list opens, so that the ledger has the two entries to show.
        Party settled{.id = ravi.id,
                      .modeOfPayment = QStringLiteral("Settle"),
                      .createdAt = QDateTime::currentDateTime(),
                      .total = 200};
        awaitTask(SpecificPartyService().updateSalesCredit(settled));

        navigator.pushNamed(QStringLiteral("/party_list"));
        if (auto *parties = waitForTop<PartyListPage>(navigator)) {
            settle(800);
            shoot(window, QStringLiteral("33-parties"));
            QTest::keyClicks(parties->searchField()->lineEdit(), QStringLiteral("ra"));
            // Longer than other waits, to cover the search request and its reply after the last
            // key.
            settle(1200);
            shoot(window, QStringLiteral("34-party-search"));
            // The text is removed and the suggestion box hidden, so that neither filters nor
            // covers the list for the next shot.
            parties->searchField()->lineEdit()->clear();
            parties->searchField()->suggestionBox()->hide();
            PressListView *list = parties->findChild<PressListView *>(QStringLiteral("partiesList"));
            if (list && list->model()->rowCount() > 0) {
                // The point is in viewport coordinates because visualRect() answers in those, so
                // the event has to go to the viewport and not to the list itself.
                const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
                QContextMenuEvent press(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
                QApplication::sendEvent(list->viewport(), &press);
                settle(600);
                shoot(window, QStringLiteral("35-party-menu"));
                closeDialogs(window);
            }
        }
        // Empty fields open a blank form; just the type is given.
        navigator.pushNamed(QStringLiteral("/create_party"),
                            CreatePartyArguments{.id = QString(),
                                                 .name = QString(),
                                                 .phoneNumber = QString(),
                                                 .address = QString(),
                                                 .type = QStringLiteral("customer")});
        shoot(window, QStringLiteral("36-party-form"));
        navigator.pop();
        navigator.pushNamed(QStringLiteral("/party_credit"),
                            ScreenArguments{.id = ravi.id.value_or(QString()),
                                            .name = ravi.name.value_or(QString()),
                                            .phoneNumber = ravi.phoneNumber.value_or(QString()),
                                            .tabIndex = 0});
        if (auto *ledger = waitForTop<PartyCreditPage>(navigator)) {
            settle(800);
            shoot(window, QStringLiteral("37-party-ledger"));
            if (auto *received = ledger->findChild<QAbstractButton *>(QStringLiteral("receivedButton"))) {
                received->click();
                settle(400);
                shoot(window, QStringLiteral("38-ledger-add-amount"));
                closeDialogs(window);
            }
            PressListView *entries = ledger->view();
            // This is -1 for an empty ledger, and the entry's menu is then skipped.
            const int last = entries->model()->rowCount() - 1;
            if (last >= 0) {
                const QPoint at = entries->visualRect(entries->model()->index(last, 0)).center();
                QContextMenuEvent press(QContextMenuEvent::Mouse, at, entries->viewport()->mapToGlobal(at));
                QApplication::sendEvent(entries->viewport(), &press);
                settle(600);
                shoot(window, QStringLiteral("39-ledger-entry-menu"));
                closeDialogs(window);
            }
        }
    }
    {
        navigator.pushNamed(QStringLiteral("/reports_page"));
        if (waitForTop<ReportsPage>(navigator))
            shoot(window, QStringLiteral("40-report-chooser"));
        // The demo shop's week, as the chooser would ask for it.
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        for (const ReportType type : {ReportType::sale, ReportType::purchase, ReportType::expense, ReportType::stock}) {
            // A new cubit per report, so that the state read below belongs to this request and not
            // to the one before.
            ReportCubit cubit;
            // The range runs from midnight seven days ago to midnight today: on 16 December it
            // starts on 9 December.
            awaitTask(cubit.getReport(ReportInput{.startDate = today.addDays(-7), .endDate = today, .type = type}));
            // Null when the cubit ended in some other state, such as an error; that report is
            // counted as failed and the next one is tried. The pointer leads into the cubit's
            // state and is good only while `cubit` lives.
            const auto *view = std::get_if<ReportsView>(&cubit.state());
            if (!view) {
                std::fprintf(stderr, "the %s report did not arrive\n", qPrintable(reportTypeName(type)));
                ++s_failures;
                continue;
            }
            navigator.pushNamed(QStringLiteral("/table_page"),
                                tableArg{.orders = view->orders,
                                         .expenses = view->expenses,
                                         .products = view->products,
                                         .reportType = reportTypeText(type),
                                         .showName = true,
                                         .saleGst = true,
                                         .purchaseGst = true});
            if (waitForTop<ReportTable>(navigator)) {
                settle(800);
                shoot(window, QStringLiteral("41-report-") + reportTypeName(type));
            }
            // Takes the table away again, so that the next report is pushed from the chooser and
            // tables do not pile up.
            navigator.pop();
        }
    }
    // The board on screen shows the QR orders: board, Edit, Continue, and an order arrives.
    replaceAll(QStringLiteral("/home"));
    navigator.pushNamed(QStringLiteral("/billing-list"), OrderType::sale);
    // This board stays on the stack beneath the cart and the second board, so the pointer can
    // still be used for the counts printed below.
    auto *first = waitForTop<BillingListScreen>(navigator);
    if (first && waitUntil([&] { return first->model()->rowCount() > 0; }, kTryMs)) {
        // Copied, because the model may replace its rows while the cart is open.
        const Order edited = *first->model()->orderAt(0);
        navigator.pushNamed(
            QStringLiteral("/create_sale"),
            BillingPageArgs{.orderItems = edited.orderItems, .kotId = edited.kotId, .tableNo = edited.tableNo});
        settle();
        const auto owner = TestStoreAccess(service.service().store()).accountByEmail(svc::kDemoEmail);
        const QList<Product> menu = awaitTask(SearchProductServices().searchproduct(QStringLiteral("Masala Dosa")));
        if (owner && !menu.isEmpty()) {
            // The key is issued for the demo owner's account directly in the service's store and
            // sent as a header, so the order needs no sign-in and lands in the shop shown on
            // screen.
            const QByteArray key = svc::OrderingKeyStore(service.service().service().store()).issue(owner->id);
            // A network manager of its own keeps this request outside the client's session and
            // cookies, as if it came from a customer's device.
            QNetworkAccessManager phone;
            QNetworkRequest request(QUrl(service.origin().toString() + QStringLiteral("/api/v1/customer/qrOrder")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setRawHeader("X-Ordering-Key", key);
            // The id is set between two raw strings. With the id "p1" the body reads
            // {"tableNo":"12","orderItems":[{"productId":"p1","quantity":2}]}.
            const QByteArray body = R"({"tableNo":"12","orderItems":[{"productId":")" + menu.first().id->toUtf8()
                + R"(","quantity":2}]})";
            QNetworkReply *reply = phone.post(request, body);
            // A reply that carries an error is finished too. An order that was refused shows up
            // later, when the wait for its dialog runs out.
            waitUntil([reply] { return reply->isFinished(); }, kTryMs);
            reply->deleteLater();
        }
        // Pushed over the cart, so two boards are now on the stack and only this one is visible.
        navigator.pushNamed(QStringLiteral("/billing-list"), OrderType::sale);
        if (auto *second = waitForTop<BillingListScreen>(navigator)) {
            waitUntil([&] { return second->qrOrderDialogs()->dialogCount() > 0; }, kTryMs);
            // The shot cannot show what the covered board holds, so the dialog counts of both
            // boards are printed with the stack.
            std::printf("stack: %s; QR dialogs on the top board: %d, on the covered one: %d\n",
                        qPrintable(navigator.routeNames().join(QStringLiteral(" > "))),
                        int(second->findChildren<QDialog *>(QStringLiteral("qrOrderDialog")).size()),
                        int(first->findChildren<QDialog *>(QStringLiteral("qrOrderDialog")).size()));
            shoot(window, QStringLiteral("42-qr-order-on-the-board-on-screen"));
            const auto dialogs = second->findChildren<QDialog *>(QStringLiteral("qrOrderDialog"));
            // Rejects what is open, so that no QR dialog is left over the pages that follow.
            for (QDialog *dialog : dialogs) {
                if (auto *reject = dialog->findChild<QAbstractButton *>(QStringLiteral("rejectButton")))
                    reject->click();
            }
            settle(300);
        }
    }

    // On the desktop a camera scan is one scan of the keyboard-wedge scanner, under a prompt.
    const QList<Product> forScan = awaitTask(SearchProductServices().allproduct(1));
    if (!forScan.isEmpty()) {
        replaceAll(QStringLiteral("/home"));
        auto estimate = std::make_shared<Order>();
        estimate->id = QStringLiteral("-1");
        estimate->orderItems = {OrderItemInput{.quantity = 1, .product = forScan.first()}};
        navigator.pushNamed(QStringLiteral("/create_estimate"), EstimateBillingPageArgs{.estimate = estimate});
        settle();
        if (auto *scan = navigator.topPage()->findChild<QAbstractButton *>(QStringLiteral("scanBarcodeButton"))) {
            scan->click();
            shoot(window, QStringLiteral("43-estimate-wedge-scan-prompt"));
            // The prompt is closed without a scan, so the estimate keeps its single line.
            closeDialogs(window);
        }
    }
    replaceAll(QStringLiteral("/home"));
    navigator.pushNamed(QStringLiteral("/create-product"), CreateProductArgs{});
    if (auto *form = waitForTop<CreateProduct>(navigator)) {
        if (auto *scan = form->findChild<QAbstractButton *>(QStringLiteral("scanBarcodeButton"))) {
            scan->click();
            shoot(window, QStringLiteral("44-product-form-wedge-scan-prompt"));
            closeDialogs(window);
        }
        // The sub-product suggestions, each with its shopping cart.
        if (auto *add = form->findChild<QAbstractButton *>(QStringLiteral("addSubProductButton")))
            add->click();
        settle();
        if (auto *name = form->findChild<SubProductNameField *>(QStringLiteral("subProductName"))) {
            // The field needs the focus before the typing, as a completer opens its list for the
            // field being edited.
            name->lineEdit()->setFocus();
            QTest::keyClicks(name->lineEdit(), QStringLiteral("Ma"));
            waitUntil(
                [name] {
                    // The popup can be open while the search is still running, so the model's
                    // status is checked too; otherwise the shot might show an interim state.
                    return name->completer()->popup()->isVisible()
                        && name->suggestions()->status() == SubProductSuggestionModel::Status::found;
                },
                kTryMs);
            shoot(window, QStringLiteral("45-sub-product-suggestions"));
        }
    }

    // A4 invoices with every column on, as PDFs and PNGs of their page: a
    // shop's usual amounts, and amounts of ten lakh and more.
    const auto invoice = [](const QString &name, QList<OrderItemInput> lines, const QStringList &totals) {
        // The totals are taken as given, in the order total, discount, subtotal, GST. Nothing here
        // adds up the lines, so a change to the lines needs matching totals, and `totals` must
        // hold four entries.
        A4InvoiceInput input;
        input.order.orderItems = std::move(lines);
        input.shopName = QStringLiteral("Sharma Stores");
        input.createdAt = QStringLiteral("2026-12-16 19:00:00.000Z");
        input.totalAmount = totals.at(0);
        input.totalDiscount = totals.at(1);
        input.subTotal = totals.at(2);
        input.totalGst = totals.at(3);
        input.headerText = QStringLiteral("Invoice No: 42");
        input.user = shopUser();
        const QString pdf = QDir(s_output).filePath(name + QStringLiteral(".pdf"));
        QFile file(pdf);
        if (!file.open(QIODevice::WriteOnly)) {
            ++s_failures;
            return;
        }
        file.write(a4InvoicePdf(input, documentFontFamily(), QDate::currentDate()));
        // Closed before rendering, because the renderer reads the file by its path and buffered
        // bytes would be missing.
        file.close();
        // chopped(4) drops ".pdf", which leaves the base name for the picture.
        std::printf("%s (%s)\n", qPrintable(pdf), qPrintable(PdfTools::renderFirstPage(pdf, pdf.chopped(4))));
    };
    // Works on its own copy of the product and fills the fields that the plain fixtures may leave
    // empty, so that their columns have something to print.
    const auto everyColumn = [](Product product) {
        product.mrp = 120;
        product.hsn = QStringLiteral("10063020");
        product.expiryDate = QDateTime(QDate(2025, 3, 31), QTime(0, 0));
        return product;
    };
    // The figures belong together: GST is 2 * 5.00 + 63.21 = 73.21, and the subtotal is 740.09 -
    // 10.00 = 730.09. The numbers 42 and 43 are also used by shots above; the rest of the name
    // keeps the files apart.
    invoice(QStringLiteral("42-a4-invoice-every-column"),
            {orderLine(everyColumn(gstProduct(QStringLiteral("Basmati Rice"), 105, QStringLiteral("5"),
                                              QStringLiteral("100"), QStringLiteral("5.00"))),
                       2, QStringLiteral("10")),
             orderLine(everyColumn(plainProduct(QStringLiteral("Pens"), 1.1)), 3),
             orderLine(everyColumn(gstProduct(QStringLiteral("Ghee 1L"), 590, QStringLiteral("12"),
                                              QStringLiteral("526.79"), QStringLiteral("63.21"))),
                       1)},
            {QStringLiteral("740.09"), QStringLiteral("10.00"), QStringLiteral("730.09"), QStringLiteral("73.21")});
    Product freezer = everyColumn(gstProduct(QStringLiteral("Freezer"), 99999.99, QStringLiteral("18"),
                                             QStringLiteral("84745.75"), QStringLiteral("15254.24")));
    // Set after everyColumn(), which gives each product an MRP of 120, far below this one's price.
    freezer.mrp = 105000;
    // 12.5 pieces at 99999.99 come to more than ten lakh, which tests the column widths. GST is
    // 12.5 * 15254.24 + 2 * 5.00 = 190688.00.
    invoice(QStringLiteral("43-a4-invoice-every-column-large-amounts"),
            {orderLine(everyColumn(gstProduct(QStringLiteral("Basmati Rice Premium"), 105, QStringLiteral("5"),
                                              QStringLiteral("100"), QStringLiteral("5.00"))),
                       2, QStringLiteral("10")),
             orderLine(freezer, 12.5, QStringLiteral("1250.50"))},
            {QStringLiteral("1060850.88"), QStringLiteral("1260.50"), QStringLiteral("1059590.38"),
             QStringLiteral("190688.00")});
    // One failed shot or wait is enough for a nonzero exit, even though the other pictures were
    // written.
    return s_failures == 0 ? 0 : 1;
}
