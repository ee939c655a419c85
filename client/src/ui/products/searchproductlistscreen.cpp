/*
 * Shows products in a two-column grid from one of three sources: the catalogue, a keyword search
 * or an expiry search. Scrolling to the end asks for the next page; pages far from view are
 * dropped and fetched again when scrolled back to. Answers arrive in coroutines, so code resuming
 * after a wait first checks that the screen still exists; list requests also compare
 * m_listGeneration or m_searchTicket with their starting value to discard stale answers. The picks
 * live in m_products, apart from the rows, and so outlast a change of list until Continue returns
 * them.
 */
#include "ui/products/searchproductlistscreen.h"

#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "core/products/pickrules.h"
#include "core/products/productavailabilityservice.h"
#include "core/products/productchanges.h"
#include "core/products/productcubit.h"
#include "core/products/productpictureloader.h"
#include "core/products/productservice.h"
#include "core/products/searchproductservices.h"
#include "core/session/pinservice.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/support/preferences.h"
#include "ui/app/createproductargs.h"
#include "ui/app/navigator.h"
#include "ui/controls/appbar.h"
#include "ui/controls/cardgrid.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/snackbarhost.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield2.h"
#include "ui/controls/dangermenustyle.h"
#include "ui/controls/icons.h"
#include "ui/controls/pinvalidation.h"
#include "ui/controls/textcontroller.h"
#include "ui/controls/uistyle.h"
#include "ui/products/expiryfiltercontent.h"
#include "ui/products/productcardhorizontal.h"
#include "ui/products/productlistmodel.h"

namespace {

const QString kProductFormRoute = QStringLiteral("/create-product");

// An absent id becomes an empty string, so ids can be compared without unwrapping the optional
// first.
QString idOf(const Product &product)
{
    return product.id.value_or(QString());
}

GlobalServices &services()
{
    return locator().globalServices();
}

// A dialog with a title row and a close icon at its right end; a press
// outside leaves it open.
QDialog *titledDialog(QWidget *parent, const QString &objectName, const QString &title, const QString &closeName,
                      QWidget *body)
{
    auto *dialog = new ModalDialog(parent, ModalDialog::Backdrop::ignoresClicks);
    dialog->setObjectName(objectName);
    // The dialog deletes itself once accepted or rejected, so a pointer kept beyond that point has
    // to be a QPointer. Showing it is left to the caller.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    auto *heading = plainLabel(title, dialog);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    QFont font = heading->font();
    font.setBold(true);
    font.setPixelSize(18);
    heading->setFont(font);
    auto *close = new QToolButton(dialog);
    close->setObjectName(closeName);
    close->setIcon(AppBar::blackIcon(Icons::close));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    auto *top = new QHBoxLayout;
    top->addWidget(heading, 1);
    top->addWidget(close);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(20, 16, 16, 20);
    layout->addLayout(top);
    // Callers build the body without a parent; from here on the dialog owns it and it is deleted
    // together with the dialog.
    body->setParent(dialog);
    layout->addWidget(body);
    return dialog;
}

} // namespace

SearchProductListScreen::SearchProductListScreen(ProductListPageArgs args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_productCubit(new ProductCubit(this))
    , m_model(new ProductListModel(this))
    , m_searchController(new TextController(this))
{
    setObjectName(QStringLiteral("searchProductListScreen"));
    // Has to be read before buildBody(), which hands the value to the card delegate when it
    // creates it.
    m_showInStockSwitch = Preferences::boolValue(PreferenceKeys::inStockButton);

    auto *bar = new AppBar(QStringLiteral("Product List"), this);
    bar->setBackButtonVisible(true);
    bar->setTitleCentred(true);
    auto *filter = new QToolButton(bar);
    filter->setObjectName(QStringLiteral("filterButton"));
    filter->setIcon(AppBar::blackIcon(Icons::filter));
    filter->setIconSize(QSize(24, 24));
    filter->setAutoRaise(true);
    filter->setToolTip(QStringLiteral("Filter"));
    connect(filter, &QToolButton::clicked, this, &SearchProductListScreen::showFilterDialog);
    bar->addActionWidget(filter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(buildBody(), 1);

    // Connected after buildBody() because updateEmptyState() switches the stacked widget made
    // there. The three signals cover a replaced list, added rows and removed rows; the direct call
    // below sets the state for the still empty model.
    connect(m_model, &QAbstractItemModel::modelReset, this, &SearchProductListScreen::updateEmptyState);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &SearchProductListScreen::updateEmptyState);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &SearchProductListScreen::updateEmptyState);
    updateEmptyState();

    connect(&ProductChanges::instance(), &ProductChanges::productStored, this,
            &SearchProductListScreen::onProductStored);

    // The first page comes without the loading cell.
    fireAndForget(fetchSearchedProducts(), QStringLiteral("Loading the products"));
}

