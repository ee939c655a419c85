/*
 * Stores sales, returns, purchases and estimates in one documents table, told apart by kind, and
 * keeps the replies given to tills' requests in document_requests. The JSON record is the full
 * document; number_value, credit_amount and kot_id are copies drawn from it or from the row so
 * that SQL can search them. Each write that changes a record's payments must therefore refresh
 * credit_amount too, as insert and replace do. The two backfill functions fill such columns for
 * rows stored before the columns existed.
 */
#include "store/documentstore.h"

#include <cmath>

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

// These texts are stored in the kind column and compared in queries, so changing one would cut off
// the rows already written under it.
QString documentKindName(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Sale:
        return QStringLiteral("sale");
    case DocumentKind::SaleReturn:
        return QStringLiteral("saleReturn");
    case DocumentKind::Purchase:
        return QStringLiteral("purchase");
    case DocumentKind::Estimate:
        return QStringLiteral("estimate");
    }
    // Reached just for a value outside the enum. With no default case above, compilers can warn
    // when a new kind is left out of the switch.
    return QString();
}

DocumentStore::DocumentStore(Store &store)
    : m_store(store)
{}

QSqlDatabase DocumentStore::database() const
{
    return m_store.database();
}

// The result is the numeric value, so leading zeros are lost: "007" gives 7, while "A7", "-7" and
// an empty text give nullopt. Numbers of 16 to 18 digits pass here but lie above
// kHighestCountedNumber, so highestNumber passes over them.
std::optional<qint64> DocumentStore::counterValue(const QString &number)
{
    // Eighteen digits always fit the column; a longer run is no counter's.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(number).hasMatch())
        return std::nullopt;
    return number.toLongLong();
}

double DocumentStore::creditAmountOf(const Json &record)
{
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    // value() throws on JSON that is not an object, hence the test before it. A missing key gives
    // null, which then fails the array test.
    const Json payments = record.is_object() ? record.value("modeOfPayment", Json()) : Json();
    if (!payments.is_array())
        return 0;
    double sum = 0;
    for (const Json &row : payments) {
        if (!row.is_object() || row.value("mode", Json()) != "Credit")
            continue;
        const Json amount = row.value("amount", Json());
        if (amount.is_number()) {
            sum += amount.get<double>();
        } else if (amount.is_string()) {
            const QString text = QString::fromStdString(amount.get<std::string>()).trimmed();
            bool ok = false;
            const double value = decimal.match(text).hasMatch() ? text.toDouble(&ok) : 0;
            // A text such as "1e999" matches the pattern but is too large for a double, and is
            // left out here.
            if (ok && std::isfinite(value))
                sum += value;
        }
    }
    // Finite amounts can still overflow when added, for example 1e308 twice; such a sum counts as
    // no credit.
    return std::isfinite(sum) ? sum : 0;
}

// The conflict clause lets the database settle two tills racing for one number: the later insert
// writes nothing and gets false, with no earlier lookup needed. It covers just business, kind and
// number, not a clash on another key such as the id.
bool DocumentStore::insert(const DocumentRow &row)
{
    const auto value = counterValue(row.number);
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral(
            "INSERT INTO documents (id, business_id, kind, number, number_value, party_id, created_ms, total, record,"
            " credit_amount, kot_id)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (business_id, kind, number) DO NOTHING"));
    query.addBindValue(row.id);
    query.addBindValue(row.businessId);
    query.addBindValue(documentKindName(row.kind));
    query.addBindValue(row.number);
    // A number that is not a plain whole one, such as "A7", is stored with a null of integer type,
    // which keeps it out of highestNumber.
    query.addBindValue(value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong)));
    query.addBindValue(nullableText(row.partyId));
    query.addBindValue(row.createdMs);
    query.addBindValue(row.total);
    query.addBindValue(storedText(row.record));
    query.addBindValue(creditAmountOf(row.record));
    query.addBindValue(nullableText(row.kotId));
    execQuery(query);
    return query.numRowsAffected() > 0;
}

std::optional<Json> DocumentStore::byNumber(const QString &businessId, DocumentKind kind, const QString &number) const
{
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("SELECT record FROM documents WHERE business_id = ? AND kind = ? AND number = ?"));
    query.addBindValue(businessId);
    query.addBindValue(documentKindName(kind));
    query.addBindValue(number);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "document");
}

// Reads no record, so it costs less than byNumber and answers even when the stored record cannot
// be parsed.
bool DocumentStore::hasNumber(const QString &businessId, DocumentKind kind, const QString &number) const
{
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("SELECT 1 FROM documents WHERE business_id = ? AND kind = ? AND number = ?"));
    query.addBindValue(businessId);
    query.addBindValue(documentKindName(kind));
    query.addBindValue(number);
    execQuery(query);
    return query.next();
}

