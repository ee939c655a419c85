/*
 * Drives the product list screen, as a catalogue and as a picker for orders, against a real test
 * service. Each test stores products through ProductService, opens the screen, acts on the painted
 * cards with mouse and keys, and then compares the list model, the picked quantities and the
 * requests the service recorded. Catalogue tests open the page with openScreen(), while those that
 * need the picker's result start awaitPop() and read the shared PopResult after it closes.
 * Requests, answers and layout all arrive through the event loop, so the tests wait for a state
 * before the next step relies on it.
 */
#include <any>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QDate>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRadioButton>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "signedinshell.h"
#include "ui/app/myapp.h"
#include "ui/app/navigator.h"
#include "ui/app/productlistpageargs.h"
#include "awaittask.h"
#include "core/products/productforminput.h"
#include "ui/products/searchproductlistscreen.h"
#include "ui/app/createproductargs.h"
#include "ui/products/createproduct.h"
#include "screendriver.h"
#include "core/net/apierror.h"
#include "core/products/productcubit.h"
#include "core/products/productservice.h"
#include "core/session/pinservice.h"
#include "core/support/preferences.h"
#include "testservice.h"
#include "ui/controls/customtextfield.h"
#include "ui/controls/customtextfield2.h"
#include "ui/products/productcardhorizontal.h"
#include "ui/products/productlistmodel.h"

// Lets the type be a column of a data table. It has to stand outside any namespace and before the
// first addColumn() or QFETCH() that uses it.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

const QString kEmail = QStringLiteral("owner@shop.test");
const QString kPassword = QStringLiteral("counter-pass-1");
const QString kRoute = QStringLiteral("/search-product-list-screen");

// Filled by position, so the order of the fields matters: {"Curd", "5", date} gives name, quantity
// and expiry, and {"Tea"} leaves a stock of 5 and no expiry date.
struct NewProduct
{
    QString name;
    QString quantity = QStringLiteral("5");
    std::optional<QDate> expiry{};
};

// What the picker popped with, once it has closed.
struct PopResult
{
    // Separate from the value because leaving with the back button pops with an empty one, which
    // would look the same as a picker that is still open.
    bool done = false;
    std::any value;
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): read before the first suspension
QCoro::Task<> awaitPop(Navigator &navigator, ProductListPageArgs args, std::shared_ptr<PopResult> result)
{
    // The callers start this without awaiting it, and it goes on when the page pops. The result is
    // shared, so it stays valid in the waiting coroutine even if the test function has already
    // returned.
    result->value = co_await navigator.pushNamed(kRoute, std::move(args));
    result->done = true;
}

// A line of the cart as the picker is given it: the product and how many of it the order holds
// already.
OrderItemInput cartLine(const Product &product, double quantity)
{
    OrderItemInput line;
    line.product = product;
    line.quantity = quantity;
    return line;
}

} // namespace

// The stock rules use the order type as a column of their table.
Q_DECLARE_METATYPE(OrderType)

class TestSearchProductListScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void catalogueShowsProductsWithoutPicking();
    void menuShowsDeleteInRed();
    void pagingAsksTwentyAtATimeWithoutDuplicates();
    void failingPageIsNotAskedInALoop();
    void failedPageIsAskedForAgain();
    void farPagesAreDroppedAndAskedForAgain();
    void pickedQuantitySurvivesItsPageDropped();
    void pagesAskedAgainListEveryProductOnce_data();
    void pagesAskedAgainListEveryProductOnce();
    void searchSendsTheKeywordAsTyped_data();
    void searchSendsTheKeywordAsTyped();
    void pagingAfterSearchStaysWithinTheSearch();
    void emptySearchTextListsTheCatalogue();
    void emptySearchTextLeavesTheExpiryResults();
    void expiryFilter_data();
    void expiryFilter();
    void expiryWithoutResultsSaysSo();
    void stockRules_data();
    void stockRules();
    void plusRightAfterTheQuantityField_data();
    void plusRightAfterTheQuantityField();
    void continueReturnsThePickedProducts();
    void continueWithNothingPickedStays();
    void backReturnsNothing();
    void deleteRemovesTheCardOnceDeleted();
    void deleteGoesThroughTheProductContainer();
    void deleteKeepsTheCardUntilAnswered();
    void failedDeleteKeepsTheCardAndThePick();
    void deleteWithRefusedPinSendsNothing();
    void inStockSwitchTellsTheService();
    void homeProductsCardOpensTheCatalogue();
    void formOpensOnTheProduct_data();
    void formOpensOnTheProduct();
    void listShowsWhatTheSaveStored_data();
    void listShowsWhatTheSaveStored();

private:
    QString createProduct(const NewProduct &product);
    void createProducts(const QString &prefix, int count);
    SearchProductListScreen *openScreen(ProductListPageArgs args);
    SearchProductListScreen *screen();
    int rowOf(const QString &name);
    Product productNamed(const QString &name);
    // The part is a pointer to a member of the card's geometry, so one method can press any area
    // of a card: picture, field, buttons, menu or switch.
    void press(const QString &name, QRect ProductCardHorizontal::Geometry::*part);
    void tapCard(const QString &name);
    void typeQuantity(const QString &name, const QString &text);
    void scrollToEnd();
    void scrollThroughCatalogue(int products);
    void chooseFromMenu(const QString &name, const QString &action);
    // What differs between the held rows and the names the service lists at
    // their places; empty when every row on screen is held and none differs.
    QString heldRowsDifferFrom(const QStringList &expected);
    // Walks the list from its top to its end a screen at a time, comparing at each stop.
    void walkDownComparing(const QStringList &expected);
    // The expiry filter with its seven days, through its two dialogs.
    void filterByExpiry();
    QList<QByteArray> inventoryQueries();
    // The same without the places a page is asked after or through, and the place asked after.
    QList<QByteArray> inventoryPages();
    static QByteArray placeAfter(const QByteArray &query);

    // Declared before the shell, so that it is destroyed after it.
    std::unique_ptr<TestService> m_service;
    std::unique_ptr<SignedInShell> m_shell;
};

void TestSearchProductListScreen::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestSearchProductListScreen::init()
{
    // A new service for each test and each data row: the catalogue starts empty, and counts such
    // as 45 products or 4 requests can be exact.
    m_service = std::make_unique<TestService>();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    // The account has to exist before the shell signs in with it.
    m_service->createAccount(kEmail, kPassword);
    m_shell = std::make_unique<SignedInShell>(*m_service, kEmail, kPassword);
    QVERIFY(m_shell->isSignedIn());
    // A fixed size keeps the number of cards that fit the same, and with it how far the list has
    // to be scrolled.
    m_shell->app().resize(1000, 900);
}

void TestSearchProductListScreen::cleanup()
{
    // The shell was built on the service and is taken down first.
    m_shell.reset();
    m_service.reset();
}

QString TestSearchProductListScreen::createProduct(const NewProduct &product)
{
    // Stores the product through the same service class the client uses and returns the id it was
    // given. The selling price of 40 is relied on later, where a copy is saved at 55 and the
    // original must still cost 40.
    ProductFormInput input;
    input.name = product.name;
    input.sellingPrice = QStringLiteral("40");
    input.purchasePrice = QStringLiteral("30");
    input.quantity = product.quantity;
    input.hsn = QStringLiteral("3401");
    // The date is stored as midnight at its start. Without one the field stays unset, which keeps
    // the product out of the expiry results.
    if (product.expiry)
        input.expiryDate = QDateTime(*product.expiry, QTime(0, 0));
    const ApiResponse reply = awaitTask(ProductService().createProduct(input));
    return QString::fromStdString(reply.data["inventory"]["_id"].get<std::string>());
}

void TestSearchProductListScreen::createProducts(const QString &prefix, int count)
{
    // The numbers have at least two digits, "Item 01" to "Item 45", so sorting by name also sorts
    // by number up to 99.
    for (int i = 1; i <= count; ++i)
        createProduct({QStringLiteral("%1 %2").arg(prefix).arg(i, 2, 10, QLatin1Char('0'))});
}

SearchProductListScreen *TestSearchProductListScreen::openScreen(ProductListPageArgs args)
{
    // Forgets the requests made while the test prepared its products, because the wait below
    // expects exactly one for the list.
    m_service->faults().clearRecorded();
    m_shell->open(kRoute, std::move(args));
    auto *page = screen();
    if (!page)
        return nullptr;
    // The first page has been asked for and its answer shown.
    if (!QTest::qWaitFor(
            [&] {
                // Both halves are needed: a request is recorded when it reaches the service, which
                // is before its answer has been put into the list.
                return m_service->faults().requestsTo(QStringLiteral("/inventory/me")).size() == 1
                    && page->listsShown() == 1;
            },
            kTryMs))
        return nullptr;
    return page;
}

SearchProductListScreen *TestSearchProductListScreen::screen()
{
    // Null while another page is on top, such as the product form, or before a pushed picker has
    // appeared. The waits use this to see the screen arrive.
    return qobject_cast<SearchProductListScreen *>(m_shell->topPage());
}

int TestSearchProductListScreen::rowOf(const QString &name)
{
    // Finds a product by name among those the model holds now. Rows whose product was dropped give
    // null and are passed over, so -1 can also mean "listed but not held"; the model's own rowOf()
    // goes by id instead.
    const ProductListModel *model = screen()->model();
    for (int row = 0; row < model->productCount(); ++row) {
        if (const Product *product = model->product(row); product && product->name == name)
            return row;
    }
    return -1;
}

