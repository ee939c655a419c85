#include "seed/demoseed.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>
#include <QTimeZone>

#include "api/expensebody.h"
#include "api/orderbody.h"
#include "api/orderlines.h"
#include "api/productbody.h"
#include "http/httperror.h"
#include "store/accountstore.h"
#include "store/billingstore.h"
#include "store/credentials.h"
#include "store/documentstore.h"
#include "store/expensestore.h"
#include "store/kotstore.h"
#include "store/onlineorderstore.h"
#include "store/partystore.h"
#include "store/productstore.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

struct DemoProduct
{
    const char *name;
    const char *hsn;
    int gstRate;
    double mrp;
    double sellingPrice; // GST included
    double purchasePrice; // GST included
    int quantity;
    const char *batch; // nullptr: none
    std::optional<int> expiresInDays;
    const char *barcodeStem; // 12 digits; nullptr for counter items without a barcode
    const char *seller;
};

// Made to order (the kitchen's dishes): no stock is kept, so the product has no stock figure.
constexpr int kMadeToOrder = -1;

// Today's expense when the shop's day has not reached its hour yet.
constexpr int kTodaysExpenseMinutesAgo = 10;

// `at`, or when that is still to come (a record of today, seeded before its
// hour) `minutesAgo` before now, yet no earlier than today's midnight: the
// demo never dates a record ahead of the clock.
QDateTime inThePast(const QDateTime &at, const QDateTime &now, int minutesAgo)
{
    if (at <= now)
        return at;
    const QDateTime midnight(now.date(), QTime(0, 0), now.timeZone());
    return std::max(midnight, now.addSecs(-60 * qint64(minutesAgo)));
}