SearchProductListScreen::~SearchProductListScreen()
{
    // A delete still running finishes its request; its states go nowhere.
    m_productCubit->close();
}

QWidget *SearchProductListScreen::buildBody()
{
    auto *body = new QWidget(this);
    auto *search = new CustomTextField2(
        m_searchController, [this](const QString &text) { onSearchChanged(text); },
        CustomTextField2::Options{.hintText = QStringLiteral("Search"), .prefixIcon = AppBar::blackIcon(Icons::search)},
        body);
    search->setObjectName(QStringLiteral("searchField"));

    m_view = new QListView(body);
    m_view->setObjectName(QStringLiteral("productGrid"));
    setUpCardGrid(m_view);
    m_view->setMouseTracking(false);
    m_card = new ProductCardHorizontal(m_args.isSelecting, m_showInStockSwitch, m_view);
    m_view->setItemDelegate(m_card);
    m_view->setModel(m_model);
    // Resizes and mouse events of an item view arrive at its viewport, not at the view itself.
    // m_view must be set by now, since eventFilter() compares against its viewport.
    m_view->viewport()->installEventFilter(this);
    m_view->verticalScrollBar()->setSingleStep(24);

    connect(m_card, &ProductCardHorizontal::tapped, this, &SearchProductListScreen::onCardTapped);
    connect(m_card, &ProductCardHorizontal::increaseClicked, this, &SearchProductListScreen::onAddPressed);
    connect(m_card, &ProductCardHorizontal::decreaseClicked, this, &SearchProductListScreen::onRemovePressed);
    connect(m_card, &ProductCardHorizontal::quantityFieldClicked, m_view, [this](const QModelIndex &index) {
        // Remembered because closeEditor does not say which card was edited. The index is kept as
        // a persistent one, so it follows its card when rows are inserted or removed above it.
        m_editedCard = index;
        m_view->edit(index);
    });
    connect(m_card, &QAbstractItemDelegate::closeEditor, this, [this] {
        // Only a press delivered in this same turn of the event loop closed it.
        m_editorJustClosedOn = m_editedCard;
        // The closed card moves from m_editedCard to m_editorJustClosedOn, and the zero timer
        // clears it when control returns to the event loop. A press arriving later therefore no
        // longer counts as the one that closed the field.
        m_editedCard = QPersistentModelIndex();
        QTimer::singleShot(0, this, [this] { m_editorJustClosedOn = QPersistentModelIndex(); });
    });
    connect(m_card, &ProductCardHorizontal::quantityTyped, this, &SearchProductListScreen::onQuantityTyped);
    connect(m_card, &ProductCardHorizontal::menuRequested, this, &SearchProductListScreen::onMenuRequested);
    connect(m_card, &ProductCardHorizontal::inStockToggled, this, &SearchProductListScreen::onInStockToggled);
    // The bar drives both directions of paging: scrollListener() extends the list at its end,
    // while keepPagesNearView() drops and refills pages in the middle. Both run at each step of
    // the bar, so each has its own check against asking twice.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        fireAndForget(scrollListener(), QStringLiteral("Loading the next page of products"));
        keepPagesNearView();
    });
    // The signal names a URL, not a row, so the visible cards are all repainted. qOverload picks
    // the update() without arguments, which lets the connection ignore the URL.
    connect(&ProductPictureLoader::instance(), &ProductPictureLoader::pictureReady, m_view->viewport(),
            qOverload<>(&QWidget::update));

    auto *empty = plainLabel(QStringLiteral("No products found!"), body);
    empty->setObjectName(QStringLiteral("noProductsLabel"));
    empty->setAlignment(Qt::AlignCenter);
    m_listOrEmpty = new QStackedWidget(body);
    // The order matters: updateEmptyState() selects the grid as index 0 and the label as index 1.
    m_listOrEmpty->addWidget(m_view);
    m_listOrEmpty->addWidget(empty);

    auto *add = new QToolButton(body);
    add->setObjectName(QStringLiteral("addProductButton"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Add a product"));
    add->setFixedSize(56, 56);
    add->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 28px;"
                                      " font-size: 40px; font-weight: bold; padding-bottom: 6px; }")
                           .arg(UiStyle::kGreen.name()));
    connect(add, &QToolButton::clicked, this,
            [this] { fireAndForget(openProductForm(), QStringLiteral("Opening the product form")); });

    auto *bottomRow = new QWidget(body);
    bottomRow->setObjectName(QStringLiteral("bottomButtonRow"));
    SnackBarHost::markBottomBar(bottomRow);
    auto *bottom = new QHBoxLayout(bottomRow);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    // Continue exists only when the screen was opened to pick products; the card handlers that
    // change picks check the same flag.
    if (m_args.isSelecting) {
        auto *next = new CustomButton(
            QStringLiteral("Continue"), [this] { onContinue(); },
            CustomButton::Options{.padding = QMargins(10, 15, 10, 15), .margin = 0}, body);
        next->setObjectName(QStringLiteral("continueButton"));
        bottom->addWidget(next);
        bottom->addSpacing(20);
    }
    bottom->addWidget(add);
    bottom->addStretch(1);

    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(20, 8, 20, 8);
    searchRow->addWidget(search);
    layout->addLayout(searchRow);
    auto *gridRow = new QVBoxLayout;
    gridRow->setContentsMargins(8, 8, 8, 8);
    gridRow->addWidget(m_listOrEmpty);
    layout->addLayout(gridRow, 1);
    layout->addWidget(bottomRow);
    return body;
}

