#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

class Store;

// One product as stored: the looked-up columns beside the whole record.
struct ProductRow
{
    QString id;
    QString businessId;
    QString nameLower;
    QString barcode; // empty when the product has none
    std::optional<QDate> expiry;
    qint64 createdMs = 0;
    Json record;
};

// A product's place in a listing, by the keys the listing's order sorts on: the
// newest-first list by creation time and id, newest first; a keyword search by
// its part (0: names that start with the keyword, 1: the rest), then the search
// text by its UTF-8 bytes, then newest first.
struct ListPlace
{
    int part = 0;
    QString searchText; // keyword searches only
    qint64 createdMs = 0;
    QString id;
};

// True when `later` comes after `earlier` in the listing's order.
bool listsAfter(const ListPlace &later, const ListPlace &earlier);

// A listed product: its stored record text, to be put into a reply as it is, and its place.
struct ListedProduct
{
    QByteArray record;
    ListPlace place;
};

// Products of one business at a time: every call takes the business id and
// never reaches another business's rows. Writes run inside the caller's
// WriteTransaction, so a handler's checks and writes commit together.
class ProductStore
{
public:
    explicit ProductStore(Store &store);

    QSqlDatabase database() const;

    std::optional<Json> find(const QString &businessId, const QString &id) const;
    // The product with exactly this barcode; a unique key keeps it to one.
    std::optional<Json> findByBarcode(const QString &businessId, const QString &barcode) const;
    // Those of `ids` that are not products of the business.
    QStringList missing(const QString &businessId, const QStringList &ids) const;

    // The listings give each record's stored text, to be put into a reply as it is.
    // Newest first.
    QList<QByteArray> page(const QString &businessId, qint64 offset, int limit) const;
    // `keyword` is matched as lowered text, literally, inside the name or the barcode.
    // Names equal to it come first, then names starting with it, then the rest, each by name.
    QList<QByteArray> search(const QString &businessId, const QString &keyword, qint64 offset, int limit) const;
    // The same listings by place: up to `limit` products after `after`, from the
    // first one when there is none. A place stays a place when its product is
    // deleted or others are stored: the products after it are those after it now.
    QList<ListedProduct> pageAfter(const QString &businessId, const std::optional<ListPlace> &after, int limit) const;
    QList<ListedProduct> searchAfter(const QString &businessId, const QString &keyword,
                                     const std::optional<ListPlace> &after, int limit) const;
    // Expiring from `from` to `to`, both days included, soonest first.
    QList<QByteArray> expiring(const QString &businessId, QDate from, QDate to, qint64 offset, int limit) const;

    // Every product of the business by name (then barcode), for the stock report.
    QList<Json> byName(const QString &businessId) const;
    // The same as their stored compact texts, one by one.
    void eachTextByName(const QString &businessId, const std::function<void(QByteArray)> &each) const;

    void insert(const ProductRow &row);
    // Many rows through one prepared statement: imports and seeding.
    void insert(const QList<ProductRow> &rows);
    void update(const ProductRow &row);
    bool remove(const QString &businessId, const QString &id);
    void saveImage(const QString &businessId, const QString &productId, const QByteArray &contentType,
                   const QByteArray &bytes);

    // After the business's newest product, whichever service stored it (see nextCreatedMs); inside a WriteTransaction.
    qint64 nextCreatedMs(const QString &businessId, qint64 nowMs) const;

    // `%`, `_` and the escape character itself taken literally in a LIKE pattern with ESCAPE '\'.
    static QString likeLiteral(const QString &text);
    // The stored record texts of the query's first column, row by row, to be put
    // into a reply as they are.
    static QList<QByteArray> recordTextsOf(QSqlQuery &query);

private:
    QString recordColumn() const;

    Store &m_store;
};

} // namespace svc
