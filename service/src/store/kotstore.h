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
struct KotTicket {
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
// the caller's WriteTransaction.
class KotStore
{
public:
    explicit KotStore(Store &store);

    QSqlDatabase database() const;

    std::optional<KotTicket> find(const QString &businessId, const QString &kotId) const;
    // False, and nothing written, when the business already has a ticket under this kotId.
    bool create(const QString &businessId, const QString &kotId, const QList<Json> &entries);
    // Adds the entries after the ticket's last one, in the order given; false when
    // the business has no ticket under this kotId.
    bool append(const QString &businessId, const QString &kotId, const QList<Json> &entries);

private:
    void insertEntries(const QString &ticketId, qint64 firstSeq, const QList<Json> &entries);

    Store &m_store;
};

} // namespace svc
