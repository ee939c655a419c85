#include "store/recordcheck.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QVariant>

#include "http/jsontext.h"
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

void checkColumn(const QSqlDatabase &db, const RecordColumn &column, bool postgres)
{
    const QString record = QString::fromLatin1(column.record);
    // SQLite hands over the stored bytes themselves, bad UTF-8 included.
    QSqlQuery select = preparedQuery(db,
                                     QStringLiteral("SELECT %1, %2 FROM %3")
                                         .arg(postgres ? record : QStringLiteral("CAST(%1 AS BLOB)").arg(record),
                                              QLatin1String(column.key), QLatin1String(column.table)));
    execQuery(select);
    // Rewritten once the read is over: a table is not changed under its own read.
    QList<QPair<QVariantList, QString>> rewrites;
    while (select.next()) {
        const QVariant value = select.value(0);
        const QByteArray text = value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                        : value.toString().toUtf8();
        if (isStoredForm(text))
            continue;
        QVariantList key;
        for (int i = 0; i < column.keyColumns; ++i)
            key.append(select.value(1 + i));
        JsonTextError error = JsonTextError::NotJson;
        const auto parsed = parseJsonLimited(QString::fromUtf8(text).toStdString(), &error);
        if (!parsed || !parsed->is_object()) {
            const char *why = !parsed && error == JsonTextError::TooDeep ? "is nested too deeply"
                                                                         : "is not a JSON object";
            throw StoreError(std::string("the stored ") + column.record + " of " + column.table + " row "
                             + keyText(key).toStdString() + " " + why + "; mend or remove it, then start again");
        }
        rewrites.append({key, storedText(*parsed)});
    }
    select.finish();
    if (rewrites.isEmpty())
        return;
    QSqlQuery update = preparedQuery(db,
                                     QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                                         .arg(QLatin1String(column.table), record, QLatin1String(column.match)));
    for (const auto &[key, rewritten] : std::as_const(rewrites)) {
        update.bindValue(0, rewritten);
        for (int i = 0; i < int(key.size()); ++i)
            update.bindValue(1 + i, key.at(i));
        execQuery(update);
    }
}

} // namespace

void checkStoredRecords(const QSqlDatabase &db)
{
    const bool postgres = db.driverName() == QLatin1String("QPSQL");
    for (const RecordColumn &column : kRecordColumns)
        checkColumn(db, column, postgres);
}

} // namespace svc
