/*
 * Merges line lists three ways: what differs between a product's lines in `from` and `to` is
 * applied to its line in `lines`, in place. Products on which `from` and `to` agree are passed
 * over, so edits already made to them in `lines` stand. The lookups hold pointers into `from` and
 * `to`, so neither list may be altered while the merge runs.
 */
#include "core/heldorders/orderrebase.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include "core/support/numbertext.h"

namespace {

QString productKey(const OrderItemInput &line)
{
    return line.product ? line.product->id.value_or(QString()) : QString();
}

// The last line of each product, as the ticket difference reads them.
QHash<QString, const OrderItemInput *> linesByProduct(const QList<OrderItemInput> &lines, QStringList &order)
{
    QHash<QString, const OrderItemInput *> byProduct;
    for (const OrderItemInput &line : lines) {
        if (!line.product)
            continue;
        const QString key = productKey(line);
        if (!byProduct.contains(key) && !order.contains(key))
            order.append(key);
        byProduct.insert(key, &line);
    }
    return byProduct;
}

// A changed discount alone also counts: an untouched line then takes it over, while an edited line
// gets a quantity change of 0 and keeps its own discount.
bool sameLine(const OrderItemInput &a, const OrderItemInput &b)
{
    return a.quantity == b.quantity && a.discountAmt == b.discountAmt;
}

qsizetype indexOf(const QList<OrderItemInput> &lines, const QString &key)
{
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (lines[index].product && productKey(lines[index]) == key)
            return index;
    }
    return -1;
}

void setQuantity(OrderItemInput &line, double quantity)
{
    line.quantity = quantity;
    line.product->quantityToBeSold = quantity;
}

bool kept(double quantity, RebaseFloor floor)
{
    return quantity > 0 || (floor == RebaseFloor::keepBelowZero && quantity < 0);
}

} // namespace

void rebaseLines(QList<OrderItemInput> &lines, const QList<OrderItemInput> &from, const QList<OrderItemInput> &to,
                 RebaseFloor floor)
{
    QStringList keys;
    const auto after = linesByProduct(to, keys);
    const auto before = linesByProduct(from, keys);
    for (const QString &key : std::as_const(keys)) {
        const OrderItemInput *was = before.value(key);
        const OrderItemInput *now = after.value(key);
        if (was && now && sameLine(*was, *now))
            continue;
        const double change = roundToDecimalPlaces((now ? now->quantity : 0) - (was ? was->quantity : 0));
        const qsizetype index = indexOf(lines, key);
        if (index < 0) {
            // Taken off here (or never here): only the other change is left of it.
            if (!kept(change, floor))
                continue;
            // `now` is null when the product left `to`; a `from` quantity of 2 then gives -2,
            // which gets here only under keepBelowZero.
            OrderItemInput line = now ? *now : *was;
            setQuantity(line, change);
            lines.append(std::move(line));
            continue;
        }
        OrderItemInput &line = lines[index];
        if (was && sameLine(line, *was)) {
            // Not changed here: the other till's line as it stored it.
            if (now)
                line = *now;
            else
                lines.removeAt(index);
            continue;
        }
        // With 2 in `from`, 5 in `to` and 3 here, the change of 3 makes 6. With 2, no line and 1,
        // the result is -1, which dropAtZero removes and keepBelowZero keeps.
        const double quantity = roundToDecimalPlaces(line.quantity + change);
        if (kept(quantity, floor))
            setQuantity(line, quantity);
        else
            lines.removeAt(index);
    }
}
