#include "store/productsearch.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <QHash>
#include <QVariant>

#include "store/productnamespans.h"
#include "store/productstore.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

constexpr uint kLastCodePoint = 0x10FFFF;
// Characters of a keyword of digits the trigram index is asked for.
constexpr qsizetype kTrigramTail = 5;
constexpr uint kSurrogatesStart = 0xD800;
constexpr uint kSurrogatesEnd = 0xDFFF;

// The rows of `from` in the listing's order, up to the page: the records of the
// page's rows only are read, the rest stays in the index.
QString pageStatement(const QString &recordColumn, const QString &rows)
{
    return QStringLiteral("SELECT %1, page.search_text, page.created_ms, page.id FROM (%2 LIMIT ? OFFSET ?) page"
                          " JOIN products p ON p.id = page.id"
                          " ORDER BY page.search_text, page.created_ms DESC, page.id DESC")
        .arg(recordColumn, rows);
}

// The rows after a place in the order: by name, then newest first. The first
// test alone is a range of the name index.
QString afterPlace()
{
    return QStringLiteral(" AND k.search_text >= ? AND (k.search_text > ? OR (k.search_text = ?"
                          " AND (k.created_ms < ? OR (k.created_ms = ? AND k.id < ?))))");
}

// Bumped by every change of a product in this process.
std::atomic<quint64> g_productsGeneration{0};

template<class Place>
class PageEnds
{
public:
    std::optional<Place> find(const QString &key)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_ends.constFind(key);
        if (found == m_ends.cend() || found->generation != g_productsGeneration.load())
            return std::nullopt;
        return found->place;
    }

    void keep(const QString &key, const Place &place, quint64 generation)
    {
        const std::lock_guard lock(m_mutex);
        if (m_ends.size() >= kKept)
            m_ends.clear();
        m_ends.insert(key, {place, generation});
    }

private:
    static constexpr qsizetype kKept = 20000;
    struct Kept
    {
        Place place;
        quint64 generation = 0;
    };
    std::mutex m_mutex;
    QHash<QString, Kept> m_ends;
};

// On PostgreSQL the index of characters and pairs is a GIN index, which finds
// every product of a pair before it can stop at "few": for a pair in a quarter
// of the names that alone costs milliseconds. The pairs the database's own
// statistics count on many products (ANALYZE keeps the most common elements of
// the index's arrays) are known to be many without asking it. Read once and
// again after every kStatisticsUses look-ups; a pair the statistics count on
// many products that is rare by now is only walked for, never missed.
class CommonPairs
{
public:
    bool isCommon(const Store &store, const QString &pair)
    {
        const std::lock_guard lock(m_mutex);
        if (m_usesLeft-- <= 0) {
            m_usesLeft = kStatisticsUses;
            m_estimates = read(store);
        }
        return m_estimates.value(pair, 0) > kCommonEstimate;
    }

private:
    static constexpr int kStatisticsUses = 10000;
    // Far above "few", so that a sampled estimate errs on the side of asking.
    static constexpr double kCommonEstimate = 4.0 * ProductSearch::kFewCandidates;

    static QHash<QString, double> read(const Store &store)
    {
        CachedQuery query(
            store,
            QStringLiteral("SELECT e.pair, e.share * (SELECT reltuples FROM pg_class"
                           " WHERE oid = CAST('products' AS regclass))"
                           " FROM pg_stats s CROSS JOIN LATERAL unnest(CAST(CAST(s.most_common_elems AS text)"
                           " AS text[]), s.most_common_elem_freqs) AS e(pair, share)"
                           " WHERE s.schemaname = current_schema() AND s.tablename = 'products_search_pairs'"
                           " AND e.pair IS NOT NULL"));
        execQuery(query);
        QHash<QString, double> estimates;
        while (query.next())
            estimates.insert(query.value(0).toString(), query.value(1).toDouble());
        return estimates;
    }

    std::mutex m_mutex;
    int m_usesLeft = 0;
    QHash<QString, double> m_estimates;
};

