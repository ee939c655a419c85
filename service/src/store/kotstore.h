#pragma once

#include <optional>

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

class Store;

// One kitchen order ticket: its entries oldest first.
struct KotTicket
{
    QString id;
    QString kotId;
    QList<Json> entries;
    QString createdAt;
    QString updatedAt;

    // {"_id", "kotId", "item", "createdAt", "updatedAt"}
    Json toJson() const;
};

// Kitchen tickets of one business at a time; entries are rows of their own, so
// an append only adds rows and never rewrites what is there. Writes run inside
// a WriteTransaction, the caller's when it has one.
class KotStore
{
public:
    explicit KotStore(Store &store);

    QSqlDatabase database() const;

    std::optional<KotTicket> find(const QString &businessId, const QString &kotId) const;
    // False, and nothing written, when the business already has a ticket under this kotId.
    bool create(const QString &businessId, const QString &kotId, const QList<Json> &entries);
    enum class AppendResult { Appended, AlreadyRecorded, NoTicket };
    // Adds the entries after the ticket's last one, in the order given. Entries
    // identical to the ticket's last batch, times included, are a resend of it
    // and add nothing (AlreadyRecorded): a new round of the same dishes has times
    // of its own. Read and written in one WriteTransaction.
    AppendResult append(const QString &businessId, const QString &kotId, const QList<Json> &entries);

private:
    void insertEntries(const QString &ticketId, qint64 firstSeq, const QList<Json> &entries);
    QList<Json> entriesFrom(const QString &ticketId, qint64 firstSeq) const;

    Store &m_store;
};

} // namespace svc
