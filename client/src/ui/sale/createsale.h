#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/models/product.h"
#include "ui/app/billingpageargs.h"
#include "ui/sale/barcodekeyboardlistener.h"

class HoldSession;
class ProductCardPurchase;
class QGridLayout;
class QStackedWidget;

// "Sales": the sale cart. Lines come from the product picker and from a
// keyboard-wedge scanner, one line per product; the line cards change
// quantities and a long press gives a line discount. "Continue" holds the
// order for the kitchen and opens the pending-orders board, or with "Skip
// pending orders" on goes straight to checkout with this very order.
class CreateSale : public QWidget
{
    Q_OBJECT

public:
    explicit CreateSale(BillingPageArgs args, QWidget *parent = nullptr);
    // `scanTiming` tells the keyboard-wedge listener's scans from typing.
    CreateSale(BillingPageArgs args, ScanTiming scanTiming, QWidget *parent = nullptr);
    ~CreateSale() override;

    const BillingPageArgs &args() const { return m_args; }
    std::shared_ptr<Order> order() const { return m_order; }
    std::shared_ptr<Order> prevOrder() const { return m_prevOrder; }
    HoldSession *holdSession() const { return m_holdSession; }
    bool skipPendingOrders() const { return m_skipPendingOrders; }
    bool showBarcodeButton() const { return m_showBarcodeButton; }
    bool discountInPercent() const { return m_discountInPercent; }
    BarcodeKeyboardListener *barcodeListener() const { return m_listener; }
    const std::vector<ProductCardPurchase *> &cards() const { return m_cards; }

    QCoro::Task<> searchProductByBarcode(QString text);

private:
    void init();
    void rebuild();
    ProductCardPurchase *makeCard();

    QCoro::Task<> onAddManually();
    void onAdd(int index);
    void onDecrement(int index);
    void onQuantityTyped(int index, double quantity);
    QCoro::Task<> onContinue();
    QCoro::Task<> showaddDiscountDialouge(QString productId);
    int indexOf(const QString &productId) const;

    const BillingPageArgs m_args;
    std::shared_ptr<Order> m_order;
    std::shared_ptr<Order> m_prevOrder;
    HoldSession *m_holdSession;
    QList<Product> m_kotProducts;
    bool m_skipPendingOrders = false;
    bool m_showBarcodeButton = true;
    bool m_discountInPercent = false;

    BarcodeKeyboardListener *m_listener;
    QStackedWidget *m_linesOrEmpty;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    std::vector<ProductCardPurchase *> m_cards;
};
