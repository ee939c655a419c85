#pragma once

#include <optional>

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

class Store;

// One kitchen order ticket: its entries oldest first, a print's "Printed"
// entry right after the entries that print read.
struct KotTicket
{
    QString id;
    QString kotId;
    QList<Json> entries;
    QString createdAt;
    QString updatedAt;
    // How many entries the ticket has taken in: its revision, which only grows.
    qint64 revision = 0;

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

    // A batch's own identity and place beside its entries.
    struct Batch
    {
        // The key its till gave the batch; empty for a till that gives none.
        QString key;
        // Stand right after the ticket's first `after` entries (its revision a
        // print read) instead of after its last one.
        std::optional<qint64> after;
    };

    std::optional<KotTicket> find(const QString &businessId, const QString &kotId) const;
    // False, and nothing written, when the business already has a ticket under this kotId.
    bool create(const QString &businessId, const QString &kotId, const QList<Json> &entries,
                const QString &batchKey = {});
    enum class AppendResult { Appended, AlreadyRecorded, NoTicket, KeyReused, BeyondTicket };
    // Adds the entries after the ticket's last one (or where `batch.after`
    // says), in the order given. A batch with a key the ticket holds is a resend
    // of it and adds nothing (AlreadyRecorded), wherever it stands by now; the
    // key with other entries is KeyReused. Without a key, entries identical to
    // the ticket's last batch, times included, are taken for a resend of it: a
    // new round of the same dishes has times of its own. An `after` beyond the
    // ticket's entries is BeyondTicket. Read and written in one WriteTransaction.
    AppendResult append(const QString &businessId, const QString &kotId, const QList<Json> &entries,
                        const Batch &batch = {});

    enum class KeyedBatch { Unknown, Same, Different };
    // Whether the ticket holds a batch under `key`, and whether it is these entries.
    KeyedBatch keyedBatch(const QString &ticketId, const QString &key, const QList<Json> &entries) const;

private:
    void insertEntries(const QString &ticketId, qint64 firstSeq, const QList<Json> &entries,
                       std::optional<qint64> place = std::nullopt);
    void insertBatchKey(const QString &ticketId, const QString &key, qint64 firstSeq, qint64 count);
    QList<Json> entriesFrom(const QString &ticketId, qint64 firstSeq, std::optional<qint64> count = std::nullopt) const;

    Store &m_store;
};

} // namespace svc