// Asha General Store: a grocery with a small snack counter. Some stock runs out,
// some fresh goods expire within the month, so every screen has something to show.
const DemoProduct kProducts[] = {
    {"Tata Salt 1kg", "2501", 0, 28, 28, 22, 60, "TS2405A", 540, "890105800001", "Sai Wholesale Traders"},
    {"Amul Taaza Toned Milk 500ml", "0401", 0, 27, 27, 24.5, 48, "AMT0612", 3, "890126200101",
     "Pune Dairy Distributors"},
    {"Farm Fresh Eggs (Tray of 30)", "0407", 0, 210, 195, 168, 12, "EGG-2406", 14, "890400100030",
     "Pune Dairy Distributors"},
    {"Britannia Milk Bread 400g", "1905", 0, 45, 45, 38, 20, "BRB-0611", 5, "890106300401", "Metro Cash & Carry"},
    {"Aashirvaad Shudh Chakki Atta 5kg", "1101", 5, 285, 265, 238, 35, "ASA2404", 120, "890172500005",
     "Metro Cash & Carry"},
    {"Tata Tea Premium 500g", "0902", 5, 290, 275, 246, 40, "TTP2403", 365, "890105800250", "Sai Wholesale Traders"},
    {"Madhur Pure Sugar 1kg", "1701", 5, 56, 52, 46, 80, "MPS2405", 300, "890406500001", "Sai Wholesale Traders"},
    {"Fortune Sunlite Sunflower Oil 1L", "1512", 5, 165, 155, 139, 30, "FSO2404B", 240, "890624500101",
     "Metro Cash & Carry"},
    {"India Gate Basmati Rice Classic 5kg", "1006", 5, 1050, 965, 860, 15, "IGB2312", 420, "890420100055",
     "Metro Cash & Carry"},
    {"Tata Sampann Toor Dal 1kg", "0713", 5, 199, 185, 166, 25, "TSD2402", 200, "890105800510",
     "Sai Wholesale Traders"},
    {"MDH Garam Masala 100g", "0910", 5, 92, 88, 76, 18, "MDH-GM-33", 330, "890224100100", "Sai Wholesale Traders"},
    {"Everest Turmeric Powder 200g", "0910", 5, 76, 72, 62, 22, "EVT2401", 365, "890214800200",
     "Sai Wholesale Traders"},
    {"Amul Masti Dahi 400g", "0403", 5, 35, 35, 30, 16, "AMD0609", 6, "890126200402", "Pune Dairy Distributors"},
    {"Amul Malai Paneer 200g", "0406", 5, 95, 92, 82, 10, "AMP0608", 9, "890126200602", "Pune Dairy Distributors"},
    {"Amul Butter 500g", "0405", 12, 285, 280, 251, 14, "AMB2405", 25, "890126200500", "Pune Dairy Distributors"},
    {"Amul Pure Ghee 1L", "0405", 12, 650, 630, 572, 0, "AMG2403", 270, "890126200910", "Pune Dairy Distributors"},
    {"Haldiram's Aloo Bhujia 400g", "2106", 12, 120, 115, 99, 24, "HAB2405", 150, "890406300400", "Metro Cash & Carry"},
    {"Real Fruit Power Mixed Fruit 1L", "2009", 12, 135, 125, 108, 12, "RMF2405", 28, "890120700110",
     "Metro Cash & Carry"},
    {"Mother's Recipe Mango Pickle 500g", "2001", 12, 150, 140, 121, 9, "MRM2402", 300, "890308300500",
     "Metro Cash & Carry"},
    {"Kissan Fresh Tomato Ketchup 950g", "2103", 12, 160, 149, 129, 11, "KTK2404", 240, "890103000950",
     "Metro Cash & Carry"},
    {"Maggi 2-Minute Masala Noodles 280g", "1902", 12, 56, 54, 47, 45, "MGN2405", 180, "890105800280",
     "Metro Cash & Carry"},
    {"Parle-G Gold Biscuits 1kg", "1905", 18, 150, 145, 124, 30, "PGG2405", 120, "890171900100",
     "Sai Wholesale Traders"},
    {"Britannia Good Day Cashew 200g", "1905", 18, 50, 48, 41, 36, "BGD2405", 90, "890106300200",
     "Sai Wholesale Traders"},
    {"Cadbury Dairy Milk Silk 150g", "1806", 18, 199, 190, 163, 20, "CDM2404", 200, "890120600150",
     "Metro Cash & Carry"},
    {"Nescafe Classic Coffee 100g", "2101", 18, 335, 320, 276, 0, "NCC2402", 400, "890105800100", "Metro Cash & Carry"},
    {"Colgate Strong Teeth 200g", "3306", 18, 118, 110, 94, 28, "CST2403", 720, "890123200200", "Metro Cash & Carry"},
    {"Lifebuoy Total 10 Soap 4x100g", "3401", 18, 160, 150, 129, 26, "LBS2404", 900, "890103000401",
     "Metro Cash & Carry"},
    {"Surf Excel Easy Wash 1kg", "3402", 18, 145, 138, 118, 0, "SEW2403", std::nullopt, "890103001000",
     "Metro Cash & Carry"},
    {"Coca-Cola 2L", "2202", 28, 100, 97, 80, 24, "CC2405K", 150, "544900000002", "Metro Cash & Carry"},
    {"Thums Up 750ml", "2202", 28, 45, 45, 37, 30, "TU2405P", 120, "890206200750", "Metro Cash & Carry"},
    {"Red Bull Energy Drink 250ml", "2202", 28, 125, 125, 103, 0, "RB2403", 330, "900249000025", "Metro Cash & Carry"},
    {"Masala Dosa", "996331", 5, 120, 120, 55, kMadeToOrder, nullptr, std::nullopt, nullptr, nullptr},
    {"Veg Thali", "996331", 5, 180, 180, 90, kMadeToOrder, nullptr, std::nullopt, nullptr, nullptr},
    {"Filter Coffee", "996331", 5, 40, 40, 12, kMadeToOrder, nullptr, std::nullopt, nullptr, nullptr},
    {"Samosa (2 pcs)", "996331", 5, 30, 30, 12, kMadeToOrder, nullptr, std::nullopt, nullptr, nullptr},
};

// The product made of others: one dosa and one coffee.
constexpr const char *kComboName = "Breakfast Combo (Dosa + Coffee)";

QString ean13(const char *stem)
{
    const QString digits = QString::fromLatin1(stem);
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i)
        sum += digits.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    return digits + QString::number((10 - sum % 10) % 10);
}

