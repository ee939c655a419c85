#pragma once

#include <QFrame>
#include <QString>

#include "core/models/ordertype.h"
#include "core/models/product.h"

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// The card of one cart line: picture, name, taxable amount, GST, discount
// and line total worked out from the line's product and quantity, with "+",
// "-" and a quantity field. It changes nothing itself: presses and typed
// quantities are signalled to the cart, which sets the card again with the
// new line.
class ProductCardPurchase : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kHeight = 200;

    explicit ProductCardPurchase(QWidget *parent = nullptr);

    // Builds the card for the line again; a quantity typed but not taken is replaced.
    // The amounts are the ones the cart of `type` shows: purchase prices for a purchase, sale prices otherwise.
    void setLine(const Product &product, double quantity, OrderType type, const QString &discount);

    const Product &product() const { return m_product; }
    double quantity() const { return m_quantity; }
    QLineEdit *quantityField() const { return m_field; }

Q_SIGNALS:
    // "+" and "-" pressed.
    void increaseRequested();
    void decreaseRequested();
    // A typed quantity taken with Enter, or by leaving the field after an edit.
    void quantityChanged(double quantity);
    // A long press, or a right click.
    void discountRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void onTextEdited(const QString &text);
    void commitField();
    void stepField(double step);

    Product m_product;
    double m_quantity = 0;
    bool m_edited = false;

    QWidget *m_picture;
    QLabel *m_name;
    QLabel *m_amount;
    QLabel *m_taxTitle;
    QLabel *m_tax;
    QLabel *m_discount;
    QLabel *m_total;
    QToolButton *m_add;
    QToolButton *m_remove;
    QLineEdit *m_field;
    QTimer *m_longPress;
};
