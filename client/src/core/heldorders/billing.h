#pragma once

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

#include "core/models/order.h"

// The app-wide model of held bills, one map for sales and one for purchases,
// each keeping its insertion order. Screens listen to changed().
class Billing : public QObject
{
    Q_OBJECT

public:
    using Bills = std::vector<std::pair<QString, Order>>;

    // Made on first use and kept for the rest of the process.
    static Billing &instance();

    const Bills &salesBilling() const { return m_salesBilling; }

    // A copy of the purchase bills, in their order.
    Bills purchaseBilling() const;

    // Adds or replaces a bill; a replaced key keeps its place.
    void putSalesBill(const QString &key, const Order &order);
    void putPurchaseBill(const QString &key, const Order &order);

    // Empties both maps and drops the holds carts left unfinished, then
    // notifies (logout and account switch).
    void removeAll();

Q_SIGNALS:
    void changed();

private:
    explicit Billing(QObject *parent = nullptr);

    Bills m_salesBilling;
    Bills m_purchaseBilling;
};
