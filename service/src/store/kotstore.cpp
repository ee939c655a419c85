/*
 * Stores kitchen tickets as one row in kot_tickets plus one row per entry in kot_entries, and
 * reads them back as JSON records. Each entry has a seq, handed out once in order of arrival, and
 * a place, which decides where it stands when the ticket is read. Both ways of writing a ticket go
 * through insertEntries, and also note the batch's key when it has one. An append first compares
 * the batch with what the ticket holds, by key or by the last batch's start, so that a resend adds
 * no second copy. The ticket's entry_count is at once its revision and the source of the next seq.
 */
#include "store/kotstore.h"

#include <QSqlQuery>
#include <QVariant>

#include "store/credentials.h"
#include "store/sqlquery.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

Json KotTicket::toJson() const
{
    // Made an array explicitly, so a ticket without entries gives [] rather than null.
    Json items = Json::array();
    for (const Json &entry : entries)
        items.push_back(entry);
    return Json{{"_id", id.toStdString()},
                {"kotId", kotId.toStdString()},
                {"item", std::move(items)},
                {"createdAt", createdAt.toStdString()},
                {"updatedAt", updatedAt.toStdString()}};
}

KotStore::KotStore(Store &store)
    : m_store(store)
{}

QSqlDatabase KotStore::database() const
{
    return m_store.database();
}

// Reads the ticket's row first, then its entries by the ticket's id; a kotId unknown to this
// business gives nullopt before any entry is read.
std::optional<KotTicket> KotStore::find(const QString &businessId, const QString &kotId) const
{
    KotTicket ticket;
    {
        QSqlQuery query = preparedQuery(database(),
                                        QStringLiteral("SELECT id, created_at, updated_at, entry_count"
                                                       " FROM kot_tickets WHERE business_id = ? AND kot_id = ?"));
        query.addBindValue(businessId);
        query.addBindValue(kotId);
        execQuery(query);
        if (!query.next())
            return std::nullopt;
        ticket.id = query.value(0).toString();
        ticket.kotId = kotId;
        ticket.createdAt = query.value(1).toString();
        ticket.updatedAt = query.value(2).toString();
        ticket.revision = query.value(3).toLongLong();
    }
    // Place decides before seq. With entries 1 to 4 stored, a print that had read three is stored
    // as seq 5, place 3, and the ticket reads 1, 2, 3, 5, 4.
    QSqlQuery entries = preparedQuery(
        database(),
        QStringLiteral("SELECT entry FROM kot_entries WHERE ticket_id = ? ORDER BY COALESCE(place, seq), seq"));
    entries.addBindValue(ticket.id);
    execQuery(entries);
    while (entries.next())
        ticket.entries.append(parseStoredObject(entries.value(0).toString(), "KOT entry"));
    return ticket;
}

// Opens no transaction of its own: the ticket, its entries and its batch key are separate inserts,
// kept together only by the caller's transaction.
bool KotStore::create(const QString &businessId, const QString &kotId, const QList<Json> &entries,
                      const QString &batchKey)
{
    const QString id = credentials::newId();
    const QString now = isoNow();
    // The unique key decides: of two creates of one kotId at once, one inserts nothing.
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral(
            "INSERT INTO kot_tickets (id, business_id, kot_id, entry_count, last_batch_seq, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (business_id, kot_id) DO NOTHING"));
    query.addBindValue(id);
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    query.addBindValue(qint64(entries.size()));
    // The first batch starts at seq 1. A ticket created empty has no last batch, and the NULL
    // keeps the first append from being compared with one.
    query.addBindValue(entries.isEmpty() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(qint64(1)));
    query.addBindValue(now);
    query.addBindValue(now);
    execQuery(query);
    // On a conflict the new id was never stored, so entries written under it would belong to no
    // ticket.
    if (query.numRowsAffected() == 0)
        return false;
    insertEntries(id, 1, entries);
    if (!batchKey.isEmpty())
        insertBatchKey(id, batchKey, 1, entries.size());
    return true;
}

