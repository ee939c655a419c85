#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "core/models/orderiteminput.h"
#include "core/models/ordertype.h"
#include "core/models/product.h"

// The picker's stock rules and limits, by the cart that asks. Every
// comparison with a product's stock also counts what the cart's lines
// already hold of it. A sale picks only what is in stock; a sale and an
// estimate raise a pick, by "+" or typing, only within the stock; lowering
// a pick or taking it back is never refused for stock; a sale return is
// never limited by stock; a purchase ignores the stock and has ceilings of
// its own instead.
namespace PickRules {

inline const QString kItemNotAvailable = QStringLiteral("Item not available");
inline const QString kQuantityNotAvailable = QStringLiteral("Quantity not available");
inline const QString kPurchaseTotalExceeded = QStringLiteral("Total quantity can't exceed 99999");
inline const QString kPurchasePickExceeded = QStringLiteral("Total quantity can't exceed 999");

// A stock at or above this cannot be raised by a purchase, nor a typed total exceed it.
constexpr double kPurchaseStockCeiling = 99000;
// A purchase's "+" stops at this picked quantity.
constexpr double kPurchasePickCeiling = 999;

enum class MessageKind { info, error };

struct Message
{
    MessageKind kind = MessageKind::info;
    QString text;

    bool operator==(const Message &) const = default;
};

// What one press leads to: the picked quantity that follows (0 takes the
// product out of the picked list), none when the pick stays as it was, and
// the snack bars to show, in order.
struct Step
{
    std::optional<double> picked;
    QList<Message> messages;
};

// The product's stock and what the cart holds of it. A product that keeps no
// stock (made to order: it has no stock figure) is never short of it.
struct Stock
{
    double stock = 0;
    double inCart = 0;
    bool kept = true;
};

// The cart's quantity of a product: that of its last line of the product.
double cartQuantity(const QList<OrderItemInput> &lines, const QString &productId);
Stock stockOf(const Product &product, const QList<OrderItemInput> *cartLines);

// A tap on the card: picks one of a product not picked yet, takes back a
// pick of one or less, leaves a larger pick alone.
Step tap(OrderType type, Stock stock, double picked);
// "+": one more of a picked product.
Step increase(OrderType type, Stock stock, double picked);
// "-": one less; a pick of one or less is taken back. Never refused.
Step decrease(OrderType type, Stock stock, double picked);
// A typed quantity, kept unrounded; 0 takes the pick back.
Step typed(OrderType type, Stock stock, double picked, double value);

} // namespace PickRules
