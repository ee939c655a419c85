/*
 * Keeps rows of spans, each a start key and a product count, so that a place deep in the
 * newest-first list is found by adding counts. A single insert or delete looks up the span holding
 * the key and adjusts its count, while a page lookup walks the spans from the newest end until the
 * offset falls inside one. Rebuilding and backfilling derive the same rows from the products
 * table, read in ascending key order. The counts hold only if each change to the products is
 * followed by the matching call in the same transaction.
 */
#include "store/newestfirstpages.h"

#include <algorithm>
#include <limits>

#include <QList>
#include <QSqlQuery>
#include <QVariant>

#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

// The start of a business's first span: before every key.
constexpr qint64 kFirstStartMs = std::numeric_limits<qint64>::min();
const QString kFirstStartId = QStringLiteral("");

// Binds by position, in the column order of kInsertSpan, so that one prepared query can be run
// again for span after span.
void insertSpan(QSqlQuery &query, const QString &businessId, qint64 startMs, const QString &startId, qint64 products)
{
    query.bindValue(0, businessId);
    query.bindValue(1, startMs);
    query.bindValue(2, requiredText(startId));
    query.bindValue(3, products);
    execQuery(query);
}

const QString kInsertSpan = QStringLiteral(
    "INSERT INTO product_spans (business_id, start_ms, start_id, products) VALUES (?, ?, ?, ?)");

} // namespace

NewestFirstPages::NewestFirstPages(const Store &store)
    : m_store(store)
{}

// Picks the greatest start that is not above the key, comparing time first and id second. With a
// span starting at (100, "b"), the key (100, "b") belongs to it, but (100, "a") belongs to the
// span before.
std::optional<NewestFirstPages::Span> NewestFirstPages::spanOf(const QString &businessId, qint64 createdMs,
                                                               const QString &id) const
{
    CachedQuery query(m_store,
                      QStringLiteral("SELECT start_ms, start_id, products FROM product_spans WHERE business_id = ? AND "
                                     "(start_ms, start_id) <= (?, ?)"
                                     " ORDER BY start_ms DESC, start_id DESC LIMIT 1"));
    query.addBindValue(businessId);
    query.addBindValue(createdMs);
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return Span{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toLongLong()};
}

void NewestFirstPages::setCount(const QString &businessId, const Span &span, qint64 products)
{
    CachedQuery query(
        m_store,
        QStringLiteral(
            "UPDATE product_spans SET products = ? WHERE business_id = ? AND start_ms = ? AND start_id = ?"));
    query.addBindValue(products);
    query.addBindValue(businessId);
    query.addBindValue(span.startMs);
    query.addBindValue(requiredText(span.startId));
    execQuery(query);
}

// The product itself is already stored when added() asks, so the comparison must be strict or it
// would find itself.
bool NewestFirstPages::isNewest(const QString &businessId, qint64 createdMs, const QString &id) const
{
    CachedQuery query(
        m_store, QStringLiteral("SELECT 1 FROM products WHERE business_id = ? AND (created_ms, id) > (?, ?) LIMIT 1"));
    query.addBindValue(businessId);
    query.addBindValue(createdMs);
    query.addBindValue(id);
    execQuery(query);
    return !query.next();
}

void NewestFirstPages::added(const QString &businessId, qint64 createdMs, const QString &id)
{
    const std::optional<Span> span = spanOf(businessId, createdMs, id);
    // The extra query for newer products runs only when the span is full. If the span holds 512
    // and the product is the newest, a new span starts at that product's key with a count of 1.
    if (!span || (span->products >= kSpanSize && isNewest(businessId, createdMs, id))) {
        CachedQuery query(m_store, kInsertSpan);
        if (span)
            insertSpan(query, businessId, createdMs, id, 1);
        else
            insertSpan(query, businessId, kFirstStartMs, kFirstStartId, 1);
        return;
    }
    // A product stored among older ones (an import with its own times) makes its
    // span longer; pages in it count a little further.
    setCount(businessId, *span, span->products + 1);
}

