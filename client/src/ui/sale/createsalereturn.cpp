#include "ui/sale/createsalereturn.h"

#include "core/support/asynctask.h"

namespace {

std::shared_ptr<Order> newReturn()
{
    auto order = std::make_shared<Order>();
    order->id = QStringLiteral("0");
    order->tableNo = QStringLiteral("-1");
    return order;
}

} // namespace

// Its cards show sale prices; the quantity picked is the quantity returned,
// and a line's discount follows each unit on "+" and "-" as in a sale.
CreateSaleReturn::CreateSaleReturn(QWidget *parent)
    : CartPage(QStringLiteral("Sales Return"), QStringLiteral("createSaleReturn"), OrderType::saleReturn,
               OrderType::sale, newReturn(), parent)
{
    addCameraCartButtons();
    rebuild();
}

void CreateSaleReturn::onDiscountRequested(const QString &productId)
{
    fireAndForget(showDiscountDialog(productId, false, LineDiscountDialog::Style::saleReturn),
                  QStringLiteral("Line discount"));
}
