#include "store/recordcheck.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QVariant>

#include "json/jsontext.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

struct RecordColumn
{
    const char *table;
    const char *key; // the row's key, as a SELECT lists it
    const char *match; // the WHERE text that finds the row by its key's values
    int keyColumns;
    const char *record;
};

const RecordColumn kRecordColumns[] = {
    {"users", "id", "id = ?", 1, "profile"},
    {"products", "id", "id = ?", 1, "record"},
    {"billing_orders", "id", "id = ?", 1, "record"},
    {"qr_orders", "id", "id = ?", 1, "record"},
    {"kot_entries", "ticket_id, seq", "ticket_id = ? AND seq = ?", 2, "entry"},
    {"parties", "id", "id = ?", 1, "record"},
    {"documents", "id", "id = ?", 1, "record"},
    {"credit_entries", "id", "id = ?", 1, "record"},
    {"expenses", "id", "id = ?", 1, "record"},
    {"online_orders", "id", "id = ?", 1, "record"},
};

QString keyText(const QVariantList &key)
{
    QStringList parts;
    for (const QVariant &value : key)
        parts.append(value.toString());
    return parts.join(QLatin1Char('/'));
}

// Read a batch at a time, in key order: a year of documents is not held in
// memory at once (PostgreSQL's driver holds a whole result).
constexpr int kBatch = 2000;

// Checks the batch after `after` (the first when empty); rewrites the records
// kept otherwise and gives the batch's last key, empty after the last batch.
QVariantList checkBatch(const QSqlDatabase &db, const RecordColumn &column, bool postgres, const QVariantList &after)
{
    const QString record = QString::fromLatin1(column.record);
    const QString key = QString::fromLatin1(column.key);
    const QString where = after.isEmpty() ? QString()
        : column.keyColumns == 1          ? QStringLiteral(" WHERE %1 > ?").arg(key)
                                          : QStringLiteral(" WHERE (%1) > (?, ?)").arg(key);
    // SQLite hands over the stored bytes themselves, bad UTF-8 included.
    QSqlQuery select = preparedQuery(db,
                                     QStringLiteral("SELECT %1, %2 FROM %3%4 ORDER BY %2 LIMIT %5")
                                         .arg(postgres ? record : QStringLiteral("CAST(%1 AS BLOB)").arg(record), key,
                                              QLatin1String(column.table), where)
                                         .arg(kBatch));
    for (const QVariant &value : after)
        select.addBindValue(value);
    execQuery(select);
    // Rewritten once the read is over: a table is not changed under its own read.
    QList<QPair<QVariantList, QString>> rewrites;
    QVariantList last;
    int rows = 0;
    while (select.next()) {
        ++rows;
        last.clear();
        for (int i = 0; i < column.keyColumns; ++i)
            last.append(select.value(1 + i));
        const QVariant value = select.value(0);
        const QByteArray text = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                        : value.toString().toUtf8();
        if (isStoredForm(text))
            continue;
        JsonTextError error = JsonTextError::NotJson;
        const auto parsed = parseJsonLimited(QString::fromUtf8(text).toStdString(), &error);
        if (!parsed || !parsed->is_object()) {
            const char *why = !parsed && error == JsonTextError::TooDeep ? "is nested too deeply"
                                                                         : "is not a JSON object";
            throw StoreError(std::string("the stored ") + column.record + " of " + column.table + " row "
                             + keyText(last).toStdString() + " " + why + "; mend or remove it, then start again");
        }
        rewrites.append({last, storedText(*parsed)});
    }
    select.finish();
    if (!rewrites.isEmpty()) {
        QSqlQuery update = preparedQuery(db,
                                         QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                                             .arg(QLatin1String(column.table), record, QLatin1String(column.match)));
        for (const auto &[rowKey, rewritten] : std::as_const(rewrites)) {
            update.bindValue(0, rewritten);
            for (int i = 0; i < int(rowKey.size()); ++i)
                update.bindValue(1 + i, rowKey.at(i));
            execQuery(update);
        }
    }
    return rows < kBatch ? QVariantList() : last;
}

void checkColumn(const QSqlDatabase &db, const RecordColumn &column, bool postgres)
{
    QVariantList after;
    do
        after = checkBatch(db, column, postgres, after);
    while (!after.isEmpty());
}

} // namespace

void checkStoredRecords(const QSqlDatabase &db)
{
    const bool postgres = db.driverName() == QLatin1String("QPSQL");
    for (const RecordColumn &column : kRecordColumns)
        checkColumn(db, column, postgres);
}

} // namespace svc
