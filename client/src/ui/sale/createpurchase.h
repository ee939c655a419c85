#pragma once

#include <optional>

#include "ui/app/billingpageargs.h"
#include "ui/sale/cartpage.h"

// "Purchase": goods bought from a supplier, picked from the inventory, with
// purchase prices and no stock limits or discounts. "Create Product" opens
// the product form for something not yet in the inventory; "Continue" hands
// the order to checkout, which saves it as a purchase.
class CreatePurchase : public CartPage
{
    Q_OBJECT

public:
    explicit CreatePurchase(std::optional<BillingPageArgs> args, QWidget *parent = nullptr);

    const std::optional<BillingPageArgs> &args() const { return m_args; }

protected:
    QString discountText(const OrderItemInput &line) const override;
    void onAdd(int index) override;
    void onDecrement(int index) override;
    void onQuantityTyped(int index, double quantity) override;

private:
    void openProductForm();

    const std::optional<BillingPageArgs> m_args;
};