Product TestSearchProductListScreen::productNamed(const QString &name)
{
    const int row = rowOf(name);
    // Returns a copy, or an empty product if the name is not held. A check on one of its fields
    // then fails as a comparison instead of following a null pointer.
    return row >= 0 ? *screen()->model()->product(row) : Product{};
}

void TestSearchProductListScreen::press(const QString &name, QRect ProductCardHorizontal::Geometry::*part)
{
    // Presses the middle of one area of a card. The card is scrolled into view first, since
    // visualRect() depends on the scroll position, and the geometry is worked out from that
    // rectangle. The click goes to the viewport because that is the widget whose coordinates
    // visualRect() uses.
    QListView *view = screen()->view();
    const int row = rowOf(name);
    QVERIFY2(row >= 0, qPrintable(name));
    const QModelIndex index = screen()->model()->index(row);
    view->scrollTo(index);
    const auto geometry = ProductCardHorizontal::geometry(view->visualRect(index));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, (geometry.*part).center());
}

void TestSearchProductListScreen::tapCard(const QString &name)
{
    // The picture is the area that picks a product, and a second tap takes the pick back.
    press(name, &ProductCardHorizontal::Geometry::picture);
}

void TestSearchProductListScreen::typeQuantity(const QString &name, const QString &text)
{
    // The editor does not exist until the field area of the card has been pressed, so it is looked
    // for repeatedly until it is visible.
    press(name, &ProductCardHorizontal::Geometry::field);
    QLineEdit *field = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            field = screen()->view()->findChild<QLineEdit *>(QStringLiteral("quantityField"));
            return field && field->isVisible();
        },
        kTryMs));
    // Selects the quantity shown, so the typed text replaces it instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, text);
    // Enter hands the quantity on and closes the field.
    const QPointer<QLineEdit> editor = field;
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!editor || !editor->isVisible(), kTryMs);
}

void TestSearchProductListScreen::scrollToEnd()
{
    // Once the rows shown so far are laid out, there is room below: the view
    // lays new rows out a moment after they arrive.
    QScrollBar *bar = screen()->view()->verticalScrollBar();
    QVERIFY(QTest::qWaitFor([&] { return bar->maximum() > bar->value(); }, kTryMs));
    // Reaching the end is what makes the screen ask for its next page.
    bar->setValue(bar->maximum());
}

void TestSearchProductListScreen::scrollThroughCatalogue(int products)
{
    // Repeats the step to the end until enough rows are listed: from 20 to 120 takes five rounds
    // of 20. It must not be asked for more products than the catalogue has, or the wait for a
    // longer list runs out.
    ProductListModel *model = screen()->model();
    while (model->productCount() < products) {
        const qsizetype listed = model->productCount();
        scrollToEnd();
        QTRY_VERIFY_WITH_TIMEOUT(model->productCount() > listed, kTryMs);
        // A longer list does not yet mean that the screen is done; the next round starts only when
        // it is idle again.
        QTRY_VERIFY_WITH_TIMEOUT(!screen()->isLoading(), kTryMs);
    }
}

void TestSearchProductListScreen::chooseFromMenu(const QString &name, const QString &action)
{
    // Opens the card's menu, checks that it offers its three entries in this order, and triggers
    // the one with the given text.
    press(name, &ProductCardHorizontal::Geometry::menuButton);
    QMenu *menu = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            menu = screen()->findChild<QMenu *>(QStringLiteral("productCardMenu"));
            return menu && menu->isVisible();
        },
        kTryMs));
    QStringList texts;
    for (QAction *entry : menu->actions())
        texts << entry->text();
    QCOMPARE(texts, (QStringList{QStringLiteral("Edit"), QStringLiteral("Copy"), QStringLiteral("Delete")}));
    for (QAction *entry : menu->actions()) {
        // Triggering the action directly does not close the popup as a click would, so the menu is
        // closed by hand below.
        if (entry->text() == action)
            entry->trigger();
    }
    menu->close();
}

void TestSearchProductListScreen::filterByExpiry()
{
    // Leaves the choice in the second dialog at its default. Submitting there must also close the
    // first dialog, which the last wait looks for.
    SearchProductListScreen *page = screen();
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("filterButton")));
    QDialog *filter = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (filter = page->findChild<QDialog *>(QStringLiteral("filterDialog"))) && filter->isVisible(), kTryMs);
    ScreenDriver::click(filter->findChild<QAbstractButton *>(QStringLiteral("expiryRow")));
    QDialog *expiry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (expiry = page->findChild<QDialog *>(QStringLiteral("expiryDialog"))) && expiry->isVisible(), kTryMs);
    ScreenDriver::click(expiry->findChild<QAbstractButton *>(QStringLiteral("submitExpiryButton")));
    // Waits until the dialog can no longer be found, which is more than hidden: a later search by
    // the same name cannot meet the old one.
    QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<QDialog *>(QStringLiteral("filterDialog")), kTryMs);
    QCOMPARE(page->searchMode(), QStringLiteral("expiry"));
}

QList<QByteArray> TestSearchProductListScreen::inventoryQueries()
{
    // The query texts of the list requests, in the order the service recorded them. Requests for
    // expiring products go to another path and do not appear here.
    QList<QByteArray> queries;
    for (const auto &request : m_service->faults().requestsTo(QStringLiteral("/inventory/me")))
        queries << request.query;
    return queries;
}

QList<QByteArray> TestSearchProductListScreen::inventoryPages()
{
    QList<QByteArray> pages;
    // Reduces "page=2&limit=20" followed by its "after" and "through" items to "page=2&limit=20".
    // The places depend on the stored products, so tests can compare the plain page numbers here
    // and the places on their own.
    for (const QByteArray &query : inventoryQueries()) {
        QList<QByteArray> items = query.split('&');
        items.removeIf([](const QByteArray &item) { return item.startsWith("after=") || item.startsWith("through="); });
        pages << items.join('&');
    }
    return pages;
}

QByteArray TestSearchProductListScreen::placeAfter(const QByteArray &query)
{
    for (const QByteArray &item : query.split('&')) {
        // Skips the six characters of "after=". A query without it, such as that of the first
        // page, gives an empty result.
        if (item.startsWith("after="))
            return item.mid(6);
    }
    return {};
}

void TestSearchProductListScreen::catalogueShowsProductsWithoutPicking()
{
    // Opened with default arguments the screen is a catalogue: it offers to add a product, has no
    // button to continue, and a tap on a card picks nothing.
    createProduct({QStringLiteral("Neem Soap")});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    QCOMPARE(page->model()->productCount(), 1);
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("continueButton")));
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("addProductButton")));
    tapCard(QStringLiteral("Neem Soap"));
    QCOMPARE(page->pickedProducts().size(), 0);
    // The model keeps a picked quantity for the card to show, so it is checked besides the page's
    // list of picks.
    QCOMPARE(page->model()->pickedQuantity(productNamed(QStringLiteral("Neem Soap")).id.value()), 0.0);
}

void TestSearchProductListScreen::pagingAsksTwentyAtATimeWithoutDuplicates()
{
    // 45 products make pages of 20, 20 and 5. A fourth request follows, as the end of the list
    // shows itself only when asking again brings nothing new.
    createProducts(QStringLiteral("Item"), 45);
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    QCOMPARE(inventoryQueries(), QList<QByteArray>{"page=1&limit=20"});
    QCOMPARE(page->model()->productCount(), 20);

    scrollToEnd();
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 40, kTryMs);
    // The next step to the end is taken only when the last page is done, so each scroll belongs to
    // one request.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kTryMs);
    scrollToEnd();
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 45, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kTryMs);
    scrollToEnd();
    QTRY_COMPARE_WITH_TIMEOUT(inventoryQueries().size(), 4, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kTryMs);
    QCOMPARE(page->model()->productCount(), 45);
    QCOMPARE(inventoryPages(),
             (QList<QByteArray>{"page=1&limit=20", "page=2&limit=20", "page=3&limit=20", "page=4&limit=20"}));
    // Each next page is asked after the place the last one ended at; past the end, the same place.
    const QList<QByteArray> queries = inventoryQueries();
    // A place in the catalogue starts with 'n'; the test of paging within a search expects 'k' for
    // a place in a keyword's list.
    QVERIFY(placeAfter(queries.at(1)).startsWith('n'));
    QVERIFY(placeAfter(queries.at(2)) != placeAfter(queries.at(1)));
    // The third page still brought five rows, so the place moved on once more before the fourth
    // request.
    QVERIFY(placeAfter(queries.at(3)) != placeAfter(queries.at(2)));
    QCOMPARE(page->model()->rowCount(), 45); // the "loading" cell is gone
}

void TestSearchProductListScreen::failingPageIsNotAskedInALoop()
{
    // With 25 products there is a second page to get, so the failure cannot be mistaken for the
    // end of the list.
    createProducts(QStringLiteral("Item"), 25);
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    // This answer stays in force, so every further request would fail as well and a loop would
    // show in the count.
    m_service->faults().respond(QStringLiteral("/inventory/me"), 500, R"({"message":"try later"})");
    scrollToEnd();
    QTRY_COMPARE_WITH_TIMEOUT(inventoryQueries().size(), 2, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kTryMs);
    // The list shrinks by its loading cell, which moves the scroll bar: that is no
    // new wish to see more, and a failing service is not asked again and again.
    m_service->settle();
    QCOMPARE(inventoryQueries().size(), 2);

    // Leaving the end and coming back counts as a new wish, so exactly one more request goes out.
    page->view()->verticalScrollBar()->setValue(0);
    scrollToEnd();
    QTRY_COMPARE_WITH_TIMEOUT(inventoryQueries().size(), 3, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kTryMs);
}