QString pageEndKey(const QString &businessId, const QString &keyword, qint64 offset)
{
    // The id has a fixed length and the offset no line break: no two keys alike.
    return businessId + QLatin1Char('\n') + keyword + QLatin1Char('\n') + QString::number(offset);
}

// Inside [from, until), or from `from` on when there is no end.
QString rangeTest(const QString &column, bool bounded)
{
    return bounded ? QStringLiteral("%1 >= ? AND %1 < ?").arg(column) : QStringLiteral("%1 >= ?").arg(column);
}

void addRange(QVariantList &values, const QString &from, const std::optional<QString> &until)
{
    values.append(from);
    if (until)
        values.append(*until);
}

// The keyword anywhere, every character literal.
QString likePattern(const QString &keyword)
{
    return QLatin1Char('%') + ProductStore::likeLiteral(keyword) + QLatin1Char('%');
}

// One FTS5 phrase: every character literal but the double quote, which doubles.
QString trigramPhrase(const QString &keyword)
{
    QString phrase = keyword;
    phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + phrase + QLatin1Char('"');
}

} // namespace

ProductSearch::ProductSearch(const Store &store)
    : m_store(store)
{}

void ProductSearch::productsChanged()
{
    ++g_productsGeneration;
}

std::optional<QString> ProductSearch::prefixEnd(const QString &prefix)
{
    QList<uint> points = prefix.toUcs4();
    while (!points.isEmpty() && points.last() == kLastCodePoint)
        points.removeLast();
    if (points.isEmpty())
        return std::nullopt;
    uint &last = points.last();
    last = last + 1 == kSurrogatesStart ? kSurrogatesEnd + 1 : last + 1;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

QString ProductSearch::recordColumn() const
{
    return storedBytesColumn(m_store, QStringLiteral("p.record"));
}

namespace {

template<class Place>
PageEnds<Place> &pageEnds()
{
    static PageEnds<Place> ends;
    return ends;
}

} // namespace

QList<QByteArray> ProductSearch::page(const QString &businessId, const QString &keyword, qint64 offset, int limit) const
{
    if (keyword.isEmpty() || limit <= 0)
        return {};
    const quint64 generation = g_productsGeneration.load();
    const std::optional<Place> start = pageEnds<Place>().find(pageEndKey(businessId, keyword, offset));
    QList<Place> places;
    bool manyCandidates = start && start->manyCandidates;
    QList<QByteArray> records = readPage(businessId, keyword, start ? &*start : nullptr, start ? 0 : offset, limit,
                                         places, manyCandidates);
    // Where the page ends, and a row before (the tills ask one row more than
    // they show, to tell whether another page follows).
    for (qsizetype row = std::max<qsizetype>(0, places.size() - 2); row < places.size(); ++row) {
        Place end = places.at(row);
        end.manyCandidates = manyCandidates;
        pageEnds<Place>().keep(pageEndKey(businessId, keyword, offset + row + 1), end, generation);
    }
    return records;
}

QList<ListedProduct> ProductSearch::pageAfter(const QString &businessId, const QString &keyword,
                                              const std::optional<ListPlace> &after, int limit) const
{
    QList<ListedProduct> listed;
    if (keyword.isEmpty() || limit <= 0)
        return listed;
    std::optional<Place> start;
    if (after)
        start = Place{after->part, after->searchText, after->createdMs, after->id};
    QList<Place> places;
    bool manyCandidates = false;
    const QList<QByteArray> records = readPage(businessId, keyword, start ? &*start : nullptr, 0, limit, places,
                                               manyCandidates);
    listed.reserve(records.size());
    for (qsizetype row = 0; row < records.size(); ++row) {
        const Place &place = places.at(row);
        listed.append({records.at(row), ListPlace{place.part, place.searchText, place.createdMs, place.id}});
    }
    return listed;
}

QList<QByteArray> ProductSearch::readPage(const QString &businessId, const QString &keyword, const Place *start,
                                          qint64 skip, int limit, QList<Place> &places, bool &manyCandidates) const
{
    QList<QByteArray> records;
    const std::optional<QString> prefixUntil = prefixEnd(keyword);

    Window window{skip, limit};
    // The names that start with the keyword: one range of the name index, in
    // which the names equal to it come first (the line break after the name is
    // below every character a name holds).
    Part prefix{QStringLiteral("FROM products k WHERE k.business_id = ? AND ")
                    + rangeTest(QStringLiteral("k.search_text"), prefixUntil.has_value()),
                {businessId}};
    // A page after a place starts the range there: SQLite takes the first of two
    // lower bounds for the index range and walks from it.
    prefix.placeFromAt = prefix.values.size();
    addRange(prefix.values, keyword, prefixUntil);
    const int firstPart = start ? start->part : 0;

    if (m_store.isPostgres() && window.skip == 0) {
        // A page from the top or from where the last one ended: both parts in one
        // statement, which PostgreSQL stops once the page is full, as each
        // statement is a round trip to the server. (A keyword of digits asks its
        // index first, also when the names that start with it fill the page.
        // SQLite reads every part of such a statement: there the rest is read
        // only when the names that start with the keyword leave room for it.)
        QList<Part> parts;
        if (firstPart == 0)
            parts.append(prefix);
        if (const std::optional<Part> rest = restPart(businessId, keyword, prefixUntil, manyCandidates))
            parts.append(*rest);
        readTogether(parts, firstPart, start, window, records, places);
    } else {
        for (int part = firstPart; part < 2; ++part) {
            const Place *after = start && start->part == part ? start : nullptr;
            if (part == 0) {
                if (read(prefix, part, after, window, records, places))
                    break;
            } else if (const std::optional<Part> rest = restPart(businessId, keyword, prefixUntil, manyCandidates)) {
                read(*rest, part, after, window, records, places);
            }
        }
    }
    return records;
}

std::optional<ProductSearch::Part> ProductSearch::restPart(const QString &businessId, const QString &keyword,
                                                           const std::optional<QString> &prefixUntil,
                                                           bool &manyCandidates) const
{
    Part rest;
    rest.countable = false;
    const bool postgres = m_store.isPostgres();
    const QStringList grams = ProductNameSpans::keywordGrams(keyword);
    if (!grams.isEmpty() && postgres) {
        // The same walk as below, in a function of the schema's (see its migration);
        // read() puts in where it starts and how many rows it reads.
        rest.from = QStringLiteral("FROM product_span_walk(?, ?, CAST(? AS text[]), ?, ?, ?, ?, ?, ?, ?) k WHERE true");
        rest.values << businessId << grams.first() << ProductNameSpans::arrayLiteral(grams.mid(1)) << keyword << keyword
                    << (prefixUntil ? QVariant(*prefixUntil) : QVariant(QMetaType(QMetaType::QString)));
        rest.afterAt = rest.values.size();
        rest.values << QVariant(QMetaType(QMetaType::QString)) << QVariant(QMetaType(QMetaType::LongLong))
                    << QVariant(QMetaType(QMetaType::QString));
        rest.values << 0;
        return rest;
    }
    if (!grams.isEmpty()) {
        // On SQLite: the spans that hold the keyword's grams, in name order off the gram index,
        // and in each the name index over the span's range, the keyword deciding.
        // The walk starts at the span that holds where it starts (the first, '').
        rest.from = QStringLiteral(
            "FROM product_span_grams g CROSS JOIN product_name_spans s CROSS JOIN products k"
            " INDEXED BY products_by_name"
            " WHERE g.business_id = ? AND g.gram = ? AND g.start_text >= (SELECT max(n.start_text)"
            " FROM product_name_spans n WHERE n.business_id = ? AND n.start_text <= ?)"
            " AND s.business_id = g.business_id AND s.start_text = g.start_text");
        rest.values << businessId << grams.first() << businessId;
        rest.placeFromAt = int(rest.values.size());
        rest.values << requiredText(QStringLiteral(""));
        for (qsizetype i = 1; i < grams.size(); ++i) {
            rest.from += QStringLiteral(
                " AND EXISTS (SELECT 1 FROM product_span_grams h WHERE"
                " h.business_id = g.business_id AND h.gram = ? AND h.start_text = g.start_text)");
            rest.values << grams.at(i);
        }
        rest.from += QStringLiteral(" AND k.business_id = s.business_id AND k.search_text >= s.start_text"
                                    " AND k.search_text <= s.last_text AND instr(k.search_text, ?) > 0");
        rest.values << keyword;
        rest.order = QStringLiteral("g.start_text, ");
        rest.from += QStringLiteral(" AND NOT (") + rangeTest(QStringLiteral("k.search_text"), prefixUntil.has_value())
            + QLatin1Char(')');
        addRange(rest.values, keyword, prefixUntil);
        return rest;
    }
    const bool pairs = keyword.toUcs4().size() <= 2;
    if (postgres && pairs && !manyCandidates) {
        static CommonPairs common;
        manyCandidates = common.isCommon(m_store, keyword);
    }
    QString keys;
    if (!manyCandidates) {
        // Up to one more than "few", not all of them: enough to tell, and the keys
        // of those few, in one question to the index. Every business's products
        // count, as the indexes hold them all.
        CachedQuery candidates(
            m_store,
            postgres
                ? (pairs ? QStringLiteral("SELECT count(*), array_agg(id) FROM (SELECT id FROM products WHERE"
                                          " product_search_pairs(search_text) @> ARRAY[CAST(? AS text)] LIMIT ?) c")
                         : QStringLiteral("SELECT count(*), array_agg(id) FROM (SELECT id FROM products"
                                          " WHERE search_text LIKE ? ESCAPE '\\' LIMIT ?) c"))
                : (pairs ? QStringLiteral("SELECT count(*), json_group_array(search_key) FROM"
                                          " (SELECT search_key FROM product_pairs WHERE pair = ? LIMIT ?) c")
                         : QStringLiteral("SELECT count(*), json_group_array(rowid) FROM (SELECT rowid FROM"
                                          " product_trigrams WHERE product_trigrams MATCH ? LIMIT ?) c")));
        // Only a keyword of digits comes here (see ProductNameSpans): a part of a
        // barcode, whose leading digits (a maker's prefix, runs of zeros) many
        // barcodes share. Both trigram indexes read every trigram's list of
        // products to match: they are asked for the last five digits, fewer and
        // rarer trigrams, a superset of the matches that the keyword itself then
        // narrows.
        const QString tail = keyword.right(kTrigramTail);
        candidates.addBindValue(pairs ? keyword : postgres ? likePattern(tail) : trigramPhrase(tail));
        candidates.addBindValue(kFewCandidates + 1);
        execQuery(candidates);
        const qint64 found = candidates.next() ? candidates.value(0).toLongLong() : 0;
        if (found == 0)
            return std::nullopt;
        keys = candidates.value(1).toString();
        manyCandidates = found > kFewCandidates;
    }
    if (!manyCandidates) {
        // Few products to put in order: those the index found, the keyword itself deciding.
        if (postgres) {
            rest.from = QStringLiteral("FROM products k WHERE k.id = ANY (CAST(? AS text[])) AND k.business_id = ?"
                                       " AND strpos(k.search_text, ?) > 0");
        } else {
            rest.from = QStringLiteral("FROM json_each(?) c CROSS JOIN products k ON k.search_key = c.value"
                                       " WHERE k.business_id = ? AND instr(k.search_text, ?) > 0");
        }
        rest.values << keys << businessId << keyword;
    } else {
        // Many: the name index in order, the keyword as a plain substring test on
        // each entry, until the page is full.
        rest.from = postgres
            ? QStringLiteral("FROM products k WHERE k.business_id = ? AND strpos(k.search_text, ?) > 0")
            : QStringLiteral("FROM products k INDEXED BY products_by_name WHERE k.business_id = ?"
                             " AND instr(k.search_text, ?) > 0");
        rest.values << businessId << keyword;
    }
    // Held anywhere but at the start: outside the range of the names that start with it.
    rest.from += QStringLiteral(" AND NOT (") + rangeTest(QStringLiteral("k.search_text"), prefixUntil.has_value())
        + QLatin1Char(')');
    addRange(rest.values, keyword, prefixUntil);
    return rest;
}

QVariantList ProductSearch::valuesOf(const Part &part, const Place *after, qint64 rows)
{
    QVariantList values = part.values;
    if (after && part.placeFromAt >= 0)
        values[part.placeFromAt] = after->searchText;
    if (part.afterAt >= 0) {
        if (after) {
            values[part.afterAt] = after->searchText;
            values[part.afterAt + 1] = after->createdMs;
            values[part.afterAt + 2] = after->id;
        }
        values[part.afterAt + 3] = rows;
    }
    if (after && part.afterAt < 0) {
        values << after->searchText << after->searchText << after->searchText << after->createdMs << after->createdMs
               << after->id;
    }
    return values;
}

QString ProductSearch::rowsOf(const Part &part, const Place *after)
{
    return QStringLiteral("SELECT k.id, k.search_text, k.created_ms %1 ORDER BY %2k.search_text, k.created_ms DESC,"
                          " k.id DESC")
        .arg(after && part.afterAt < 0 ? part.from + afterPlace() : part.from, part.order);
}

void ProductSearch::takeRow(const QSqlQuery &query, int part, Window &window, QList<QByteArray> &records,
                            QList<Place> &places)
{
    const QVariant record = query.value(0);
    records.append(record.typeId() == QMetaType::QByteArray ? record.toByteArray() : record.toString().toUtf8());
    places.append({part, query.value(1).toString(), query.value(2).toLongLong(), query.value(3).toString()});
    --window.wanted;
}

void ProductSearch::readTogether(const QList<Part> &parts, int firstPart, const Place *after, Window &window,
                                 QList<QByteArray> &records, QList<Place> &places) const
{
    if (parts.isEmpty())
        return;
    // Each part's rows up to the page, one after the other, up to the page: a
    // later part is not read once the page is full.
    QStringList arms;
    QVariantList values;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Place *from = i == 0 ? after : nullptr;
        arms.append(QStringLiteral("SELECT * FROM (SELECT %1 AS part, page.* FROM (%2 LIMIT ?) page) a%1")
                        .arg(QString::number(firstPart + i), rowsOf(parts.at(i), from)));
        values << valuesOf(parts.at(i), from, window.wanted) << window.wanted;
    }
    values << window.wanted;
    CachedQuery query(m_store,
                      QStringLiteral("SELECT %1, page.search_text, page.created_ms, page.id, page.part FROM"
                                     " (%2 LIMIT ?) page JOIN products p ON p.id = page.id"
                                     " ORDER BY page.part, page.search_text, page.created_ms DESC, page.id DESC")
                          .arg(recordColumn(), arms.join(QStringLiteral(" UNION ALL "))));
    for (const QVariant &value : std::as_const(values))
        query.addBindValue(value);
    execQuery(query);
    while (query.next())
        takeRow(query, query.value(4).toInt(), window, records, places);
}

