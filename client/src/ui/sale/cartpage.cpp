/*
 * Shows the lines of a shared order as a grid of product cards under an app bar, with a row of
 * buttons at the bottom. The order is the only record of the cart: card signals, the product
 * picker, a camera scan and the discount dialog change its lines first and then call rebuild(),
 * which makes the cards match. Cards stand by position and are reused, so a signal is turned back
 * into a line through the product id. The longer actions are coroutines that check, after each
 * wait, that the page still exists before they touch it.
 */
#include "ui/sale/cartpage.h"

#include <any>
#include <exception>
#include <utility>

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/net/apiresponse.h"
#include "core/products/gstsplit.h"
#include "core/products/productservice.h"
#include "core/sale/barcodelookup.h"
#include "core/sale/cartlines.h"
#include "core/support/asynctask.h"
#include "core/platform/camerascanner.h"
#include "core/support/locator.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/navigator.h"
#include "ui/app/productlistpageargs.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/dialogawait.h"
#include "ui/controls/snackbarhost.h"
#include "ui/sale/productcardpurchase.h"

namespace {

// Cards fill the grid row by row: with two columns, card 3 goes to row 1, column 1, and card 4 to
// row 2, column 0.
constexpr int kColumns = 2;

GlobalServices &services()
{
    return locator().globalServices();
}

} // namespace

// Builds the frame but no cards; those come with rebuild(). Until that is first called the empty
// label shows, because a stacked widget starts on the first page added.
CartPage::CartPage(const QString &title, const QString &objectName, OrderType documentType, OrderType cardType,
                   std::shared_ptr<Order> order, QWidget *parent)
    : QWidget(parent)
    , m_order(std::move(order))
    , m_documentType(documentType)
    , m_cardType(cardType)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(objectName);
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto *appBar = new AppBar(title, this);
    appBar->setObjectName(QStringLiteral("appBar"));
    appBar->setTitleCentred(true);
    // Back always leaves the cart, keeping nothing and sending nothing.
    appBar->setBackButtonVisible(true);
    m_layout->addWidget(appBar);

    // The order in which the two pages are added matters: rebuild() picks them by number, 0 for
    // the label and 1 for the scrolling grid.
    m_linesOrEmpty = new QStackedWidget(this);
    auto *empty = new QLabel(QStringLiteral("No products added yet"), m_linesOrEmpty);
    empty->setObjectName(QStringLiteral("emptyLabel"));
    empty->setAlignment(Qt::AlignCenter);
    m_linesOrEmpty->addWidget(empty);
    auto *scroll = new QScrollArea(m_linesOrEmpty);
    scroll->setObjectName(QStringLiteral("linesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_grid = new QWidget(scroll);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setSpacing(12);
    // Keeps a few cards together at the top; without it the rows would spread over the full height
    // of the scroll area.
    m_gridLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_grid);
    m_linesOrEmpty->addWidget(scroll);
    m_layout->addWidget(m_linesOrEmpty, 1);

    m_buttonRow = new QWidget(this);
    m_buttonRow->setObjectName(QStringLiteral("bottomButtonRow"));
    SnackBarHost::markBottomBar(m_buttonRow);
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_buttonRow);
}

CartPage::~CartPage() = default;

// Puts the buttons in the bottom row in the order given, with equal stretch. The row's layout is
// the QHBoxLayout set in the constructor, which the static cast relies on.
void CartPage::addButtons(std::initializer_list<QWidget *> buttons)
{
    auto *row = static_cast<QHBoxLayout *>(m_buttonRow->layout());
    for (QWidget *button : buttons) {
        button->setParent(m_buttonRow);
        row->addWidget(button, 1);
    }
}

void CartPage::addCameraCartButtons()
{
    // A click handler cannot await, so each button starts its coroutine through fireAndForget,
    // with a label naming the action.
    auto *addManuallyButton = new CustomButton(
        QStringLiteral("Add manually"), [this] { fireAndForget(addManually(), QStringLiteral("Add manually")); }, this);
    addManuallyButton->setObjectName(QStringLiteral("addManuallyButton"));
    auto *continueButton = new CustomButton(
        QStringLiteral("Continue"),
        [this] { fireAndForget(openCheckout(QStringLiteral("No Products added")), QStringLiteral("Checkout")); }, this);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    auto *scanButton = new CustomButton(
        QStringLiteral("Scan barcode"), [this] { fireAndForget(scanWithCamera(), QStringLiteral("Camera scan")); },
        CustomButton::Options{.type = ButtonType::outlined}, this);
    scanButton->setObjectName(QStringLiteral("scanBarcodeButton"));
    addButtons({addManuallyButton, continueButton, scanButton});
}

