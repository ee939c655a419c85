/*
 * Answers the HTTP requests on a business's products: checks the ids, paging values and uploads it
 * is sent, asks the product store, and builds the JSON replies. Each route leads to a handler that
 * gets the request and the session, and the session's business id goes into each product look-up
 * and write. Handlers that change a product open a write transaction before they read it and
 * commit after the last write, so checks and write go together. Lists are joined from the stored
 * record texts without parsing them. Refusals leave the handlers as exceptions.
 */
#include "api/inventoryapi.h"

#include <algorithm>

#include <QDateTime>
#include <QRegularExpression>

#include "api/productbody.h"
#include "api/productcursor.h"
#include "http/httperror.h"
#include "http/multipart.h"
#include "http/router.h"
#include "store/credentials.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

// The text the client leaves unshown for a look-up that found nothing.
const QString kUnknownId = QStringLiteral("Resource not found. Invalid: _id");
const QString kProductNotFound = QStringLiteral("Product not found");

// Only lower-case hex matches: an id with capitals is answered as unknown, without a store query.
bool isRecordId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{24}$"));
    return pattern.match(id).hasMatch();
}

// A whole-number query value in [low, high]; `fallback` when absent.
qint64 wholeQuery(const RequestContext &context, const QString &name, qint64 fallback, qint64 low, qint64 high)
{
    // A name sent with an empty value does not count as absent: the empty text fails the pattern
    // below and is refused instead of taking the fallback.
    if (!context.query.hasQueryItem(name))
        return fallback;
    // At most 12 digits, so toLongLong cannot overflow; signs and decimals do not match.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    const QString text = context.queryValue(name).trimmed();
    // An unreadable text becomes -1, which the range check below refuses together with real
    // numbers out of range. That works because the callers pass a `low` of 1: "abc" gives -1 and
    // is refused. A negative `low` would let it through.
    const qint64 value = digits.match(text).hasMatch() ? text.toLongLong() : -1;
    if (value < low || value > high)
        throw BadRequest(QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(name).arg(low).arg(high));
    return value;
}

struct Paging
{
    qint64 page = 1;
    int limit = InventoryApi::kDefaultLimit;
    // Rows to skip: page 3 at a limit of 20 skips 40.
    qint64 offset() const { return (page - 1) * limit; }
};

// Pages count from 1.
Paging pagingOf(const RequestContext &context, int defaultLimit, int maxLimit)
{
    Paging paging;
    // The cast loses nothing, as the value is already between 1 and `maxLimit`, an int.
    paging.limit = int(wholeQuery(context, QStringLiteral("limit"), defaultLimit, 1, maxLimit));
    paging.page = wholeQuery(context, QStringLiteral("page"), 1, 1, 1000000);
    return paging;
}

// A JSON array of the first `limit` of the stored records' compact texts.
QByteArray listText(const QList<QByteArray> &records, int limit)
{
    const qsizetype count = std::min<qsizetype>(records.size(), limit);
    // Two brackets and a byte for each record's comma, at most one byte too many: three records
    // need two commas, and three bytes are counted. One reservation then holds the whole list.
    qsizetype size = 2 + count;
    for (qsizetype i = 0; i < count; ++i)
        size += records.at(i).size();
    QByteArray list;
    list.reserve(size);
    list += '[';
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            list += ',';
        // The text goes in as stored, so it must be valid JSON by itself or the whole reply is
        // broken.
        list += records.at(i);
    }
    list += ']';
    return list;
}

// The records' texts as a JSON array.
QByteArray listText(const QList<ListedProduct> &listed)
{
    QList<QByteArray> records;
    records.reserve(listed.size());
    for (const ListedProduct &product : listed)
        records.append(product.record);
    return listText(records, int(records.size()));
}

// A place in the list of `keyword` (lowered; empty: the newest-first list) that
// the query names under `name`; none when it names none.
std::optional<ListPlace> placeQuery(const RequestContext &context, const QString &name, const QString &keyword)
{
    if (!context.query.hasQueryItem(name))
        return std::nullopt;
    // The keyword is handed over too, because a place belongs to one list. A text that cannot be
    // read is refused; treating it as absent would start the list again from the top.
    auto place = productcursor::read(context.queryValue(name), keyword);
    if (!place)
        throw BadRequest(QStringLiteral("\"%1\" is not a place in this list of products").arg(name));
    return place;
}

// The time in UTC with milliseconds: 1500 gives "1970-01-01T00:00:01.500Z".
QString utcText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Known picture formats by their first bytes; the declared type is not trusted.
QByteArray pictureType(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("image/png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("image/jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QByteArrayLiteral("image/gif");
    // RIFF also opens other formats, such as WAV, so the format name after the four size bytes
    // decides. It fills bytes 8 to 11, hence the least size of 12.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("image/webp");
    return {};
}

} // namespace

