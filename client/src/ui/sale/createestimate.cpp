#include "ui/sale/createestimate.h"

#include <QPointer>

#include "core/sale/cartlines.h"
#include "core/support/asynctask.h"
#include "core/support/locator.h"
#include "ui/controls/custombutton.h"

namespace {

std::shared_ptr<Order> estimateOf(const EstimateBillingPageArgs &args)
{
    return args.estimate ? args.estimate : std::make_shared<Order>();
}

} // namespace

CreateEstimate::CreateEstimate(EstimateBillingPageArgs args, QWidget *parent)
    : CartPage(QStringLiteral("Estimates"), QStringLiteral("createEstimate"), OrderType::estimate, estimateOf(args),
               parent)
    , m_args(std::move(args))
{
    auto *addManually = new CustomButton(
        QStringLiteral("Add manually"), [this] { fireAndForget(onAddManually(), QStringLiteral("Add manually")); }, this);
    addManually->setObjectName(QStringLiteral("addManuallyButton"));
    auto *continueButton = new CustomButton(
        QStringLiteral("Continue"),
        [this] {
            fireAndForget(openCheckout(OrderType::estimate, QStringLiteral("No Products added")),
                          QStringLiteral("Estimate checkout"));
        },
        this);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    auto *scanButton = new CustomButton(
        QStringLiteral("Scan barcode"), [this] { fireAndForget(scanWithCamera(), QStringLiteral("Camera scan")); },
        CustomButton::Options{.type = ButtonType::outlined}, this);
    scanButton->setObjectName(QStringLiteral("scanBarcodeButton"));
    addButtons({addManually, continueButton, scanButton});

    if (m_args.isEdit)
        calculate();
    rebuild();
}

void CreateEstimate::calculate()
{
    CartLines::repriceFromLinePrices(order()->orderItems);
}

QCoro::Task<> CreateEstimate::onAddManually()
{
    QPointer guard(this);
    QCoro::Task<std::optional<QList<Product>>> picker = pickProducts(OrderType::estimate);
    const std::optional<QList<Product>> picked = co_await std::move(picker);
    if (!guard || !picked)
        co_return;
    CartLines::mergePicked(order()->orderItems, *picked);
    rebuild();
}

void CreateEstimate::onAdd(int index)
{
    if (index < 0 || index >= order()->orderItems.size())
        return;
    if (const auto message = CartLines::increment(order()->orderItems[index]))
        locator().globalServices().infoSnackBar(*message);
    rebuild();
}

void CreateEstimate::onDecrement(int index)
{
    CartLines::decrement(order()->orderItems, index);
    rebuild();
}

void CreateEstimate::onQuantityTyped(int index, double quantity)
{
    if (const auto message = CartLines::setQuantityToBeSold(order()->orderItems, index, quantity))
        locator().globalServices().infoSnackBar(*message);
    rebuild();
}

void CreateEstimate::onDiscountRequested(const QString &productId)
{
    fireAndForget(showDiscountDialog(productId, false, LineDiscountDialog::Style::standard),
                  QStringLiteral("Line discount"));
}
