#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/ordertype.h"
#include "core/models/party.h"

// "supplier" for a purchase, "customer" for every other kind.
QString partyTypeFor(OrderType type);

// The party field's suggestions for the typed text: none for a text that
// reads as a whole number once trimmed, none for an empty text, otherwise
// the service's search for the text as typed. Any failure is logged and
// gives none.
QCoro::Task<QList<Party>> partySuggestions(QString text, OrderType type);
