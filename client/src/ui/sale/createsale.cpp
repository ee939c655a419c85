#include "ui/sale/createsale.h"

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
#include <QTimer>
#include <QVBoxLayout>

#include "core/models/ordertype.h"
#include "core/net/apierror.h"
#include "core/net/apiresponse.h"
#include "core/orders/holdsession.h"
#include "core/products/productservice.h"
#include "core/sale/cartlines.h"
#include "core/sale/linediscount.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"
#include "core/support/preferences.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/navigator.h"
#include "ui/app/productlistpageargs.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/dialogawait.h"
#include "ui/controls/snackbarhost.h"
#include "ui/sale/barcodekeyboardlistener.h"
#include "ui/sale/linediscountdialog.h"
#include "ui/sale/productcardpurchase.h"

namespace {

constexpr int kColumns = 2;

GlobalServices &services()
{
    return locator().globalServices();
}

Navigator *navigator()
{
    return Navigator::of(services());
}

// The argument's lines copied through their held-order form, so editing the
// cart never touches the caller's objects.
QList<OrderItemInput> deepCopies(const QList<OrderItemInput> &lines)
{
    QList<OrderItemInput> copies;
    copies.reserve(lines.size());
    for (const OrderItemInput &line : lines)
        copies.append(OrderItemInput::fromMap(line.toMapCopy()));
    return copies;
}

std::optional<Product> inventoryOf(const ApiResponse &reply)
{
    if (!reply.data.is_object() || !reply.data.contains("inventory") || !reply.data["inventory"].is_object())
        return std::nullopt;
    return Product::fromMap(reply.data["inventory"]);
}

QCoro::Task<> pushQuietly(QString route, std::any argument)
{
    if (auto *nav = navigator())
        co_await nav->pushNamed(std::move(route), std::move(argument));
}

} // namespace

CreateSale::CreateSale(BillingPageArgs args, QWidget *parent)
    : CreateSale(std::move(args), ScanTiming{}, parent)
{
}

CreateSale::CreateSale(BillingPageArgs args, ScanTiming scanTiming, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_order(std::make_shared<Order>())
{
    setObjectName(QStringLiteral("createSale"));
    m_order->id = QStringLiteral("-1");
    m_order->kotId = m_args.kotId.value_or(QString());
    m_order->orderItems = deepCopies(m_args.orderItems);
    const QString table = m_args.tableNo.value_or(QString());
    m_order->tableNo = isNullText(table) ? QString() : table;
    m_prevOrder = std::make_shared<Order>(Order::fromMap(m_order->toMapForCopy()));
    m_holdSession = new HoldSession(m_order, *m_prevOrder, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *appBar = new AppBar(QStringLiteral("Sales"), this);
    appBar->setObjectName(QStringLiteral("appBar"));
    appBar->setTitleCentred(true);
    // Back always leaves the cart, keeping nothing and sending nothing.
    appBar->setBackButtonVisible(true);
    layout->addWidget(appBar);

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
    m_gridLayout->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_grid);
    m_linesOrEmpty->addWidget(scroll);
    layout->addWidget(m_linesOrEmpty, 1);

    auto *buttonRow = new QWidget(this);
    buttonRow->setObjectName(QStringLiteral("bottomButtonRow"));
    SnackBarHost::markBottomBar(buttonRow);
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto *addManually = new CustomButton(
        QStringLiteral("Add manually"), [this] { fireAndForget(onAddManually(), QStringLiteral("Add manually")); }, this);
    addManually->setObjectName(QStringLiteral("addManuallyButton"));
    auto *continueButton = new CustomButton(
        QStringLiteral("Continue"), [this] { fireAndForget(onContinue(), QStringLiteral("Continue")); }, this);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    // The sale cart scans through the keyboard-wedge listener, never the camera.
    auto *scanButton = new CustomButton(QStringLiteral("Scan barcode"), [] {},
                                        CustomButton::Options{.type = ButtonType::outlined}, this);
    scanButton->setObjectName(QStringLiteral("scanBarcodeButton"));
    buttons->addWidget(addManually);
    buttons->addWidget(continueButton);
    buttons->addWidget(scanButton);
    layout->addWidget(buttonRow);

    m_listener = new BarcodeKeyboardListener(
        this, [this](const QString &code) { fireAndForget(searchProductByBarcode(code), QStringLiteral("Barcode lookup")); },
        std::move(scanTiming));

    rebuild();
    // After the first frame, as the store may be slow to answer.
    QTimer::singleShot(0, this, &CreateSale::init);
}

CreateSale::~CreateSale() = default;

void CreateSale::init()
{
    m_skipPendingOrders = Preferences::boolValue(PreferenceKeys::pendingOrders);
    m_showBarcodeButton = Preferences::boolValue(PreferenceKeys::barcodeButton);
    m_discountInPercent = Preferences::boolValue(PreferenceKeys::discountType);
    if (!m_showBarcodeButton && m_args.orderItems.isEmpty())
        fireAndForget(onAddManually(), QStringLiteral("Opening the picker"));
}

ProductCardPurchase *CreateSale::makeCard()
{
    auto *card = new ProductCardPurchase(m_grid);
    // A card finds its line by its product: lines before it may have gone.
    auto lineOf = [this, card] { return indexOf(card->product().id.value_or(QString())); };
    connect(card, &ProductCardPurchase::increaseRequested, this, [this, lineOf] { onAdd(lineOf()); });
    connect(card, &ProductCardPurchase::decreaseRequested, this, [this, lineOf] { onDecrement(lineOf()); });
    connect(card, &ProductCardPurchase::quantityChanged, this,
            [this, lineOf](double quantity) { onQuantityTyped(lineOf(), quantity); });
    connect(card, &ProductCardPurchase::discountRequested, this, [this, card] {
        fireAndForget(showaddDiscountDialouge(card->product().id.value_or(QString())), QStringLiteral("Line discount"));
    });
    return card;
}

void CreateSale::rebuild()
{
    const QList<OrderItemInput> &lines = m_order->orderItems;
    while (m_cards.size() > static_cast<size_t>(lines.size())) {
        ProductCardPurchase *card = m_cards.back();
        m_cards.pop_back();
        m_gridLayout->removeWidget(card);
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
        m_cards[i]->setLine(line.product.value_or(Product{}), line.quantity, OrderType::sale,
                            line.discountAmt.value_or(QStringLiteral("0.0")));
        m_cards[i]->show();
    }
    m_linesOrEmpty->setCurrentIndex(lines.isEmpty() ? 0 : 1);
}

int CreateSale::indexOf(const QString &productId) const
{
    const QList<OrderItemInput> &lines = m_order->orderItems;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).product && lines.at(i).product->id == productId)
            return i;
    }
    return -1;
}

