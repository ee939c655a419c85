#include "fuzzshop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "http/requestframe.h"
#include "store/orderingkeystore.h"

namespace svctest {

namespace {

const QString kOwnerEmail = QStringLiteral("owner@fuzz.shop");
const QString kOwnerPassword = QStringLiteral("owner-password");
const QString kCashierEmail = QStringLiteral("cashier@fuzz.shop");
const QString kCashierPassword = QStringLiteral("cashier-password");
// The held order and kitchen ticket the seeds address.
const std::string kHeldKotId = "2026-12-16 20:15:04.120";

QByteArray standIn(int n)
{
    // Twenty fixed characters and four hex digits make 24, the length of a real id: 1 ends in 0001
    // and 10 in 000a.
    return QByteArray("feedfeedfeedfeedfeed") + QByteArray::number(n, 16).rightJustified(4, '0');
}

// The amounts agree with each other, tax included at 5%: 100 / 1.05 = 95.24 leaves 4.76 of tax, or
// 2.38 for each half, and 85 / 1.05 = 80.95 leaves 4.05.
Json productBody(const std::string &name, const std::string &barcode)
{
    return Json{{"name", name},
                {"purchasePrice", "85.00"},
                {"sellingPrice", "100"},
                {"barCode", barcode},
                {"quantity", "500"},
                {"hsn", "0910"},
                {"id", nullptr},
                {"GSTRate", "5"},
                {"saleSGST", "2.38"},
                {"saleCGST", "2.38"},
                {"saleIGST", "4.76"},
                {"purchaseSGST", "2.02"},
                {"purchaseCGST", "2.02"},
                {"purchaseIGST", "4.05"},
                {"condition", true},
                {"baseSellingPrice", "95.24"},
                {"basePurchasePrice", "80.95"},
                {"sellerName", "Metro"},
                {"available", true},
                {"GSTincluded", true},
                {"batchNumber", "B1"},
                {"expiryDate", "2027-01-10"},
                {"mrp", "105"},
                {"subProducts", Json::array()}};
}

// One unit of a product made by productBody(), with the same price and tax amounts.
Json saleLine(const std::string &productId)
{
    return Json{{"price", 100.0},     {"quantity", 1.0},    {"product", productId},
                {"saleCGST", "2.38"}, {"saleSGST", "2.38"}, {"baseSellingPrice", "95.24"},
                {"saleIGST", "4.76"}, {"discountAmt", "0"}, {"originalbaseSellingPrice", "95.24"}};
}

// The "_id" of the first record in a reply.
QString idIn(const Json &reply, const char *key)
{
    if (!reply.is_object())
        return {};
    for (const auto &[name, value] : reply.items()) {
        // Without a key the first member that is an object with a text "_id" wins: {"message":
        // "ok", "product": {"_id": "abc"}} gives "abc". With a key, members of other names are
        // passed over.
        if ((key && name != key) || !value.is_object() || !value.contains("_id") || !value["_id"].is_string())
            continue;
        return QString::fromStdString(value["_id"].get<std::string>());
    }
    return {};
}

} // namespace

FuzzShop::FuzzShop()
    : m_fixture(std::make_unique<ServiceFixture>())
{
    // A fixture that is not ready is not set up at all, so no request goes to a service that never
    // opened.
    m_ready = m_fixture->isReady() && setUp();
}

// Posts a record as the owner and returns its id, or an empty string after a warning. setUp()
// carries on after a failure and tests the collected ids at the end, so one run can report several
// failing endpoints.
QString FuzzShop::created(const QByteArray &path, const Json &body, const char *key)
{
    const HttpResult reply = m_fixture->api("POST", path, body, m_owner);
    QString id = idIn(reply.json, key);
    if (id.isEmpty())
        qWarning("Cannot create the fuzz shop's record at %s: %d %s", path.constData(), reply.status,
                 reply.body.left(300).constData());
    return id;
}

// The order matters: the accounts come before their logins, the logins before any request, and the
// product and customer before the records that carry their ids.
bool FuzzShop::setUp()
{
    const QString businessId = m_fixture->createBusiness(kOwnerEmail, kOwnerPassword, QStringLiteral("Fuzz Stores"));
    if (businessId.isEmpty() || m_fixture->createSubUser(kCashierEmail, kCashierPassword, kOwnerEmail).isEmpty())
        return false;
    m_owner = m_fixture->login(kOwnerEmail, kOwnerPassword);
    m_cashier = m_fixture->login(kCashierEmail, kCashierPassword);
    // The cashier is checked by the sub-user token, the owner by the plain one.
    if (m_owner.token.isEmpty() || m_cashier.subUserToken.isEmpty())
        return false;
    // Issued directly in the store, for the business just created; the two customer orders below
    // are sent with it in place of a login.
    m_orderingKey = svc::OrderingKeyStore(m_fixture->store()).issue(businessId);

    const QString product = created("/inventory/new", productBody("Garam Masala 100g", "8901000000001"));
    const QString second = created("/inventory/new", productBody("Butter Naan", "8901000000002"));
    const QString customer = created("/party/new",
                                     Json{{"name", "Latha Raman"},
                                          {"id", ""},
                                          {"type", "customer"},
                                          {"phoneNumber", "9845012345"},
                                          {"address", "Pune"}});
    const QString supplier = created("/party/new",
                                     Json{{"name", "Sai Traders"},
                                          {"id", ""},
                                          {"type", "supplier"},
                                          {"phoneNumber", "9822001122"},
                                          {"address", "Pune"}});
    const QString expense = created("/add/expense",
                                    Json{{"header", "Rent"},
                                         {"description", "December"},
                                         {"modeOfPayment", "Cash"},
                                         {"amount", "1000"},
                                         {"id", nullptr},
                                         {"date", "2026-12-01 10:00:00.000"}});
    const std::string productId = product.toStdString();
    const QString estimate = created("/estimate/new",
                                     Json{{"orderItems", Json::array({saleLine(productId)})},
                                          {"reciverName", "Ravi"},
                                          {"businessName", nullptr},
                                          {"businessAddress", nullptr},
                                          {"gst", nullptr},
                                          {"estimateNum", "1"}});
    created("/salesOrder/new",
            Json{{"kotId", ""},
                 {"orderItems", Json::array({saleLine(productId)})},
                 {"modeOfPayment", Json::array({Json{{"mode", "Cash"}, {"amount", 100.0}}})},
                 {"party", nullptr},
                 {"invoiceNum", "1"},
                 {"reciverName", nullptr},
                 {"businessName", nullptr},
                 {"businessAddress", nullptr},
                 {"gst", nullptr},
                 {"subUserName", "NIL"}});
    // The customer's id is part of the path as well as the body, so this entry depends on the
    // customer made above.
    const QString entry = created("/sales/credit-history/" + customer.toUtf8(),
                                  Json{{"_id", customer.toStdString()},
                                       {"modeOfPayment", "Settle"},
                                       {"amount", 50.0},
                                       {"total", 50.0},
                                       {"createdAt", "2026-12-16T14:07:09.123"}});
    const Json items = Json::array({Json{{"productId", productId}, {"quantity", 1}}});
    const HttpResult qr = m_fixture->apiWithHeaders(
        "POST", "/customer/qrOrder", QByteArray::fromStdString(Json{{"tableNo", "9"}, {"orderItems", items}}.dump()),
        {{"X-Ordering-Key", m_orderingKey}, {"Content-Type", "application/json"}});
    const HttpResult online = m_fixture->apiWithHeaders(
        "POST", "/customer/onlineOrder",
        QByteArray::fromStdString(Json{{"consumer", "Latha"}, {"items", items}}.dump()),
        {{"X-Ordering-Key", m_orderingKey}, {"Content-Type", "application/json"}});
    const HttpResult kot = m_fixture->api(
        "POST", "/kot/new",
        Json{
            {"kotId", kHeldKotId},
            {"item", Json::array({Json{{"name", "Garam Masala 100g"}, {"quantity", 1.0}, {"createdAt", kHeldKotId}}})}},
        m_owner);

    const QList<QString> ids{product,
                             customer,
                             supplier,
                             expense,
                             businessId,
                             estimate,
                             idIn(qr.json, "qrOrder"),
                             idIn(online.json, "order"),
                             entry,
                             second};
    for (int i = 0; i < ids.size(); ++i) {
        if (ids[i].isEmpty())
            return false;
        m_ids.append({standIn(i + 1), ids[i].toUtf8()});
    }
    const HttpResult pin = m_fixture->api("POST", "/getpin", Json{{"pin", 4321}}, m_owner);
    // The ticket may be answered with any 2xx status (201 / 100 is 2), the pin with 200 alone.
    return kot.status / 100 == 2 && pin.status == 200;
}

QByteArray FuzzShop::withShopValues(QByteArray request) const
{
    request.replace("@TOKEN@", m_owner.token);
    request.replace("@CASHIERTOKEN@", m_cashier.token);
    request.replace("@SUBTOKEN@", m_cashier.subUserToken);
    request.replace("@ORDERINGKEY@", m_orderingKey);
    for (const auto &[standInId, id] : m_ids)
        request.replace(standInId, id);
    return request;
}

FuzzShop::Outcome FuzzShop::feed(const QByteArray &request) const
{
    const std::optional<svc::WireReply> reply = m_fixture->service().answerBytes(withShopValues(request));
    // No reply means the bytes stop before the request is complete; the default Outcome says so,
    // and problemWith() finds nothing wrong with it.
    if (!reply)
        return {};
    return Outcome{true, reply->status, reply->body};
}

std::optional<QString> FuzzShop::problemWith(const Outcome &outcome)
{
    if (!outcome.complete)
        return std::nullopt;
    // 503 is the one server error allowed here, but its body must still pass the checks below. A
    // 500 is reported at once, whatever its body says.
    if (outcome.status >= 500 && outcome.status != 503)
        return QStringLiteral("status %1").arg(outcome.status);
    if (outcome.status < 200 || outcome.status > 599)
        return QStringLiteral("status %1 out of range").arg(outcome.status);
    // Parsing without exceptions gives a discarded value for bad or empty text. Below status 400
    // any valid JSON passes; from 400 up it must be an object with a text "message".
    const Json reply = Json::parse(outcome.body.constBegin(), outcome.body.constEnd(), nullptr, false);
    if (reply.is_discarded())
        return QStringLiteral("a reply that is not JSON");
    if (outcome.status >= 400 && (!reply.is_object() || !reply.contains("message") || !reply["message"].is_string()))
        return QStringLiteral("a refusal without a message");
    return std::nullopt;
}

QList<QPair<QString, QByteArray>> fuzzCorpus()
{
    QList<QPair<QString, QByteArray>> seeds;
    const QDir folder(QStringLiteral(POS_FUZZ_CORPUS));
    // Sorted by name, so the seeds come in the same order on every run. A file that cannot be
    // opened is left out, and a missing folder gives an empty list.
    for (const QFileInfo &info : folder.entryInfoList({QStringLiteral("*.http")}, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            seeds.append({info.completeBaseName(), file.readAll()});
    }
    return seeds;
}

} // namespace svctest
