#include "core/products/pickrules.h"

#include "core/support/numbertext.h"

namespace PickRules {

namespace {

Step refused(MessageKind kind, const QString &text)
{
    return Step{.picked = std::nullopt, .messages = {Message{kind, text}}};
}

Step pickedAs(double quantity)
{
    return Step{.picked = quantity, .messages = {}};
}

// "-" and a tap that takes a pick back: less is never refused for stock.
Step lowerTo(double picked)
{
    return pickedAs(picked > 1 ? roundToDecimalPlaces(picked - 1) : 0);
}

} // namespace

double cartQuantity(const QList<OrderItemInput> &lines, const QString &productId)
{
    // The last line of the product counts; earlier ones of the same product do not.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->product && it->product->id.value_or(QString()) == productId)
            return it->quantity;
    }
    return 0;
}

Stock stockOf(const Product &product, const QList<OrderItemInput> *cartLines)
{
    return Stock{.stock = product.quantity.value_or(0),
                 .inCart = cartLines ? cartQuantity(*cartLines, product.id.value_or(QString())) : 0,
                 .kept = product.quantity.has_value()};
}

Step tap(OrderType type, Stock stock, double picked)
{
    if (picked > 1)
        return {};
    if (picked > 0)
        return lowerTo(picked);
    if (type == OrderType::purchase && stock.kept && stock.stock >= kPurchaseStockCeiling)
        return refused(MessageKind::error, kPurchaseTotalExceeded);
    if (type == OrderType::sale && stock.kept && (stock.stock < 1 || stock.inCart >= stock.stock))
        return refused(MessageKind::info, kItemNotAvailable);
    return pickedAs(1);
}

Step increase(OrderType type, Stock stock, double picked)
{
    if (type == OrderType::purchase) {
        // Both limits are told at once when both are reached.
        Step step;
        if (stock.kept && stock.stock >= kPurchaseStockCeiling)
            step.messages.append({MessageKind::error, kPurchaseTotalExceeded});
        if (picked >= kPurchasePickCeiling)
            step.messages.append({MessageKind::error, kPurchasePickExceeded});
        if (!step.messages.isEmpty())
            return step;
    }
    const double raised = roundToDecimalPlaces(picked + 1);
    const bool stockBound = type == OrderType::sale || type == OrderType::estimate;
    if (stockBound && stock.kept && raised + stock.inCart > stock.stock)
        return refused(MessageKind::info, kItemNotAvailable);
    // Only a picked product has a "+".
    if (picked <= 0)
        return {};
    return pickedAs(raised);
}

Step decrease(OrderType, Stock, double picked)
{
    return lowerTo(picked);
}

Step typed(OrderType type, Stock stock, double picked, double value)
{
    const double total = value + stock.inCart;
    if (type == OrderType::purchase) {
        if (value < 0)
            return {};
        if (total > kPurchaseStockCeiling)
            return refused(MessageKind::info, kPurchaseTotalExceeded);
    } else if (value < 0 || (value > picked && type != OrderType::saleReturn && stock.kept && total > stock.stock)) {
        // Only a raise is held to the stock; typing less is never refused.
        return refused(MessageKind::info, kQuantityNotAvailable);
    }
    // A product not picked yet is picked by a tap, not by typing.
    return pickedAs(picked > 0 && value > 0 ? value : 0);
}

} // namespace PickRules