void NewestFirstPages::removed(const QString &businessId, qint64 createdMs, const QString &id)
{
    const std::optional<Span> span = spanOf(businessId, createdMs, id);
    if (!span)
        return;
    // A later span that loses its last product is deleted, and its key range falls to the span
    // before it. The first span stays even at zero, so that every key of the business still finds
    // a span.
    if (span->products > 1 || span->startMs == kFirstStartMs) {
        setCount(businessId, *span, std::max<qint64>(0, span->products - 1));
        return;
    }
    CachedQuery query(
        m_store, QStringLiteral("DELETE FROM product_spans WHERE business_id = ? AND start_ms = ? AND start_id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(span->startMs);
    query.addBindValue(requiredText(span->startId));
    execQuery(query);
}

ProductPlace NewestFirstPages::placeOf(const QString &businessId, qint64 offset) const
{
    ProductPlace place;
    place.skip = offset;
    if (offset < kSpanSize)
        return place;
    // For offset 1000 and counts 300, 512, 512 from the newest, two spans are passed (812
    // products). The place is then the start of the second span, with 188 still to skip.
    CachedQuery query(m_store,
                      QStringLiteral("SELECT start_ms, start_id, products FROM product_spans WHERE business_id = ?"
                                     " ORDER BY start_ms DESC, start_id DESC"));
    query.addBindValue(businessId);
    execQuery(query);
    // Newest span first: every span wholly above the place is skipped by its count.
    qint64 before = 0;
    while (query.next()) {
        const qint64 products = query.value(2).toLongLong();
        // An offset equal to the running sum passes the span too, giving its start as the key and
        // a skip of 0.
        if (before + products > offset)
            break;
        before += products;
        place.beforeMs = query.value(0).toLongLong();
        place.beforeId = query.value(1).toString();
    }
    place.skip = offset - before;
    return place;
}

namespace {

// Cuts the products of `select` (business, creation time, id; in that order) into
// spans afresh.
void cutIntoSpans(const QSqlDatabase &db, QSqlQuery &select)
{
    struct Start
    {
        QString businessId;
        qint64 startMs;
        QString startId;
        qint64 products;
    };
    // Spans are collected first and written after the select has been read to its end.
    QList<Start> spans;
    while (select.next()) {
        const QString businessId = select.value(0).toString();
        // The rows must arrive grouped by business and oldest first. 1100 products give spans of
        // 512, 512 and 76, so the short one is the newest and has room to grow.
        if (spans.isEmpty() || spans.last().businessId != businessId)
            spans.append({businessId, kFirstStartMs, kFirstStartId, 0});
        else if (spans.last().products >= NewestFirstPages::kSpanSize)
            spans.append({businessId, select.value(1).toLongLong(), select.value(2).toString(), 0});
        ++spans.last().products;
    }
    QSqlQuery insert = preparedQuery(db, kInsertSpan);
    for (const Start &span : spans)
        insertSpan(insert, span.businessId, span.startMs, span.startId, span.products);
}

} // namespace

// The old rows must go first, since the fresh cut begins again at the same first start. A business
// without products ends with no spans, and added() then creates its first.
void NewestFirstPages::rebuild(const QString &businessId)
{
    const QSqlDatabase db = m_store.database();
    QSqlQuery drop = preparedQuery(db, QStringLiteral("DELETE FROM product_spans WHERE business_id = ?"));
    drop.addBindValue(businessId);
    execQuery(drop);
    QSqlQuery select = preparedQuery(
        db,
        QStringLiteral(
            "SELECT business_id, created_ms, id FROM products WHERE business_id = ? ORDER BY created_ms, id"));
    select.addBindValue(businessId);
    execQuery(select);
    cutIntoSpans(db, select);
}

// Ordering by business first matters: interleaved businesses would each get their first span more
// than once. Nothing is deleted beforehand, so product_spans must hold no rows yet for these
// businesses.
void backfillNewestFirstPages(const QSqlDatabase &db)
{
    QSqlQuery select = preparedQuery(
        db, QStringLiteral("SELECT business_id, created_ms, id FROM products ORDER BY business_id, created_ms, id"));
    execQuery(select);
    cutIntoSpans(db, select);
}

} // namespace svc
