#pragma once

#include <QString>

// Argument of "/party_credit": whose ledger to show. A tab index of 0 is a
// customer's ledger (the sales side), any other a supplier's.
struct ScreenArguments
{
    QString id;
    QString name;
    QString phoneNumber;
    int tabIndex = 0;
};
