/*
 * Takes orders from customers who have no session. Both handlers follow the same path: the
 * ordering key gives the business, the body is checked, the limiter counts the order, and one
 * write transaction looks up the products, builds the order and stores it. The later steps all use
 * the business id found first, so that lookup cannot be moved down. Prices and names are filled in
 * from the stored products, and the reply is a reduced copy, not the stored record.
 */
#include "api/customerorderapi.h"

#include <cmath>

#include <QDateTime>

#include "api/bodyrules.h"
#include "api/orderbody.h"
#include "api/orderlines.h"
#include "http/httperror.h"
#include "http/router.h"
#include "store/credentials.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

using namespace bodyrules;

namespace {

const QString kKeyRequired = QStringLiteral("A valid ordering key is required");
const QString kTooManyOrders = QStringLiteral(
    "Too many orders in a minute for this shop. Please wait a minute and order again.");
const QString kTooManyWaiting = QStringLiteral(
    "This table has %1 orders waiting for the staff. Please wait until they are taken.");
constexpr qint64 kMaxPhoneNumber = 999'999'999'999'999; // 15 digits

// The kitchen ticket and the board show a QR quantity to three decimals.
bool hasAtMostThreeDecimals(double quantity)
{
    // Most decimals have no exact binary form, so the scaled value is compared with a tolerance
    // and not for equality. 0.125 scales to 125 and passes; 1.2345 scales to 1234.5, is 0.5 away
    // from a whole number and fails.
    const double thousandths = quantity * 1000.0;
    return std::fabs(thousandths - std::round(thousandths)) < 1e-6;
}

// Null comes back for a missing key and also when the value is not a map, so a reply built with
// this keeps its keys even where the record has gaps.
Json valueIn(const Json &object, const char *key)
{
    return object.is_object() ? object.value(key, Json()) : Json();
}

// What a customer's phone gets back for a QR order: what the customer sent and
// what the menu shows, never the shop's own figures (purchase price, stock,
// seller, batch) or its business id.
Json qrOrderForCustomer(const Json &record)
{
    // Fields are copied by name, so something new in the stored record stays out of the reply
    // until it is added here. The price is taken from the line, the name and GST rate from the
    // product held inside it.
    Json lines = Json::array();
    for (const Json &line : record.value("orderItems", Json::array())) {
        const Json product = valueIn(line, "product");
        lines.push_back(Json{{"productId", valueIn(product, "_id")},
                             {"name", valueIn(product, "name")},
                             {"sellingPrice", valueIn(line, "price")},
                             {"GSTRate", valueIn(product, "GSTRate")},
                             {"saleIGST", valueIn(line, "saleIGST")},
                             {"saleCGST", valueIn(line, "saleCGST")},
                             {"saleSGST", valueIn(line, "saleSGST")},
                             {"quantity", valueIn(line, "quantity")}});
    }
    // The status is a fixed text here; it is not read from the record.
    return Json{{"_id", valueIn(record, "_id")},
                {"tableNo", valueIn(record, "tableNo")},
                {"status", "waiting"},
                {"orderItems", std::move(lines)}};
}

// The same for an online order: its lines at the prices charged, each with its status.
Json onlineOrderForCustomer(const Json &record)
{
    Json items = Json::array();
    for (const Json &item : record.value("items", Json::array())) {
        items.push_back(Json{{"productId", valueIn(item, "productId")},
                             {"productName", valueIn(item, "productName")},
                             {"productPrice", valueIn(item, "productPrice")},
                             {"quantity", valueIn(item, "quantity")},
                             {"status", valueIn(item, "status")}});
    }
    Json order = Json::object();
    order["_id"] = valueIn(record, "_id");
    order["consumer"] = valueIn(record, "consumer");
    // Left out when the order has no address, unlike the other keys, which appear as null when
    // missing.
    if (record.contains("addresses"))
        order["addresses"] = record["addresses"];
    order["items"] = std::move(items);
    return order;
}

// Unlike valueIn, this needs a map: value() throws on any other type.
QString textIn(const Json &object, const char *key)
{
    const Json value = object.value(key, Json());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Builds the field name for a refusal, such as items[2].quantity, with the index counted from 0.
QString lineName(const char *key, qsizetype index, const char *member)
{
    return QStringLiteral("%1[%2].%3").arg(QLatin1String(key)).arg(index).arg(QLatin1String(member));
}

// A required text of at most `maxLength` characters that is not blank; trimmed.
QString requiredText(const Json &body, const char *key, int maxLength)
{
    const Json value = body.value(key, Json());
    if (!value.is_string())
        reject(QLatin1String(key), QStringLiteral("must be a text"));
    // Trimming comes before both checks, so a text of spaces counts as empty and outer spaces do
    // not use up the length. It also makes " 4 " and "4" the same table when waiting orders are
    // counted.
    QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty())
        reject(QLatin1String(key), QStringLiteral("must not be empty"));
    checkText(text, QLatin1String(key), maxLength);
    return text;
}

// The delivery address in the shape the tills read, every key present.
Json addressOf(const Json &body)
{
    // The const operator[] needs the key to exist. placeOnlineOrder calls this only after seeing
    // that it is there and not null.
    const Json &address = body["addresses"];
    if (!address.is_object())
        reject(QStringLiteral("addresses"), QStringLiteral("must be a map"));
    Json stored = Json::object();
    // Only these keys are stored; others in the body are dropped without a message, and a missing
    // one is stored as null.
    for (const char *key : {"name", "state", "city", "phoneNumber", "pinCode", "streetAddress", "additionalInfo",
                            "landmark", "latitude", "longitude"}) {
        const QString name = QStringLiteral("addresses.") + QLatin1String(key);
        const Json value = address.value(key, Json());
        if (value.is_null()) {
            stored[key] = nullptr;
        } else if (qstrcmp(key, "phoneNumber") == 0) {
            // The type is tested before the value is read as qint64. An unsigned number too large
            // for qint64 turns negative in the conversion, so the test below zero catches it too.
            if (!value.is_number_integer() || value.get<qint64>() < 0 || value.get<qint64>() > kMaxPhoneNumber)
                reject(name, QStringLiteral("must be a whole number of at most 15 digits"));
            stored[key] = value;
        } else {
            // This covers latitude and longitude as well: they are accepted as text, and a JSON
            // number is refused.
            if (!value.is_string())
                reject(name, QStringLiteral("must be a text or null"));
            checkText(QString::fromStdString(value.get<std::string>()), name, kMaxNoteLength);
            stored[key] = value;
        }
    }
    return stored;
}

} // namespace