void TestSearchProductListScreen::failedPageIsAskedForAgain()
{
    createProducts(QStringLiteral("Item"), 25);
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    // Only the next answer fails; the one after it comes from the service itself.
    m_service->faults().respondTimes(QStringLiteral("/inventory/me"), 1, 500, R"({"message":"try later"})");
    scrollToEnd();
    QTRY_COMPARE_WITH_TIMEOUT(inventoryQueries().size(), 2, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kTryMs);
    // Rows and not products are counted, so a loading cell left behind after the failure would
    // show.
    QCOMPARE(page->model()->rowCount(), 20);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("try later")), kTryMs);

    page->view()->verticalScrollBar()->setValue(0);
    scrollToEnd();
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 25, kTryMs);
    // The page that failed is asked for again under its own number and after the same place. Going
    // on to page 3 would leave five products out.
    QCOMPARE(inventoryPages().last(), QByteArray("page=2&limit=20"));
    QCOMPARE(placeAfter(inventoryQueries().last()), placeAfter(inventoryQueries().at(1)));
}

void TestSearchProductListScreen::farPagesAreDroppedAndAskedForAgain()
{
    // Six pages, enough for the first to lie far from view when the last is reached.
    createProducts(QStringLiteral("Item"), 120);
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    ProductListModel *model = page->model();
    // Remembers the names of the first page, to compare with what comes back once it has been
    // dropped.
    QStringList firstPage;
    for (int row = 0; row < 20; ++row)
        firstPage << model->product(row)->name.value();

    scrollThroughCatalogue(120);
    // The first pages are far from the end: their rows stay, their products go.
    QTRY_VERIFY_WITH_TIMEOUT(!model->product(0), kTryMs);
    // Rows 0 and 19 are the two ends of the first page, so the page is dropped as a whole.
    QVERIFY(!model->product(19));
    QCOMPARE(model->productCount(), 120);
    // productCount() counts the rows of the list and heldCount() those whose product is in memory.
    // Only the second goes down when pages are dropped, so the scroll bar keeps its range.
    QVERIFY2(model->heldCount() < 120, qPrintable(QString::number(model->heldCount())));
    QVERIFY(model->product(119));
    // Marks how many requests there were so far; mid(asked) then looks only at those caused by
    // scrolling back.
    const int asked = int(inventoryQueries().size());

    page->view()->verticalScrollBar()->setValue(0);
    QTRY_VERIFY_WITH_TIMEOUT(model->product(0) && model->product(19), kTryMs);
    QVERIFY(inventoryPages().mid(asked).contains(QByteArray("page=1&limit=20")));
    // Asked between the list's start and where it ended.
    QVERIFY(inventoryQueries().mid(asked).contains("page=1&limit=20&through=" + placeAfter(inventoryQueries().at(1))));
    QStringList shown;
    for (int row = 0; row < 20; ++row)
        shown << model->product(row)->name.value();
    QCOMPARE(shown, firstPage);
    QCOMPARE(model->productCount(), 120);
    // The end, far away now, is dropped in its turn.
    QTRY_VERIFY_WITH_TIMEOUT(!model->product(119), kTryMs);
}

void TestSearchProductListScreen::pickedQuantitySurvivesItsPageDropped()
{
    // A pick has to belong to the product and not to the loaded row, or it would be lost with its
    // page.
    createProducts(QStringLiteral("Item"), 120);
    auto result = std::make_shared<PopResult>();
    // Runs alongside the test: the picker opens now, and the result is filled in when it closes.
    awaitPop(m_shell->navigator(), ProductListPageArgs{true, OrderType::sale, {}}, result);
    QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->model()->productCount() == 20, kTryMs);
    ProductListModel *model = screen()->model();
    // The first card listed, whatever the catalogue's order.
    const QString itemOne = model->product(0)->name.value();
    // The id is what finds the card from here on. The model knows the row of an id even while its
    // product is dropped, whereas the search by name needs the product held.
    const QString id = model->product(0)->id.value();
    tapCard(itemOne);
    press(itemOne, &ProductCardHorizontal::Geometry::plus);
    QCOMPARE(model->pickedQuantity(id), 2.0);

    scrollThroughCatalogue(120);
    // The row is still listed but its product is gone, and the picked quantity must be readable
    // all the same.
    QTRY_VERIFY_WITH_TIMEOUT(!model->product(model->rowOf(id)), kTryMs);
    QCOMPARE(model->pickedQuantity(id), 2.0);

    screen()->view()->verticalScrollBar()->setValue(0);
    QTRY_VERIFY_WITH_TIMEOUT(model->product(model->rowOf(id)), kTryMs);
    // The page asked for again comes from the service, which knows nothing of picks, so the
    // quantity has to be put back on the new product as well as shown on the card.
    QCOMPARE(model->product(model->rowOf(id))->quantityToBeSold, 2.0);
    QCOMPARE(model->index(model->rowOf(id)).data(ProductListModel::PickedQuantityRole).toDouble(), 2.0);
    // Once more far away, the pick is handed on as chosen.
    scrollToEnd();
    QTRY_VERIFY_WITH_TIMEOUT(!model->product(model->rowOf(id)), kTryMs);
    ScreenDriver::click(screen()->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(result->done, kTryMs);
    // The pointer form of any_cast gives null when the value is empty or of another type, which
    // the next line can check without an exception.
    const auto *picked = std::any_cast<QList<Product>>(&result->value);
    QVERIFY(picked);
    QCOMPARE(picked->size(), 1);
    QCOMPARE(picked->at(0).name, itemOne);
    QCOMPARE(picked->at(0).quantityToBeSold, 2.0);
}

QString TestSearchProductListScreen::heldRowsDifferFrom(const QStringList &expected)
{
    // Finds the rows in view from the cards one pixel inside the top and bottom left corners, then
    // makes two passes: all of those rows must be held, and every held row, in view or not, must
    // have the expected name. The result is a text so that a failed comparison says which row is
    // wrong.
    QListView *view = screen()->view();
    ProductListModel *model = screen()->model();
    const QRect area = view->viewport()->rect();
    const QModelIndex top = view->indexAt(area.topLeft() + QPoint(1, 1));
    const QModelIndex bottom = view->indexAt(area.bottomLeft() + QPoint(1, -1));
    // One row more than the last one hit is included. If the bottom corner lies below the last
    // card, the rest of the list counts as in view.
    const int last = bottom.isValid() ? bottom.row() + 1 : int(model->productCount()) - 1;
    for (int row = top.isValid() ? top.row() : 0; row <= last && row < model->productCount(); ++row) {
        if (!model->product(row))
            return QStringLiteral("row %1 on screen shows loading").arg(row);
    }
    // A row beyond the expected names is compared with an empty text, so a product listed once too
    // often is reported too. Dropped rows are skipped here, since the first pass already requires
    // those in view.
    for (int row = 0; row < model->productCount(); ++row) {
        const Product *product = model->product(row);
        if (product && product->name != expected.value(row))
            return QStringLiteral("row %1 holds %2, listed there: %3")
                .arg(row)
                .arg(*product->name, expected.value(row));
    }
    return {};
}

void TestSearchProductListScreen::walkDownComparing(const QStringList &expected)
{
    // Goes on only when the rows at the present stop are right. The waiting macros return from
    // this method when they fail, which also ends the endless loop.
    QScrollBar *bar = screen()->view()->verticalScrollBar();
    bar->setValue(0);
    for (;;) {
        QTRY_COMPARE_WITH_TIMEOUT(heldRowsDifferFrom(expected), QString(), kTryMs);
        if (bar->value() >= bar->maximum()) {
            // The end asks for the next page: nothing is left to list.
            QTRY_VERIFY_WITH_TIMEOUT(!screen()->isLoading(), kTryMs);
            // Looks a second time because the request made at the end may have brought rows and
            // raised the maximum; the walk then continues through them.
            if (bar->value() >= bar->maximum())
                break;
        }
        // Half a view at a time, so neighbouring stops overlap and no row is passed without having
        // been in view. The step is cut off at the maximum.
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep() / 2));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!screen()->isLoading(), kTryMs);
    // With the right name in each held row, the right number of rows rules out products missing or
    // listed twice among the dropped ones.
    QCOMPARE(screen()->model()->productCount(), expected.size());
    QCOMPARE(heldRowsDifferFrom(expected), QString());
}

void TestSearchProductListScreen::pagesAskedAgainListEveryProductOnce_data()
{
    QTest::addColumn<QString>("keyword");
    // One product shifts the places within a page, while 25 are more than the 20 of a page and so
    // cannot fit into the gap a dropped page left.
    QTest::addColumn<int>("added");
    QTest::newRow("the catalogue, one product added") << QString() << 1;
    QTest::newRow("the catalogue, more added than a page holds") << QString() << 25;
    QTest::newRow("a keyword's list, one product added") << QStringLiteral("item") << 1;
    QTest::newRow("a keyword's list, more added than a page holds") << QStringLiteral("item") << 25;
}