// Keeps the two columns fitted on a resize and makes one click do two things when a quantity field
// is open: the press closes the field and the release still acts on the card. The events are
// watched, not consumed, so the view handles them as well.
bool SearchProductListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        layOutGrid();
        break;
    case QEvent::MouseButtonPress: {
        // The focus has moved to the grid before the press arrives, closing an open quantity field.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex pressed = m_view->indexAt(mouse->position().toPoint());
        // Set only if the press hit the very card whose field it closed; a press on another card
        // or on empty space clears it, and the release then takes its normal way.
        m_pressClosedEditorOn = m_editorJustClosedOn.isValid() && pressed == m_editorJustClosedOn
            ? QPersistentModelIndex(pressed)
            : QPersistentModelIndex();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPersistentModelIndex closedOn = m_pressClosedEditorOn;
        // Cleared before the checks, so a release that ends on another card leaves nothing behind
        // for the next click.
        m_pressClosedEditorOn = QPersistentModelIndex();
        if (!closedOn.isValid() || m_view->indexAt(mouse->position().toPoint()) != closedOn)
            break;
        QStyleOptionViewItem option;
        option.rect = m_view->visualRect(closedOn);
        // The item view does not hand the delegate the release of a press that closed an editor,
        // so it is delivered here. The call goes through QAbstractItemDelegate, where
        // editorEvent() is public, and the option carries just the card's rectangle for working
        // out what was hit.
        static_cast<QAbstractItemDelegate *>(m_card)->editorEvent(mouse, m_model, option, closedOn);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Splits the viewport into two equal columns. A width of 401 gives cells of (401 - 1) / 2 = 200
// pixels, and 400 gives 199. The floor of 2 keeps the cell width positive while the viewport has
// next to no width.
void SearchProductListScreen::layOutGrid()
{
    // One pixel spare: the view wraps a row that would end exactly at its edge.
    const int width = qMax(2, (m_view->viewport()->width() - 1) / 2);
    const QSize cell(width, ProductCardHorizontal::kCellHeight);
    // Setting a grid size makes the view lay out its items again, so an unchanged size is not set.
    if (m_view->gridSize() != cell)
        m_view->setGridSize(cell);
}

void SearchProductListScreen::updateEmptyState()
{
    // The count includes the loading cell, so a list holding nothing but that cell still shows the
    // grid.
    const bool empty = m_model->rowCount() == 0;
    m_listOrEmpty->setCurrentIndex(empty ? 1 : 0);
}

// Gives the picked quantity from m_products, which is what the pick rules work from, not from the
// card. A product that is not picked, or whose entry has no quantity, counts as 0.
double SearchProductListScreen::countNoOfQuatityInArray(const Product &product) const
{
    const QString id = idOf(product);
    for (auto it = m_products.crbegin(); it != m_products.crend(); ++it) {
        if (idOf(*it) == id)
            return it->quantityToBeSold.value_or(0);
    }
    return 0;
}

// Null for an invalid index, for the loading cell and for a row whose page is dropped. The card
// handlers take null as nothing to do.
const Product *SearchProductListScreen::listed(const QModelIndex &index) const
{
    return index.isValid() ? m_model->product(index.row()) : nullptr;
}

// The quantity is kept twice: in the listed product and in the model's table by id. The first is
// skipped when the product is not held, for example because its page is dropped; the second is
// keyed by id and needs no row.
void SearchProductListScreen::showPicked(const QString &id, double quantity)
{
    m_model->change(id, [quantity](Product &product) { product.quantityToBeSold = quantity; });
    m_model->setPickedQuantity(id, quantity);
}

PickRules::Stock SearchProductListScreen::stockOf(const Product &product) const
{
    return PickRules::stockOf(product, m_args.cartItems.get());
}

// Carries out what PickRules decided and keeps m_products and the card in step. For a product not
// yet picked, a step of 1 appends a copy with quantity 1; a later step of 3 changes that entry to
// 3; a step of 0 removes the entry and shows 0 on the card.
void SearchProductListScreen::applyPick(const Product &product, const PickRules::Step &step)
{
    for (const PickRules::Message &message : step.messages) {
        if (message.kind == PickRules::MessageKind::error)
            services().errorSnackBar(message.text);
        else
            services().infoSnackBar(message.text);
    }
    // Without a quantity the step refuses or leaves things unchanged. That differs from a quantity
    // of 0, which removes the pick. The messages above have been shown in either case.
    if (!step.picked)
        return;
    const QString id = idOf(product);
    const double quantity = *step.picked;
    if (quantity <= 0) {
        m_products.removeIf([&id](const Product &entry) { return idOf(entry) == id; });
    } else {
        bool listedAlready = false;
        for (Product &entry : m_products) {
            if (idOf(entry) != id)
                continue;
            entry.quantityToBeSold = quantity;
            listedAlready = true;
        }
        if (!listedAlready) {
            // The entry is a full copy, so it stays usable after its row has left the list or its
            // page has been dropped.
            Product picked = product;
            picked.quantityToBeSold = quantity;
            m_products.append(picked);
        }
    }
    showPicked(id, quantity);
}

void SearchProductListScreen::onCardTapped(const QModelIndex &index)
{
    const Product *found = listed(index);
    if (!found || !m_args.isSelecting)
        return;
    // Copied because the model's pointer holds only until the model changes, and applyPick()
    // changes it.
    const Product product = *found;
    applyPick(product, PickRules::tap(m_args.orderType, stockOf(product), countNoOfQuatityInArray(product)));
}

void SearchProductListScreen::onAddPressed(const QModelIndex &index)
{
    const Product *found = listed(index);
    if (!found || !m_args.isSelecting)
        return;
    const Product product = *found;
    applyPick(product, PickRules::increase(m_args.orderType, stockOf(product), countNoOfQuatityInArray(product)));
}

void SearchProductListScreen::onRemovePressed(const QModelIndex &index)
{
    const Product *found = listed(index);
    if (!found || !m_args.isSelecting)
        return;
    const Product product = *found;
    applyPick(product, PickRules::decrease(m_args.orderType, stockOf(product), countNoOfQuatityInArray(product)));
}

// Takes the typed value next to the current quantity, so PickRules can judge the change and not
// just the new number. As with the buttons, the result reaches m_products and the card through
// applyPick().
void SearchProductListScreen::onQuantityTyped(const QModelIndex &index, double value)
{
    const Product *found = listed(index);
    if (!found || !m_args.isSelecting)
        return;
    const Product product = *found;
    applyPick(product, PickRules::typed(m_args.orderType, stockOf(product), countNoOfQuatityInArray(product), value));
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): no coroutine, only a lambda in it
void SearchProductListScreen::onInStockToggled(const QModelIndex &index)
{
    const Product *found = listed(index);
    if (!found)
        return;
    const QString id = idOf(*found);
    // A product without the flag counts as in stock, so its first toggle switches it off and sends
    // "disable". The id and the new value are taken before the model is changed through the same
    // product.
    const bool on = !found->available.value_or(true);
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    m_model->change(id, [on](Product &product) { product.available = on; });
    // The pick needs the flag too: onContinue() falls back on the entry when the product's page is
    // dropped or the product is no longer listed.
    for (Product &entry : m_products) {
        if (idOf(entry) == id)
            entry.available = on;
    }
    // The switch keeps its new value whatever the service answers; a refusal shows its message.
    auto request = [](QString productId, bool available) -> QCoro::Task<> {
        // The id and the flag come in as parameters because a coroutine copies those into its own
        // frame. Captures would belong to the local lambda, which is gone when this method returns
        // with the request still under way.
        const ProductAvailabilityService availability;
        co_await availability.isProductAvailable(productId,
                                                 available ? QStringLiteral("active") : QStringLiteral("disable"));
    };
    fireAndForget(request(id, on), QStringLiteral("Switching the product's stock state"));
}

void SearchProductListScreen::onMenuRequested(const QModelIndex &index, const QPoint &globalPosition)
{
    const Product *found = listed(index);
    if (!found)
        return;
    // The actions keep the id, not the index: rows can move, or the list can be replaced, while
    // the menu is open.
    const QString id = idOf(*found);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("productCardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Edit"), this,
                    [this, id] { fireAndForget(editProduct(id, false), QStringLiteral("Editing a product")); });
    menu->addAction(QStringLiteral("Copy"), this,
                    [this, id] { fireAndForget(editProduct(id, true), QStringLiteral("Copying a product")); });
    QAction *remove = menu->addAction(QStringLiteral("Delete"), this, [this, id] {
        fireAndForget(deleteProduct(id), QStringLiteral("Deleting a product"));
    });
    remove->setObjectName(QStringLiteral("deleteAction"));
    auto *style = new DangerMenuStyle;
    // QWidget::setStyle() does not take ownership, so the style is made a child of the menu and is
    // deleted with it on close.
    style->setParent(menu);
    menu->setStyle(style);
    menu->popup(globalPosition);
}