// The index comes from indexOf(), which gives -1 when the card's product is no longer in the
// order, so it is checked before the list is indexed.
void CartPage::onAdd(int index)
{
    if (index < 0 || index >= m_order->orderItems.size())
        return;
    if (const auto message = CartLines::increment(m_order->orderItems[index], stockLimit()))
        services().infoSnackBar(*message);
    rebuild();
}

void CartPage::onDecrement(int index)
{
    CartLines::decrement(m_order->orderItems, index);
    rebuild();
}

void CartPage::onQuantityTyped(int index, double quantity)
{
    if (const auto message = CartLines::setQuantityToBeSold(m_order->orderItems, index, quantity, stockLimit()))
        services().infoSnackBar(*message);
    // Runs after a message too, so that the card shows the quantity the line really holds and not
    // just what was typed.
    rebuild();
}

// A sale return is not held to the stock; every other document type is.
CartLines::StockLimit CartPage::stockLimit() const
{
    return m_documentType == OrderType::saleReturn ? CartLines::StockLimit::none : CartLines::StockLimit::withinStock;
}

QString CartPage::discountText(const OrderItemInput &line) const
{
    return line.discountAmt.value_or(QStringLiteral("0.0"));
}

void CartPage::onDiscountRequested(const QString &) {}

ProductCardPurchase *CartPage::makeCard()
{
    auto *card = new ProductCardPurchase(m_grid);
    // A card finds its line by its product: lines before it may have gone.
    auto lineOf = [this, card] { return indexOf(card->product().id.value_or(QString())); };
    // The line is looked up when the signal arrives, not when the card is made, since rebuild()
    // may since have given this card another product. The captured card is also the sender, so the
    // connection ends with it.
    connect(card, &ProductCardPurchase::increaseRequested, this, [this, lineOf] { onAdd(lineOf()); });
    connect(card, &ProductCardPurchase::decreaseRequested, this, [this, lineOf] { onDecrement(lineOf()); });
    connect(card, &ProductCardPurchase::quantityChanged, this,
            [this, lineOf](double quantity) { onQuantityTyped(lineOf(), quantity); });
    connect(card, &ProductCardPurchase::discountRequested, this,
            [this, card] { onDiscountRequested(card->product().id.value_or(QString())); });
    return card;
}

// Brings the number of cards in step with the lines, then fills every card anew. If the first of
// lines A, B and C goes, the third card is dropped and the first two are refilled with B and C.
void CartPage::rebuild()
{
    const QList<OrderItemInput> &lines = m_order->orderItems;
    while (m_cards.size() > static_cast<size_t>(lines.size())) {
        ProductCardPurchase *card = m_cards.back();
        m_cards.pop_back();
        m_gridLayout->removeWidget(card);
        // Deletion waits for the event loop, so the card is hidden now or it would stay visible
        // outside the layout until then.
        card->hide();
        // Its own button or field may be the one that asked for this rebuild.
        card->deleteLater();
    }
    while (m_cards.size() < static_cast<size_t>(lines.size())) {
        const int index = static_cast<int>(m_cards.size());
        ProductCardPurchase *card = makeCard();
        m_gridLayout->addWidget(card, index / kColumns, index % kColumns);
        m_cards.push_back(card);
    }
    for (int i = 0; i < lines.size(); ++i) {
        const OrderItemInput &line = lines.at(i);
        m_cards[i]->setLine(line.product.value_or(Product{}), line.quantity, m_cardType, discountText(line));
        m_cards[i]->show();
    }
    m_linesOrEmpty->setCurrentIndex(lines.isEmpty() ? 0 : 1);
}

// Gives the first line with this product id, or -1. A line without a product, or whose product has
// no id, never matches, so a caller may read the product of the line found.
int CartPage::indexOf(const QString &productId) const
{
    const QList<OrderItemInput> &lines = m_order->orderItems;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).product && lines.at(i).product->id == productId)
            return i;
    }
    return -1;
}

// Opens the picker and merges what it returns. The pointer handed over shares ownership of the
// whole order while pointing at its lines, so the list stays alive as long as the picker holds it.
QCoro::Task<> CartPage::addManually()
{
    Navigator *nav = Navigator::of(services());
    if (!nav)
        co_return;
    ProductListPageArgs args;
    args.isSelecting = true;
    args.orderType = m_documentType;
    // The live lines, so the picker counts what the cart already holds.
    args.cartItems = std::shared_ptr<const QList<OrderItemInput>>(m_order, &m_order->orderItems);
    QPointer guard(this);
    QCoro::Task<std::any> picker = nav->pushNamed(QStringLiteral("/search-product-list-screen"), std::move(args));
    const std::any result = co_await std::move(picker);
    if (!guard)
        co_return;
    // The pointer form of any_cast gives null instead of throwing, so a picker closed without a
    // product list leaves the cart as it was.
    const auto *picked = std::any_cast<QList<Product>>(&result);
    if (!picked)
        co_return;
    // The quantities picked add to the lines already holding a product.
    CartLines::mergePicked(m_order->orderItems, *picked);
    rebuild();
}

