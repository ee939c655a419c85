#pragma once

#include <optional>

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/models/order.h"
#include "core/models/party.h"
#include "core/kot/kot.h"

// The report table's look-ups by document number and its party filter's
// suggestions. Failed requests throw ApiError (the client's interceptor has
// shown the service's message); a reply without the expected object throws
// ModelReadError.

// A message for a typed document number that is not a whole number (digits
// only, nothing else, not even blanks); none when it may be sent.
std::optional<QString> documentNumberError(const QString &typed);

// The stored sale with that invoice number (GET "/salesOrder/<number>").
QCoro::Task<Order> findSale(QString number);
// The stored estimate with that number (GET "/estimate/<number>").
QCoro::Task<Order> findEstimate(QString number);
// The kitchen order ticket of a held order (GET "/kot/<kotId>").
QCoro::Task<Kot> findKot(QString kotId);
// Whether the sale was held with a kitchen order ticket.
bool hasKot(const Order &sale);

// The party filter's suggestions: none for an empty text or one that reads
// as a whole number; otherwise every supplier with credit on a purchase
// report and every customer with credit on the others, whatever was typed.
// A failed request gives none.
QCoro::Task<QList<Party>> reportPartySuggestions(QString text, QString reportType);
