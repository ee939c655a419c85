#pragma once

#include "ui/sale/cartpage.h"

// "Sales Return": the goods a customer brings back, from the picker or the
// camera scanner, with line discounts as in a sale. "Continue" hands the
// order to checkout, which saves it as a sale return.
class CreateSaleReturn : public CartPage
{
    Q_OBJECT

public:
    explicit CreateSaleReturn(QWidget *parent = nullptr);

protected:
    void onDiscountRequested(const QString &productId) override;
};
