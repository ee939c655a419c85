#pragma once

class QSqlDatabase;

namespace svc {

// Checks every record an older version stored, once: a readable record kept in
// another form (spaces, another number or escape spelling) is stored again as
// this version writes it, so the lists can send every stored text as it is. A
// record that cannot be read at all (not one JSON object, or nested deeper than
// a request body may be) stops the migration with its table and row named, the
// database left as it was: it is mended or removed by hand, never sent.
void checkStoredRecords(const QSqlDatabase &db);

} // namespace svc