std::string amountText(double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

// What the product form sends for a GST-inclusive product: the typed prices and
// the tax split it computed from them.
Json formBody(const DemoProduct &product, const QDate &today)
{
    const double divisor = product.gstRate + 100.0;
    const double baseSelling = product.sellingPrice * 100.0 / divisor;
    const double saleTax = product.sellingPrice - baseSelling;
    const double basePurchase = product.purchasePrice * 100.0 / divisor;
    const double purchaseTax = product.purchasePrice - basePurchase;

    Json body = Json::object();
    body["name"] = product.name;
    body["purchasePrice"] = QString::number(product.purchasePrice).toStdString();
    body["sellingPrice"] = QString::number(product.sellingPrice).toStdString();
    body["barCode"] = product.barcodeStem ? Json(ean13(product.barcodeStem).toStdString()) : Json();
    if (product.quantity != kMadeToOrder)
        body["quantity"] = QString::number(product.quantity).toStdString();
    body["hsn"] = product.hsn;
    body["id"] = nullptr;
    if (product.expiresInDays)
        body["expiryDate"] = QString(today.addDays(*product.expiresInDays).toString(Qt::ISODate)
                                     + QStringLiteral("T00:00:00.000"))
                                 .toStdString();
    body["GSTRate"] = QString::number(product.gstRate).toStdString();
    body["saleSGST"] = amountText(saleTax / 2);
    body["saleCGST"] = amountText(saleTax / 2);
    body["saleIGST"] = amountText(saleTax);
    body["purchaseSGST"] = amountText(purchaseTax / 2);
    body["purchaseCGST"] = amountText(purchaseTax / 2);
    body["purchaseIGST"] = amountText(purchaseTax);
    body["condition"] = true;
    body["baseSellingPrice"] = amountText(baseSelling);
    body["basePurchasePrice"] = amountText(basePurchase);
    body["sellerName"] = product.seller ? Json(product.seller) : Json();
    body["available"] = true;
    body["GSTincluded"] = true;
    if (product.batch)
        body["batchNumber"] = product.batch;
    body["mrp"] = QString::number(product.mrp).toStdString();
    body["subProducts"] = Json::array();
    return body;
}

// The stored records by product name.
QHash<QString, Json> seedProducts(Store &store, const QString &businessId, const QDateTime &now)
{
    ProductStore products(store);
    const QDate today = now.date();
    // Spread over the past weeks, the last one the newest.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 total = qint64(std::size(kProducts)) + 1;
    qint64 index = 0;
    QHash<QString, QString> idsByName;
    QHash<QString, Json> recordsByName;

    const auto insert = [&](const Json &body) {
        const qint64 createdMs = nowMs - (total - index++) * 6 * 3600 * 1000;
        const QString id = credentials::newId();
        const QString createdAt = QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC).toString(Qt::ISODateWithMs);
        ProductRow row;
        row.record = ProductBody::read(body).createRecord(id, businessId, createdAt);
        if (!body.contains("quantity"))
            row.record.erase("quantity");
        row.id = id;
        row.businessId = businessId;
        row.nameLower = ProductBody::nameLower(row.record);
        row.barcode = ProductBody::barcode(row.record);
        row.expiry = ProductBody::expiry(row.record);
        row.createdMs = createdMs;
        products.insert(row);
        const QString name = QString::fromStdString(body["name"].get<std::string>());
        idsByName.insert(name, id);
        recordsByName.insert(name, row.record);
    };

    WriteTransaction transaction(store.database());
    for (const DemoProduct &product : kProducts)
        insert(formBody(product, today));

    DemoProduct combo{kComboName, "996331", 5, 150, 150, 67, kMadeToOrder, nullptr, std::nullopt, nullptr, nullptr};
    Json body = formBody(combo, today);
    for (const char *part : {"Masala Dosa", "Filter Coffee"})
        body["subProducts"].push_back(Json{{"name", part},
                                           {"inventoryId", idsByName.value(QString::fromLatin1(part)).toStdString()},
                                           {"quantity", 1.0}});
    insert(body);
    transaction.commit();
    return recordsByName;
}

struct DemoLine
{
    const char *product;
    double quantity;
};

// One hold of a table: the signed changes sent to the kitchen.
struct DemoHold
{
    int minutesAgo;
    std::vector<DemoLine> changes;
    bool printed;
};

struct DemoTable
{
    const char *tableNo;
    bool ready;
    std::vector<DemoLine> lines; // the order as it stands
    std::vector<DemoHold> holds; // oldest first; their changes add up to `lines`
};

const DemoTable kTables[] = {
    {"3",
     false,
     {{"Masala Dosa", 2}, {"Filter Coffee", 2}, {"Samosa (2 pcs)", 1}},
     {{50, {{"Masala Dosa", 2}, {"Filter Coffee", 1}, {"Samosa (2 pcs)", 1}}, true},
      {20, {{"Filter Coffee", 1}}, false}}},
    {"5",
     true,
     {{"Veg Thali", 2}, {"Thums Up 750ml", 3}, {"Masala Dosa", 1}},
     {{35, {{"Veg Thali", 3}, {"Thums Up 750ml", 3}}, true}, {10, {{"Veg Thali", -1}, {"Masala Dosa", 1}}, true}}},
    {"7", false, {{kComboName, 2}, {"Samosa (2 pcs)", 2}}, {{8, {{kComboName, 2}, {"Samosa (2 pcs)", 2}}, false}}},
};

struct DemoQrOrder
{
    const char *tableNo;
    int minutesAgo;
    std::vector<DemoLine> lines;
};

