#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

class Store;

// The kinds of stored document. A sale made from an estimate is a sale.
enum class DocumentKind { Sale, SaleReturn, Purchase, Estimate };

// The highest number the counters count: fifteen digits.
constexpr qint64 kHighestCountedNumber = 999'999'999'999'999;

// The kind's name in the documents table.
QString documentKindName(DocumentKind kind);

// One document as stored: the columns the counters and reports look up beside the whole record.
struct DocumentRow
{
    QString id;
    QString businessId;
    DocumentKind kind = DocumentKind::Sale;
    QString number;
    QString partyId; // empty without a party
    QString kotId; // a sale's held order; empty for any other document
    qint64 createdMs = 0;
    double total = 0;
    Json record;
};

// What the service answered when it stored a document a till's key asked for:
// a later request under the key gets the same, or a refusal when it asks for
// another document.
struct KeptReply
{
    QString fingerprint; // of the request, less what changes between tries of one document
    int status = 0;
    QByteArray body; // the reply's compact text
};

// A stored record with the time it was stored.
struct StoredDocument
{
    qint64 createdMs = 0;
    Json record;
};

// Documents of one business at a time: every call takes the business id and
// never reaches another business's rows. Writes run inside the caller's
// WriteTransaction, so a document and its stock changes commit together.
class DocumentStore
{
public:
    explicit DocumentStore(Store &store);

    QSqlDatabase database() const;

    // The number's value when it is a plain whole number (digits only) that the
    // counters count; nullopt for any other number.
    static std::optional<qint64> counterValue(const QString &number);
    // What a document leaves on its party's credit: the sum of the amounts of its
    // payment rows of mode "Credit" (numbers or decimal texts).
    static double creditAmountOf(const Json &record);

    // False, and nothing written, when the business already has a document of
    // this kind under this number.
    bool insert(const DocumentRow &row);
    std::optional<Json> byNumber(const QString &businessId, DocumentKind kind, const QString &number) const;
    // Whether a document of the kind and business holds the number.
    bool hasNumber(const QString &businessId, DocumentKind kind, const QString &number) const;
    std::optional<Json> byId(const QString &businessId, DocumentKind kind, const QString &id) const;
    // A stored document's new record, total and party, under the same id and number.
    void replace(const QString &businessId, const QString &id, const Json &record, double total,
                 const QString &partyId);
    // Records the sale an estimate became, with the estimate's new record.
    void markConverted(const QString &businessId, const QString &estimateId, const QString &saleId, const Json &record);
    // The reply kept under a till's key, none when the business holds no such key.
    std::optional<KeptReply> keptReply(const QString &businessId, const QString &key) const;
    // Keeps what a request under `key` was answered when it stored `documentId`.
    void keepReply(const QString &businessId, const QString &key, const QString &documentId, const KeptReply &reply);
    // The business's sale of a held order, the first one stored when several are.
    std::optional<Json> saleOfKot(const QString &businessId, const QString &kotId) const;
    bool hasSaleOfKot(const QString &businessId, const QString &kotId) const;
    // The highest counted number of the kind up to kHighestCountedNumber, 0 when there is none.
    qint64 highestNumber(const QString &businessId, DocumentKind kind) const;
    // The stored records of the kind made from fromMs up to but not including
    // untilMs, oldest first, one by one as their compact text (to be passed on as
    // it is) while they are read: one range read of the (business, kind, time)
    // index. A broken record throws StoreError.
    void eachTextInRange(const QString &businessId, DocumentKind kind, qint64 fromMs, qint64 untilMs,
                         const std::function<void(QByteArray)> &each) const;
    // The party's documents of the kind that left credit on it, newest first.
    QList<StoredDocument> creditDocuments(const QString &businessId, DocumentKind kind, const QString &partyId) const;

    // After the business's newest document, whichever service stored it (see nextCreatedMs); inside a WriteTransaction.
    qint64 nextCreatedMs(const QString &businessId, qint64 nowMs) const;

private:
    Store &m_store;
};

// The held order a sale's "kotId" names: its text, or empty for a sale that was
// never held (no text, an empty one or "null").
QString heldKotIdOf(const Json &kotId);

// Migration step: gives the documents stored before credit was kept in a
// column their credit amount, read from their records.
void backfillDocumentCredit(const QSqlDatabase &db);
// Migration step: gives the sales stored before a held order's sale was looked
// up by its kotId that kotId in its column, read from their records.
void backfillDocumentKotIds(const QSqlDatabase &db);

} // namespace svc
