#pragma once

// Which controls of the checkout show, from what the checkout is.
struct CheckoutConditions
{
    bool estimate = false; // the order type is estimate
    bool saleReturn = false; // the order type is saleReturn
    bool reopenedSale = false; // a stored sale opened only to share or print it (canSave false)
    bool convertToSale = false; // the "Convert to Sale: " switch is on
    bool sharePref = false; // "share-button-preference"
    bool storedEstimate = false; // the order carries an estimate number
    bool prefsLoading = false; // the preference is still being read
};

struct CheckoutVisibility
{
    bool partyField = false;
    bool paymentRows = false; // with the add chip
    bool convertSwitch = false;
    bool submit = false;
    bool share = false;
    bool save = false;

    bool operator==(const CheckoutVisibility &) const = default;
};

CheckoutVisibility checkoutVisibility(const CheckoutConditions &conditions);
