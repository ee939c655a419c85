#pragma once

#include <QSqlDatabase>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

// Every payment row the service keeps has an "_id" of its own, as the
// reports count each row once by it. Gives each row of `rows` (a record's
// "modeOfPayment") that has no id text a new one, after its other keys;
// rows that have one keep it. Returns whether any row got one.
bool givePaymentRowIds(Json &rows);

// The same for the "modeOfPayment" of a whole record.
bool giveRecordPaymentRowIds(Json &record);

// Migration step: gives the payment rows of the documents and ledger entries
// stored before their ids of their own.
void backfillPaymentRowIds(const QSqlDatabase &db);

} // namespace svc
