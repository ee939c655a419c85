#pragma once

#include <QString>

#include "servicefixture.h"

namespace svctest {

// The accounts the suites sign in with: a shop whose owner has a cashier, and a
// second business whose records the first must never see.
inline const QString kOwnerEmail = QStringLiteral("owner@ashastores.in");
inline const QString kOwnerPassword = QStringLiteral("chai-and-biscuits");
inline const QString kCashierEmail = QStringLiteral("cashier@ashastores.in");
inline const QString kCashierPassword = QStringLiteral("counter-two-pass");
inline const QString kOtherEmail = QStringLiteral("owner@mehtamedicals.in");
inline const QString kOtherPassword = QStringLiteral("other-shop-pass");
inline const QString kOtherCashierEmail = QStringLiteral("till@mehtamedicals.in");
inline const QString kOtherCashierPassword = QStringLiteral("other-till-pass");

inline const QString kFirstBusinessName = QStringLiteral("Asha General Store");
inline const QString kSecondBusinessName = QStringLiteral("Mehta Medicals");

// The same two for TwoBusinessFixture; the second without a cashier.
inline const BusinessAccount kFirstBusiness{kOwnerEmail, kOwnerPassword, kFirstBusinessName, kCashierEmail,
                                            kCashierPassword};
inline const BusinessAccount kSecondBusiness{kOtherEmail, kOtherPassword, kSecondBusinessName, {}, {}};

} // namespace svctest