InventoryApi::InventoryApi(Store &store)
    : m_products(store)
{}

// The handlers capture `this`, so this object must live as long as the router may call them.
void InventoryApi::registerRoutes(Router &router)
{
    // The router tries routes in this order: the fixed words "me" and "barcode"
    // come before the routes that take any segment as an id.
    router.add("GET", QStringLiteral("/inventory/me"),
               [this](const RequestContext &c, const Session &s) { return list(c, s); });
    router.add("GET", QStringLiteral("/inventory/barcode/<code>"),
               [this](const RequestContext &c, const Session &s) { return byBarcode(c, s); });
    router.add("POST", QStringLiteral("/inventory/new"),
               [this](const RequestContext &c, const Session &s) { return create(c, s); });
    router.add("POST", QStringLiteral("/inventory/image"),
               [this](const RequestContext &c, const Session &s) { return uploadImage(c, s); });
    // One handler serves this route and the next; the last argument is the value the "available"
    // flag gets.
    router.add("GET", QStringLiteral("/inventory/<id>/active"),
               [this](const RequestContext &c, const Session &s) { return setAvailable(c, s, true); });
    router.add("GET", QStringLiteral("/inventory/<id>/disable"),
               [this](const RequestContext &c, const Session &s) { return setAvailable(c, s, false); });
    router.add("GET", QStringLiteral("/inventory/<userId>/expiring/<days>"),
               [this](const RequestContext &c, const Session &s) { return expiring(c, s); });
    router.add("GET", QStringLiteral("/inventory/<id>"),
               [this](const RequestContext &c, const Session &s) { return byId(c, s); });
    router.add("PUT", QStringLiteral("/update/inventory/<id>"),
               [this](const RequestContext &c, const Session &s) { return update(c, s); });
    router.add("DELETE", QStringLiteral("/del/inventory/<id>"),
               [this](const RequestContext &c, const Session &s) { return remove(c, s); });
}

// A malformed id and one the business does not have get the same 404 and text, so a caller cannot
// tell them apart.
Json InventoryApi::requireProduct(const Session &session, const QString &id, const QString &message) const
{
    if (!isRecordId(id))
        throw NotFound(message);
    auto record = m_products.find(session.businessId, id);
    if (!record)
        throw NotFound(message);
    // Moved out of the optional, as returning `*record` would copy the whole JSON tree.
    return std::move(*record);
}

Reply InventoryApi::list(const RequestContext &context, const Session &session)
{
    const Paging paging = pagingOf(context, kDefaultLimit, kMaxLimit);
    const QString keyword = context.queryValue(QStringLiteral("keyword"));
    if (keyword.size() > kMaxKeywordLength)
        throw BadRequest(QStringLiteral("\"keyword\" must be at most %1 characters").arg(kMaxKeywordLength));
    // Both the search and the places use the lowered keyword, so "Tea" and "tea" are one list, and
    // a place got with one spelling continues the other.
    const QString lowered = keyword.toLower();
    const std::optional<ListPlace> after = placeQuery(context, QStringLiteral("after"), lowered);
    const std::optional<ListPlace> through = placeQuery(context, QStringLiteral("through"), lowered);
    // Only a later page asked without a place is counted by number. Page 1 goes on below, so its
    // reply carries a "next" from which the client can continue by place.
    if (!after && !through && paging.page > 1)
        return listByNumber(session, lowered, paging.page, paging.limit);

    // One row more than asked tells whether another page follows (up to "through", when given).
    QList<ListedProduct> listed = lowered.isEmpty()
        ? m_products.pageAfter(session.businessId, after, paging.limit + 1)
        : m_products.searchAfter(session.businessId, lowered, after, paging.limit + 1);
    if (through) {
        // The rows come in list order, so all from the first one past "through" can go. This must
        // happen before `hasMore` is worked out: at a limit of 20, if 21 rows are read and 5 lie
        // past "through", 16 remain and no further page is reported.
        const auto past = std::find_if(listed.cbegin(), listed.cend(), [&through](const ListedProduct &product) {
            return listsAfter(product.place, *through);
        });
        listed.erase(past, listed.cend());
    }
    const bool hasMore = listed.size() > paging.limit;
    if (hasMore)
        listed.resize(paging.limit);
    // Where the page ends: the next one is asked after it. A page with nothing
    // on it ends where it started.
    std::optional<QByteArray> next;
    // Set even when `hasMore` is false, so a client can ask again later from where it stopped.
    // Only an empty page asked without "after" has no "next".
    if (!listed.isEmpty())
        next = productcursor::text(listed.last().place, !lowered.isEmpty());
    else if (after)
        next = productcursor::text(*after, !lowered.isEmpty());
    Reply reply;
    // The place is put between quotes unescaped, so its text must not hold a character that JSON
    // escapes. "page" repeats the number asked for, even when a place chose the rows.
    reply.wireBody = "{\"inventories\":" + listText(listed) + ",\"page\":" + QByteArray::number(paging.page)
        + ",\"limit\":" + QByteArray::number(paging.limit) + ",\"hasMore\":" + (hasMore ? "true" : "false")
        + (next ? ",\"next\":\"" + *next + '"' : QByteArray()) + '}';
    return reply;
}