// The pages far from view are dropped and asked for again while the catalogue
// changes: this cashier deletes a product of the first page, another till adds
// products that sort into a dropped page and deletes one of another. Every page
// asked again and every next page lists each product there is once, where the
// service lists it, and the picked quantity stays.
void TestSearchProductListScreen::pagesAskedAgainListEveryProductOnce()
{
    QFETCH(QString, keyword);
    QFETCH(int, added);
    // Changes along with the catalogue below; the expected list is worked out from it anew after
    // each round of changes.
    QStringList names; // in the order stored
    QHash<QString, QString> ids;
    // Three digits keep the order by name the same as the order stored.
    for (int i = 1; i <= 150; ++i) {
        const QString name = QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0'));
        ids.insert(name, createProduct({name}));
        names << name;
    }
    // The service's order: the catalogue newest first, a keyword's matches by name.
    const auto listed = [&keyword](QStringList stored) {
        // Without a keyword "Item 150" is listed first, with one "Item 001". Names are compared as
        // lower-case UTF-8 bytes with a line break at the end, which sorts below letters, so "item
        // 030" stays ahead of "item 030a".
        if (keyword.isEmpty())
            std::reverse(stored.begin(), stored.end());
        else
            std::sort(stored.begin(), stored.end(), [](const QString &a, const QString &b) {
                return (a.toLower() + QLatin1Char('\n')).toUtf8() < (b.toLower() + QLatin1Char('\n')).toUtf8();
            });
        return stored;
    };

    auto result = std::make_shared<PopResult>();
    awaitPop(m_shell->navigator(), ProductListPageArgs{true, OrderType::sale, {}}, result);
    QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->model()->productCount() == 20, kTryMs);
    ProductListModel *model = screen()->model();
    QStringList expected = listed(names);
    if (!keyword.isEmpty()) {
        ScreenDriver::type(screen()->findChild<CustomTextField2 *>(QStringLiteral("searchField")), keyword);
        // The catalogue's first page also has 20 rows, so the count alone says nothing. The first
        // name does: "Item 150" gives way to "Item 001".
        QTRY_VERIFY_WITH_TIMEOUT(
            model->productCount() == 20 && model->product(0) && model->product(0)->name == expected.first(), kTryMs);
    }

    // A product of the second page picked twice, once it is listed.
    const QString picked = expected.at(22);
    scrollToEnd();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(picked) >= 0, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!screen()->isLoading(), kTryMs);
    tapCard(picked);
    press(picked, &ProductCardHorizontal::Geometry::plus);
    QCOMPARE(model->pickedQuantity(ids.value(picked)), 2.0);
    // This cashier deletes one of the first page.
    const QString deletedHere = expected.at(5);
    chooseFromMenu(deletedHere, QStringLiteral("Delete"));
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(deletedHere), -1, kTryMs);
    names.removeOne(deletedHere);

    // 150 products less the one deleted; waiting for 150 would never end well.
    scrollThroughCatalogue(149);
    // The first pages are far away now: dropped.
    QTRY_VERIFY_WITH_TIMEOUT(!model->product(0) && !model->product(38), kTryMs);
    // The row of the picked product is dropped too, which is what the later checks of its quantity
    // depend on.
    QVERIFY(!model->product(model->rowOf(ids.value(picked))));

    // Another till, meanwhile: products that sort into a dropped page, and one
    // of the second page deleted.
    for (int i = 0; i < added; ++i) {
        // In the catalogue the new names run from "Item 151" and sort to the very top as the
        // newest. In the keyword's list "Item 030a" and those after it, up to "Item 030y" for 25,
        // sort right behind "Item 030" on the second page.
        const QString name = keyword.isEmpty() ? QStringLiteral("Item %1").arg(151 + i)
                                               : QStringLiteral("Item 030") + QChar(u'a' + i);
        ids.insert(name, createProduct({name}));
        names << name;
    }
    // Taken from the list as it was before either deletion: "Item 125" or "Item 026". It differs
    // from the picked row 22, so the pick stays valid.
    const QString deletedElsewhere = expected.at(25);
    Product gone;
    // Deleting needs only the id. The call goes straight to the service, so the open screen is not
    // told and has to find out when it asks for the page again.
    gone.id = ids.value(deletedElsewhere);
    awaitTask(ProductService().deleteProduct(gone));
    names.removeOne(deletedElsewhere);
    // Both deletions and all additions are in the names by now, so this is the list the service
    // gives from here on.
    expected = listed(names);

    walkDownComparing(expected);
    // Back at the picked card, its page asked again: the pick shows as chosen.
    const int pickedRow = model->rowOf(ids.value(picked));
    // The row is read from the model and checked against the service's order, because the
    // additions and deletions have moved the product since it was picked.
    QCOMPARE(expected.value(pickedRow), picked);
    screen()->view()->scrollTo(model->index(pickedRow));
    QTRY_VERIFY_WITH_TIMEOUT(model->product(pickedRow), kTryMs);
    QCOMPARE(model->index(pickedRow).data(ProductListModel::PickedQuantityRole).toDouble(), 2.0);
    QCOMPARE(model->product(pickedRow)->quantityToBeSold, 2.0);
    QCOMPARE(heldRowsDifferFrom(expected), QString());
    // Once more from the top, the rows far down dropped and asked again.
    walkDownComparing(expected);
    // Shows that pages really were dropped on the way; had everything stayed in memory, the walk
    // would not have tested asking again.
    QVERIFY2(model->heldCount() < expected.size(), qPrintable(QString::number(model->heldCount())));

    ScreenDriver::click(screen()->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(result->done, kTryMs);
    const auto *chosen = std::any_cast<QList<Product>>(&result->value);
    QVERIFY(chosen);
    // The pick must come back once, although its page was loaded more than once.
    QCOMPARE(chosen->size(), 1);
    QCOMPARE(chosen->at(0).name, picked);
    QCOMPARE(chosen->at(0).quantityToBeSold, 2.0);
}

void TestSearchProductListScreen::searchSendsTheKeywordAsTyped_data()
{
    QTest::addColumn<QString>("keyword");
    // Each keyword holds characters that mean something in a query or a URL, where unencoded they
    // would end or split the value.
    QTest::newRow("ampersand") << QStringLiteral("Salt & Pepper");
    QTest::newRow("hash") << QStringLiteral("Tea #1");
    QTest::newRow("question mark") << QStringLiteral("Why?");
    QTest::newRow("spaces and plus") << QStringLiteral("a+b&c=d #");
}

void TestSearchProductListScreen::searchSendsTheKeywordAsTyped()
{
    QFETCH(QString, keyword);
    createProduct({keyword});
    // The other products show whether the whole keyword counts: "Tea" stands beside "Tea #1" and
    // could turn up as well if the text were cut at the "#".
    createProduct({QStringLiteral("Plain Rice")});
    createProduct({QStringLiteral("Tea")});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    QCOMPARE(page->model()->productCount(), 3);

    auto *field = page->findChild<CustomTextField2 *>(QStringLiteral("searchField"));
    QVERIFY(field);
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), keyword);

    // One search per typed letter, on parallel connections: the service may see them in any order.
    const QByteArray expected = "keyword=" + QUrl::toPercentEncoding(keyword);
    // The encoded form is expected: "Tea #1" goes out as "Tea%20%231", and a "+" as "%2B" so that
    // it is not read as a space.
    QTRY_VERIFY_WITH_TIMEOUT(inventoryQueries().contains(expected), kTryMs);
    // The service read the whole text: only the product of that name matches it.
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 1, kTryMs);
    // The count of one could belong to any product, so the name is compared with the typed text
    // too.
    QCOMPARE(page->model()->heldProducts().first().name, keyword);
}

void TestSearchProductListScreen::pagingAfterSearchStaysWithinTheSearch()
{
    // The 25 matches need two pages of their own, and the teas are there to slip in if the second
    // page were asked without the keyword.
    createProducts(QStringLiteral("Soap"), 25);
    createProducts(QStringLiteral("Tea"), 10);
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    ScreenDriver::type(page->findChild<CustomTextField2 *>(QStringLiteral("searchField")), QStringLiteral("soap"));
    // The searches go out on parallel connections: the service may see them in any order.
    QTRY_VERIFY_WITH_TIMEOUT(inventoryQueries().contains(QByteArray("keyword=soap")), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(inventoryQueries().size(), 5, kTryMs); // the first page, then one search a typed letter
    // Both lists fill 20 rows, so "Soap 25" tells them apart. The catalogue, newest first, has it
    // right after the ten teas; by name the first page ends at "Soap 20".
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->productCount() == 20 && rowOf(QStringLiteral("Soap 25")) < 0, kTryMs);

    scrollToEnd();
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 25, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kTryMs);
    // The next page carries the keyword along, and its place is one within the keyword's list.
    QCOMPARE(inventoryPages().last(), QByteArray("keyword=soap&page=2&limit=20"));
    QVERIFY(placeAfter(inventoryQueries().last()).startsWith('k'));
    // None of the teas may have come in with the second page.
    for (const Product &product : page->model()->heldProducts())
        QVERIFY2(product.name->startsWith(QStringLiteral("Soap")), qPrintable(*product.name));
}

void TestSearchProductListScreen::emptySearchTextListsTheCatalogue()
{
    // 22 products in all: two more than one page, so there is something left to page to at the
    // end.
    createProducts(QStringLiteral("Soap"), 21);
    createProduct({QStringLiteral("Tea")});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    auto *field = page->findChild<CustomTextField2 *>(QStringLiteral("searchField"));
    ScreenDriver::type(field, QStringLiteral("tea"));
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 1, kTryMs);
    // Removes the text letter by letter, which searches for "te" and "t" again before the field is
    // empty.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(field->lineEdit()->text(), QString());
    // The searches go out on parallel connections: the service may see them in any order.
    QTRY_COMPARE_WITH_TIMEOUT(inventoryQueries().count(QByteArray("keyword=t")), 2, kTryMs);
    // The empty text lists the catalogue from its first page again; no empty keyword is asked.
    QTRY_COMPARE_WITH_TIMEOUT(inventoryQueries().count(QByteArray("page=1&limit=20")), 2, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 20, kTryMs);
    // Lets the answers still under way arrive, so the counts below also cover those that come
    // after the catalogue's.
    m_service->settle();
    QVERIFY(!inventoryQueries().contains(QByteArray("keyword=")));
    QCOMPARE(inventoryQueries().size(), 7); // the first page, "t", "te", "tea", "te", "t", the first page
    // The answers for "te" and "t" came too late to replace it.
    QCOMPARE(page->model()->productCount(), 20);
    QCOMPARE(page->searchMode(), QStringLiteral("normalSearch"));

    // Paging goes on through the catalogue, not through the last keyword.
    scrollToEnd();
    // The second page brings the last two, 20 and 2. A page asked within the old keyword would not
    // lead to 22.
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 22, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), kTryMs);
    QCOMPARE(inventoryPages().last(), QByteArray("page=2&limit=20"));
    QVERIFY(placeAfter(inventoryQueries().last()).startsWith('n'));
}