void SearchProductListScreen::onContinue()
{
    // m_products is not tied to the current list, so picks gathered under several searches or
    // filters are returned together, in the order in which they were first picked.
    if (m_products.isEmpty()) {
        services().errorSnackBar(QStringLiteral("Please select products before continuing"));
        return;
    }
    QList<Product> picked;
    picked.reserve(m_products.size());
    for (const Product &entry : m_products) {
        // The listed product carries the latest in-stock flag; the entry its
        // quantity. A product of a dropped page is the entry as it was picked.
        const Product *listed = m_model->product(m_model->rowOf(idOf(entry)));
        // The listed product's own quantity is overwritten in the next line, so m_products alone
        // decides how much is returned.
        Product product = listed ? *listed : entry;
        product.quantityToBeSold = entry.quantityToBeSold;
        picked.append(product);
    }
    // The result travels as a std::any holding a QList<Product>; whoever awaits the route has to
    // cast to exactly that type.
    if (Navigator *navigator = Navigator::of(services()))
        navigator->pop(std::any(picked));
}

void SearchProductListScreen::onSearchChanged(const QString &text)
{
    // An emptied search field is no search any more.
    if (text.isEmpty()) {
        showCatalogueFromStart();
        return;
    }
    fireAndForget(searchKeyword(text), QStringLiteral("Searching the products"));
}

