/*
 * Compares quantities product by product in three passes. The first goes over `lines`, writes
 * decreases at once and sets increases and new products aside; the second writes off recorded
 * products that `lines` lacks; the last rounds and writes what was set aside. That list holds
 * pointers to the products of `lines`, so `lines` must not be resized in between.
 */
#include "core/kot/kotdifference.h"

#include <QHash>
#include <QSet>
#include <QString>

#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

QString productKey(const Product &product)
{
    return product.id.value_or(QString());
}

Item entry(const Product &product, double quantity, const std::function<QDateTime()> &now)
{
    return Item{.name = textOrNull(product.name), .quantity = quantity, .createdAt = now()};
}

} // namespace

QList<Item> kotDifference(QList<OrderItemInput> &lines, const QList<OrderItemInput> &recorded,
                          const std::function<QDateTime()> &now)
{
    // The last recorded line of a product is the one the ticket holds.
    QHash<QString, double> recordedQuantity;
    for (const OrderItemInput &line : recorded) {
        if (line.product)
            recordedQuantity.insert(productKey(*line.product), line.quantity);
    }

    QList<Item> entries;
    QList<Product *> added;
    QSet<QString> present;
    for (OrderItemInput &line : lines) {
        if (!line.product)
            continue;
        Product &product = *line.product;
        const QString key = productKey(product);
        // Noted even at quantity 0: the decrease below then takes the whole amount off, and the
        // removal pass must not do so again.
        present.insert(key);
        product.quantityToBeSold = line.quantity;
        const auto before = recordedQuantity.constFind(key);
        if (before == recordedQuantity.constEnd()) {
            added.append(&product);
            continue;
        }
        // From 2 to 5 gives 3, set aside; from 5 to 3 gives -2, written now; no change writes
        // nothing.
        const double change = line.quantity - *before;
        if (change > 0) {
            product.quantityToBeSold = change;
            added.append(&product);
        } else if (change < 0) {
            entries.append(entry(product, change, now));
        }
    }

    for (const OrderItemInput &line : recorded) {
        if (line.product && !present.contains(productKey(*line.product)))
            entries.append(entry(*line.product, -line.quantity, now));
    }

    // A product on two lines is sent once, with its first line's amount.
    QSet<QString> sent;
    for (Product *product : added) {
        // Rounded before the duplicate check, so a product's second line gets its rounded amount
        // too.
        product->quantityToBeSold = roundToDecimalPlaces(product->quantityToBeSold.value_or(0));
        const QString key = productKey(*product);
        if (sent.contains(key))
            continue;
        sent.insert(key);
        // An increase too small for the rounding, such as 0.00001, has become 0 and gets no entry.
        if (*product->quantityToBeSold > 0)
            entries.append(entry(*product, *product->quantityToBeSold, now));
    }
    return entries;
}
