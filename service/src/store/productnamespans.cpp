#include "store/productnamespans.h"

#include <algorithm>
#include <optional>

#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <nlohmann/json.hpp>

#include "store/sqlquery.h"

namespace svc {

namespace {

constexpr qint64 kLargestSpan = 2 * ProductNameSpans::kSpanSize;
constexpr char32_t kSeparator = U'\n';

bool isPostgres(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

bool isGram(const char32_t *points, qsizetype length)
{
    const char32_t *end = points + length;
    return std::find(points, end, kSeparator) == end
        && std::any_of(points, end, [](char32_t c) { return c < U'0' || c > U'9'; });
}

// The grams as one bound value: a JSON array for SQLite's json_each(), an
// array literal for PostgreSQL's unnest().
QString listValue(const QSqlDatabase &db, const QSet<QString> &grams)
{
    if (!isPostgres(db)) {
        nlohmann::json list = nlohmann::json::array();
        for (const QString &gram : grams)
            list.push_back(gram.toStdString());
        return QString::fromStdString(list.dump());
    }
    return ProductNameSpans::arrayLiteral(QStringList(grams.cbegin(), grams.cend()));
}

void keepGrams(const QSqlDatabase &db, const QString &businessId, const QString &startText, const QSet<QString> &grams)
{
    if (grams.isEmpty())
        return;
    QSqlQuery insert = preparedQuery(
        db,
        isPostgres(db) ? QStringLiteral("INSERT INTO product_span_grams (business_id, gram, start_text)"
                                        " SELECT ?, g, ? FROM unnest(CAST(? AS text[])) AS g ON CONFLICT DO NOTHING")
                       : QStringLiteral("INSERT OR IGNORE INTO product_span_grams (business_id, gram, start_text)"
                                        " SELECT ?, value, ? FROM json_each(?)"));
    insert.addBindValue(businessId);
    insert.addBindValue(requiredText(startText));
    insert.addBindValue(listValue(db, grams));
    execQuery(insert);
}

struct Span
{
    QString startText;
    QString lastText;
    qint64 products = 0;
    qint64 stale = 0;
};

// The span whose range holds the text: the last that starts at or before it.
std::optional<Span> spanOf(const QSqlDatabase &db, const QString &businessId, const QString &searchText)
{
    QSqlQuery query = preparedQuery(
        db,
        QStringLiteral("SELECT start_text, last_text, products, stale FROM product_name_spans"
                       " WHERE business_id = ? AND start_text <= ? ORDER BY start_text DESC LIMIT 1"));
    query.addBindValue(businessId);
    query.addBindValue(requiredText(searchText));
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return Span{query.value(0).toString(), query.value(1).toString(), query.value(2).toLongLong(),
                query.value(3).toLongLong()};
}

void dropSpan(const QSqlDatabase &db, const QString &businessId, const QString &startText)
{
    QSqlQuery grams = preparedQuery(
        db, QStringLiteral("DELETE FROM product_span_grams WHERE business_id = ? AND start_text = ?"));
    grams.addBindValue(businessId);
    grams.addBindValue(requiredText(startText));
    execQuery(grams);
    QSqlQuery row = preparedQuery(
        db, QStringLiteral("DELETE FROM product_name_spans WHERE business_id = ? AND start_text = ?"));
    row.addBindValue(businessId);
    row.addBindValue(requiredText(startText));
    execQuery(row);
}

struct Cut
{
    QString startText;
    QString lastText;
    qint64 products = 0;
    QSet<QString> grams;
};

// Cuts the search texts `select` gives in the search's order into spans, the
// first starting at `firstStart`; a text equal to the one before stays in its span.
QList<Cut> cutTexts(QSqlQuery &select, const QString &firstStart)
{
    QList<Cut> cuts;
    QString previous;
    while (select.next()) {
        const QString text = select.value(0).toString();
        if (cuts.isEmpty())
            cuts.append({firstStart, text, 0, {}});
        else if (cuts.last().products >= ProductNameSpans::kSpanSize && text != previous)
            cuts.append({text, text, 0, {}});
        Cut &cut = cuts.last();
        ++cut.products;
        cut.lastText = text;
        if (text != previous)
            cut.grams.unite(ProductNameSpans::gramsOf(text));
        previous = text;
    }
    return cuts;
}

void storeCut(const QSqlDatabase &db, const QString &businessId, const Cut &cut)
{
    QSqlQuery insert = preparedQuery(db,
                                     QStringLiteral("INSERT INTO product_name_spans (business_id, start_text,"
                                                    " last_text, products, stale) VALUES (?, ?, ?, ?, 0)"));
    insert.addBindValue(businessId);
    insert.addBindValue(requiredText(cut.startText));
    insert.addBindValue(requiredText(cut.lastText));
    insert.addBindValue(cut.products);
    execQuery(insert);
    keepGrams(db, businessId, cut.startText, cut.grams);
}

void rebuildBusiness(const QSqlDatabase &db, const QString &businessId)
{
    QSqlQuery grams = preparedQuery(db, QStringLiteral("DELETE FROM product_span_grams WHERE business_id = ?"));
    grams.addBindValue(businessId);
    execQuery(grams);
    QSqlQuery spans = preparedQuery(db, QStringLiteral("DELETE FROM product_name_spans WHERE business_id = ?"));
    spans.addBindValue(businessId);
    execQuery(spans);

    QSqlQuery select = preparedQuery(
        db, QStringLiteral("SELECT search_text FROM products WHERE business_id = ? ORDER BY search_text"));
    select.addBindValue(businessId);
    execQuery(select);
    QList<Cut> cuts = cutTexts(select, QStringLiteral(""));
    // A business without products keeps no spans: its first product cuts them.
    for (const Cut &cut : std::as_const(cuts))
        storeCut(db, businessId, cut);
}

// The span's products cut again into spans of kSpanSize, their grams gathered
// afresh: after it grew too long, or many of its products left.
void recut(const QSqlDatabase &db, const QString &businessId, const Span &span)
{
    QSqlQuery select = preparedQuery(db,
                                     QStringLiteral("SELECT search_text FROM products WHERE business_id = ?"
                                                    " AND search_text >= ? AND search_text <= ? ORDER BY search_text"));
    select.addBindValue(businessId);
    select.addBindValue(requiredText(span.startText));
    select.addBindValue(requiredText(span.lastText));
    execQuery(select);
    QList<Cut> cuts = cutTexts(select, span.startText);
    // The business's first span stays even when empty, so that every text has a
    // span to go to; another span left empty goes, its range falling to the
    // span before it.
    if (cuts.isEmpty() && span.startText.isEmpty())
        cuts.append({span.startText, span.startText, 0, {}});
    dropSpan(db, businessId, span.startText);
    for (const Cut &cut : std::as_const(cuts))
        storeCut(db, businessId, cut);
}

QString textOf(const char32_t *points, qsizetype length)
{
    return QString::fromUcs4(points, length);
}

} // namespace

ProductNameSpans::ProductNameSpans(QSqlDatabase db)
    : m_db(std::move(db))
{}

QSet<QString> ProductNameSpans::gramsOf(const QString &searchText)
{
    const QList<uint> points = searchText.toUcs4();
    const auto *at = reinterpret_cast<const char32_t *>(points.constData());
    const qsizetype length = points.size();
    QSet<QString> grams;
    for (qsizetype i = 0; i < length; ++i) {
        for (qsizetype n = 1; n <= 3 && i + n <= length; ++n) {
            if (isGram(at + i, n))
                grams.insert(textOf(at + i, n));
        }
    }
    return grams;
}

QStringList ProductNameSpans::keywordGrams(const QString &keyword)
{
    const QList<uint> points = keyword.toUcs4();
    const auto *at = reinterpret_cast<const char32_t *>(points.constData());
    const qsizetype length = points.size();
    if (length <= 2)
        return length > 0 && isGram(at, length) ? QStringList{keyword} : QStringList();
    QStringList trigrams;
    for (qsizetype i = 0; i + 3 <= length; ++i) {
        if (isGram(at + i, 3))
            trigrams.append(textOf(at + i, 3));
    }
    if (trigrams.isEmpty())
        return {};
    // The first, the last and one between: spread over the keyword, so that a
    // span holding all three likely holds the keyword.
    QStringList chosen;
    for (const qsizetype i : {qsizetype(0), trigrams.size() - 1, trigrams.size() / 2}) {
        if (!chosen.contains(trigrams.at(i)))
            chosen.append(trigrams.at(i));
    }
    return chosen;
}

QString ProductNameSpans::arrayLiteral(const QStringList &texts)
{
    QString literal = QStringLiteral("{");
    for (const QString &text : texts) {
        if (literal.size() > 1)
            literal += QLatin1Char(',');
        QString quoted = text;
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
        literal += QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return literal + QLatin1Char('}');
}

void ProductNameSpans::added(const QString &businessId, const QString &searchText)
{
    const std::optional<Span> span = spanOf(m_db, businessId, searchText);
    if (!span) {
        rebuildBusiness(m_db, businessId);
        return;
    }
    QSqlQuery count = preparedQuery(m_db,
                                    QStringLiteral("UPDATE product_name_spans SET products = products + 1,"
                                                   " last_text = CASE WHEN last_text < ? THEN ? ELSE last_text END"
                                                   " WHERE business_id = ? AND start_text = ?"));
    count.addBindValue(requiredText(searchText));
    count.addBindValue(requiredText(searchText));
    count.addBindValue(businessId);
    count.addBindValue(requiredText(span->startText));
    execQuery(count);
    keepGrams(m_db, businessId, span->startText, gramsOf(searchText));
    if (span->products + 1 > kLargestSpan) {
        Span grown = *span;
        grown.lastText = std::max(span->lastText, searchText,
                                  [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
        recut(m_db, businessId, grown);
    }
}

void ProductNameSpans::removed(const QString &businessId, const QString &searchText)
{
    const std::optional<Span> span = spanOf(m_db, businessId, searchText);
    if (!span)
        return;
    const qint64 products = std::max<qint64>(0, span->products - 1);
    if (products == 0 || span->stale + 1 >= kSpanSize) {
        recut(m_db, businessId, *span);
        return;
    }
    QSqlQuery count = preparedQuery(m_db,
                                    QStringLiteral("UPDATE product_name_spans SET products = ?, stale = stale + 1"
                                                   " WHERE business_id = ? AND start_text = ?"));
    count.addBindValue(products);
    count.addBindValue(businessId);
    count.addBindValue(requiredText(span->startText));
    execQuery(count);
}

void ProductNameSpans::rebuild(const QString &businessId)
{
    rebuildBusiness(m_db, businessId);
}

void backfillProductNameSpans(const QSqlDatabase &db)
{
    QSqlQuery businesses = preparedQuery(db, QStringLiteral("SELECT DISTINCT business_id FROM products"));
    execQuery(businesses);
    QStringList ids;
    while (businesses.next())
        ids.append(businesses.value(0).toString());
    for (const QString &businessId : std::as_const(ids))
        rebuildBusiness(db, businessId);
}

} // namespace svc
