#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include "store/productstore.h"

namespace svc {

class Store;

// The keyword search of one business's products, in the order the tills list it:
// names equal to the keyword, then names that start with it, then the other
// names and barcodes that hold it, each by name (then newest first). The keyword
// is lowered text matched literally inside the lowered search text.
//
// The first two are one range of the name index (a name equal to the keyword
// sorts first among those that start with it). The rest is a walk of the name
// index over the name spans that hold the keyword's grams (ProductNameSpans),
// or, for a keyword of digits only, the products that the trigram index (three
// characters or more) or the index of characters and pairs (one or two) finds
// when they are few, and a walk of the whole name index when they are many. No
// read sorts more than a bounded number of rows, however many products match.
//
// The tills page through a keyword in order: where a page ended is kept (by
// business, keyword and the place in the list), and the next page starts there
// instead of walking past every match before it. What is kept is forgotten when
// the process changes a product. A page asked after a place (pageAfter) starts
// there itself and keeps nothing.
class ProductSearch
{
public:
    // A keyword an index finds on no more products than this has its last part
    // read from those products; with more, the name index is walked.
    static constexpr int kFewCandidates = 400;

    explicit ProductSearch(const Store &store);

    // The stored record texts of the page that starts `offset` matches in and
    // holds up to `limit`.
    QList<QByteArray> page(const QString &businessId, const QString &keyword, qint64 offset, int limit) const;
    // Up to `limit` matches after the place (from the first when none), with their places.
    QList<ListedProduct> pageAfter(const QString &businessId, const QString &keyword,
                                   const std::optional<ListPlace> &after, int limit) const;

    // A product was stored, changed or removed: the pages' ends kept so far may
    // no longer be where their page numbers put them.
    static void productsChanged();

    // The smallest text greater than every text that starts with `prefix`,
    // none when no text is (the prefix is all U+10FFFF).
    static std::optional<QString> prefixEnd(const QString &prefix);

private:
    // One part of the order: the FROM and WHERE text of its rows (products as
    // "k", the business among the values) and the values it takes.
    struct Part
    {
        QString from;
        QVariantList values;
        bool countable = true; // a later part follows it
        // Put before the order by name: the walk over name spans goes span by span.
        QString order;
        // The value that a page starting after a place takes that place's search
        // text for (a lower bound of the part's range), if any.
        qsizetype placeFromAt = -1;
        // Where a part that starts after the place itself takes it (its search
        // text, creation time and id) and then how many rows it reads, if any.
        qsizetype afterAt = -1;
    };
    // What is left of the page while its parts are read.
    struct Window
    {
        qint64 skip = 0;
        int wanted = 0;
    };
    // A row's place in the order: its part and its sort key.
    struct Place
    {
        int part = 0;
        QString searchText;
        qint64 createdMs = 0;
        QString id;
        // The last part's index found the keyword on many products: the pages
        // after it walk the name index without asking it again. (Few or none
        // are asked again: another process may have stored a product since.)
        bool manyCandidates = false;
    };

    // Reads the page that starts after `start` (when given) and then `skip`
    // matches in, with the places of its rows.
    QList<QByteArray> readPage(const QString &businessId, const QString &keyword, const Place *start, qint64 skip,
                               int limit, QList<Place> &places, bool &manyCandidates) const;
    // Reads the page's share of `part` (after `after`, when given) into
    // `records` and their places; true once the page is full.
    bool read(const Part &part, int partIndex, const Place *after, Window &window, QList<QByteArray> &records,
              QList<Place> &places) const;
    // Reads the page from the parts, the first of them numbered `firstPart` and
    // read after `after` when given, in one statement.
    void readTogether(const QList<Part> &parts, int firstPart, const Place *after, Window &window,
                      QList<QByteArray> &records, QList<Place> &places) const;
    // The part's rows in its order (after `after`, when given), and the values
    // they take when the part reads up to `rows` rows.
    static QString rowsOf(const Part &part, const Place *after);
    static QVariantList valuesOf(const Part &part, const Place *after, qint64 rows);
    // The page's row the statement is on (record, search text, creation time,
    // id), of `part`.
    static void takeRow(const QSqlQuery &query, int part, Window &window, QList<QByteArray> &records,
                        QList<Place> &places);
    // How many rows the part has, counted up to `atMost`.
    qint64 countUpTo(const Part &part, qint64 atMost) const;
    // The last part: a walk of the name spans, of the name index, or the few
    // candidates an index finds; none when an index finds no product at all.
    std::optional<Part> restPart(const QString &businessId, const QString &keyword,
                                 const std::optional<QString> &prefixUntil, bool &manyCandidates) const;
    QString recordColumn() const;

    const Store &m_store;
};

} // namespace svc
