/*
 * Maps the order type to a party kind and passes it with the typed text to the party search.
 */
#include "core/checkout/partysuggestions.h"

#include "core/parties/partyservice.h"

QString partyTypeFor(OrderType type)
{
    return type == OrderType::purchase ? QStringLiteral("supplier") : QStringLiteral("customer");
}

QCoro::Task<QList<Party>> partySuggestions(QString text, OrderType type)
{
    co_return co_await searchParties(std::move(text), partyTypeFor(type));
}