const DemoQrOrder kQrOrders[] = {
    {"9", 4, {{"Filter Coffee", 2}, {"Masala Dosa", 1}}},
    {"2", 1, {{"Veg Thali", 1}}},
};

// The time texts the tills write: local time without a zone.
std::string tillTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
}

Json orderLines(const QHash<QString, Json> &products, const std::vector<DemoLine> &lines)
{
    Json list = Json::array();
    for (const DemoLine &line : lines)
        list.push_back(orderlines::heldLine(products.value(QString::fromUtf8(line.product)), line.quantity));
    return list;
}

// Tables 3, 5 and 7 held with their kitchen tickets, and two QR orders waiting.
void seedTableOrders(Store &store, const QString &businessId, const QString &ownerName,
                     const QHash<QString, Json> &products, const QDateTime &now)
{
    BillingStore orders(store);
    KotStore tickets(store);
    WriteTransaction transaction(store.database());

    for (const DemoTable &table : kTables) {
        const QDateTime heldAt = now.addSecs(-60 * table.holds.front().minutesAgo);
        const QString kotId = QString::fromStdString(tillTime(heldAt));

        Json order = Json::object();
        order["userName"] = ownerName.toStdString();
        order["subUserName"] = nullptr;
        order["orderReady"] = table.ready;
        order["id"] = "-1";
        order["kotId"] = kotId.toStdString();
        order["orderItems"] = orderLines(products, table.lines);
        order["modeOfPayment"] = nullptr;
        order["party"] = nullptr;
        order["reciverName"] = nullptr;
        order["businessName"] = nullptr;
        order["businessAddress"] = nullptr;
        order["gst"] = nullptr;
        order["tableNo"] = table.tableNo;
        const OrderBody body = OrderBody::read(order);
        const qint64 createdMs = heldAt.toMSecsSinceEpoch();
        const QString createdAt = QDateTime::fromMSecsSinceEpoch(createdMs, Qt::UTC).toString(Qt::ISODateWithMs);
        orders.insertHeld(
            businessId, kotId,
            OrderBody::heldRecord(body.map(), credentials::newId(), kotId, businessId, createdAt, createdAt),
            createdMs);

        bool first = true;
        for (const DemoHold &hold : table.holds) {
            const QDateTime at = now.addSecs(-60 * hold.minutesAgo);
            QList<Json> entries;
            for (const DemoLine &change : hold.changes)
                entries.append(
                    Json{{"name", change.product}, {"quantity", change.quantity}, {"createdAt", tillTime(at)}});
            if (hold.printed)
                entries.append(Json{{"name", "Printed"}, {"quantity", 0.0}, {"createdAt", tillTime(at.addSecs(40))}});
            if (first)
                tickets.create(businessId, kotId, entries);
            else
                tickets.append(businessId, kotId, entries);
            first = false;
        }
    }

    for (const DemoQrOrder &qr : kQrOrders) {
        Json order = Json::object();
        order["orderReady"] = false;
        order["orderItems"] = orderLines(products, qr.lines);
        order["modeOfPayment"] = Json::array();
        order["tableNo"] = qr.tableNo;
        orders.addQrOrder(businessId, OrderBody::read(order).map(),
                          now.addSecs(-60 * qr.minutesAgo).toMSecsSinceEpoch());
    }
    transaction.commit();
}

struct DemoParty
{
    const char *type;
    const char *name;
    const char *phone;
    const char *address;
};

// Regular customers who buy on credit, and the wholesalers the products come from.
const DemoParty kParties[] = {
    {PartyStore::kCustomer, "Ravi Kumar", "9822012345", "Flat 4, Shanti Apartments, Kothrud, Pune"},
    {PartyStore::kCustomer, "Priya Sharma", "9890123456", "22 Law College Road, Pune"},
    {PartyStore::kCustomer, "Suresh Patil", "9765432109", "Plot 8, Baner Road, Pune"},
    {PartyStore::kCustomer, "Anjali Deshmukh", "9823456780", ""},
    {PartyStore::kCustomer, "Mohammed Shaikh", "9011223344", "Camp, Pune"},
    {PartyStore::kSupplier, "Sai Wholesale Traders", "9850011122", "Market Yard, Gultekdi, Pune"},
    {PartyStore::kSupplier, "Pune Dairy Distributors", "9881122334", "Hadapsar Industrial Estate, Pune"},
    {PartyStore::kSupplier, "Metro Cash & Carry", "2066778899", "Pune-Nashik Highway, Bhosari, Pune"},
};