KotStore::AppendResult KotStore::append(const QString &businessId, const QString &kotId, const QList<Json> &entries,
                                        const Batch &batch)
{
    // The write lock is held from the first read: a concurrent append waits, then
    // sees this one's count and batch.
    WriteTransaction transaction(database());
    QString ticketId;
    qint64 count = 0;
    std::optional<qint64> lastBatch;
    {
        QSqlQuery read = preparedQuery(
            database(),
            QStringLiteral(
                "SELECT id, entry_count, last_batch_seq FROM kot_tickets WHERE business_id = ? AND kot_id = ?"));
        read.addBindValue(businessId);
        read.addBindValue(kotId);
        execQuery(read);
        if (!read.next())
            return AppendResult::NoTicket;
        ticketId = read.value(0).toString();
        count = read.value(1).toLongLong();
        lastBatch = optionalLong(read.value(2));
    }
    // The revision a print read is never beyond the ticket, however often it is sent.
    if (batch.after && *batch.after > count)
        return AppendResult::BeyondTicket;
    // A key alone decides for a keyed batch: the same entries under a new key are a new batch,
    // even right after the first.
    if (!batch.key.isEmpty()) {
        switch (keyedBatch(ticketId, batch.key, entries)) {
        case KeyedBatch::Same:
            transaction.commit();
            return AppendResult::AlreadyRecorded;
        case KeyedBatch::Different:
            return AppendResult::KeyReused;
        case KeyedBatch::Unknown:
            break;
        }
    } else if (!entries.isEmpty() && lastBatch && entriesFrom(ticketId, *lastBatch) == entries) {
        transaction.commit();
        return AppendResult::AlreadyRecorded;
    }

    // With a count of 4 and two new entries, entry_count becomes 6, last_batch_seq 5, and the
    // entries take seqs 5 and 6.
    QSqlQuery claim = preparedQuery(
        database(),
        QStringLiteral("UPDATE kot_tickets SET entry_count = ?, last_batch_seq = ?, updated_at = ? WHERE id = ?"));
    claim.addBindValue(count + entries.size());
    // An empty append records nothing, so the last batch stays the one before it.
    claim.addBindValue(entries.isEmpty() ? (lastBatch ? QVariant(*lastBatch) : QVariant(QMetaType(QMetaType::LongLong)))
                                         : QVariant(count + 1));
    claim.addBindValue(isoNow());
    claim.addBindValue(ticketId);
    execQuery(claim);
    insertEntries(ticketId, count + 1, entries, batch.after);
    if (!batch.key.isEmpty())
        insertBatchKey(ticketId, batch.key, count + 1, entries.size());
    transaction.commit();
    return AppendResult::Appended;
}

KotStore::KeyedBatch KotStore::keyedBatch(const QString &ticketId, const QString &key, const QList<Json> &entries) const
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT first_seq, entry_count FROM kot_batches WHERE ticket_id = ? AND batch_key = ?"));
    query.addBindValue(ticketId);
    query.addBindValue(key);
    execQuery(query);
    if (!query.next())
        return KeyedBatch::Unknown;
    const qint64 first = query.value(0).toLongLong();
    const qint64 count = query.value(1).toLongLong();
    // Differing counts settle it without reading the entries. An empty batch stored under a key
    // has count 0 and matches only another empty one.
    if (count != entries.size())
        return KeyedBatch::Different;
    return entriesFrom(ticketId, first, count) == entries ? KeyedBatch::Same : KeyedBatch::Different;
}

// A plain insert: the table's primary key refuses a key the ticket already holds, so append asks
// keyedBatch first.
void KotStore::insertBatchKey(const QString &ticketId, const QString &key, qint64 firstSeq, qint64 count)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("INSERT INTO kot_batches (ticket_id, batch_key, first_seq, entry_count) VALUES (?, ?, ?, ?)"));
    query.addBindValue(ticketId);
    query.addBindValue(key);
    query.addBindValue(firstSeq);
    query.addBindValue(count);
    execQuery(query);
}

QList<Json> KotStore::entriesFrom(const QString &ticketId, qint64 firstSeq, std::optional<qint64> count) const
{
    // By seq: a batch's entries took consecutive seqs, wherever they stand. The
    // last batch has no end; no bound stands in for one, as seq is a 32-bit
    // column on PostgreSQL.
    QSqlQuery query = preparedQuery(
        database(),
        count ? QStringLiteral("SELECT entry FROM kot_entries WHERE ticket_id = ? AND seq >= ? AND seq < ?"
                               " ORDER BY seq")
              : QStringLiteral("SELECT entry FROM kot_entries WHERE ticket_id = ? AND seq >= ? ORDER BY seq"));
    query.addBindValue(ticketId);
    query.addBindValue(firstSeq);
    // The end is exclusive: a batch of 2 from seq 5 reads seq >= 5 and seq < 7.
    if (count)
        query.addBindValue(firstSeq + *count);
    execQuery(query);
    QList<Json> entries;
    while (query.next())
        entries.append(parseStoredObject(query.value(0).toString(), "KOT entry"));
    return entries;
}

// The caller must have reserved the seqs from firstSeq on, as (ticket_id, seq) is the primary key.
void KotStore::insertEntries(const QString &ticketId, qint64 firstSeq, const QList<Json> &entries,
                             std::optional<qint64> place)
{
    if (entries.isEmpty())
        return;
    QSqlQuery query = preparedQuery(
        database(), QStringLiteral("INSERT INTO kot_entries (ticket_id, seq, place, entry) VALUES (?, ?, ?, ?)"));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        query.bindValue(0, ticketId);
        query.bindValue(1, firstSeq + i);
        // A given place is shared by the whole batch, whose seqs then keep its order; place 0
        // stands before the first entry. Without one, each entry's place is its own seq.
        query.bindValue(2, place.value_or(firstSeq + i));
        query.bindValue(3, storedText(entries.at(i)));
        execQuery(query);
    }
}

} // namespace svc
