#include "ui/sale/createsalereturn.h"

#include <QPointer>

#include "core/sale/cartlines.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/controls/custombutton.h"

namespace {

std::shared_ptr<Order> newReturn()
{
    auto order = std::make_shared<Order>();
    order->id = QStringLiteral("0");
    order->tableNo = QStringLiteral("-1");
    return order;
}

} // namespace

CreateSaleReturn::CreateSaleReturn(QWidget *parent)
    : CartPage(QStringLiteral("Sales Return"), QStringLiteral("createSaleReturn"), OrderType::sale, newReturn(), parent)
{
    auto *addManually = new CustomButton(
        QStringLiteral("Add manually"), [this] { fireAndForget(onAddManually(), QStringLiteral("Add manually")); }, this);
    addManually->setObjectName(QStringLiteral("addManuallyButton"));
    auto *continueButton = new CustomButton(
        QStringLiteral("Continue"),
        [this] {
            fireAndForget(openCheckout(OrderType::saleReturn, QStringLiteral("No Products added")),
                          QStringLiteral("Sale return checkout"));
        },
        this);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    auto *scanButton = new CustomButton(
        QStringLiteral("Scan barcode"), [this] { fireAndForget(scanWithCamera(), QStringLiteral("Camera scan")); },
        CustomButton::Options{.type = ButtonType::outlined}, this);
    scanButton->setObjectName(QStringLiteral("scanBarcodeButton"));
    addButtons({addManually, continueButton, scanButton});
    rebuild();
}

QCoro::Task<> CreateSaleReturn::onAddManually()
{
    QPointer guard(this);
    QCoro::Task<std::optional<QList<Product>>> picker = pickProducts(OrderType::saleReturn);
    const std::optional<QList<Product>> picked = co_await std::move(picker);
    if (!guard || !picked)
        co_return;
    // The quantity picked is the quantity returned.
    CartLines::mergePicked(order()->orderItems, *picked);
    rebuild();
}

void CreateSaleReturn::onAdd(int index)
{
    if (index < 0 || index >= order()->orderItems.size())
        return;
    if (const auto message = CartLines::increment(order()->orderItems[index]))
        locator().globalServices().infoSnackBar(*message);
    rebuild();
}

void CreateSaleReturn::onDecrement(int index)
{
    // One unit's share of the discount goes with it, as "+" adds one.
    CartLines::decrement(order()->orderItems, index);
    rebuild();
}

void CreateSaleReturn::onQuantityTyped(int index, double quantity)
{
    if (const auto message = CartLines::setQuantityToBeSold(order()->orderItems, index, quantity))
        locator().globalServices().infoSnackBar(*message);
    rebuild();
}

void CreateSaleReturn::onDiscountRequested(const QString &productId)
{
    fireAndForget(showDiscountDialog(productId, false, LineDiscountDialog::Style::saleReturn),
                  QStringLiteral("Line discount"));
}