// The stored records by party name.
QHash<QString, Json> seedParties(Store &store, const QString &businessId, const QDateTime &now)
{
    PartyStore parties(store);
    QHash<QString, Json> recordsByName;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    qint64 index = 0;
    WriteTransaction transaction(store.database());
    for (const DemoParty &party : kParties) {
        const qint64 createdMs = nowMs - qint64(std::size(kParties) - index++) * 24 * 3600 * 1000;
        const PartyRow row = PartyStore::newParty(businessId, QString::fromUtf8(party.type),
                                                  QString::fromUtf8(party.name), QString::fromUtf8(party.phone),
                                                  QString::fromUtf8(party.address), createdMs);
        parties.insert(row);
        recordsByName.insert(row.name, row.record);
    }
    transaction.commit();
    return recordsByName;
}

struct DemoOnlineOrder
{
    const char *consumer;
    const char *city;
    const char *street;
    qint64 phone;
    int daysAgo;
    const char *status;
    std::vector<DemoLine> lines;
};

// Orders from the shop's online page over the past days, some in every state.
const DemoOnlineOrder kOnlineOrders[] = {
    {"Kavita Joshi",
     "Pune",
     "B-204, Sukhwani Park, Aundh",
     9822098220,
     9,
     onlinestatus::completed,
     {{"Aashirvaad Shudh Chakki Atta 5kg", 1}, {"Tata Salt 1kg", 2}}},
    {"Rahul Mehta",
     "Pune",
     "17 Prabhat Road, Deccan",
     9890011223,
     8,
     onlinestatus::returned,
     {{"Cadbury Dairy Milk Silk 150g", 2}}},
    {"Sneha Kulkarni",
     "Pune",
     "Lane 5, Koregaon Park",
     9765012345,
     6,
     onlinestatus::delivered,
     {{"India Gate Basmati Rice Classic 5kg", 1}, {"Tata Sampann Toor Dal 1kg", 2}, {"MDH Garam Masala 100g", 1}}},
    {"Imran Sayyed",
     "Pune",
     "Flat 9, Green Acres, Wanowrie",
     9011987654,
     4,
     onlinestatus::rejected,
     {{"Red Bull Energy Drink 250ml", 6}}},
    {"Meera Iyer",
     "Pune",
     "3 Bhandarkar Road",
     9823123456,
     2,
     onlinestatus::onTheWay,
     {{"Amul Butter 500g", 1}, {"Britannia Milk Bread 400g", 2}}},
    {"Vikram Singh",
     "Pune",
     "C-12, Magarpatta City, Hadapsar",
     9850098500,
     1,
     onlinestatus::confirmed,
     {{"Fortune Sunlite Sunflower Oil 1L", 2}, {"Madhur Pure Sugar 1kg", 1}}},
    {"Pooja Nair",
     "Pune",
     "22 Baner Road, Baner",
     9881234567,
     0,
     onlinestatus::pending,
     {{"Tata Tea Premium 500g", 1}, {"Parle-G Gold Biscuits 1kg", 1}}},
    {"Arjun Rao",
     "Pune",
     "Plot 4, Kalyani Nagar",
     9922334455,
     0,
     onlinestatus::pending,
     {{"Maggi 2-Minute Masala Noodles 280g", 3}, {"Kissan Fresh Tomato Ketchup 950g", 1}}},
};

void seedOnlineOrders(Store &store, const QString &businessId, const QString &businessName,
                      const QHash<QString, Json> &products, const QDateTime &shopNow)
{
    OnlineOrderStore orders(store);
    const QDateTime now = shopNow.toUTC();
    WriteTransaction transaction(store.database());
    int index = 0;
    for (const DemoOnlineOrder &demo : kOnlineOrders) {
        const qint64 hoursEarlier = qint64(std::size(kOnlineOrders)) - index++;
        const QDateTime createdAt = now.addDays(-demo.daysAgo).addSecs(-3600 * hoursEarlier);
        Json address = Json::object();
        address["name"] = demo.consumer;
        address["state"] = "Maharashtra";
        address["city"] = demo.city;
        address["phoneNumber"] = demo.phone;
        address["pinCode"] = "411001";
        address["streetAddress"] = demo.street;
        address["additionalInfo"] = nullptr;
        address["landmark"] = nullptr;
        address["latitude"] = nullptr;
        address["longitude"] = nullptr;
        Json order = Json::object();
        order["addresses"] = address;
        order["_id"] = credentials::newId().toStdString();
        Json items = Json::array();
        for (const DemoLine &line : demo.lines) {
            items.push_back(orderlines::onlineItem(products.value(QString::fromUtf8(line.product)),
                                                   qint64(line.quantity), QString::fromUtf8(demo.status), businessId,
                                                   businessName));
        }
        order["items"] = std::move(items);
        order["consumer"] = demo.consumer;
        order["createdAt"] = createdAt.toString(Qt::ISODateWithMs).toStdString();
        order["__v"] = 0;
        orders.insert(businessId, order, createdAt.toMSecsSinceEpoch());
    }
    transaction.commit();
}