// Starts the catalogue afresh. The order matters: the new generation makes page requests under way
// stale, clearing the model leaves no last end to continue from, and source and page are set
// before fetchSearchedProducts() reads them. The picks in m_products stay.
void SearchProductListScreen::showCatalogueFromStart()
{
    ++m_listGeneration;
    // A keyword search still under way drops its answer.
    ++m_searchTicket;
    m_retryAfterScrollAway = false;
    m_model->clear();
    m_source = ListSource::Catalogue;
    m_searchMode = QStringLiteral("normalSearch");
    m_activeKeyword.clear();
    m_page = 1;
    fireAndForget(fetchSearchedProducts(), QStringLiteral("Loading the products"));
}

void SearchProductListScreen::onProductStored(const std::optional<Product> &stored, bool created)
{
    // An edited product shows as stored where it is listed; a new one (or one
    // whose stored record is not known) shows with the list asked for again.
    if (!created && stored) {
        // The stored record knows nothing of the current pick, so the quantity is carried over
        // from the listed product. Capturing by reference is enough because change() runs the
        // lambda before it returns. A product that is not listed, or whose page is dropped, is
        // left alone.
        m_model->change(idOf(*stored), [&stored](Product &listed) {
            const std::optional<double> picked = listed.quantityToBeSold;
            listed = *stored;
            listed.quantityToBeSold = picked;
        });
        return;
    }
    // The text in the field decides which list is asked for again; an empty field means the
    // catalogue.
    const QString keyword = m_searchController->text();
    if (keyword.isEmpty())
        showCatalogueFromStart();
    else
        fireAndForget(searchKeyword(keyword), QStringLiteral("Searching the products"));
}

// Replaces the list with the first page for a keyword, but not before the answer is there, so the
// old rows stay visible meanwhile. If the request throws, nothing but the ticket has changed. The
// text is taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> SearchProductListScreen::searchKeyword(QString text)
{
    QPointer guard(this);
    const quint64 ticket = ++m_searchTicket;
    const SearchProductServices search;
    // Made apart from the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<ProductPage> request = search.productPage(ProductPageQuery{.keyword = text});
    ProductPage found = co_await std::move(request);
    // The newest request wins. Typing "mi" and then "milk" takes tickets 1 and 2; a late answer
    // for "mi" finds 1 != 2 and is dropped. The guard is tested first because m_searchTicket
    // belongs to the screen.
    if (!guard || ticket != m_searchTicket)
        co_return;
    // Raised only now that the list really changes: a page requested for the old list may still be
    // appended until this point, but not to the new one.
    ++m_listGeneration;
    m_retryAfterScrollAway = false;
    m_source = ListSource::Keyword;
    m_activeKeyword = text;
    m_searchPage = 1;
    m_model->replaceAll(std::move(found.products), m_searchPage, found.next);
}

