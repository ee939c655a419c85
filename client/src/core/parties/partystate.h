#pragma once

#include <QList>
#include <QString>

#include <variant>

#include "core/models/party.h"

// States of the parties page and of the party form. They carry no equality:
// every emission reaches the listeners.
struct PartyInitial
{};
// The lists are loading, or a party is being created.
struct PartyLoading
{};
// A party was created or changed.
struct PartySuccess
{};
struct PartyError
{
    QString message;
};
// The customers and the suppliers with their balances.
struct CreditPartiesListRender
{
    QList<Party> saleParties;
    QList<Party> purchaseParties;
};

using PartyState = std::variant<PartyInitial, PartyLoading, PartySuccess, PartyError, CreditPartiesListRender>;
