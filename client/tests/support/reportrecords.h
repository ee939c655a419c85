#pragma once

#include <QDateTime>
#include <QString>

#include "store/documentstore.h"

class TestService;

// Records for the report suites, stored through the service's own stores at
// chosen moments, the way the document, expense and product routes keep them.
namespace ReportRecords {

// A document of the kind numbered `number`, made at `at`, with one line of
// "Tata Tea Premium 500g" (two at 275.0) paid in cash. Its "createdAt" is `at`
// in UTC, or `createdAtText` as it stands when given (a record of an earlier
// version's form).
void storeDocument(TestService &service, const QString &businessId, svc::DocumentKind kind, const QString &number,
                   const QDateTime &at, const QString &createdAtText = {});
// An expense of 250 headed `header`, dated `at`.
void storeExpense(TestService &service, const QString &businessId, const QString &header, const QDateTime &at);
// A product with `stock` in hand.
void storeProduct(TestService &service, const QString &businessId, const QString &name, double stock);

} // namespace ReportRecords