struct DemoExpense
{
    const char *header;
    const char *amount;
    const char *description; // nullptr: none
    const char *modeOfPayment;
    int daysAgo;
    int hour;
    int minute;
};

// What a small shop pays out in a week, dated as the till dates them: local time without a zone.
const DemoExpense kExpenses[] = {
    {"Shop rent", "12000", "Monthly rent to the landlord", "Bank Transfer", 6, 11, 15},
    {"Electricity bill", "2350.50", "MSEDCL bill", "Bank Transfer", 4, 16, 40},
    {"Cleaning supplies", "450", nullptr, "Cash", 3, 10, 5},
    {"Delivery petrol", "300", "Home deliveries, Kothrud", "Cash", 1, 18, 30},
    {"Tea and snacks for staff", "180", nullptr, "Cash", 0, 9, 45},
};

void seedExpenses(Store &store, const QString &businessId, const QDateTime &now)
{
    ExpenseStore expenses(store);
    const QTimeZone zone = now.timeZone();
    WriteTransaction transaction(store.database());
    for (const DemoExpense &expense : kExpenses) {
        const QDateTime paidAt(now.date().addDays(-expense.daysAgo), QTime(expense.hour, expense.minute), zone);
        const QDateTime at = inThePast(paidAt, now, kTodaysExpenseMinutesAgo);
        Json body = Json::object();
        body["header"] = expense.header;
        body["description"] = expense.description ? Json(expense.description) : Json();
        body["modeOfPayment"] = expense.modeOfPayment;
        body["amount"] = expense.amount;
        body["id"] = nullptr;
        body["date"] = at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toStdString();
        const ExpenseBody read = ExpenseBody::read(body, zone);
        ExpenseRow row;
        row.id = credentials::newId();
        row.businessId = businessId;
        row.createdMs = expenses.nextCreatedMs(businessId, at.toMSecsSinceEpoch());
        row.record = read.createRecord(
            row.id, businessId, QDateTime::fromMSecsSinceEpoch(row.createdMs, Qt::UTC).toString(Qt::ISODateWithMs));
        row.dateMs = read.dateMs().value_or(row.createdMs);
        expenses.insert(row);
    }
    transaction.commit();
}

struct DemoPayment
{
    const char *mode;
    double share; // of the document's total
};

struct DemoDocument
{
    DocumentKind kind;
    int daysAgo;
    int minutesAfterOpening; // from 09:00 on that day; today's are kept in the past
    const char *party; // nullptr: none
    std::vector<DemoLine> lines;
    std::vector<DemoPayment> payments;
};

// A week at the counter: the sales, a return, restocking and estimates the
// reports show. The products' stock as seeded is what is left after them.
const DemoDocument kDocuments[] = {
    {DocumentKind::Purchase,
     6,
     30,
     "Sai Wholesale Traders",
     {{"Tata Tea Premium 500g", 12}, {"Madhur Pure Sugar 1kg", 24}, {"Tata Salt 1kg", 30}},
     {{"Bank Transfer", 1}}},
    {DocumentKind::Sale, 6, 75, nullptr, {{"Tata Salt 1kg", 2}, {"Parle-G Gold Biscuits 1kg", 1}}, {{"Cash", 1}}},
    {DocumentKind::Sale,
     6,
     320,
     "Ravi Kumar",
     {{"Aashirvaad Shudh Chakki Atta 5kg", 1}, {"Fortune Sunlite Sunflower Oil 1L", 2}},
     {{"Credit", 1}}},
    {DocumentKind::Estimate,
     5,
     140,
     "Suresh Patil",
     {{"India Gate Basmati Rice Classic 5kg", 4}, {"Tata Sampann Toor Dal 1kg", 5}},
     {}},
    {DocumentKind::Sale, 5, 200, nullptr, {{"Amul Butter 500g", 1}, {"Britannia Milk Bread 400g", 2}}, {{"UPI", 1}}},
    {DocumentKind::Sale,
     4,
     95,
     "Priya Sharma",
     {{"Cadbury Dairy Milk Silk 150g", 2}, {"Coca-Cola 2L", 1}},
     {{"Cash", 0.5}, {"UPI", 0.5}}},
    {DocumentKind::Purchase,
     4,
     180,
     "Pune Dairy Distributors",
     {{"Amul Taaza Toned Milk 500ml", 48}, {"Amul Masti Dahi 400g", 16}},
     {{"Credit", 1}}},
    {DocumentKind::SaleReturn, 3, 60, "Priya Sharma", {{"Coca-Cola 2L", 1}}, {{"Cash", 1}}},
    {DocumentKind::Sale,
     3,
     250,
     nullptr,
     {{"Maggi 2-Minute Masala Noodles 280g", 4}, {"Thums Up 750ml", 2}},
     {{"Cash", 1}}},
    {DocumentKind::Sale,
     2,
     120,
     "Mohammed Shaikh",
     {{"Tata Tea Premium 500g", 1}, {"MDH Garam Masala 100g", 2}, {"Everest Turmeric Powder 200g", 1}},
     {{"Bank Transfer", 1}}},
    {DocumentKind::Estimate, 2, 300, "Anjali Deshmukh", {{kComboName, 10}, {"Filter Coffee", 5}}, {}},
    {DocumentKind::Sale, 1, 45, nullptr, {{"Masala Dosa", 2}, {"Filter Coffee", 2}}, {{"Cash", 1}}},
    {DocumentKind::Sale,
     1,
     410,
     "Ravi Kumar",
     {{"Surf Excel Easy Wash 1kg", 1}, {"Colgate Strong Teeth 200g", 2}},
     {{"Cash", 0.5}, {"Credit", 0.5}}},
    {DocumentKind::Sale, 0, 20, nullptr, {{"Veg Thali", 2}, {"Thums Up 750ml", 2}}, {{"UPI", 1}}},
    {DocumentKind::Sale, 0, 50, "Suresh Patil", {{"Tata Salt 1kg", 1}, {"Madhur Pure Sugar 1kg", 2}}, {{"Cash", 1}}},
};

