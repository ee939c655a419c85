#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace svc {

// A business's products in the keyword search's order (search_text) cut into
// spans of consecutive names, each with the characters, pairs and trigrams its
// products' search texts hold ("grams"). The grams are kept by gram, then span:
// the spans that may hold a keyword are a range of that index, in name order,
// so a keyword's walk of the name index reads only those spans' entries, and
// a keyword no name holds reads nothing at all.
//
// A span starts at its first product's search_text (the business's first span
// at the empty text, before every name) and ends at last_text, at least the
// greatest search_text in it and below the next span's start: the spans'
// ranges never overlap and together hold every product of the business.
// Products of one search_text are never cut apart. A product that leaves (an
// edit of its name, a delete) leaves its grams behind until the span is
// gathered again, which only makes a walk look into the span; a span is
// gathered again once as many have left as a span holds. Kept in step by every
// insert, edit and delete, in the same write transaction.
//
// Grams of digits only are not kept (a barcode's digits would fill every span
// with them), nor grams across the line break between name and barcode, which
// no keyword holds: a keyword of digits only is not looked up here.
class ProductNameSpans
{
public:
    // Products a span is cut at; a span that grows past twice this is cut again.
    static constexpr qint64 kSpanSize = 64;

    explicit ProductNameSpans(QSqlDatabase db);

    // After the product was inserted (or renamed to this text).
    void added(const QString &businessId, const QString &searchText);
    // After the product was deleted (or renamed from this text).
    void removed(const QString &businessId, const QString &searchText);
    // The business's spans cut afresh from its products: after many were added at once.
    void rebuild(const QString &businessId);

    // The grams a span keeps of a product's search text.
    static QSet<QString> gramsOf(const QString &searchText);
    // Up to three grams that every text holding the keyword holds, the first
    // of them the one to range over; none for a keyword of digits only.
    static QStringList keywordGrams(const QString &keyword);
    // A PostgreSQL array literal of the texts, for a value cast to text[].
    static QString arrayLiteral(const QStringList &texts);

private:
    QSqlDatabase m_db;
};

// Migration step: cuts the products stored before name spans were kept into spans.
void backfillProductNameSpans(const QSqlDatabase &db);

} // namespace svc
