/*
 * Builds the estimate cart from the given order, reprices its lines when it is an edit, and leaves
 * "+", "-" and typed quantities to the CartPage defaults.
 */
#include "ui/sale/createestimate.h"

#include "core/sale/cartlines.h"
#include "core/support/asynctask.h"

namespace {

std::shared_ptr<Order> estimateOf(const EstimateBillingPageArgs &args)
{
    // Shared, not copied: edits in the cart reach the caller's estimate.
    return args.estimate ? args.estimate : std::make_shared<Order>();
}

} // namespace

CreateEstimate::CreateEstimate(EstimateBillingPageArgs args, QWidget *parent)
    : CartPage(QStringLiteral("Estimates"), QStringLiteral("createEstimate"), OrderType::estimate, OrderType::estimate,
               estimateOf(args), parent)
    , m_args(std::move(args))
{
    addCameraCartButtons();
    // Runs before rebuild(), so the cards are drawn from the repriced lines.
    if (m_args.isEdit)
        calculate();
    rebuild();
}

void CreateEstimate::calculate()
{
    CartLines::repriceFromLinePrices(order()->orderItems);
}

void CreateEstimate::onDiscountRequested(const QString &productId)
{
    fireAndForget(showDiscountDialog(productId, false, LineDiscountDialog::Style::standard),
                  QStringLiteral("Line discount"));
}