CustomerOrderApi::CustomerOrderApi(Store &store)
    : m_store(store)
    , m_products(store)
    , m_qrOrders(store)
    , m_onlineOrders(store)
    , m_keys(store)
    , m_accounts(store)
{}

void CustomerOrderApi::registerRoutes(Router &router)
{
    // Open routes: the ordering key in the request is their access check.
    router.addPublic("POST", QStringLiteral("/customer/qrOrder"),
                     [this](const RequestContext &c) { return placeQrOrder(c); });
    router.addPublic("POST", QStringLiteral("/customer/onlineOrder"),
                     [this](const RequestContext &c) { return placeOnlineOrder(c); });
}

// A missing header and an unknown key get the same Unauthorized answer. Spaces around the key are
// ignored.
QString CustomerOrderApi::businessOf(const RequestContext &context) const
{
    const auto business = m_keys.businessOf(context.header(kKeyHeader).trimmed());
    if (!business)
        throw Unauthorized(kKeyRequired);
    return *business;
}

// Called once the body has passed its checks, so a malformed order does not use up the bound. An
// order counted here stays counted even if a later step refuses it, for example because a product
// is not available.
void CustomerOrderApi::admit(const QString &businessId)
{
    if (!m_limiter.admit(businessId))
        throw HttpError(429, kTooManyOrders);
}