std::optional<Json> DocumentStore::byId(const QString &businessId, DocumentKind kind, const QString &id) const
{
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("SELECT record FROM documents WHERE business_id = ? AND kind = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(documentKindName(kind));
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "document");
}

// credit_amount is worked out again from the new record, because creditDocuments selects by that
// column and would otherwise go by the old payments. Creation time and kot_id stay as first
// stored, even if the new record names another held order.
void DocumentStore::replace(const QString &businessId, const QString &id, const Json &record, double total,
                            const QString &partyId)
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("UPDATE documents SET record = ?, total = ?, credit_amount = ?, "
                                                   "party_id = ? WHERE business_id = ? AND id = ?"));
    query.addBindValue(storedText(record));
    query.addBindValue(total);
    query.addBindValue(creditAmountOf(record));
    query.addBindValue(nullableText(partyId));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
}

// Total, party and credit_amount are not touched, so the estimate's new record should differ from
// the old one just in what the conversion adds.
void DocumentStore::markConverted(const QString &businessId, const QString &estimateId, const QString &saleId,
                                  const Json &record)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("UPDATE documents SET record = ?, converted_to = ? WHERE business_id = ? AND id = ?"));
    query.addBindValue(storedText(record));
    query.addBindValue(saleId);
    query.addBindValue(businessId);
    query.addBindValue(estimateId);
    execQuery(query);
}

// The caller compares the fingerprint: this lookup goes by key alone and returns the kept reply
// even when the new request asks for something else.
std::optional<KeptReply> DocumentStore::keptReply(const QString &businessId, const QString &key) const
{
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("SELECT fingerprint, status, reply FROM document_requests"
                                                   " WHERE business_id = ? AND request_key = ?"));
    query.addBindValue(businessId);
    query.addBindValue(key);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return KeptReply{query.value(0).toString(), query.value(1).toInt(), query.value(2).toString().toUtf8()};
}

// Belongs in the same transaction as the document's insert. Were the document committed without
// its reply, a retry under the key would find nothing kept and be handled as a new request.
void DocumentStore::keepReply(const QString &businessId, const QString &key, const QString &documentId,
                              const KeptReply &reply)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("INSERT INTO document_requests (business_id, request_key, fingerprint, document_id,"
                       " status, reply) VALUES (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(businessId);
    query.addBindValue(key);
    query.addBindValue(reply.fingerprint);
    query.addBindValue(documentId);
    query.addBindValue(reply.status);
    query.addBindValue(QString::fromUtf8(reply.body));
    execQuery(query);
}

std::optional<Json> DocumentStore::saleOfKot(const QString &businessId, const QString &kotId) const
{
    // Ordering by created_ms and then id makes the choice repeatable when several sales name one
    // held order.
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("SELECT record FROM documents WHERE business_id = ? AND kot_id = ?"
                                                   " AND kind = ? ORDER BY created_ms, id LIMIT 1"));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    query.addBindValue(documentKindName(DocumentKind::Sale));
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "document");
}

bool DocumentStore::hasSaleOfKot(const QString &businessId, const QString &kotId) const
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT 1 FROM documents WHERE business_id = ? AND kot_id = ? AND kind = ? LIMIT 1"));
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    query.addBindValue(documentKindName(DocumentKind::Sale));
    execQuery(query);
    return query.next();
}

// Numbers are compared by value, not as text: with "9", "12" and "A7" stored the result is 12.
// Rows with a null number_value fail the <= test and drop out.
qint64 DocumentStore::highestNumber(const QString &businessId, DocumentKind kind) const
{
    // A number longer than a till can add 1 to in double precision, stored before
    // numbers were held to that, is not counted: counting it would stop the counter there.
    // Ordered and limited rather than MAX(): PostgreSQL then reads the one entry from the
    // counter's index even before it has statistics of the table, where MAX() filtered
    // every document of the kind (10 ms at 3,000 sales, at every counter read and refusal).
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT number_value FROM documents WHERE business_id = ? AND kind = ?"
                       " AND number_value <= ? ORDER BY number_value DESC LIMIT 1"));
    query.addBindValue(businessId);
    query.addBindValue(documentKindName(kind));
    query.addBindValue(kHighestCountedNumber);
    execQuery(query);
    if (!query.next() || query.value(0).isNull())
        return 0;
    return query.value(0).toLongLong();
}

