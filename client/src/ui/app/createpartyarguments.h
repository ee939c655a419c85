#pragma once

#include <QString>

// Argument of "/create_party": the party to edit, or empty texts for a new one
// of the given type ("customer" or "supplier").
struct CreatePartyArguments
{
    QString id;
    QString name;
    QString phoneNumber;
    QString address;
    QString type;
};