// The message is taken by value because a coroutine may outlive its caller's arguments. An empty
// order shows it and goes no further.
QCoro::Task<> CartPage::openCheckout(QString emptyMessage)
{
    if (m_order->orderItems.isEmpty()) {
        services().errorSnackBar(emptyMessage);
        co_return;
    }
    Navigator *nav = Navigator::of(services());
    if (!nav)
        co_return;
    QCoro::Task<std::any> checkout = nav->pushNamed(QStringLiteral("/checkout"),
                                                    CheckoutPageArgs{.orderType = m_documentType, .order = m_order});
    co_await std::move(checkout);
}

// Reads the product from the reply's "inventory" object, or gives none. The checks run in this
// order so that the key is looked up only in an object and read only once it is known to exist.
std::optional<Product> CartPage::productOf(const ApiResponse &reply)
{
    if (!reply.data.is_object() || !reply.data.contains("inventory") || !reply.data["inventory"].is_object())
        return std::nullopt;
    return Product::fromMap(reply.data["inventory"]);
}

QCoro::Task<> CartPage::scanWithCamera()
{
    // The loader covers the cart, so a second scan cannot start meanwhile.
    services().showBottomSheetLoader();
    QPointer guard(this);
    // Declared outside the try block because the outcome is shown only after the loader has
    // closed, whichever way the scan ended.
    BarcodeLookup found;
    QString unavailable;
    try {
        QCoro::Task<QString> scan = CameraScanner::instance().scanBarcode(ScanOptions{});
        const QString scanned = co_await std::move(scan);
        Haptics::lightImpact();
        // A cancelled scan gives no code, and there is nothing to look up.
        const QString code = CartLines::withoutWhiteSpace(scanned);
        if (!code.isEmpty()) {
            QCoro::Task<BarcodeLookup> lookup = BarcodeLookup::lookUp(code);
            found = co_await std::move(lookup);
        }
    } catch (const ScannerUnavailable &error) {
        // Kept for the user to see, unlike the other failures caught below, which are only logged.
        unavailable = QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        qInfo().noquote() << "Camera scan not added:" << error.what();
    }
    // Comes before the guard check: the loader belongs to the global services, so it must close
    // even if the page went away during the scan.
    services().closeBottomSheetLoader();
    if (!guard)
        co_return;
    if (!unavailable.isEmpty())
        services().infoSnackBar(unavailable);
    // A code no product has is said, so that it is not taken for a missed scan.
    if (!found.message.isEmpty())
        services().errorSnackBar(found.message);
    if (!found.product)
        co_return;
    CartLines::addScannedRaising(m_order->orderItems, *found.product);
    rebuild();
}

// Fetches the product afresh, lets the user enter a discount for its line and redraws the cart.
// The line is found by id again after each wait, as its position may have changed or it may be
// gone.
QCoro::Task<> CartPage::showDiscountDialog(QString productId, bool percentMode, LineDiscountDialog::Style style)
{
    if (productId.isEmpty() || indexOf(productId) < 0)
        co_return;
    QPointer guard(this);
    std::optional<Product> fresh;
    try {
        QCoro::Task<ApiResponse> lookup = ProductService().getProduct(productId);
        const ApiResponse reply = co_await std::move(lookup);
        fresh = productOf(reply);
    } catch (const std::exception &error) {
        qInfo().noquote() << "No discount dialog:" << error.what();
    }
    if (!guard || !fresh || indexOf(productId) < 0)
        co_return;

    // The dereference relies on the check just above: indexOf() matches only lines that have a
    // product. The rate is judged from the cart's own copy, while the dialog gets the fresh one.
    const Product &lineProduct = *m_order->orderItems.at(indexOf(productId)).product;
    const bool hasRate = saleGstRate(lineProduct).has_value();
    auto *dialog = new LineDiscountDialog(
        *fresh, hasRate, percentMode,
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
        [this, productId](const LineDiscount::Entries &entries) {
            // Looked up at the time of submitting; if the line has gone meanwhile, a default
            // result is returned and nothing in the order changes.
            const int at = indexOf(productId);
            if (at < 0)
                return LineDiscount::Result{};
            return LineDiscount::submit(m_order->orderItems[at], entries);
        },
        this, style);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await dialogClosed(dialog);
    if (!guard)
        co_return;
    // Runs however the dialog was closed; with nothing changed it just fills the cards with the
    // same values.
    rebuild();
}