void TestSearchProductListScreen::emptySearchTextLeavesTheExpiryResults()
{
    const QDate today = QDate::currentDate();
    // One product that expires within the filter's seven days and one without a date, so the
    // filter leaves a single row.
    createProduct({QStringLiteral("Curd"), QStringLiteral("5"), today.addDays(3)});
    createProduct({QStringLiteral("Rice")});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    QCOMPARE(page->model()->productCount(), 2);
    filterByExpiry();
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 1, kTryMs);
    auto *field = page->findChild<CustomTextField2 *>(QStringLiteral("searchField"));
    ScreenDriver::type(field, QStringLiteral("ri"));
    QTRY_COMPARE_WITH_TIMEOUT(inventoryQueries().count(QByteArray("keyword=ri")), 1, kTryMs);
    // The expiry results also had one row, so the count alone would pass too early; it has to be
    // "Rice" that is listed.
    QTRY_VERIFY_WITH_TIMEOUT(page->model()->productCount() == 1 && rowOf(QStringLiteral("Rice")) == 0, kTryMs);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // Under an empty search field: the catalogue, not the expiry results of before.
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 2, kTryMs);
    // The search mode has gone from "expiry" to the ordinary one, so the filter does not come back
    // with the emptied field.
    QCOMPARE(page->searchMode(), QStringLiteral("normalSearch"));
}

void TestSearchProductListScreen::expiryFilter_data()
{
    QTest::addColumn<QString>("radio"); // empty: the default choice
    QTest::addColumn<QString>("custom"); // typed into "Custom Expiry"
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("default seven days") << QString() << QString() << 7 << QStringList{QStringLiteral("Milk")};
    QTest::newRow("thirty days") << QStringLiteral("expiryDays30") << QString() << 30
                                 << QStringList{QStringLiteral("Milk"), QStringLiteral("Curd")};
    QTest::newRow("custom forty-five") << QString() << QStringLiteral("45") << 45
                                       << QStringList{QStringLiteral("Milk"), QStringLiteral("Curd"),
                                                      QStringLiteral("Butter")};
    // A text that is no number is passed over, and the radio button's 15 days are used.
    QTest::newRow("letters keep the radio")
        << QStringLiteral("expiryDays15") << QStringLiteral("abc") << 15 << QStringList{QStringLiteral("Milk")};
}

void TestSearchProductListScreen::expiryFilter()
{
    QFETCH(QString, radio);
    QFETCH(QString, custom);
    QFETCH(int, days);
    QFETCH(QStringList, listed);

    // Expiry dates 3, 20 and 40 days ahead and one product without any: 7 and 15 days list the
    // first, 30 days two of them, 45 days all three. "Rice" must not appear in any row.
    const QDate today = QDate::currentDate();
    createProduct({QStringLiteral("Milk"), QStringLiteral("5"), today.addDays(3)});
    createProduct({QStringLiteral("Curd"), QStringLiteral("5"), today.addDays(20)});
    createProduct({QStringLiteral("Butter"), QStringLiteral("5"), today.addDays(40)});
    createProduct({QStringLiteral("Rice")});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    QCOMPARE(page->model()->productCount(), 4);

    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("filterButton")));
    QDialog *filter = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (filter = page->findChild<QDialog *>(QStringLiteral("filterDialog"))) && filter->isVisible(), kTryMs);
    ScreenDriver::click(filter->findChild<QAbstractButton *>(QStringLiteral("expiryRow")));
    QDialog *expiry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (expiry = page->findChild<QDialog *>(QStringLiteral("expiryDialog"))) && expiry->isVisible(), kTryMs);
    QVERIFY(expiry->findChild<QRadioButton *>(QStringLiteral("expiryDays7"))->isChecked());
    if (!radio.isEmpty()) {
        auto *choice = expiry->findChild<QRadioButton *>(radio);
        // Clicks near the left edge, on the round mark. A radio button reacts only over its mark
        // and text, so the middle of a wide one may be blank.
        QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
        QVERIFY(choice->isChecked());
    }
    if (!custom.isEmpty())
        ScreenDriver::type(expiry->findChild<CustomTextField *>(QStringLiteral("customExpiryField")), custom);
    // Cleared just before submitting, so the single request expected below is the one this button
    // sends.
    m_service->faults().clearRecorded();
    ScreenDriver::click(expiry->findChild<QAbstractButton *>(QStringLiteral("submitExpiryButton")));

    // The days chosen are part of the path, so a request found there proves that the right number
    // was sent.
    const QString path = QStringLiteral("/inventory/%1/expiring/%2").arg(*m_shell->signedInUser().id).arg(days);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(path).size(), 1, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<QDialog *>(QStringLiteral("filterDialog")), kTryMs);
    QCOMPARE(page->searchMode(), QStringLiteral("expiry"));
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), listed.size(), kTryMs);
    QStringList names;
    for (const Product &product : page->model()->heldProducts())
        names << *product.name;
    // The order of the results is not under test, so both lists are sorted.
    names.sort();
    listed.sort();
    QCOMPARE(names, listed);
}

void TestSearchProductListScreen::expiryWithoutResultsSaysSo()
{
    // A product without an expiry date fills the list at first, so the empty list at the end is
    // the filter's doing.
    createProduct({QStringLiteral("Rice")});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("filterButton")));
    QDialog *filter = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (filter = page->findChild<QDialog *>(QStringLiteral("filterDialog"))) && filter->isVisible(), kTryMs);
    ScreenDriver::click(filter->findChild<QAbstractButton *>(QStringLiteral("expiryRow")));
    QDialog *expiry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (expiry = page->findChild<QDialog *>(QStringLiteral("expiryDialog"))) && expiry->isVisible(), kTryMs);
    ScreenDriver::click(expiry->findChild<QAbstractButton *>(QStringLiteral("submitExpiryButton")));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_shell->shown(SnackBarKind::Error, QStringLiteral(" No items expiring within the specified days.")), kTryMs);
    // The earlier list must not stay under the message: the rows go, and the label takes their
    // place.
    QCOMPARE(page->model()->productCount(), 0);
    auto *empty = page->findChild<QLabel *>(QStringLiteral("noProductsLabel"));
    QTRY_VERIFY_WITH_TIMEOUT(empty->isVisible(), kTryMs);
    QCOMPARE(empty->text(), QStringLiteral("No products found!"));
}