// The result keeps the order in which products first appear. QR orders pass false for
// wholeQuantities and may ask for 0.5 of a product; online orders pass true.
QList<CustomerOrderApi::WantedLine> CustomerOrderApi::readLines(const Json &body, const char *key, bool wholeQuantities)
{
    const Json lines = body.value(key, Json());
    if (!lines.is_array())
        reject(QLatin1String(key), QStringLiteral("must be a list"));
    if (lines.empty())
        reject(QLatin1String(key), QStringLiteral("must hold at least one line"));
    // The limit applies to the lines as sent, before repeated products are merged.
    if (qsizetype(lines.size()) > OrderBody::kMaxLines)
        reject(QLatin1String(key), QStringLiteral("may hold at most %1 lines").arg(OrderBody::kMaxLines));

    QList<WantedLine> wanted;
    for (qsizetype index = 0; index < qsizetype(lines.size()); ++index) {
        const Json &line = lines[size_t(index)];
        if (!line.is_object())
            reject(QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(index), QStringLiteral("must be a map"));
        const Json id = line.value("productId", Json());
        if (!id.is_string() || id.get<std::string>().empty())
            reject(lineName(key, index, "productId"), QStringLiteral("must be a product id"));
        const QString productId = QString::fromStdString(id.get<std::string>());
        checkText(productId, lineName(key, index, "productId"), kMaxCodeLength);

        const Json quantity = line.value("quantity", Json());
        const QString quantityName = lineName(key, index, "quantity");
        // The whole-number test looks at the JSON type, not the value: 2 passes, while 2.0 is
        // parsed as a floating-point number and is refused.
        if (wholeQuantities ? !quantity.is_number_integer() : !quantity.is_number())
            reject(quantityName,
                   wholeQuantities ? QStringLiteral("must be a whole number") : QStringLiteral("must be a number"));
        const double amount = quantity.get<double>();
        checkRange(amount, quantityName, 0, kMaxQuantity);
        if (amount <= 0)
            reject(quantityName, QStringLiteral("must be more than 0"));
        if (!hasAtMostThreeDecimals(amount))
            reject(quantityName, QStringLiteral("may have at most three decimals"));

        // Ids are compared exactly as sent. The linear search stays cheap because the number of
        // lines is bounded above.
        const auto same = std::find_if(wanted.begin(), wanted.end(),
                                       [&](const WantedLine &w) { return w.productId == productId; });
        if (same == wanted.end()) {
            wanted.append(WantedLine{productId, amount, index});
            continue;
        }
        // One line per product: the kitchen ticket counts a product once.
        same->quantity += amount;
        // Quantities that pass one by one can still add up to too much, so the sum is checked
        // again. Lines of 0.5 and 1.25 for one product become 1.75 at the first line's index,
        // while a refusal here names the line that tipped the sum.
        checkRange(same->quantity, quantityName, 0, kMaxQuantity);
    }
    return wanted;
}

// The result runs parallel to the lines: product i belongs to line i, and both callers index the
// two lists together. A product that cannot be used therefore has to throw; skipping it would pair
// later quantities with the wrong products.
QList<Json> CustomerOrderApi::productsOf(const QString &businessId, const QList<WantedLine> &lines,
                                         const char *key) const
{
    QList<Json> products;
    for (const WantedLine &line : lines) {
        std::optional<Json> product = m_products.find(businessId, line.productId);
        if (!product)
            reject(lineName(key, line.index, "productId"), QStringLiteral("is not a product of this shop"));
        // Only a stored false refuses the product; one without the field counts as available.
        if (product->value("available", Json(true)) == Json(false)) {
            throw HttpError(409, textIn(*product, "name") + QStringLiteral(" is not available"));
        }
        products.append(std::move(*product));
    }
    return products;
}