// Loads the next part of the current source, the first one included. It changes no page number
// itself: the caller sets the number beforehand, and failures are passed on to the caller as
// exceptions.
QCoro::Task<> SearchProductListScreen::fetchSearchedProducts()
{
    QPointer guard(this);
    const quint64 generation = m_listGeneration;
    const SearchProductServices search;
    // Expiry results are a single list without pages. When scrolling to the end asks again,
    // appendNew() adds just those products whose ids are not listed yet.
    if (m_source == ListSource::Expiry) {
        const QList<Product> found = co_await search.searchByExpiry(m_expiryDays);
        if (!guard || generation != m_listGeneration)
            co_return;
        if (found.isEmpty())
            services().errorSnackBar(QStringLiteral(" No items expiring within the specified days."));
        m_model->appendNew(found);
        ++m_listsShown;
        co_return;
    }
    // The next page starts where the last one ended in the service's list, so a
    // product stored or deleted since on an earlier page moves none past it.
    const bool keyword = m_source == ListSource::Keyword;
    const int page = keyword ? m_searchPage : m_page;
    QCoro::Task<ProductPage> request = search.productPage(
        ProductPageQuery{.keyword = keyword ? m_activeKeyword : QString(), .page = page, .after = m_model->lastEnd()});
    ProductPage found = co_await std::move(request);
    // Example: a catalogue page asked for in generation 4 arrives after a filter has raised it to
    // 5; it is dropped and not appended to the expiry results.
    if (!guard || generation != m_listGeneration)
        co_return;
    m_model->appendPage(std::move(found.products), page, found.next);
    ++m_listsShown;
}

// Holds the products around the view and lets go of the rest. It first works out which rows are
// visible, then drops the pages beyond the kept margin, and last asks for dropped pages that are
// close enough to be seen soon.
void SearchProductListScreen::keepPagesNearView()
{
    if (m_model->productCount() == 0)
        return;
    // The rows on screen: the cell under the viewport's top-left corner to the
    // last cell of the row under its bottom-left one.
    const QRect area = m_view->viewport()->rect();
    const QModelIndex top = m_view->indexAt(area.topLeft() + QPoint(1, 1));
    const QModelIndex bottom = m_view->indexAt(area.bottomLeft() + QPoint(1, -1));
    const int cellWidth = std::max(1, m_view->visualRect(m_model->index(0)).width());
    const int columns = std::max(1, area.width() / cellWidth);
    const int last = int(m_model->productCount()) - 1;
    // Where no cell lies under a corner, the range extends to that end of the list, so in doubt
    // more rows count as visible and fewer pages are dropped.
    const int first = top.isValid() ? top.row() : 0;
    // The bottom-left cell is the first of its row, so the other columns are added: with an area
    // 401 wide and cells of 200 there are 2 columns, and row 46 at the bottom left gives 47, or
    // the last product if that comes earlier.
    const int lastShown = bottom.isValid() ? std::min(last, bottom.row() + columns - 1) : last;
    // kRowsKeptAroundView must not be smaller than kRowsFetchedAhead, or a page could be fetched
    // as near and dropped as far in turns.
    m_model->dropPagesAway(first, lastShown, kRowsKeptAroundView);
    for (const int key :
         m_model->droppedPagesWithin(std::max(0, first - kRowsFetchedAhead), lastShown + kRowsFetchedAhead)) {
        if (!m_pagesAskedAgain.contains(key)) {
            // Inserted before the call because the coroutine runs at once up to its first wait and
            // may already remove the key there; inserting afterwards would leave the key behind
            // and block the page. While the key is in the set, further scroll steps do not ask for
            // the page again.
            m_pagesAskedAgain.insert(key);
            fireAndForget(fetchPageAgain(key), QStringLiteral("Loading products scrolled back to"));
        }
    }
}