// The range is half open, so neighbouring ranges share no document: one made at 200 falls in 200
// to 300, not in 100 to 200. Records go to `each` one at a time, without being parsed into JSON
// here.
void DocumentStore::eachTextInRange(const QString &businessId, DocumentKind kind, qint64 fromMs, qint64 untilMs,
                                    const std::function<void(QByteArray)> &each) const
{
    // A month of sales is megabytes of text: read straight as the stored bytes.
    CachedQuery query(
        m_store,
        QStringLiteral(
            "SELECT %1 FROM documents WHERE business_id = ? AND kind = ? AND created_ms >= ? AND created_ms < ?"
            " ORDER BY created_ms, id")
            .arg(storedBytesColumn(m_store, QStringLiteral("record"))));
    query.addBindValue(businessId);
    query.addBindValue(documentKindName(kind));
    query.addBindValue(fromMs);
    query.addBindValue(untilMs);
    execQuery(query);
    eachStoredText(query, each);
}

// Relies on the credit_amount column and not on the record, so a document whose credit sums to
// zero or less is left out without being read.
QList<StoredDocument> DocumentStore::creditDocuments(const QString &businessId, DocumentKind kind,
                                                     const QString &partyId) const
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT created_ms, record FROM documents WHERE business_id = ? AND party_id = ? AND kind = ?"
                       " AND credit_amount > 0 ORDER BY created_ms DESC, id DESC"));
    query.addBindValue(businessId);
    query.addBindValue(partyId);
    query.addBindValue(documentKindName(kind));
    execQuery(query);
    QList<StoredDocument> documents;
    while (query.next())
        documents.append({query.value(0).toLongLong(), parseStoredObject(query.value(1).toString(), "document")});
    return documents;
}

qint64 DocumentStore::nextCreatedMs(const QString &businessId, qint64 nowMs) const
{
    return svc::nextCreatedMs(database(), "documents", businessId, nowMs);
}

// Runs over the documents of all businesses, so the update goes by id alone. The table is read to
// its end before the first update, which keeps the writes from disturbing the open select; only
// ids and amounts are held in memory, not the records.
void backfillDocumentCredit(const QSqlDatabase &db)
{
    QSqlQuery select = preparedQuery(db, QStringLiteral("SELECT id, record FROM documents"));
    execQuery(select);
    QList<QPair<QString, double>> credits;
    while (select.next()) {
        // A record this version cannot read stays as it is, without credit, rather
        // than keeping the service from starting.
        double credit = 0;
        try {
            credit = DocumentStore::creditAmountOf(parseStoredObject(select.value(1).toString(), "document"));
        } catch (const StoreError &) {
            continue;
        }
        // Documents without credit are not written at all and keep the value the column already
        // has.
        if (credit != 0)
            credits.append({select.value(0).toString(), credit});
    }
    for (const auto &[id, credit] : credits) {
        QSqlQuery update = preparedQuery(db, QStringLiteral("UPDATE documents SET credit_amount = ? WHERE id = ?"));
        update.addBindValue(credit);
        update.addBindValue(id);
        execQuery(update);
    }
}

// Spaces are used just to tell whether the text is blank; the id itself is returned untrimmed, so
// " K7 " keeps its spaces. A number, a JSON null or a missing key counts as not held.
QString heldKotIdOf(const Json &kotId)
{
    if (!kotId.is_string())
        return QString();
    const QString text = QString::fromStdString(kotId.get<std::string>());
    return text.trimmed().isEmpty() || text == QLatin1String("null") ? QString() : text;
}

// Reads first and writes afterwards, as backfillDocumentCredit does, but for sales alone, the one
// kind that saleOfKot and hasSaleOfKot look for.
void backfillDocumentKotIds(const QSqlDatabase &db)
{
    QSqlQuery select = preparedQuery(db, QStringLiteral("SELECT id, record FROM documents WHERE kind = ?"));
    select.addBindValue(documentKindName(DocumentKind::Sale));
    execQuery(select);
    QList<QPair<QString, QString>> kotIds;
    while (select.next()) {
        QString kotId;
        try {
            // A record without "kotId" yields a JSON null here, which heldKotIdOf turns into an
            // empty text.
            kotId = heldKotIdOf(parseStoredObject(select.value(1).toString(), "document").value("kotId", Json()));
        } catch (const StoreError &) {
            continue;
        }
        if (!kotId.isEmpty())
            kotIds.append({select.value(0).toString(), kotId});
    }
    for (const auto &[id, kotId] : kotIds) {
        QSqlQuery update = preparedQuery(db, QStringLiteral("UPDATE documents SET kot_id = ? WHERE id = ?"));
        update.addBindValue(kotId);
        update.addBindValue(id);
        execQuery(update);
    }
}

} // namespace svc
