#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/models/ordertype.h"
#include "core/models/product.h"
#include "core/sale/cartlines.h"
#include "ui/sale/linediscountdialog.h"

class ProductCardPurchase;
struct ApiResponse;
class QGridLayout;
class QStackedWidget;
class QVBoxLayout;

// What the four carts share: a centred title, the order's lines as a grid of
// two line cards a row (or "No products added yet"), and a row of buttons
// under them. The lines belong to the cart's order; each cart decides what
// "+", "-", a typed quantity and a long press do to them.
class CartPage : public QWidget
{
    Q_OBJECT

public:
    ~CartPage() override;

    std::shared_ptr<Order> order() const { return m_order; }
    const std::vector<ProductCardPurchase *> &cards() const { return m_cards; }

protected:
    // `documentType` is what the cart makes (the picker's rules, checkout's kind); the cards price
    // their lines as `cardType` does: purchase prices for a purchase, sale prices otherwise.
    CartPage(const QString &title, const QString &objectName, OrderType documentType, OrderType cardType,
             std::shared_ptr<Order> order, QWidget *parent);

    void addButtons(std::initializer_list<QWidget *> buttons);
    // "Add manually", "Continue" and "Scan barcode" with the camera: the estimate's and the sale return's row.
    void addCameraCartButtons();
    // Draws the cards again from the lines; cards are reused.
    void rebuild();
    int indexOf(const QString &productId) const;

    // The picker, counting what the cart already holds; what it gives is merged into the lines.
    QCoro::Task<> addManually();
    // "Continue": the checkout with this very order, or `emptyMessage` without lines.
    QCoro::Task<> openCheckout(QString emptyMessage);
    // The camera scan of the estimate and sale-return carts, under the bottom-sheet loader.
    QCoro::Task<> scanWithCamera();
    // The "inventory" product of a reply; none when the reply has none.
    static std::optional<Product> productOf(const ApiResponse &reply);
    // The line-discount dialog for the line of that product.
    QCoro::Task<> showDiscountDialog(QString productId, bool percentMode, LineDiscountDialog::Style style);

    // What a card shows as the line's discount.
    virtual QString discountText(const OrderItemInput &line) const;
    // By default the selling carts' rules: "+" and a typed quantity within the
    // stock, the discount following each unit on "+" and "-".
    virtual void onAdd(int index);
    virtual void onDecrement(int index);
    virtual void onQuantityTyped(int index, double quantity);
    // A long press on a card; no discount unless a cart gives one.
    virtual void onDiscountRequested(const QString &productId);

    // Where a cart puts widgets of its own (the sale cart's listener).
    QVBoxLayout *pageLayout() const { return m_layout; }

private:
    ProductCardPurchase *makeCard();
    // A sale return's quantities are never held to the stock.
    CartLines::StockLimit stockLimit() const;

    std::shared_ptr<Order> m_order;
    OrderType m_documentType;
    OrderType m_cardType;
    QVBoxLayout *m_layout;
    QStackedWidget *m_linesOrEmpty;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    QWidget *m_buttonRow;
    std::vector<ProductCardPurchase *> m_cards;
};