// Each row starts from one product with the given stock and an order of the given type, plays the
// actions in turn, and states the quantity left picked and the message shown. Rows that end in a
// refusal keep the quantity from before the refused action.
void TestSearchProductListScreen::stockRules_data()
{
    QTest::addColumn<OrderType>("orderType");
    QTest::addColumn<QString>("stock");
    QTest::addColumn<QList<double>>("cart"); // quantities of the cart's lines of the product
    QTest::addColumn<QStringList>("actions"); // tap, plus, minus, or type:<text>
    QTest::addColumn<double>("picked");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<bool>("isError"); // red bar rather than info

    const QString none;
    QTest::newRow("sale: cart holds the whole stock")
        << OrderType::sale << "3" << QList<double>{3} << QStringList{"tap"} << 0.0 << "Item not available" << false;
    QTest::newRow("sale: no stock") << OrderType::sale << "0" << QList<double>{} << QStringList{"tap"} << 0.0
                                    << "Item not available" << false;
    // A stock of 5 less the 2 in the cart leaves 3: the tap picks one, and each "+" adds one up to
    // that limit. The next row adds one more press, which is refused and leaves 3.
    QTest::newRow("sale: plus up to the stock")
        << OrderType::sale << "5" << QList<double>{2} << QStringList{"tap", "plus", "plus"} << 3.0 << none << false;
    QTest::newRow("sale: plus beyond the stock")
        << OrderType::sale << "5" << QList<double>{2} << QStringList{"tap", "plus", "plus", "plus"} << 3.0
        << "Item not available" << false;
    // The cart has two lines of the product, 3 and 1. Only the last is taken from the stock of 3,
    // which leaves 2 to pick; counting both would leave none.
    QTest::newRow("sale: only the last cart line counts")
        << OrderType::sale << "3" << QList<double>{3, 1} << QStringList{"tap", "plus", "plus"} << 2.0
        << "Item not available" << false;
    // 5 in stock less 1 in the cart leaves 4, so a typed 5 is refused as a whole and the 1 from
    // the tap stays.
    QTest::newRow("sale: typed beyond the stock")
        << OrderType::sale << "5" << QList<double>{1} << QStringList{"tap", "type:5"} << 1.0 << "Quantity not available"
        << false;
    QTest::newRow("sale: typed zero unpicks")
        << OrderType::sale << "5" << QList<double>{} << QStringList{"tap", "type:0"} << 0.0 << none << false;
    // One typed "-2" brings up two messages, a red one and a plain one. A row can name only one,
    // so this row and the next play the same actions.
    QTest::newRow("sale: typed negative is refused at the card")
        << OrderType::sale << "5" << QList<double>{} << QStringList{"tap", "type:-2"} << 1.0
        << "Negative quantity not allowed" << true;
    QTest::newRow("sale: typed negative is not available")
        << OrderType::sale << "5" << QList<double>{} << QStringList{"tap", "type:-2"} << 1.0 << "Quantity not available"
        << false;
    QTest::newRow("sale: tap unpicks one")
        << OrderType::sale << "5" << QList<double>{} << QStringList{"tap", "tap"} << 0.0 << none << false;
    QTest::newRow("estimate: picks without stock")
        << OrderType::estimate << "0" << QList<double>{} << QStringList{"tap"} << 1.0 << none << false;
    // An estimate lets the first tap through without stock, but a further "+" does look at the
    // stock.
    QTest::newRow("estimate: plus beyond the stock")
        << OrderType::estimate << "0" << QList<double>{} << QStringList{"tap", "plus"} << 1.0 << "Item not available"
        << false;
    // Goods that come back are not limited by what is in stock. This row and the three after it
    // cover each way to change the quantity at a stock of 0.
    QTest::newRow("sale return: pick and plus without stock")
        << OrderType::saleReturn << "0" << QList<double>{} << QStringList{"tap", "plus"} << 2.0 << none << false;
    QTest::newRow("sale return: typed above the stock") << OrderType::saleReturn << "0" << QList<double>{}
                                                        << QStringList{"tap", "plus", "type:5"} << 5.0 << none << false;
    QTest::newRow("sale return: minus without stock") << OrderType::saleReturn << "0" << QList<double>{}
                                                      << QStringList{"tap", "plus", "minus"} << 1.0 << none << false;
    QTest::newRow("sale return: typed lower without stock")
        << OrderType::saleReturn << "0" << QList<double>{} << QStringList{"tap", "plus", "type:1"} << 1.0 << none
        << false;
    QTest::newRow("estimate: tap takes back without stock")
        << OrderType::estimate << "0" << QList<double>{} << QStringList{"tap", "tap"} << 0.0 << none << false;
    QTest::newRow("purchase: typed above the stock")
        << OrderType::purchase << "5" << QList<double>{} << QStringList{"tap", "type:120"} << 120.0 << none << false;
    // The typed 99001 is refused and the single one from the tap stays.
    QTest::newRow("purchase: typed above 99000")
        << OrderType::purchase << "5" << QList<double>{} << QStringList{"tap", "type:99001"} << 1.0
        << "Total quantity can't exceed 99999" << false;
    // The button has a lower limit than typing: at 999 it adds nothing more, and the message is a
    // red one.
    QTest::newRow("purchase: plus stops at 999")
        << OrderType::purchase << "5" << QList<double>{} << QStringList{"tap", "type:999", "plus"} << 999.0
        << "Total quantity can't exceed 999" << true;
    // Here the stock itself is what stops the pick, so even the first tap is refused.
    QTest::newRow("purchase: stock of 99000 cannot be picked")
        << OrderType::purchase << "99000" << QList<double>{} << QStringList{"tap"} << 0.0
        << "Total quantity can't exceed 99999" << true;
    // Two steps down from 1.5 pass zero instead of meeting it; the pick must end at 0 and be gone,
    // not turn negative.
    QTest::newRow("purchase: minus to zero unpicks")
        << OrderType::purchase << "5" << QList<double>{} << QStringList{"tap", "type:1.5", "minus", "minus"} << 0.0
        << none << false;
}

void TestSearchProductListScreen::stockRules()
{
    QFETCH(OrderType, orderType);
    QFETCH(QString, stock);
    QFETCH(QList<double>, cart);
    QFETCH(QStringList, actions);
    QFETCH(double, picked);
    QFETCH(QString, message);
    QFETCH(bool, isError);

    createProduct({QStringLiteral("Basmati Rice"), stock});
    // Reads the product back from the service, so that the cart lines hold it with the id and
    // fields the screen will see. It is the only one stored, hence the first on page 1.
    const Product stored = Product::fromMap(awaitTask(ProductService().getProducts(1)).data["inventories"].at(0));
    // The page gets this very list by shared pointer, so a change it made to the cart would be
    // visible at the end of the test.
    auto lines = std::make_shared<QList<OrderItemInput>>();
    for (const double quantity : cart)
        lines->append(cartLine(stored, quantity));

    auto *page = openScreen(ProductListPageArgs{true, orderType, lines});
    QVERIFY(page);
    const QString name = QStringLiteral("Basmati Rice");
    for (const QString &action : actions) {
        // Whatever is not one of the three presses is a typed quantity: mid(5) drops "type:", so
        // "type:120" types "120".
        if (action == QLatin1String("tap"))
            tapCard(name);
        else if (action == QLatin1String("plus"))
            press(name, &ProductCardHorizontal::Geometry::plus);
        else if (action == QLatin1String("minus"))
            press(name, &ProductCardHorizontal::Geometry::minus);
        else
            typeQuantity(name, action.mid(5));
    }
    // The last press may still be on its way through a busy event loop.
    QTRY_COMPARE_WITH_TIMEOUT(page->countNoOfQuatityInArray(stored), picked, kTryMs);
    // The card shows the quantity the picker kept, and its badge only while picked.
    QCOMPARE(page->model()->pickedQuantity(*stored.id), picked);
    // A quantity of 0 means that the product is no longer among the picks at all, not that it is
    // kept with a zero.
    QCOMPARE(page->pickedProducts().size(), picked > 0 ? 1 : 0);
    if (picked > 0)
        QCOMPARE(productNamed(name).quantityToBeSold.value_or(0), picked);
    if (message.isEmpty()) {
        // Rows without a message must not have shown any of the known ones, not even for a step in
        // between.
        const QStringList warnings{QStringLiteral("Item not available"), QStringLiteral("Quantity not available"),
                                   QStringLiteral("Total quantity can't exceed 99999"),
                                   QStringLiteral("Total quantity can't exceed 999"),
                                   QStringLiteral("Negative quantity not allowed")};
        for (const QString &warning : warnings)
            QVERIFY2(m_shell->count(warning) == 0, qPrintable(warning));
    } else {
        // The kind of bar is checked with the text, since the same rule may be reported in red or
        // as plain information.
        QTRY_VERIFY2_WITH_TIMEOUT(m_shell->shown(isError ? SnackBarKind::Error : SnackBarKind::Info, message),
                                  qPrintable(message), kTryMs);
    }
    // The cart's own lines are never changed.
    QCOMPARE(lines->size(), cart.size());
}

void TestSearchProductListScreen::plusRightAfterTheQuantityField_data()
{
    // Every row starts from the 1 that the tap picks: "+" on an untouched field gives 2, and a
    // typed 3 has to be taken over before the button works on it, giving 4 or 2.
    QTest::addColumn<QString>("typed"); // typed into the field before "+", without Enter
    QTest::addColumn<QString>("button"); // what is pressed next
    QTest::addColumn<double>("picked");
    QTest::newRow("clicked into, then +") << ""
                                          << "plus" << 2.0;
    QTest::newRow("typed 3, then +") << "3"
                                     << "plus" << 4.0;
    QTest::newRow("typed 3, then -") << "3"
                                     << "minus" << 2.0;
}

void TestSearchProductListScreen::plusRightAfterTheQuantityField()
{
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(double, picked);
    const QString name = QStringLiteral("Basmati Rice");
    // The stock of 50 is far above the quantities used, so no limit interferes.
    createProduct({name, QStringLiteral("50")});
    auto *page = openScreen(ProductListPageArgs{true, OrderType::purchase, {}});
    QVERIFY(page);
    tapCard(name);
    QCOMPARE(page->countNoOfQuatityInArray(productNamed(name)), 1.0);

    press(name, &ProductCardHorizontal::Geometry::field);
    // The view may delete the editor when it closes, and the pointer then turns null, which the
    // wait below accepts.
    QPointer<QLineEdit> field;
    // Waits for the focus and not only for the field, because the keys go to it and losing the
    // focus is part of what the next press causes.
    QTRY_VERIFY_WITH_TIMEOUT(
        (field = page->view()->findChild<QLineEdit *>(QStringLiteral("quantityField"))) && field->hasFocus(), kTryMs);
    if (!typed.isEmpty()) {
        field->selectAll();
        QTest::keyClicks(field, typed);
    }
    // The press that closes the field is the button's press too: the first one counts.
    press(name,
          button == QLatin1String("plus") ? &ProductCardHorizontal::Geometry::plus
                                          : &ProductCardHorizontal::Geometry::minus);
    QTRY_VERIFY_WITH_TIMEOUT(!field || !field->isVisible(), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->countNoOfQuatityInArray(productNamed(name)), picked, kTryMs);
    // A press handled twice could add its second step later, so the quantity is compared again
    // after things have settled.
    m_service->settle();
    QCOMPARE(page->countNoOfQuatityInArray(productNamed(name)), picked);
    // The page's count and the quantity the card shows are kept in different places and must
    // agree.
    QCOMPARE(page->model()->pickedQuantity(*productNamed(name).id), picked);
}

