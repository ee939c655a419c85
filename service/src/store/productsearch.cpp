#include "store/productsearch.h"

#include <QVariant>

#include "store/productstore.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

// Between name and barcode in search_text, below every character a name holds:
// the names equal to a keyword are the search texts that start with it and this.
constexpr char16_t kSeparator = u'\n';
constexpr char16_t kAfterSeparator = u'\v';

constexpr uint kLastCodePoint = 0x10FFFF;
constexpr uint kSurrogatesStart = 0xD800;
constexpr uint kSurrogatesEnd = 0xDFFF;

// The rows of `from` in the listing's order, up to the page: the records of the
// page's rows only are read, the rest stays in the index.
QString pageStatement(const QString &recordColumn, const QString &from)
{
    return QStringLiteral("SELECT %1 FROM (SELECT k.id, k.search_text, k.created_ms %2"
                          " ORDER BY k.search_text, k.created_ms DESC, k.id DESC LIMIT ? OFFSET ?) page"
                          " JOIN products p ON p.id = page.id"
                          " ORDER BY page.search_text, page.created_ms DESC, page.id DESC")
        .arg(recordColumn, from);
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

QList<QByteArray> ProductSearch::page(const QString &businessId, const QString &keyword, qint64 offset, int limit) const
{
    QList<QByteArray> records;
    if (keyword.isEmpty() || limit <= 0)
        return records;
    const QString exactFrom = keyword + kSeparator;
    const QString exactUntil = keyword + kAfterSeparator;
    const std::optional<QString> prefixUntil = prefixEnd(keyword);

    const Part exact{QStringLiteral("FROM products k WHERE k.business_id = ? AND ")
                         + rangeTest(QStringLiteral("k.search_text"), true),
                     {businessId, exactFrom, exactUntil}};
    // A name that starts with the keyword and is not the keyword itself.
    Part prefix{QStringLiteral("FROM products k WHERE k.business_id = ? AND ")
                    + rangeTest(QStringLiteral("k.search_text"), prefixUntil.has_value())
                    + QStringLiteral(" AND NOT (k.search_text >= ? AND k.search_text < ?)"),
                {businessId}};
    addRange(prefix.values, keyword, prefixUntil);
    prefix.values << exactFrom << exactUntil;

    Window window{offset, limit};
    if (read(exact, window, records) || read(prefix, window, records))
        return records;
    read(restPart(businessId, keyword, prefixUntil), window, records);
    return records;
}

ProductSearch::Part ProductSearch::restPart(const QString &businessId, const QString &keyword,
                                            const std::optional<QString> &prefixUntil) const
{
    Part rest;
    rest.countable = false;
    const bool postgres = m_store.isPostgres();
    if (keyword.toUcs4().size() >= 3 && hasFewCandidates(keyword)) {
        // Few products to put in order: found through the trigram index, the keyword
        // itself deciding.
        if (postgres) {
            rest.from = QStringLiteral("FROM products k WHERE k.business_id = ? AND k.search_text LIKE ? ESCAPE '\\'");
            rest.values << businessId << likePattern(keyword);
        } else {
            rest.from = QStringLiteral(
                "FROM product_trigrams s CROSS JOIN products k ON k.search_key = s.rowid"
                " WHERE product_trigrams MATCH ? AND k.business_id = ? AND instr(k.search_text, ?) > 0");
            rest.values << trigramPhrase(keyword) << businessId << keyword;
        }
    } else {
        // Many, or a keyword too short for trigrams: the name index in order, the
        // keyword as a plain substring test on each entry, until the page is full.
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

bool ProductSearch::hasFewCandidates(const QString &keyword) const
{
    // Up to one more than "few", not all of them: enough to tell. Every business's
    // products count, as the trigram index holds them all.
    const bool postgres = m_store.isPostgres();
    CachedQuery query(
        m_store,
        postgres ? QStringLiteral(
            "SELECT count(*) FROM (SELECT 1 FROM products WHERE search_text LIKE ? ESCAPE '\\' LIMIT ?) c")
                 : QStringLiteral(
                     "SELECT count(*) FROM (SELECT 1 FROM product_trigrams WHERE product_trigrams MATCH ? LIMIT ?) c"));
    query.addBindValue(postgres ? likePattern(keyword) : trigramPhrase(keyword));
    query.addBindValue(kFewCandidates + 1);
    execQuery(query);
    return query.next() && query.value(0).toLongLong() <= kFewCandidates;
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

bool ProductSearch::read(const Part &part, Window &window, QList<QByteArray> &records) const
{
    if (window.skip > 0 && part.countable) {
        // The page starts past this part: only its size matters.
        const qint64 rows = countUpTo(part, window.skip);
        if (rows < window.skip) {
            window.skip -= rows;
            return false;
        }
    }
    CachedQuery query(m_store, pageStatement(recordColumn(), part.from));
    for (const QVariant &value : part.values)
        query.addBindValue(value);
    query.addBindValue(window.wanted);
    query.addBindValue(window.skip);
    execQuery(query);
    const QList<QByteArray> read = ProductStore::recordTextsOf(query);
    records += read;
    window.wanted -= int(read.size());
    window.skip = 0;
    return window.wanted <= 0;
}

} // namespace svc