// The offset counts from the top of the list as it is at each request: a product added on top
// after page 1 was read pushes that page's last product onto page 2. The reply carries no "next".
Reply InventoryApi::listByNumber(const Session &session, const QString &keyword, qint64 page, int limit) const
{
    const qint64 offset = (page - 1) * limit;
    // Again one row more than asked: with a limit of 20, a 21st row sets "hasMore" and `listText`
    // leaves it out.
    const QList<QByteArray> records = keyword.isEmpty()
        ? m_products.page(session.businessId, offset, limit + 1)
        : m_products.search(session.businessId, keyword, offset, limit + 1);
    Reply reply;
    reply.wireBody = "{\"inventories\":" + listText(records, limit) + ",\"page\":" + QByteArray::number(page)
        + ",\"limit\":" + QByteArray::number(limit) + ",\"hasMore\":" + (records.size() > limit ? "true" : "false")
        + '}';
    return reply;
}

Reply InventoryApi::byBarcode(const RequestContext &context, const Session &session)
{
    const QString code = context.param(QStringLiteral("code")).trimmed();
    // A code of nothing but spaces is not looked up and is answered as an unknown one.
    auto record = code.isEmpty() ? std::nullopt : m_products.findByBarcode(session.businessId, code);
    if (!record)
        throw NotFound(kUnknownId);
    return Reply::ok(Json{{"inventory", std::move(*record)}});
}

Reply InventoryApi::byId(const RequestContext &context, const Session &session)
{
    return Reply::ok(Json{{"inventory", requireProduct(session, context.param(QStringLiteral("id")), kUnknownId)}});
}

Reply InventoryApi::expiring(const RequestContext &context, const Session &session)
{
    const QString userId = context.param(QStringLiteral("userId"));
    // The client asks with the id "/me" gives, the business's; a sub-user's own id names the same shop.
    if (userId != session.businessId && userId != session.subUserId.value_or(QString()))
        throw NotFound(QStringLiteral("No such user in this business"));

    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    const QString daysText = context.param(QStringLiteral("days"));
    // Six digits at most always fit an int; anything unreadable becomes -1 and is refused with the
    // numbers out of range.
    const int days = digits.match(daysText).hasMatch() ? daysText.toInt() : -1;
    if (days < 0 || days > kMaxExpiryDays)
        throw BadRequest(QStringLiteral("Days must be a whole number from 0 to %1").arg(kMaxExpiryDays));

    // Default and maximum are the same, so a client that names no limit gets up to 500 items. The
    // reply has no "hasMore": a full page may have more behind it.
    const Paging paging = pagingOf(context, kMaxExpiringLimit, kMaxExpiringLimit);
    // The server's local date, not the UTC day. With 0 days both ends of the window are today.
    const QDate today = QDate::currentDate();
    const QList<QByteArray> records = m_products.expiring(session.businessId, today, today.addDays(days),
                                                          paging.offset(), paging.limit);
    Reply reply;
    reply.wireBody = "{\"expiringItems\":" + listText(records, paging.limit) + '}';
    return reply;
}

void InventoryApi::checkReferences(const Session &session, const ProductBody &body, const QString &productId) const
{
    const QStringList components = body.subProductIds();
    // Tested apart from the look-up below, which would not catch it on an update: the product is
    // then stored and so counts as known.
    if (components.contains(productId))
        throw BadRequest(QStringLiteral("A product cannot be its own sub-product"));
    const QStringList unknown = m_products.missing(session.businessId, components);
    if (!unknown.isEmpty())
        throw BadRequest(QStringLiteral("Sub-product %1 is not a product of this business").arg(unknown.first()));
}

// The unique key on (business, barcode) decides, not a look-up before the write:
// of two tills saving one barcode at once, one is refused.
void InventoryApi::saveBarcoded(const ProductRow &row, const std::function<void()> &write)
{
    try {
        write();
    } catch (const UniqueViolation &) {
        // Without a barcode in the row the clash cannot be about one, so the exception goes on
        // unchanged.
        if (row.barcode.isEmpty())
            throw;
        throw HttpError(409, QStringLiteral("Another product already has the barcode %1").arg(row.barcode));
    }
}