void TestSearchProductListScreen::continueReturnsThePickedProducts()
{
    createProduct({QStringLiteral("Atta"), QStringLiteral("10")});
    createProduct({QStringLiteral("Dal"), QStringLiteral("10")});
    createProduct({QStringLiteral("Ghee"), QStringLiteral("10")});
    m_service->faults().clearRecorded();
    auto result = std::make_shared<PopResult>();
    awaitPop(m_shell->navigator(), ProductListPageArgs{true, OrderType::sale, {}}, result);
    QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->model()->productCount() == 3, kTryMs);

    // Picks out of the catalogue's order and takes one back. What is returned follows the order of
    // picking, "Dal" with 2 and then "Atta" with 1, and "Ghee" leaves no trace.
    tapCard(QStringLiteral("Dal"));
    press(QStringLiteral("Dal"), &ProductCardHorizontal::Geometry::plus);
    tapCard(QStringLiteral("Ghee"));
    tapCard(QStringLiteral("Atta"));
    tapCard(QStringLiteral("Ghee")); // taken back
    ScreenDriver::click(screen()->findChild<QAbstractButton *>(QStringLiteral("continueButton")));

    QTRY_VERIFY_WITH_TIMEOUT(result->done, kTryMs);
    const auto *picked = std::any_cast<QList<Product>>(&result->value);
    QVERIFY(picked);
    QCOMPARE(picked->size(), 2);
    QCOMPARE(picked->at(0).name, QStringLiteral("Dal"));
    QCOMPARE(picked->at(0).quantityToBeSold, 2.0);
    QCOMPARE(picked->at(1).name, QStringLiteral("Atta"));
    QCOMPARE(picked->at(1).quantityToBeSold, 1.0);
}

void TestSearchProductListScreen::continueWithNothingPickedStays()
{
    createProduct({QStringLiteral("Atta")});
    auto *page = openScreen(ProductListPageArgs{true, OrderType::sale, {}});
    QVERIFY(page);
    ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_shell->shown(SnackBarKind::Error, QStringLiteral("Please select products before continuing")), kTryMs);
    // The same page is still on top, so nothing was popped.
    QCOMPARE(screen(), page);
}

void TestSearchProductListScreen::backReturnsNothing()
{
    createProduct({QStringLiteral("Atta")});
    auto result = std::make_shared<PopResult>();
    awaitPop(m_shell->navigator(), ProductListPageArgs{true, OrderType::sale, {}}, result);
    QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->model()->productCount() == 1, kTryMs);
    // Something is picked first, so that the empty result below shows the pick being given up and
    // not merely missing.
    tapCard(QStringLiteral("Atta"));
    ScreenDriver::click(screen()->findChild<QAbstractButton *>(QStringLiteral("backButton")));
    QTRY_VERIFY_WITH_TIMEOUT(result->done, kTryMs);
    // An empty value tells the caller that the picker was left, as opposed to a list of products.
    QVERIFY(!result->value.has_value());
}

void TestSearchProductListScreen::deleteRemovesTheCardOnceDeleted()
{
    const QString id = createProduct({QStringLiteral("Jaggery")});
    createProduct({QStringLiteral("Sugar")});
    auto *page = openScreen(ProductListPageArgs{true, OrderType::sale, {}});
    QVERIFY(page);
    // Picked before it is deleted, because the pick has to go together with the card.
    tapCard(QStringLiteral("Jaggery"));
    QCOMPARE(page->pickedProducts().size(), 1);

    chooseFromMenu(QStringLiteral("Jaggery"), QStringLiteral("Delete"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/del/inventory/") + id).size(), 1, kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 1, kTryMs);
    // The remaining card might be either one, so the deleted name is looked for as well.
    QCOMPARE(rowOf(QStringLiteral("Jaggery")), -1);
    QCOMPARE(page->pickedProducts().size(), 0);
    // Gone on the service too.
    QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(ProductService().getProduct(id)));
}

// The screen's own product container deletes, and reloads the screen's page once the service has.
void TestSearchProductListScreen::deleteGoesThroughTheProductContainer()
{
    const QString id = createProduct({QStringLiteral("Jaggery")});
    createProduct({QStringLiteral("Sugar")});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    QCOMPARE(inventoryQueries(), QList<QByteArray>{"page=1&limit=20"});
    // The container is a child of the page, so this finds the screen's own and not one of another
    // page.
    ProductCubit *cubit = page->findChild<ProductCubit *>();
    QVERIFY(cubit);
    QList<QString> states;
    // state() gives only the latest state, so each change is noted by name as it happens. The
    // whole sequence can then be compared.
    connect(cubit, &Cubit::changed, this, [&] {
        states << (std::holds_alternative<ProductLoading>(cubit->state())           ? QStringLiteral("loading")
                       : std::holds_alternative<ProductsListRender>(cubit->state()) ? QStringLiteral("list")
                       : std::holds_alternative<ProductsError>(cubit->state())      ? QStringLiteral("error")
                                                                                    : QStringLiteral("other"));
    });

    chooseFromMenu(QStringLiteral("Jaggery"), QStringLiteral("Delete"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/del/inventory/") + id).size(), 1, kTryMs);
    // The second list request is the reload that follows the deletion, again for the first page.
    QTRY_COMPARE_WITH_TIMEOUT(inventoryQueries().size(), 2, kTryMs);
    QCOMPARE(inventoryQueries().last(), QByteArray("page=1&limit=20"));
    // Exactly one loading and one list state: an extra reload or an error in between would
    // lengthen the sequence.
    QTRY_COMPARE_WITH_TIMEOUT(states, (QList<QString>{QStringLiteral("loading"), QStringLiteral("list")}), kTryMs);
    QTRY_COMPARE_WITH_TIMEOUT(rowOf(QStringLiteral("Jaggery")), -1, kTryMs);
    QCOMPARE(rowOf(QStringLiteral("Sugar")), 0);
}

void TestSearchProductListScreen::deleteKeepsTheCardUntilAnswered()
{
    const QString id = createProduct({QStringLiteral("Jaggery")});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    // The service takes the request and never answers, which holds the screen in the state between
    // asking and knowing.
    m_service->faults().hang(QStringLiteral("/del/inventory/") + id);
    chooseFromMenu(QStringLiteral("Jaggery"), QStringLiteral("Delete"));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/del/inventory/") + id).size(), 1, kTryMs);
    m_service->settle();
    QCOMPARE(rowOf(QStringLiteral("Jaggery")), 0);
    // The card stays in its row but is marked as waiting, so it is removed only when the service
    // has confirmed.
    QVERIFY(page->model()->index(0).data(ProductListModel::PendingDeleteRole).toBool());
}

void TestSearchProductListScreen::failedDeleteKeepsTheCardAndThePick()
{
    const QString id = createProduct({QStringLiteral("Jaggery")});
    auto result = std::make_shared<PopResult>();
    m_service->faults().clearRecorded();
    awaitPop(m_shell->navigator(), ProductListPageArgs{true, OrderType::sale, {}}, result);
    QTRY_VERIFY_WITH_TIMEOUT(screen() && screen()->model()->productCount() == 1, kTryMs);
    tapCard(QStringLiteral("Jaggery"));
    // Set after the product is stored and bound to its id, so only this deletion fails.
    m_service->faults().respond(QStringLiteral("/del/inventory/") + id, 500, R"({"message":"Could not delete"})");

    chooseFromMenu(QStringLiteral("Jaggery"), QStringLiteral("Delete"));
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Error, QStringLiteral("Could not delete")), kTryMs);
    // The mark must be taken off after the failure, or the card would look as if it were still
    // being deleted.
    QTRY_VERIFY_WITH_TIMEOUT(!screen()->model()->index(0).data(ProductListModel::PendingDeleteRole).toBool(), kTryMs);
    QCOMPARE(rowOf(QStringLiteral("Jaggery")), 0);

    ScreenDriver::click(screen()->findChild<QAbstractButton *>(QStringLiteral("continueButton")));
    QTRY_VERIFY_WITH_TIMEOUT(result->done, kTryMs);
    const auto *picked = std::any_cast<QList<Product>>(&result->value);
    QVERIFY(picked);
    QCOMPARE(picked->size(), 1);
    // Compared by id: the pick made before the failed deletion is handed on as if nothing had
    // happened.
    QCOMPARE(picked->first().id, id);
}

void TestSearchProductListScreen::deleteWithRefusedPinSendsNothing()
{
    const QString id = createProduct({QStringLiteral("Jaggery")});
    // The business has a PIN from here on, so the menu's "Delete" has to ask for it first.
    awaitTask(PinService().setPin(482913));
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    chooseFromMenu(QStringLiteral("Jaggery"), QStringLiteral("Delete"));
    QDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (dialog = m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"))) && dialog->isVisible(), kTryMs);
    ScreenDriver::click(dialog->findChild<QAbstractButton *>(QStringLiteral("closeButton")));
    // The dialog is looked up anew each time, since the pointer from above may no longer be valid
    // once the dialog has closed.
    QTRY_VERIFY_WITH_TIMEOUT(!m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"))
                                 || !m_shell->app().findChild<QDialog *>(QStringLiteral("pinDialog"))->isVisible(),
                             kTryMs);
    // Time for a request that should not exist; only after it does a count of 0 mean that none was
    // sent.
    m_service->settle();
    QCOMPARE(m_service->faults().requestsTo(QStringLiteral("/del/inventory/") + id).size(), 0);
    QCOMPARE(rowOf(QStringLiteral("Jaggery")), 0);
}

void TestSearchProductListScreen::inStockSwitchTellsTheService()
{
    const QString id = createProduct({QStringLiteral("Jaggery")});
    // Set before the screen opens, so the cards have their switch from the start.
    Preferences::setBool(PreferenceKeys::inStockButton, true);
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    press(QStringLiteral("Jaggery"), &ProductCardHorizontal::Geometry::inStockSwitch);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/inventory/%1/disable").arg(id)).size(), 1,
                              kTryMs);
    // The product in the list changes with the request and does not wait for a reload.
    QCOMPARE(productNamed(QStringLiteral("Jaggery")).available, false);
    // The switch's requests are seen as they arrive: the service may still be storing.
    const auto storedAvailable = [&] {
        return awaitTask(ProductService().getProduct(id)).data["inventory"]["available"];
    };
    // Every retry asks the service again, so the wait ends as soon as the new value has been
    // stored.
    QTRY_VERIFY_WITH_TIMEOUT(storedAvailable() == Json(false), kTryMs);

    // The second press has to go to the other path: the switch follows the product's present
    // state.
    press(QStringLiteral("Jaggery"), &ProductCardHorizontal::Geometry::inStockSwitch);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->faults().requestsTo(QStringLiteral("/inventory/%1/active").arg(id)).size(), 1,
                              kTryMs);
    QCOMPARE(productNamed(QStringLiteral("Jaggery")).available, true);
}

