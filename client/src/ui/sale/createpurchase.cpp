/*
 * Runs the purchase cart on an order of its own, seeded with the argument's lines. Each quantity
 * handler changes the order's lines through the purchase functions of CartLines and then calls
 * rebuild(), which redraws the cards from those lines. The buttons start coroutines through
 * fireAndForget, so a click returns without waiting for the picker or the checkout.
 */
#include "ui/sale/createpurchase.h"

#include "core/sale/cartlines.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/app/createproductargs.h"
#include "ui/app/pagenavigation.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customcontinuebutton.h"

namespace {

// The argument's lines become the order's own; without one the cart starts empty.
std::shared_ptr<Order> newPurchase(const std::optional<BillingPageArgs> &args)
{
    auto order = std::make_shared<Order>();
    order->id = QStringLiteral("-1");
    order->tableNo = QStringLiteral("-1");
    if (args)
        order->orderItems = args->orderItems;
    return order;
}

} // namespace

// The base class is initialised before m_args, so newPurchase() reads args while it is still
// whole; the move comes after.
CreatePurchase::CreatePurchase(std::optional<BillingPageArgs> args, QWidget *parent)
    : CartPage(QStringLiteral("Purchase"), QStringLiteral("createPurchase"), OrderType::purchase, OrderType::purchase,
               newPurchase(args), parent)
    , m_args(std::move(args))
{
    auto *addProduct = new CustomButton(
        QStringLiteral("Add Product"), [this] { fireAndForget(addManually(), QStringLiteral("Add Product")); }, this);
    addProduct->setObjectName(QStringLiteral("addProductButton"));
    auto *continueButton = new CustomContinueButton(
        [this] {
            fireAndForget(openCheckout(QStringLiteral("No Products added")), QStringLiteral("Purchase checkout"));
        },
        this);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    auto *createProduct = new CustomButton(
        QStringLiteral("Create Product"), [this] { openProductForm(); },
        CustomButton::Options{.type = ButtonType::outlined}, this);
    createProduct->setObjectName(QStringLiteral("createProductButton"));
    addButtons({addProduct, continueButton, createProduct});
    // The argument may have brought lines, and they get their cards here.
    rebuild();
}

QString CreatePurchase::discountText(const OrderItemInput &) const
{
    // A purchase line has no discount.
    return QString();
}

void CreatePurchase::openProductForm()
{
    // The cart does not wait; a product made there is picked with "Add Product".
    PageNavigation::open(QStringLiteral("/create-product"), CreateProductArgs{});
}

void CreatePurchase::onAdd(int index)
{
    // This override indexes the list itself, so an index outside it must stop here; the other two
    // handlers pass list and index on to CartLines.
    if (index < 0 || index >= order()->orderItems.size())
        return;
    CartLines::incrementPurchase(order()->orderItems[index]);
    rebuild();
}

void CreatePurchase::onDecrement(int index)
{
    CartLines::decrementPurchase(order()->orderItems, index);
    rebuild();
}

void CreatePurchase::onQuantityTyped(int index, double quantity)
{
    // A message is shown but does not end the handler: the cards are redrawn either way, so they
    // show the quantity the line holds and not merely what was typed.
    if (const auto message = CartLines::setPurchaseQuantity(order()->orderItems, index, quantity))
        locator().globalServices().infoSnackBar(*message);
    rebuild();
}
