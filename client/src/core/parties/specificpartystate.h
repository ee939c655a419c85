#pragma once

#include <QList>
#include <QString>

#include <variant>

#include "core/models/order.h"
#include "core/models/party.h"

// States of a party's credit ledger. They carry no equality: every emission
// reaches the listeners.
struct SpecificPartyInitial
{};
// The first load runs.
struct SpecificPartyLoading
{};
struct SpecificPartyError
{
    QString message;
};
// The entries, newest first, and the party with its balance.
struct SpecificPartyListRender
{
    QList<Order> orders;
    Party party;
};

using SpecificPartyState =
    std::variant<SpecificPartyInitial, SpecificPartyLoading, SpecificPartyError, SpecificPartyListRender>;