Reply CustomerOrderApi::placeQrOrder(const RequestContext &context)
{
    const QString businessId = businessOf(context);
    const Json body = context.jsonObject();
    const QString tableNo = requiredText(body, "tableNo", kMaxCodeLength);
    const QList<WantedLine> lines = readLines(body, "orderItems", false);
    // Comes before the transaction, so an order over the bound is turned away without opening one.
    admit(businessId);

    WriteTransaction transaction(m_store.database());
    // The count belongs in the same transaction as the insert. Taken before it, two orders could
    // both see 19 waiting and both go in, leaving 21.
    const int waiting = m_qrOrders.waitingQrOrdersAt(businessId, tableNo);
    if (waiting >= kMaxWaitingPerTable)
        throw HttpError(429, kTooManyWaiting.arg(waiting));
    const QList<Json> products = productsOf(businessId, lines, "orderItems");
    // The order is built afresh and not copied from the body: the table, the product ids and the
    // quantities are all that the customer decides.
    Json order = Json::object();
    order["orderReady"] = false;
    Json items = Json::array();
    for (qsizetype i = 0; i < lines.size(); ++i)
        items.push_back(orderlines::heldLine(products.at(i), lines.at(i).quantity));
    order["orderItems"] = std::move(items);
    order["modeOfPayment"] = Json::array();
    order["tableNo"] = tableNo.toStdString();
    // Checked as any order the board reads, so it lists and accepts like the rest.
    const Json record = m_qrOrders.addQrOrder(
        businessId, OrderBody::read(order).map(),
        m_qrOrders.nextQrCreatedMs(businessId, QDateTime::currentMSecsSinceEpoch()));
    transaction.commit();

    Reply reply = Reply::ok(Json{{"message", "QR order placed"}, {"qrOrder", qrOrderForCustomer(record)}});
    reply.status = 201;
    return reply;
}

Reply CustomerOrderApi::placeOnlineOrder(const RequestContext &context)
{
    const QString businessId = businessOf(context);
    const Json body = context.jsonObject();
    const QString consumer = requiredText(body, "consumer", kMaxNameLength);
    // A missing address and a null one are treated alike, and the stored order then has no
    // "addresses" key at all. An address that is given has all its keys.
    const bool hasAddress = body.contains("addresses") && !body["addresses"].is_null();
    const Json address = hasAddress ? addressOf(body) : Json();
    const QList<WantedLine> lines = readLines(body, "items", true);
    admit(businessId);

    WriteTransaction transaction(m_store.database());
    const QList<Json> products = productsOf(businessId, lines, "items");
    // The business id doubles as the id of the shop's account. Without that account or its
    // businessName the seller name stays empty and the order still goes through.
    const auto seller = m_accounts.accountById(businessId);
    const QString sellerName = seller ? textIn(seller->profile, "businessName") : QString();
    // The same time is passed to the insert and written as text into the order, so the two agree.
    const qint64 createdMs = m_onlineOrders.nextCreatedMs(businessId, QDateTime::currentMSecsSinceEpoch());

    Json order = Json::object();
    if (hasAddress)
        order["addresses"] = address;
    order["_id"] = credentials::newId().toStdString();
    Json items = Json::array();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The cast loses nothing, because readLines was told to accept whole quantities only and
        // sums of those are whole too.
        items.push_back(orderlines::onlineItem(products.at(i), qint64(lines.at(i).quantity),
                                               QLatin1String(onlinestatus::pending), businessId, sellerName));
    }
    order["items"] = std::move(items);
    order["consumer"] = consumer.toStdString();
    order["createdAt"] = QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
    order["__v"] = 0;
    m_onlineOrders.insert(businessId, order, createdMs);
    transaction.commit();

    // The reply is made from the order built above, which is what was inserted, so nothing is read
    // back.
    Reply reply = Reply::ok(Json{{"message", "Online order placed"}, {"order", onlineOrderForCustomer(order)}});
    reply.status = 201;
    return reply;
}

} // namespace svc
