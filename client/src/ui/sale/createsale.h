#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/models/product.h"
#include "ui/app/billingpageargs.h"
#include "ui/sale/barcodekeyboardlistener.h"
#include "ui/sale/cartpage.h"

class HoldSession;

// "Sales": the sale cart. Lines come from the product picker and from a
// keyboard-wedge scanner, one line per product; the line cards change
// quantities and a long press gives a line discount. "Continue" holds the
// order for the kitchen and opens the pending-orders board, or with "Skip
// pending orders" on goes straight to checkout with this very order.
class CreateSale : public CartPage
{
    Q_OBJECT

public:
    explicit CreateSale(BillingPageArgs args, QWidget *parent = nullptr);
    // `scanTiming` tells the keyboard-wedge listener's scans from typing.
    CreateSale(BillingPageArgs args, ScanTiming scanTiming, QWidget *parent = nullptr);
    ~CreateSale() override;

    const BillingPageArgs &args() const { return m_args; }
    std::shared_ptr<Order> prevOrder() const { return m_prevOrder; }
    HoldSession *holdSession() const { return m_holdSession; }
    bool skipPendingOrders() const { return m_skipPendingOrders; }
    bool showBarcodeButton() const { return m_showBarcodeButton; }
    bool discountInPercent() const { return m_discountInPercent; }
    // The preferences are read just after the first frame.
    bool preferencesRead() const { return m_preferencesRead; }
    BarcodeKeyboardListener *barcodeListener() const { return m_listener; }

    QCoro::Task<> searchProductByBarcode(QString text);

protected:
    void onDiscountRequested(const QString &productId) override;

private:
    void init();
    QCoro::Task<> onContinue();

    const BillingPageArgs m_args;
    const std::shared_ptr<Order> m_order;
    std::shared_ptr<Order> m_prevOrder;
    HoldSession *m_holdSession;
    QList<Product> m_kotProducts;
    bool m_skipPendingOrders = false;
    bool m_showBarcodeButton = true;
    bool m_discountInPercent = false;
    bool m_preferencesRead = false;

    BarcodeKeyboardListener *m_listener;
};
