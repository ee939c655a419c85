/*
 * Keeps one business's products as rows that hold looked-up columns beside the whole record as
 * JSON text, and lists them newest first, by name, by keyword or by expiry day. The paged listings
 * hand on the stored text unparsed, while single look-ups and byName parse it. Keyword searches go
 * to ProductSearch. The creation-time spans and the name spans must match the table, so insert,
 * update and remove adjust them beside the row and tell ProductSearch that products changed. No
 * transaction is opened here: the caller's must cover a whole call, or a row and its spans could
 * part.
 */
#include "store/productstore.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include "store/productnamespans.h"
#include "store/productsearch.h"
#include "store/newestfirstpages.h"
#include "store/sqlquery.h"
#include "store/store.h"

namespace svc {

namespace {

// Between name and barcode in search_text; names hold no control characters.
constexpr QChar kSearchSeparator = QLatin1Char('\n');

// A product named "milk" with barcode "AB1" gives "milk\nab1", and one without a barcode still
// ends in the separator. The line feed sorts below the space and every printable character, so
// "milk" comes before "milk shake" whatever its barcode is. It also keeps a keyword without a line
// feed from matching across the end of the name and the start of the barcode.
QString searchTextOf(const ProductRow &row)
{
    return row.nameLower + kSearchSeparator + row.barcode.toLower();
}

// Dates are kept as ISO text, whose text order is the order of the days. Without a date the column
// gets a null typed as text, which no range comparison matches, so expiring() never lists such a
// product.
QVariant nullableDate(const std::optional<QDate> &date)
{
    return date ? QVariant(date->toString(Qt::ISODate)) : QVariant(QMetaType(QMetaType::QString));
}

} // namespace

// The first key that differs decides, and equal places give false both ways round. Creation time
// and id run downwards: with part and text equal, a product created at 1000 lists after one
// created at 2000.
bool listsAfter(const ListPlace &later, const ListPlace &earlier)
{
    if (later.part != earlier.part)
        return later.part > earlier.part;
    // QString compares UTF-16 units, which gives another order beyond U+FFFF. U+1F600 begins with
    // the unit D83D, below U+FF5E, but its UTF-8 begins with F0, above the EF of U+FF5E, so the
    // bytes put it after.
    if (later.searchText != earlier.searchText) {
        // As both databases compare the column: by its UTF-8 bytes.
        return later.searchText.toUtf8() > earlier.searchText.toUtf8();
    }
    if (later.createdMs != earlier.createdMs)
        return later.createdMs < earlier.createdMs;
    return later.id < earlier.id;
}

// Only a reference is kept, so the Store must outlive this object.
ProductStore::ProductStore(Store &store)
    : m_store(store)
{}

QSqlDatabase ProductStore::database() const
{
    return m_store.database();
}

// For example, "5%_a" becomes "5\%\_a".
QString ProductStore::likeLiteral(const QString &text)
{
    QString escaped;
    // Room for four escapes; a text with more of them just makes the string grow.
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        // The backslash is escaped as well, or one at the end of the text would take away the
        // meaning of whatever the pattern puts after it.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

// The business is part of the condition, so an id of another business gives nothing, just as an
// unknown id does.
std::optional<Json> ProductStore::find(const QString &businessId, const QString &id) const
{
    CachedQuery query(m_store, QStringLiteral("SELECT record FROM products WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "product");
}

// The barcode is compared as given, not lowered as it is inside search_text. The order makes the
// answer definite, the newest product, should several rows match.
std::optional<Json> ProductStore::findByBarcode(const QString &businessId, const QString &barcode) const
{
    CachedQuery query(m_store,
                      QStringLiteral("SELECT record FROM products WHERE business_id = ? AND barcode = ?"
                                     " ORDER BY created_ms DESC, id DESC LIMIT 1"));
    query.addBindValue(businessId);
    query.addBindValue(barcode);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return parseStoredObject(query.value(0).toString(), "product");
}

// Runs one prepared statement again for each id. The result keeps the order of `ids`, and an
// absent id given twice is listed twice.
QStringList ProductStore::missing(const QString &businessId, const QStringList &ids) const
{
    QStringList absent;
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("SELECT 1 FROM products WHERE business_id = ? AND id = ?"));
    for (const QString &id : ids) {
        query.bindValue(0, businessId);
        query.bindValue(1, id);
        execQuery(query);
        if (!query.next())
            absent.append(id);
        // A found row leaves the statement short of its end; finish() releases it before the next
        // values are bound.
        query.finish();
    }
    return absent;
}

QString ProductStore::recordColumn() const
{
    return storedBytesColumn(m_store, QStringLiteral("record"));
}

QList<QByteArray> ProductStore::recordTextsOf(QSqlQuery &query)
{
    QList<QByteArray> records;
    eachStoredText(query, [&records](QByteArray text) { records.append(std::move(text)); });
    return records;
}

// Hands the texts to `each` without gathering them in a list or parsing them, which suits a report
// over a whole stock better than byName does.
void ProductStore::eachTextByName(const QString &businessId, const std::function<void(QByteArray)> &each) const
{
    CachedQuery query(
        m_store,
        QStringLiteral("SELECT %1 FROM products WHERE business_id = ? ORDER BY search_text, created_ms, id")
            .arg(recordColumn()));
    query.addBindValue(businessId);
    execQuery(query);
    eachStoredText(query, each);
}

// Products with the same name and barcode come oldest first, the other way round from the
// newest-first listing. All the parsed records are held at once.
QList<Json> ProductStore::byName(const QString &businessId) const
{
    // search_text starts with the lowered name, so its index gives the order.
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("SELECT record FROM products WHERE business_id = ? ORDER BY search_text, created_ms, id"));
    query.addBindValue(businessId);
    execQuery(query);
    QList<Json> records;
    while (query.next())
        records.append(parseStoredObject(query.value(0).toString(), "product"));
    return records;
}

// Each listing is one statement that walks its covering index to the page and
// reads the records of the page's rows only: skipped and unmatched rows never
// load their JSON.
QList<QByteArray> ProductStore::page(const QString &businessId, qint64 offset, int limit) const
{
    // A page far down starts from its span, not from the newest product.
    const ProductPlace place = NewestFirstPages(m_store).placeOf(businessId, offset);
    // The comparison is strict, so the product at the boundary is itself left out and place.skip
    // counts from the one after it. With a skip of 20, the statement passes 20 rows below the
    // boundary instead of the whole offset.
    const QString below = place.beforeMs ? QStringLiteral(" AND (created_ms, id) < (?, ?)") : QString();
    CachedQuery query(m_store,
                      QStringLiteral("SELECT %1 FROM products WHERE business_id = ?%2"
                                     " ORDER BY created_ms DESC, id DESC LIMIT ? OFFSET ?")
                          .arg(recordColumn(), below));
    query.addBindValue(businessId);
    // The optional pair of marks stands between the business id and LIMIT, and values are bound by
    // position, so it has to be bound here.
    if (place.beforeMs) {
        query.addBindValue(*place.beforeMs);
        query.addBindValue(requiredText(place.beforeId));
    }
    query.addBindValue(limit);
    query.addBindValue(place.skip);
    execQuery(query);
    return recordTextsOf(query);
}

// Starts from a key instead of a count, so rows stored or deleted above the place don't shift the
// page. After (2000, "b") come the products created at 2000 with an id below "b", then the older
// ones. The place's part and search text are neither read nor filled in.
QList<ListedProduct> ProductStore::pageAfter(const QString &businessId, const std::optional<ListPlace> &after,
                                             int limit) const
{
    const QString below = after ? QStringLiteral(" AND (created_ms, id) < (?, ?)") : QString();
    CachedQuery query(m_store,
                      QStringLiteral("SELECT %1, created_ms, id FROM products WHERE business_id = ?%2"
                                     " ORDER BY created_ms DESC, id DESC LIMIT ?")
                          .arg(recordColumn(), below));
    query.addBindValue(businessId);
    if (after) {
        query.addBindValue(after->createdMs);
        query.addBindValue(requiredText(after->id));
    }
    query.addBindValue(limit);
    execQuery(query);
    QList<ListedProduct> listed;
    while (query.next()) {
        const QVariant record = query.value(0);
        ListedProduct product;
        // The record may arrive as bytes or as text, depending on the column the statement reads;
        // both end up as UTF-8 bytes.
        product.record = record.typeId() == QMetaType::QByteArray ? record.toByteArray() : record.toString().toUtf8();
        product.place.createdMs = query.value(1).toLongLong();
        product.place.id = query.value(2).toString();
        listed.append(std::move(product));
    }
    return listed;
}

// The place must come from a search for the same keyword, as its part and search text say where to
// go on. A place from pageAfter holds neither.
QList<ListedProduct> ProductStore::searchAfter(const QString &businessId, const QString &keyword,
                                               const std::optional<ListPlace> &after, int limit) const
{
    return ProductSearch(m_store).pageAfter(businessId, keyword, after, limit);
}

QList<QByteArray> ProductStore::search(const QString &businessId, const QString &keyword, qint64 offset,
                                       int limit) const
{
    return ProductSearch(m_store).page(businessId, keyword, offset, limit);
}

// Both bounds are compared as ISO text: "2030-09-30" sorts before "2030-10-01" as the days do. A
// `from` later than `to` gives an empty list. Name and id settle the order within a day, so pages
// over unchanged products neither repeat nor miss one.
QList<QByteArray> ProductStore::expiring(const QString &businessId, QDate from, QDate to, qint64 offset,
                                         int limit) const
{
    CachedQuery query(
        m_store,
        QStringLiteral("SELECT %1 FROM products WHERE business_id = ? AND expiry_date >= ? AND expiry_date <= ?"
                       " ORDER BY expiry_date, name_lower, id LIMIT ? OFFSET ?")
            .arg(recordColumn()));
    query.addBindValue(businessId);
    query.addBindValue(from.toString(Qt::ISODate));
    query.addBindValue(to.toString(Qt::ISODate));
    query.addBindValue(limit);
    query.addBindValue(offset);
    execQuery(query);
    return recordTextsOf(query);
}

void ProductStore::insert(const ProductRow &row)
{
    insert(QList<ProductRow>{row});
}

void ProductStore::insert(const QList<ProductRow> &rows)
{
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral(
            "INSERT INTO products (id, business_id, name_lower, barcode, search_text, expiry_date, created_ms, record)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    ProductSearch::productsChanged();
    NewestFirstPages spans(m_store);
    ProductNameSpans nameSpans(database());
    // Counts the whole list, though its rows may belong to several businesses.
    const bool manyAtOnce = rows.size() >= NewestFirstPages::kSpanSize;
    for (const ProductRow &row : rows) {
        query.bindValue(0, row.id);
        query.bindValue(1, row.businessId);
        query.bindValue(2, row.nameLower);
        query.bindValue(3, nullableText(row.barcode));
        query.bindValue(4, searchTextOf(row));
        query.bindValue(5, nullableDate(row.expiry));
        query.bindValue(6, row.createdMs);
        query.bindValue(7, storedText(row.record));
        execQuery(query);
        // A short list notes each row in the spans as it is stored. A long one leaves them behind
        // until the rebuild below, which reads the stored rows and so must come after the last of
        // them.
        if (!manyAtOnce) {
            spans.added(row.businessId, row.createdMs, row.id);
            nameSpans.added(row.businessId, searchTextOf(row));
        }
    }
    // A large import is cut into spans in one pass over the index, and leaves the
    // trigram index in one segment, as a look-up reads every segment there is.
    if (manyAtOnce) {
        // A set, so that each business is rebuilt once however many of its rows came in.
        QSet<QString> businesses;
        for (const ProductRow &row : rows)
            businesses.insert(row.businessId);
        for (const QString &businessId : std::as_const(businesses)) {
            spans.rebuild(businessId);
            nameSpans.rebuild(businessId);
        }
        // Inserting into the column named after the table is how SQLite's full-text index takes a
        // command; no row is added. PostgreSQL has no such command.
        if (!m_store.isPostgres())
            execFixedStatement(database(),
                               QStringLiteral("INSERT INTO product_trigrams (product_trigrams) VALUES ('optimize')"));
    }
}

// Changes nothing when the business has no product with this id, and doesn't report it.
// row.createdMs is ignored.
void ProductStore::update(const ProductRow &row)
{
    // The creation time is the product's place in "newest first"; an edit keeps it.
    ProductSearch::productsChanged();
    // The old text must be read before the UPDATE overwrites it, as the name spans can only drop a
    // text they are given. The block ends the read's query object before the table is written.
    std::optional<QString> oldText;
    {
        CachedQuery before(m_store,
                           QStringLiteral("SELECT search_text FROM products WHERE business_id = ? AND id = ?"));
        before.addBindValue(row.businessId);
        before.addBindValue(row.id);
        execQuery(before);
        if (before.next())
            oldText = before.value(0).toString();
    }
    const QString newText = searchTextOf(row);
    QSqlQuery query = preparedQuery(
        database(),
        QStringLiteral("UPDATE products SET name_lower = ?, barcode = ?, search_text = ?, expiry_date = ?, record = ?"
                       " WHERE business_id = ? AND id = ?"));
    query.addBindValue(row.nameLower);
    query.addBindValue(nullableText(row.barcode));
    query.addBindValue(newText);
    query.addBindValue(nullableDate(row.expiry));
    query.addBindValue(storedText(row.record));
    query.addBindValue(row.businessId);
    query.addBindValue(row.id);
    execQuery(query);
    // An edit that leaves name and barcode alone, such as a new expiry date, skips the spans.
    // Renaming "tea" to "green tea" takes the old text out of its span and adds the new one where
    // it now sorts. The creation-time spans need nothing, since neither of their keys changes.
    if (oldText && *oldText != newText && query.numRowsAffected() > 0) {
        ProductNameSpans nameSpans(database());
        nameSpans.removed(row.businessId, *oldText);
        nameSpans.added(row.businessId, newText);
    }
}

// False means that no product was deleted. The creation time and search text are read first
// because the spans need them once the row is gone.
bool ProductStore::remove(const QString &businessId, const QString &id)
{
    CachedQuery created(
        m_store, QStringLiteral("SELECT created_ms, search_text FROM products WHERE business_id = ? AND id = ?"));
    created.addBindValue(businessId);
    created.addBindValue(id);
    execQuery(created);
    if (!created.next())
        return false;
    const qint64 createdMs = created.value(0).toLongLong();
    const QString searchText = created.value(1).toString();
    QSqlQuery picture = preparedQuery(
        database(), QStringLiteral("DELETE FROM product_images WHERE business_id = ? AND product_id = ?"));
    picture.addBindValue(businessId);
    picture.addBindValue(id);
    execQuery(picture);
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("DELETE FROM products WHERE business_id = ? AND id = ?"));
    query.addBindValue(businessId);
    query.addBindValue(id);
    execQuery(query);
    ProductSearch::productsChanged();
    // If the row went away after it was read, the spans are left alone; taking the product out of
    // them again would make their counts wrong.
    if (query.numRowsAffected() <= 0)
        return false;
    NewestFirstPages(m_store).removed(businessId, createdMs, id);
    ProductNameSpans(database()).removed(businessId, searchText);
    return true;
}

// Deletes before it inserts, so a product has one picture at most and a first picture needs no
// case of its own. Both statements belong in one transaction, or a failed insert would lose the
// old picture. Whether the product exists is not checked here.
void ProductStore::saveImage(const QString &businessId, const QString &productId, const QByteArray &contentType,
                             const QByteArray &bytes)
{
    QSqlQuery old = preparedQuery(
        database(), QStringLiteral("DELETE FROM product_images WHERE business_id = ? AND product_id = ?"));
    old.addBindValue(businessId);
    old.addBindValue(productId);
    execQuery(old);
    QSqlQuery query = preparedQuery(database(),
                                    QStringLiteral("INSERT INTO product_images (product_id, business_id, content_type, "
                                                   "data, updated_at) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(productId);
    query.addBindValue(businessId);
    query.addBindValue(QString::fromLatin1(contentType));
    // Base64 text takes four characters for every three bytes, so a picture of 300,000 bytes is
    // stored as 400,000 characters.
    query.addBindValue(QString::fromLatin1(bytes.toBase64()));
    query.addBindValue(isoNow());
    execQuery(query);
}

qint64 ProductStore::nextCreatedMs(const QString &businessId, qint64 nowMs) const
{
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return svc::nextCreatedMs(database(), "products", businessId, nowMs);
}

} // namespace svc