qint64 ProductSearch::countUpTo(const Part &part, qint64 atMost) const
{
    CachedQuery query(m_store, QStringLiteral("SELECT count(*) FROM (SELECT 1 %1 LIMIT ?) c").arg(part.from));
    for (const QVariant &value : part.values)
        query.addBindValue(value);
    query.addBindValue(atMost);
    execQuery(query);
    return query.next() ? query.value(0).toLongLong() : 0;
}

bool ProductSearch::read(const Part &part, int partIndex, const Place *after, Window &window,
                         QList<QByteArray> &records, QList<Place> &places) const
{
    if (window.skip > 0 && part.countable) {
        // The page starts past this part: only its size matters.
        const qint64 rows = countUpTo(part, window.skip);
        if (rows < window.skip) {
            window.skip -= rows;
            return false;
        }
    }
    CachedQuery query(m_store, pageStatement(recordColumn(), rowsOf(part, after)));
    for (const QVariant &value : valuesOf(part, after, window.skip + window.wanted))
        query.addBindValue(value);
    query.addBindValue(window.wanted);
    query.addBindValue(window.skip);
    execQuery(query);
    while (query.next())
        takeRow(query, partIndex, window, records, places);
    window.skip = 0;
    return window.wanted <= 0;
}

} // namespace svc