// Brings back the products of one dropped page. Its bounds are copied before the wait, and
// whichever way the request ends, the key leaves m_pagesAskedAgain, provided the screen still
// exists.
QCoro::Task<> SearchProductListScreen::fetchPageAgain(int key)
{
    QPointer guard(this);
    const quint64 generation = m_listGeneration;
    const std::optional<ProductListModel::PageBounds> bounds = m_model->boundsOf(key);
    // No bounds means there is nothing to ask for under this key; the key is released and the
    // model is left as it is.
    if (!bounds) {
        m_pagesAskedAgain.remove(key);
        co_return;
    }
    // Asked by the places it lies between, not by its number: whatever was
    // stored or deleted since, it gets the products that are there now.
    ProductPageQuery query{.page = bounds->page, .after = bounds->after, .through = bounds->through};
    if (m_source == ListSource::Keyword)
        query.keyword = m_activeKeyword;
    const SearchProductServices search;
    ProductPage found;
    try {
        QCoro::Task<ProductPage> request = search.productPage(std::move(query));
        found = co_await std::move(request);
    } catch (const std::exception &error) {
        // The rows keep showing "loading"; the next scroll asks again.
        qWarning().noquote() << "Products scrolled back to failed to load:" << error.what();
        // The screen may have been closed during the request, and the set went with it.
        if (guard)
            m_pagesAskedAgain.remove(key);
        co_return;
    }
    if (!guard)
        co_return;
    // Released before the generation check, so a stale answer does not leave its key in the set.
    // Keys are never reused, so this cannot release a page of the newer list.
    m_pagesAskedAgain.remove(key);
    if (generation != m_listGeneration)
        co_return;
    // Without its end the page was asked by its number only; "more" then says nothing of it.
    m_model->refill(key, std::move(found.products), found.hasMore && !bounds->through.isEmpty(), found.next);
    // The rest of a page that came in part, or a neighbour that the change brought near.
    QTimer::singleShot(0, this, &SearchProductListScreen::keepPagesNearView);
}

// Loads the next page when the bar stands at its end, one at a time. It shows the loading cell for
// the duration of the fetch and takes the page number back if the fetch fails.
QCoro::Task<> SearchProductListScreen::scrollListener()
{
    // The bar reports many values during one scroll, and the loading cell itself changes its
    // range, so calls made during a load end here.
    if (m_isLoading)
        co_return;
    const QScrollBar *bar = m_view->verticalScrollBar();
    // After a failed page only a scroll away and back asks again: the list losing
    // its loading cell moves the bar to the end by itself, and a failing service
    // would otherwise be asked in a loop.
    if (m_retryAfterScrollAway) {
        if (bar->value() < bar->maximum())
            m_retryAfterScrollAway = false;
        co_return;
    }
    // A list that fits the viewport has no scroll range: its bar is at minimum and maximum at
    // once, which does not count as having reached the end.
    if (bar->maximum() <= bar->minimum() || bar->value() != bar->maximum())
        co_return;
    QPointer guard(this);
    // Remembered because a search or filter can switch m_source during the wait; a failure is then
    // not charged to the page number of the other source.
    const ListSource source = m_source;
    // Raised before the fetch, which reads it: with page 1 shown, m_page becomes 2 and page 2 is
    // requested. An expiry list has no page number to raise.
    if (source == ListSource::Catalogue)
        ++m_page;
    else if (source == ListSource::Keyword)
        ++m_searchPage;
    // Set before the loading cell is added, since the new row can move the bar and lead straight
    // back into this method.
    m_isLoading = true;
    m_model->setLoading(true);
    bool failed = false;
    // Caught here and not left to fireAndForget(), because the code below must still run:
    // otherwise the loading cell would stay and m_isLoading would block further pages.
    try {
        co_await fetchSearchedProducts();
    } catch (const std::exception &error) {
        qWarning().noquote() << "The next page of products failed:" << error.what();
        failed = true;
    }
    if (!guard)
        co_return;
    // A failed page is asked for again the next time the end is reached.
    if (failed && source == m_source) {
        if (source == ListSource::Catalogue)
            --m_page;
        else if (source == ListSource::Keyword)
            --m_searchPage;
        m_retryAfterScrollAway = true;
    }
    // Both flags are settled before the loading cell goes, since its removal can move the bar and
    // bring a new call that reads them.
    m_isLoading = false;
    m_model->setLoading(false);
}

QCoro::Task<> SearchProductListScreen::openProductForm()
{
    Navigator *navigator = Navigator::of(services());
    if (!navigator)
        co_return;
    // A new product; the list shows it once the service has stored it (onProductStored).
    co_await navigator->pushNamed(kProductFormRoute, CreateProductArgs{});
}