Json documentLine(DocumentKind kind, const Json &product, double quantity)
{
    // Products keep their prices as the form's texts ("28"), or as numbers.
    const auto number = [&](const char *key) {
        const Json value = product.value(key, Json());
        if (value.is_number())
            return value.get<double>();
        bool ok = false;
        const double parsed = value.is_string() ? QString::fromStdString(value.get<std::string>()).toDouble(&ok) : 0.0;
        return ok && std::isfinite(parsed) ? parsed : 0.0;
    };
    const auto text = [&](const char *key) {
        const Json value = product.value(key, Json());
        return value.is_string() ? value : Json("0");
    };
    // The product as it stood, with the line's quantity where the cart keeps it.
    Json snapshot = product;
    snapshot["quantityToBeSold"] = quantity;
    Json line = Json::object();
    switch (kind) {
    case DocumentKind::Purchase:
        line["price"] = number("purchasePrice");
        line["discount"] = 0;
        line["quantity"] = quantity;
        line["product"] = std::move(snapshot);
        return line;
    case DocumentKind::SaleReturn:
        line["price"] = number("sellingPrice");
        line["quantity"] = quantity;
        line["product"] = std::move(snapshot);
        line["_id"] = "657442744ee866a10928da95";
        return line;
    case DocumentKind::Sale:
    case DocumentKind::Estimate:
        break;
    }
    line["price"] = number("sellingPrice");
    line["quantity"] = quantity;
    line["product"] = std::move(snapshot);
    line["saleCGST"] = text("saleCGST");
    line["saleSGST"] = text("saleSGST");
    line["baseSellingPrice"] = text("baseSellingPrice");
    line["saleIGST"] = text("saleIGST");
    line["discountAmt"] = "0";
    line["originalbaseSellingPrice"] = QString::number(number("baseSellingPrice"), 'f', 2).toStdString();
    return line;
}

