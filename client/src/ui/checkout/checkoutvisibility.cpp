#include "ui/checkout/checkoutvisibility.h"

CheckoutVisibility checkoutVisibility(const CheckoutConditions &c)
{
    CheckoutVisibility shown;
    shown.partyField = (!c.estimate && !c.reopenedSale) || c.convertToSale;
    shown.paymentRows = shown.partyField && !c.saleReturn;
    shown.convertSwitch = c.estimate && c.storedEstimate;
    shown.submit = c.convertToSale;
    // A reopened sale can always be shared again; until the preference is
    // known nothing is offered.
    shown.share = !c.prefsLoading && ((c.sharePref && !c.convertToSale) || (!c.sharePref && c.reopenedSale));
    shown.save = !c.reopenedSale && !c.convertToSale;
    return shown;
}
