#pragma once

#include "ui/app/estimatebillingpageargs.h"
#include "ui/sale/cartpage.h"

// "Estimates": a quotation built like a sale, from the picker or the camera
// scanner, never held for the kitchen. The cart works on the argument's
// estimate itself; a reopened one keeps the prices it was saved with.
// "Continue" hands it to checkout, which saves, updates or converts it.
class CreateEstimate : public CartPage
{
    Q_OBJECT

public:
    explicit CreateEstimate(EstimateBillingPageArgs args, QWidget *parent = nullptr);

    const EstimateBillingPageArgs &args() const { return m_args; }

protected:
    void onDiscountRequested(const QString &productId) override;

private:
    void calculate();

    const EstimateBillingPageArgs m_args;
};
