#include "store/kotstore.h"

#include <QSqlQuery>
#include <QVariant>

#include "store/credentials.h"
#include "store/sqlquery.h"
#include "store/store.h"


namespace svc {

namespace {

Json parseEntry(const QString &text)
{
    Json entry = Json::parse(text.toStdString(), nullptr, false);
    if (!entry.is_object())
        throw StoreError("stored KOT entry is not a JSON object");
    return entry;
}

QString entryText(const Json &entry)
{
    return QString::fromStdString(entry.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace

Json KotTicket::toJson() const
{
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
{
}

QSqlDatabase KotStore::database() const
{
    return m_store.database();
}

std::optional<KotTicket> KotStore::find(const QString &businessId, const QString &kotId) const
{
    KotTicket ticket;
    {
        QSqlQuery query = preparedQuery(database(), QStringLiteral(
            "SELECT id, created_at, updated_at FROM kot_tickets WHERE business_id = ? AND kot_id = ?"));
        query.addBindValue(businessId);
        query.addBindValue(kotId);
        execQuery(query);
        if (!query.next())
            return std::nullopt;
        ticket.id = query.value(0).toString();
        ticket.kotId = kotId;
        ticket.createdAt = query.value(1).toString();
        ticket.updatedAt = query.value(2).toString();
    }
    QSqlQuery entries = preparedQuery(database(), QStringLiteral(
        "SELECT entry FROM kot_entries WHERE ticket_id = ? ORDER BY seq"));
    entries.addBindValue(ticket.id);
    execQuery(entries);
    while (entries.next())
        ticket.entries.append(parseEntry(entries.value(0).toString()));
    return ticket;
}

bool KotStore::create(const QString &businessId, const QString &kotId, const QList<Json> &entries)
{
    const QString id = credentials::newId();
    const QString now = isoNow();
    // The unique key decides: of two creates of one kotId at once, one inserts nothing.
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "INSERT INTO kot_tickets (id, business_id, kot_id, entry_count, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (business_id, kot_id) DO NOTHING"));
    query.addBindValue(id);
    query.addBindValue(businessId);
    query.addBindValue(kotId);
    query.addBindValue(qint64(entries.size()));
    query.addBindValue(now);
    query.addBindValue(now);
    execQuery(query);
    if (query.numRowsAffected() == 0)
        return false;
    insertEntries(id, 1, entries);
    return true;
}

bool KotStore::append(const QString &businessId, const QString &kotId, const QList<Json> &entries)
{
    // Claim the places first: the UPDATE locks the ticket's row (PostgreSQL) or the
    // database (SQLite), so a concurrent append waits here and then sees our count.
    {
        QSqlQuery claim = preparedQuery(database(), QStringLiteral(
            "UPDATE kot_tickets SET entry_count = entry_count + ?, updated_at = ?"
            " WHERE business_id = ? AND kot_id = ?"));
        claim.addBindValue(qint64(entries.size()));
        claim.addBindValue(isoNow());
        claim.addBindValue(businessId);
        claim.addBindValue(kotId);
        execQuery(claim);
        if (claim.numRowsAffected() == 0)
            return false;
    }
    QString ticketId;
    qint64 count = 0;
    {
        QSqlQuery read = preparedQuery(database(), QStringLiteral(
            "SELECT id, entry_count FROM kot_tickets WHERE business_id = ? AND kot_id = ?"));
        read.addBindValue(businessId);
        read.addBindValue(kotId);
        execQuery(read);
        if (!read.next())
            throw StoreError("KOT ticket vanished inside its own transaction");
        ticketId = read.value(0).toString();
        count = read.value(1).toLongLong();
    }
    insertEntries(ticketId, count - entries.size() + 1, entries);
    return true;
}

void KotStore::insertEntries(const QString &ticketId, qint64 firstSeq, const QList<Json> &entries)
{
    if (entries.isEmpty())
        return;
    QSqlQuery query = preparedQuery(database(), QStringLiteral(
        "INSERT INTO kot_entries (ticket_id, seq, entry) VALUES (?, ?, ?)"));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        query.bindValue(0, ticketId);
        query.bindValue(1, firstSeq + i);
        query.bindValue(2, entryText(entries.at(i)));
        execQuery(query);
    }
}

} // namespace svc