void seedDocuments(Store &store, const QString &businessId, const QHash<QString, Json> &products,
                   const QHash<QString, Json> &parties, const QDateTime &now)
{
    DocumentStore documents(store);
    const QTimeZone zone = now.timeZone();
    std::map<DocumentKind, int> numbers;
    WriteTransaction transaction(store.database());
    for (const DemoDocument &demo : kDocuments) {
        const QDateTime opening(now.date().addDays(-demo.daysAgo), QTime(9, 0), zone);
        const QDateTime at = inThePast(opening.addSecs(60 * demo.minutesAfterOpening), now, demo.minutesAfterOpening);
        // Each demo document has its own minute, so its moment is its own.
        const qint64 createdMs = at.toMSecsSinceEpoch();
        const std::string createdAt =
            QDateTime::fromMSecsSinceEpoch(createdMs, QTimeZone::utc()).toString(Qt::ISODateWithMs).toStdString();

        Json lines = Json::array();
        double total = 0;
        for (const DemoLine &line : demo.lines) {
            lines.push_back(documentLine(demo.kind, products.value(QString::fromUtf8(line.product)), line.quantity));
            total += lines.back()["price"].get<double>() * line.quantity;
        }
        Json payments = Json::array();
        for (const DemoPayment &payment : demo.payments) {
            payments.push_back(Json{{"mode", payment.mode},
                                    {"amount", std::round(total * payment.share * 100.0) / 100.0},
                                    {"_id", credentials::newId().toStdString()}});
        }
        const Json party = demo.party ? parties.value(QString::fromUtf8(demo.party)) : Json();
        // A sale return is numbered by the till's time stamp, the others by their counters.
        const QString number = demo.kind == DocumentKind::SaleReturn
            ? at.toTimeZone(zone).toString(QStringLiteral("ddMMyyyyHHmmss"))
            : QString::number(++numbers[demo.kind]);

        Json record = Json::object();
        const QString id = credentials::newId();
        record["_id"] = id.toStdString();
        record["user"] = businessId.toStdString();
        record[demo.kind == DocumentKind::Estimate ? "estimateNum" : "invoiceNum"] = number.toStdString();
        if (demo.kind == DocumentKind::Sale)
            record["kotId"] = nullptr;
        record["orderItems"] = std::move(lines);
        record["modeOfPayment"] = std::move(payments);
        record["party"] = party;
        record["reciverName"] = party.is_object() ? party.value("name", Json()) : Json();
        record["businessName"] = nullptr;
        record["businessAddress"] = nullptr;
        record["gst"] = nullptr;
        record["subUserName"] = "NIL";
        record["total"] = total;
        record["createdAt"] = createdAt;
        record["updatedAt"] = createdAt;

        DocumentRow row;
        row.id = id;
        row.businessId = businessId;
        row.kind = demo.kind;
        row.number = number;
        row.partyId = party.is_object() ? QString::fromStdString(party.value("_id", std::string())) : QString();
        row.createdMs = createdMs;
        row.total = total;
        row.record = std::move(record);
        documents.insert(row);
    }
    transaction.commit();
}

} // namespace

std::optional<DemoSeedResult> seedDemo(Store &store, QString *error, const QTimeZone &zone, const QDateTime &now)
{
    // Every record is dated on the shop's clock, none after this moment.
    const QDateTime shopNow = (now.isValid() ? now : QDateTime::currentDateTimeUtc()).toTimeZone(zone);
    AccountStore accounts(store);
    // A shop already there is left as it is, without paying for a hash.
    if (accounts.accountCount() > 0)
        return DemoSeedResult{};
    NewAccount demo;
    demo.email = kDemoEmail;
    demo.password = credentials::randomPassword(12);
    // Hashed before the write below, which holds every other write while it runs.
    demo.passwordHash = credentials::hashPassword(demo.password, store.fastPasswordHashing());
    if (!demo.passwordHash) {
        if (error)
            *error = QStringLiteral("Cannot hash the password");
        return std::nullopt;
    }
    // Checked and filled in one transaction: two services seeding one new
    // database at once make one demo shop.
    WriteTransaction transaction(store.database());
    if (accounts.accountCount() > 0)
        return DemoSeedResult{};

    demo.name = QStringLiteral("Asha Verma");
    demo.businessName = QStringLiteral("Asha General Store");
    demo.phone = 9876543210;
    demo.address = QStringLiteral("12 MG Road, Pune, Maharashtra 411001");
    demo.taxFile = QStringLiteral("monthly");
    demo.gstIn = QStringLiteral("27ABCDE1234F1Z5");
    demo.dlNum = QStringLiteral("MH-PUN-20-123456");
    const auto businessId = accounts.createAccount(demo, error);
    if (!businessId)
        return std::nullopt;
    try {
        const QHash<QString, Json> products = seedProducts(store, *businessId, shopNow);
        seedTableOrders(store, *businessId, demo.name, products, shopNow);
        const QHash<QString, Json> parties = seedParties(store, *businessId, shopNow);
        seedOnlineOrders(store, *businessId, demo.businessName, products, shopNow);
        seedExpenses(store, *businessId, shopNow);
        seedDocuments(store, *businessId, products, parties, shopNow);
        transaction.commit();
    } catch (const HttpError &failure) {
        if (error)
            *error = QStringLiteral("Cannot seed the demo shop: ") + failure.message();
        return std::nullopt;
    } catch (const std::exception &failure) {
        if (error)
            *error = QStringLiteral("Cannot seed the demo shop: ") + QString::fromUtf8(failure.what());
        return std::nullopt;
    }
    return DemoSeedResult{true, demo.password};
}

} // namespace svc