QCoro::Task<> CreateSale::onAddManually()
{
    Navigator *nav = navigator();
    if (!nav)
        co_return;
    ProductListPageArgs args;
    args.isSelecting = true;
    args.orderType = OrderType::sale;
    // The live lines, so the picker counts what the cart already holds.
    args.cartItems = std::shared_ptr<const QList<OrderItemInput>>(m_order, &m_order->orderItems);
    QPointer guard(this);
    const std::any result = co_await nav->pushNamed(QStringLiteral("/search-product-list-screen"), std::move(args));
    if (!guard)
        co_return;
    const auto *picked = std::any_cast<QList<Product>>(&result);
    if (!picked)
        co_return;
    CartLines::mergePicked(m_order->orderItems, *picked);
    rebuild();
}

QCoro::Task<> CreateSale::searchProductByBarcode(QString text)
{
    const QString code = CartLines::withoutWhiteSpace(text);
    // An Enter on its own is no scan.
    if (code.isEmpty())
        co_return;
    QPointer guard(this);
    std::optional<Product> product;
    try {
        const ApiResponse reply = co_await ProductService().getProductByBarcode(code);
        if (!guard)
            co_return;
        product = inventoryOf(reply);
    } catch (const std::exception &error) {
        // The error interceptor has shown the service's message.
        qInfo().noquote() << "Barcode" << code << "not added:" << error.what();
    }
    if (!guard || !product)
        co_return;
    if (const auto message = CartLines::addScanned(m_order->orderItems, *product))
        services().infoSnackBar(*message);
    rebuild();
}

void CreateSale::onAdd(int index)
{
    if (index < 0 || index >= m_order->orderItems.size())
        return;
    if (const auto message = CartLines::increment(m_order->orderItems[index]))
        services().infoSnackBar(*message);
    rebuild();
}

void CreateSale::onDecrement(int index)
{
    CartLines::decrement(m_order->orderItems, index);
    rebuild();
}

void CreateSale::onQuantityTyped(int index, double quantity)
{
    if (const auto message = CartLines::setQuantityToBeSold(m_order->orderItems, index, quantity))
        services().infoSnackBar(*message);
    rebuild();
}

QCoro::Task<> CreateSale::onContinue()
{
    const bool hasLines = !m_order->orderItems.isEmpty();
    if (m_skipPendingOrders) {
        if (!hasLines) {
            services().errorSnackBar(QStringLiteral("No products added !"));
            co_return;
        }
        co_await pushQuietly(QStringLiteral("/checkout"), CheckoutPageArgs{.orderType = OrderType::sale, .order = m_order});
        co_return;
    }
    // An order the kitchen already has is held even when emptied, so its
    // ticket records the removals and the stored order loses its lines.
    if (hasLines || m_holdSession->isHeld()) {
        QPointer guard(this);
        m_kotProducts.clear();
        const HoldOutcome outcome = co_await m_holdSession->hold();
        if (!guard)
            co_return;
        if (!outcome.done) {
            if (!outcome.message.isEmpty())
                services().errorSnackBar(outcome.message);
            co_return;
        }
    }
    co_await pushQuietly(QStringLiteral("/billing-list"), OrderType::sale);
}

QCoro::Task<> CreateSale::showaddDiscountDialouge(QString productId)
{
    const int index = indexOf(productId);
    if (index < 0 || productId.isEmpty())
        co_return;
    QPointer guard(this);
    std::optional<Product> fresh;
    try {
        const ApiResponse reply = co_await ProductService().getProduct(productId);
        if (!guard)
            co_return;
        fresh = inventoryOf(reply);
    } catch (const std::exception &error) {
        qInfo().noquote() << "No discount dialog:" << error.what();
    }
    if (!guard || !fresh || indexOf(productId) < 0)
        co_return;

    const Product &lineProduct = *m_order->orderItems.at(indexOf(productId)).product;
    const bool hasRate = LineDiscount::gstRate(lineProduct).has_value();
    auto *dialog = new LineDiscountDialog(
        *fresh, hasRate, m_discountInPercent,
        [this, productId](const LineDiscount::Entries &entries) {
            const int at = indexOf(productId);
            if (at < 0)
                return LineDiscount::Result{};
            return LineDiscount::submit(m_order->orderItems[at], entries);
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await dialogClosed(dialog);
    if (!guard)
        co_return;
    rebuild();
}
