#include "store/paymentrows.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "store/credentials.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

// Records read and written back at a time: a year of sales never sits in memory at once.
constexpr int kBackfillBatch = 500;

void backfillTable(const QSqlDatabase &db, const QString &table, const char *what)
{
    // Not a null text: bound as NULL it would compare with no id.
    QString after = QStringLiteral("");
    for (;;) {
        QSqlQuery select = preparedQuery(db,
                                         QStringLiteral("SELECT id, record FROM %1 WHERE id > ? ORDER BY id LIMIT %2")
                                             .arg(table)
                                             .arg(kBackfillBatch));
        select.addBindValue(after);
        execQuery(select);
        QList<QPair<QString, QString>> changed;
        int read = 0;
        while (select.next()) {
            ++read;
            after = select.value(0).toString();
            // A record this version cannot read stays as it is rather than keeping
            // the service from starting.
            Json record;
            try {
                record = parseStoredObject(select.value(1).toString(), what);
            } catch (const StoreError &) {
                continue;
            }
            if (giveRecordPaymentRowIds(record))
                changed.append({after, storedText(record)});
        }
        for (const auto &[id, text] : changed) {
            QSqlQuery update = preparedQuery(db, QStringLiteral("UPDATE %1 SET record = ? WHERE id = ?").arg(table));
            update.addBindValue(text);
            update.addBindValue(id);
            execQuery(update);
        }
        if (read < kBackfillBatch)
            return;
    }
}

} // namespace

bool givePaymentRowIds(Json &rows)
{
    if (!rows.is_array())
        return false;
    bool given = false;
    for (Json &row : rows) {
        if (!row.is_object())
            continue;
        const auto id = row.find("_id");
        if (id != row.end() && id->is_string() && !id->get<std::string>().empty())
            continue;
        row["_id"] = credentials::newId().toStdString();
        given = true;
    }
    return given;
}

bool giveRecordPaymentRowIds(Json &record)
{
    if (!record.is_object())
        return false;
    const auto rows = record.find("modeOfPayment");
    return rows != record.end() && givePaymentRowIds(*rows);
}

void backfillPaymentRowIds(const QSqlDatabase &db)
{
    backfillTable(db, QStringLiteral("documents"), "document");
    backfillTable(db, QStringLiteral("credit_entries"), "credit entry");
}

} // namespace svc