Reply InventoryApi::create(const RequestContext &context, const Session &session)
{
    // Read before the transaction opens, so a bad body is refused without holding up other writes.
    const ProductBody body = ProductBody::read(context.jsonObject());

    WriteTransaction transaction(m_products.database());
    // One value serves both the record's text and the row's `createdMs`, so the two agree. It is
    // asked for inside the transaction, together with the insert that uses it.
    const qint64 createdMs = m_products.nextCreatedMs(session.businessId, QDateTime::currentMSecsSinceEpoch());
    const QString id = credentials::newId();
    const Json record = body.createRecord(id, session.businessId, utcText(createdMs));
    checkReferences(session, body, id);
    ProductRow row = ProductBody::row(session.businessId, record);
    row.createdMs = createdMs;
    saveBarcoded(row, [&] { m_products.insert(row); });
    transaction.commit();

    Reply reply = Reply::ok(Json{{"message", "Product created"}, {"inventory", record}});
    reply.status = 201;
    return reply;
}

Reply InventoryApi::update(const RequestContext &context, const Session &session)
{
    const QString id = context.param(QStringLiteral("id"));
    const ProductBody body = ProductBody::read(context.jsonObject());
    if (body.bodyId() && *body.bodyId() != id)
        throw BadRequest(QStringLiteral("\"id\" does not match the product being updated"));

    WriteTransaction transaction(m_products.database());
    // Read inside the transaction because the new record is built from this one: a change saved
    // between the read and the write would otherwise be lost.
    const Json stored = requireProduct(session, id, kProductNotFound);
    const Json record = body.updateRecord(stored, isoNow());
    checkReferences(session, body, id);
    const ProductRow row = ProductBody::row(session.businessId, record);
    saveBarcoded(row, [&] { m_products.update(row); });
    transaction.commit();
    return Reply::ok(Json{{"message", "Product updated"}, {"inventory", record}});
}

Reply InventoryApi::setAvailable(const RequestContext &context, const Session &session, bool available)
{
    WriteTransaction transaction(m_products.database());
    Json record = requireProduct(session, context.param(QStringLiteral("id")), kProductNotFound);
    record["available"] = available;
    record["updatedAt"] = isoNow().toStdString();
    // A record without "__v" counts as 0 and becomes 1. The count goes up even when the flag
    // already had this value.
    record["__v"] = record.value("__v", 0) + 1;
    // Written without `saveBarcoded`, as the barcode stays what it was.
    m_products.update(ProductBody::row(session.businessId, record));
    transaction.commit();
    return Reply::ok(
        Json{{"message", available ? "Product is in stock" : "Product is out of stock"}, {"inventory", record}});
}

Reply InventoryApi::remove(const RequestContext &context, const Session &session)
{
    const QString id = context.param(QStringLiteral("id"));
    if (!isRecordId(id))
        throw NotFound(kProductNotFound);
    WriteTransaction transaction(m_products.database());
    // The store tells whether there was a product to delete, so none is read first; deleting the
    // same id twice gives 404 the second time.
    if (!m_products.remove(session.businessId, id))
        throw NotFound(kProductNotFound);
    transaction.commit();
    return Reply::ok(Json{{"message", "Product deleted"}});
}

Reply InventoryApi::uploadImage(const RequestContext &context, const Session &session)
{
    const MultipartForm form = MultipartForm::parse(context.header("Content-Type"), context.body);
    const FormPart *idPart = form.part(QStringLiteral("inventoryId"));
    // A part with a file name is an upload, not a text field, so it does not count as the id.
    if (!idPart || idPart->fileName)
        throw BadRequest(QStringLiteral("The text field \"inventoryId\" is required"));
    const QString id = QString::fromUtf8(idPart->data).trimmed();

    WriteTransaction transaction(m_products.database());
    // Called only for its 404, so an unknown product is reported before anything about the
    // picture.
    requireProduct(session, id, kProductNotFound);
    const FormPart *picture = form.part(QStringLiteral("image"));
    // Returns without a commit, as nothing has been written by then.
    if (!picture || picture->data.isEmpty())
        return Reply::ok(Json{{"message", "No image attached; the product is unchanged"}});
    // The limit is for the picture's own bytes, not the whole form; exactly 2097152 bytes still
    // pass.
    if (picture->data.size() > kMaxImageBytes)
        throw HttpError(413, QStringLiteral("The image must be at most %1 MB").arg(kMaxImageBytes / (1024 * 1024)));
    const QByteArray type = pictureType(picture->data);
    if (type.isEmpty())
        throw BadRequest(QStringLiteral("The image must be a PNG, JPEG, GIF or WebP picture"));
    // The stored type is the one found from the bytes.
    m_products.saveImage(session.businessId, id, type, picture->data);
    transaction.commit();
    return Reply::ok(Json{{"message", "Image saved"}});
}

} // namespace svc
