#pragma once

#include <optional>

#include <QString>

class QSqlDatabase;

namespace svc {

class Store;

// Where a place in a business's products, newest first, begins: the key
// (creation time, id) of the product just newer than the ones from that place
// on (none: the newest), and how many products newer than that key to skip.
struct ProductPlace
{
    std::optional<qint64> beforeMs;
    QString beforeId;
    qint64 skip = 0;
};

// The business's products in newest-first order cut into spans of consecutive
// products, each with its start (its oldest possible key) and its count, kept
// in step by every insert and delete in the same transaction. A page far down
// the list is then found by adding up span counts instead of counting every
// product before it: a few hundred span rows and at most a span of index
// entries, whatever the page number.
//
// A business's first span starts before any product; the newest span is cut
// off and a new one started when it is full and a newer product comes.
class NewestFirstPages
{
public:
    // Products a span is cut at, and a page needs no spans before this many.
    static constexpr qint64 kSpanSize = 512;

    explicit NewestFirstPages(const Store &store);

    // After the product was inserted, inside the caller's write transaction.
    void added(const QString &businessId, qint64 createdMs, const QString &id);
    // The business's spans cut afresh from its products: after many were added at
    // once, inside the caller's write transaction.
    void rebuild(const QString &businessId);
    // After the product was deleted, inside the caller's write transaction.
    void removed(const QString &businessId, qint64 createdMs, const QString &id);
    // Where the products `offset` places down the newest-first list begin.
    ProductPlace placeOf(const QString &businessId, qint64 offset) const;

private:
    struct Span
    {
        qint64 startMs = 0;
        QString startId;
        qint64 products = 0;
    };
    // The span holding the key; none when the business has no span yet.
    std::optional<Span> spanOf(const QString &businessId, qint64 createdMs, const QString &id) const;
    void setCount(const QString &businessId, const Span &span, qint64 products);
    bool isNewest(const QString &businessId, qint64 createdMs, const QString &id) const;

    const Store &m_store;
};

// Migration step: cuts the products stored before spans were kept into spans.
void backfillNewestFirstPages(const QSqlDatabase &db);

} // namespace svc