// Opens the form for an existing product, or for a copy of it, after the PIN check. The id is
// taken by value because the menu that supplied it is gone by the time the check ends.
QCoro::Task<> SearchProductListScreen::editProduct(QString id, bool isCopy)
{
    QPointer guard(this);
    // Lives in the coroutine's frame and so lasts until the PIN check is over.
    PinService pins;
    const bool allowed = co_await runPinGuard(pins, this);
    if (!guard || !allowed)
        co_return;
    Navigator *navigator = Navigator::of(services());
    if (!navigator)
        co_return;
    // The form closes before its save ends: the list shows the save when the service has stored it.
    CreateProductArgs args{.id = id};
    if (isCopy)
        args.isCopy = true;
    co_await navigator->pushNamed(kProductFormRoute, std::move(args));
}

QCoro::Task<> SearchProductListScreen::deleteProduct(QString id)
{
    QPointer guard(this);
    PinService pins;
    const bool allowed = co_await runPinGuard(pins, this);
    if (!guard || !allowed)
        co_return;
    // Looked up after the PIN check, because the list may have changed meanwhile. If the product
    // is no longer held, nothing is deleted.
    const Product *listed = m_model->product(m_model->rowOf(id));
    if (!listed)
        co_return;
    // Copied because the deletion waits for the service, and the model's pointer does not survive
    // changes made in that time.
    const Product product = *listed;
    // The card stays, greyed, until the service has answered: a refused deletion leaves it as it was.
    m_model->setPendingDelete(id, true);
    const bool deleted = co_await m_productCubit->deleteProduct(product, m_page);
    if (!guard)
        co_return;
    if (!deleted) {
        m_model->setPendingDelete(id, false);
        co_return;
    }
    // The product leaves the list and the picks together; if it stayed in m_products, Continue
    // would still return it.
    m_model->removeProduct(id);
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    m_products.removeIf([&id](const Product &entry) { return idOf(entry) == id; });
}

void SearchProductListScreen::showFilterDialog()
{
    auto *body = new QWidget;
    body->setMinimumHeight(150);
    auto *row = new QPushButton(QStringLiteral("Expiry  ›"));
    row->setObjectName(QStringLiteral("expiryRow"));
    row->setFlat(true);
    row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px; font-size: 16px;"));
    auto *layout = new QVBoxLayout(body);
    layout->addWidget(row);
    layout->addStretch(1);
    QDialog *dialog = titledDialog(this, QStringLiteral("filterDialog"), QStringLiteral("Filter"),
                                   QStringLiteral("filterCloseButton"), body);
    dialog->setMinimumWidth(320);
    // With the dialog as context the connection ends with the dialog, so the captured pointer is
    // not used after its deletion.
    connect(row, &QPushButton::clicked, dialog, [this, dialog] { showExpiryFilterDialog(dialog); });
    // open() returns at once and leaves the dialog modal to its window; the choice comes back
    // later through the callbacks.
    dialog->open();
}

// Opens the choice of days on top of the filter dialog. Choosing a number loads the list and
// closes both dialogs; the close icon closes this one alone and returns to the filter.
void SearchProductListScreen::showExpiryFilterDialog(QDialog *filterDialog)
{
    // The filter dialog deletes itself on closing, so the callback holds it weakly and tests it
    // before use.
    QPointer<QDialog> filter(filterDialog);
    auto *holder = new QWidget;
    holder->setMinimumHeight(350);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *content = new ExpiryFilterContent(
        [this, filter](int days) {
            onDaysSelected(days);
            // Found by name because the dialog is created only after this callback. The name must
            // match the one given to titledDialog() below, or the dialog would stay open. It is
            // closed before the filter dialog, which is its parent.
            if (auto *own = findChild<QDialog *>(QStringLiteral("expiryDialog")))
                own->accept();
            if (filter)
                filter->accept();
        },
        holder);
    layout->addWidget(content);
    QDialog *dialog = titledDialog(filterDialog, QStringLiteral("expiryDialog"), QStringLiteral("Select Expiry days"),
                                   QStringLiteral("expiryCloseButton"), holder);
    dialog->setMinimumWidth(360);
    dialog->open();
}

// Switches to the expiry source. The new generation makes pages under way stale, and the new
// ticket stops a pending keyword search from replacing the expiry results. Days and source are set
// before the fetch, which reads both as it starts.
void SearchProductListScreen::onDaysSelected(int days)
{
    ++m_listGeneration;
    m_retryAfterScrollAway = false;
    ++m_searchTicket;
    m_model->clear();
    m_expiryDays = days;
    m_searchMode = QStringLiteral("expiry");
    m_source = ListSource::Expiry;
    fireAndForget(fetchSearchedProducts(), QStringLiteral("Searching expiring products"));
}