void TestSearchProductListScreen::homeProductsCardOpensTheCatalogue()
{
    createProduct({QStringLiteral("Jaggery")});
    m_shell->open(QStringLiteral("/home"));
    QWidget *card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (card = m_shell->topPage()->findChild<QWidget *>(QStringLiteral("productsCard"))) && card->isVisible(), kTryMs);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(screen(), kTryMs);
    // The home page opens the list as a catalogue, with no order behind it and nothing to pick.
    QCOMPARE(screen()->args().isSelecting, false);
    QCOMPARE(screen()->args().orderType, OrderType::none);
    // The cart is an existing, empty list and not a null pointer.
    QVERIFY(screen()->args().cartItems && screen()->args().cartItems->isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(screen()->model()->productCount(), 1, kTryMs);
}

void TestSearchProductListScreen::formOpensOnTheProduct_data()
{
    QTest::addColumn<QString>("action"); // a menu entry, or empty for the add button
    QTest::addColumn<bool>("withId");
    // Three states are possible: unset for adding and editing, and true for a copy. The form
    // therefore gets the id in two cases and tells them apart by this value.
    QTest::addColumn<std::optional<bool>>("isCopy");

    QTest::newRow("add") << QString() << false << std::optional<bool>();
    QTest::newRow("edit") << QStringLiteral("Edit") << true << std::optional<bool>();
    QTest::newRow("copy") << QStringLiteral("Copy") << true << std::optional<bool>(true);
}

void TestSearchProductListScreen::formOpensOnTheProduct()
{
    QFETCH(QString, action);
    QFETCH(bool, withId);
    QFETCH(std::optional<bool>, isCopy);

    const QString id = createProduct({QStringLiteral("Jaggery")});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    if (action.isEmpty())
        ScreenDriver::click(page->findChild<QAbstractButton *>(QStringLiteral("addProductButton")));
    else
        chooseFromMenu(QStringLiteral("Jaggery"), action);

    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<CreateProduct *>(m_shell->topPage()), kTryMs);
    // Kept in a variable of its own, because the pointer taken from it in the next line points
    // into it.
    const std::any argument = m_shell->topArgument();
    const auto *args = std::any_cast<CreateProductArgs>(&argument);
    QVERIFY(args);
    QCOMPARE(args->id, withId ? std::optional<QString>(id) : std::nullopt);
    QCOMPARE(args->isCopy, isCopy);
    auto *form = qobject_cast<CreateProduct *>(m_shell->topPage());
    // With an id the form first loads the product; its fields are compared only after that.
    QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), kTryMs);
    // A copy starts with " (copy)" added to the name, an edit with the name as stored, and a new
    // product with no name at all.
    QCOMPARE(form->formInput().name,
             withId ? std::optional<QString>(isCopy ? QStringLiteral("Jaggery (copy)") : QStringLiteral("Jaggery"))
                    : std::nullopt);
}

void TestSearchProductListScreen::menuShowsDeleteInRed()
{
    createProduct({QStringLiteral("Neem Soap")});
    QVERIFY(openScreen(ProductListPageArgs{}));
    // The menu is opened by hand here and not through chooseFromMenu(), which would close it
    // before a picture could be taken.
    press(QStringLiteral("Neem Soap"), &ProductCardHorizontal::Geometry::menuButton);
    QMenu *menu = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            menu = screen()->findChild<QMenu *>(QStringLiteral("productCardMenu"));
            return menu && menu->isVisible();
        },
        kTryMs));
    // The colour is read from what is really painted, so it is tested however the style came
    // about.
    const QImage shot = menu->grab().toImage();
    const auto redIn = [&shot](const QRect &area) {
        int red = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Counts clearly red pixels: (220, 50, 50) is one, while black, grey and white
                // never are, since their three channels are equal.
                if (c.red() > 180 && c.green() < 120 && c.blue() < 120)
                    ++red;
            }
        }
        return red;
    };
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(redIn(menu->actionGeometry(actions.at(0))), 0);
    QCOMPARE(redIn(menu->actionGeometry(actions.at(1))), 0);
    // A red text covers many pixels, so at least 20 are asked for, and the other two entries must
    // have none.
    QVERIFY(redIn(menu->actionGeometry(actions.at(2))) >= 20);
    menu->close();
}

// Covers how a saved form changes the list behind it. An edit keeps the filter that was on, so
// "Curd" stays alone; a copy made under the expiry filter brings the whole catalogue back, and a
// copy made while searching stays within the keyword.
void TestSearchProductListScreen::listShowsWhatTheSaveStored_data()
{
    QTest::addColumn<QString>("action"); // the card menu's entry
    QTest::addColumn<QString>("keyword"); // typed into the search field first
    QTest::addColumn<bool>("expiryFilter"); // the expiry filter on first
    QTest::addColumn<QString>("snackBar");
    QTest::addColumn<QStringList>("listed"); // sorted

    QTest::newRow("edit") << "Edit"
                          << "" << false << "Product updated" << QStringList{"Curd", "Jaggery"};
    QTest::newRow("copy") << "Copy"
                          << "" << false << "Product created" << QStringList{"Curd", "Jaggery", "Jaggery (copy)"};
    QTest::newRow("copy while searching")
        << "Copy"
        << "jag" << false << "Product created" << QStringList{"Jaggery", "Jaggery (copy)"};
    QTest::newRow("edit with the expiry filter") << "Edit"
                                                 << "" << true << "Product updated" << QStringList{"Curd"};
    QTest::newRow("copy with the expiry filter")
        << "Copy"
        << "" << true << "Product created" << QStringList{"Curd", "Curd (copy)", "Jaggery"};
}

void TestSearchProductListScreen::listShowsWhatTheSaveStored()
{
    QFETCH(QString, action);
    QFETCH(QString, keyword);
    QFETCH(bool, expiryFilter);
    QFETCH(QString, snackBar);
    QFETCH(QStringList, listed);

    // With the filter on, only "Curd" is listed, so the card to act on has to be that one.
    const QString name = expiryFilter ? QStringLiteral("Curd") : QStringLiteral("Jaggery");
    createProduct({QStringLiteral("Jaggery")});
    createProduct({QStringLiteral("Curd"), QStringLiteral("5"), QDate::currentDate().addDays(3)});
    auto *page = openScreen(ProductListPageArgs{});
    QVERIFY(page);
    if (expiryFilter) {
        filterByExpiry();
        QTRY_COMPARE_WITH_TIMEOUT(page->model()->productCount(), 1, kTryMs);
    }
    if (!keyword.isEmpty()) {
        ScreenDriver::type(page->findChild<CustomTextField2 *>(QStringLiteral("searchField")), keyword);
        // "jag" matches one of the two products; waiting for it makes sure that the card acted on
        // belongs to the search's list.
        QTRY_VERIFY_WITH_TIMEOUT(page->model()->productCount() == 1 && rowOf(name) == 0, kTryMs);
    }

    chooseFromMenu(name, action);
    CreateProduct *form = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((form = qobject_cast<CreateProduct *>(m_shell->topPage())), kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(!form->isLoading(), kTryMs);
    auto *price = form->findChild<CustomTextField2 *>(QStringLiteral("sellingPriceField"));
    // The form comes filled with the stored price, so the field is emptied before the new one is
    // typed.
    price->lineEdit()->clear();
    ScreenDriver::type(price, QStringLiteral("55"));
    ScreenDriver::click(form->findChild<QAbstractButton *>(QStringLiteral("saveButton")));
    // The page that opened the form is on top again, the same object as before, so its filter or
    // keyword is still the one set above.
    QTRY_COMPARE_WITH_TIMEOUT(screen(), page, kTryMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_shell->shown(SnackBarKind::Success, snackBar), kTryMs);

    // The list shows the products as the service has them now.
    const auto names = [page] {
        QStringList shown;
        for (const Product &product : page->model()->heldProducts())
            shown << product.name.value_or(QString());
        shown.sort();
        return shown;
    };
    QTRY_COMPARE_WITH_TIMEOUT(names(), listed, kTryMs);
    const QString changed = action == QLatin1String("Copy") ? name + QStringLiteral(" (copy)") : name;
    // The new price must be on the product that was saved: the copy when copying, otherwise the
    // product itself.
    QTRY_COMPARE_WITH_TIMEOUT(productNamed(changed).sellingPrice, 55.0, kTryMs);
    // Saving a copy leaves the original at the 40 it was created with.
    if (action == QLatin1String("Copy"))
        QCOMPARE(productNamed(name).sellingPrice, 40.0);
    // A copy made without a keyword leaves the list in its ordinary mode, also when the expiry
    // filter was on before.
    if (keyword.isEmpty() && action == QLatin1String("Copy"))
        QCOMPARE(page->searchMode(), QStringLiteral("normalSearch"));
}

QTEST_MAIN(TestSearchProductListScreen)
#include "tst_searchproductlistscreen.moc"
