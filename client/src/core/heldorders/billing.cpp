#include "core/heldorders/billing.h"

#include <algorithm>

#include "core/heldorders/holdsession.h"

namespace {

void put(Billing::Bills &bills, const QString &key, const Order &order)
{
    const auto found = std::find_if(bills.begin(), bills.end(), [&](const auto &entry) { return entry.first == key; });
    if (found != bills.end())
        found->second = order;
    else
        bills.emplace_back(key, order);
}

} // namespace

Billing::Billing(QObject *parent)
    : QObject(parent)
{}

Billing &Billing::instance()
{
    // Never destroyed: screens may still hold connections while the process ends.
    static auto *billing = new Billing;
    return *billing;
}

Billing::Bills Billing::purchaseBilling() const
{
    return m_purchaseBilling;
}

void Billing::putSalesBill(const QString &key, const Order &order)
{
    put(m_salesBilling, key, order);
    Q_EMIT changed();
}

void Billing::putPurchaseBill(const QString &key, const Order &order)
{
    put(m_purchaseBilling, key, order);
    Q_EMIT changed();
}

void Billing::removeAll()
{
    m_salesBilling.clear();
    m_purchaseBilling.clear();
    // A cart's unfinished hold belongs to the account it was made under.
    HoldSession::forgetLeftHolds();
    Q_EMIT changed();
}
