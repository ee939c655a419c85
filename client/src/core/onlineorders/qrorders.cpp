/*
 * Turns the lines of a QR order into dialog text and kitchen ticket entries. A missing product
 * name becomes the text "null" in both.
 */
#include "core/onlineorders/qrorders.h"

#include "core/sale/cartlines.h"
#include "core/support/numbertext.h"

namespace QrOrders {

QString lineText(const OrderItemInput &line)
{
    const QString name = line.product ? line.product->name.value_or(QStringLiteral("null")) : QStringLiteral("null");
    return plainNumberText(line.quantity) + QStringLiteral("x   ") + name;
}

Kot kitchenTicket(const Order &order, const QDateTime &now)
{
    QList<Product> products;
    for (const OrderItemInput &line : order.orderItems) {
        if (!line.product)
            continue;
        // A copy takes the line's quantity, so the order's own product stays unchanged.
        Product product = *line.product;
        product.quantityToBeSold = line.quantity;
        products.append(std::move(product));
    }
    const QHash<QString, double> counts = CartLines::CountNoOfitemIsList(products);

    Kot kot;
    kot.kotId = order.kotId;
    for (const Product &product : std::as_const(products)) {
        // The ticket uses the count found under the product's id, not the line's quantity; a
        // product without an id is looked up under an empty one.
        const auto count = counts.constFind(product.id.value_or(QString()));
        if (count == counts.constEnd() || *count <= 0)
            continue;
        kot.item.append(Item{product.name.value_or(QStringLiteral("null")), *count, now});
    }
    return kot;
}

} // namespace QrOrders
