/*
 * Writes documents, expenses and products straight into the test service's store, without a
 * request, so the test itself chooses the time of a document or an expense. Each function begins a
 * write transaction, fills a row and its JSON record, inserts the row and commits. Product and
 * expense records come from the service's own body classes, while a document's record is written
 * out by hand here and has to follow the service's format.
 */
#include "reportrecords.h"

#include <QTimeZone>

#include "api/expensebody.h"
#include "api/productbody.h"
#include "store/credentials.h"
#include "store/expensestore.h"
#include "store/productstore.h"
#include "store/writetransaction.h"
#include "testservice.h"

namespace ReportRecords {

namespace {

using Json = nlohmann::ordered_json;

// Converts to UTC first, so the text ends in Z whatever zone the time was given in.
std::string utcText(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// The product as the service keeps it, the way a document's line carries it.
Json teaProduct(const QString &businessId)
{
    // Both prices include 5% GST. 275 / 1.05 is 261.90 with 13.10 of tax, in halves of 6.55. 246 /
    // 1.05 is 234.29 with 11.71 of tax, whose half, 5.855, is rounded up to 5.86, so the two
    // halves come to 11.72.
    const Json form{{"name", "Tata Tea Premium 500g"},
                    {"purchasePrice", "246"},
                    {"sellingPrice", "275"},
                    {"barCode", nullptr},
                    {"quantity", "10"},
                    {"hsn", "0902"},
                    {"id", nullptr},
                    {"GSTRate", "5"},
                    {"saleSGST", "6.55"},
                    {"saleCGST", "6.55"},
                    {"saleIGST", "13.10"},
                    {"purchaseSGST", "5.86"},
                    {"purchaseCGST", "5.86"},
                    {"purchaseIGST", "11.71"},
                    {"baseSellingPrice", "261.90"},
                    {"basePurchasePrice", "234.29"},
                    {"sellerName", nullptr},
                    {"available", true},
                    {"GSTincluded", true},
                    {"mrp", "290"},
                    {"subProducts", Json::array()}};
    // The id is fixed, so the lines of all documents of a business name the same product. It
    // exists only inside those lines: nothing here adds it to the product store.
    Json record = svc::ProductBody::read(form).createRecord(QStringLiteral("65f0aa00000000000000c0de"), businessId,
                                                            QStringLiteral("2024-01-01T00:00:00.000Z"));
    // Has to agree with the quantity of the line in storeDocument().
    record["quantityToBeSold"] = 2;
    return record;
}

} // namespace

void storeDocument(TestService &service, const QString &businessId, svc::DocumentKind kind, const QString &number,
                   const QDateTime &at, const QString &createdAtText)
{
    svc::Store &store = service.service().store();
    svc::DocumentStore documents(store);
    svc::WriteTransaction transaction(documents.database());
    svc::DocumentRow row;
    row.id = svc::credentials::newId();
    row.businessId = businessId;
    row.kind = kind;
    row.number = number;
    // The row's time comes from `at` even when `createdAtText` puts a different text into the
    // record, so the two can be made to differ.
    row.createdMs = at.toMSecsSinceEpoch();
    // Two units at 275. The same 550 stands in the record's total and in its cash payment, so the
    // three change together.
    row.total = 550;
    Json line{{"price", 275.0}, {"quantity", 2}, {"product", teaProduct(businessId)}};
    // Other kinds get no tax keys on the line itself; their taxes are found only in the product.
    // The amounts are those of one unit, although the line has two.
    if (kind == svc::DocumentKind::Sale || kind == svc::DocumentKind::Estimate) {
        line["saleCGST"] = "6.55";
        line["saleSGST"] = "6.55";
        line["baseSellingPrice"] = "261.90";
        line["saleIGST"] = "13.10";
        line["discountAmt"] = "0";
    }
    // Only an estimate keeps its number under estimateNum; the other kinds use invoiceNum. The _id
    // repeats the row's id.
    row.record = Json{{"_id", row.id.toStdString()},
                      {"user", businessId.toStdString()},
                      {kind == svc::DocumentKind::Estimate ? "estimateNum" : "invoiceNum", number.toStdString()},
                      {"orderItems", Json::array({line})},
                      {"modeOfPayment",
                       Json::array({Json{{"mode", "Cash"}, {"amount", 550.0}, {"_id", "65f0aa00000000000000cafe"}}})},
                      {"party", nullptr},
                      {"reciverName", nullptr},
                      {"businessName", nullptr},
                      {"businessAddress", nullptr},
                      {"gst", nullptr},
                      {"subUserName", "NIL"},
                      {"total", 550.0},
                      {"createdAt", createdAtText.isEmpty() ? utcText(at) : createdAtText.toStdString()},
                      {"updatedAt", utcText(at)}};
    documents.insert(row);
    transaction.commit();
}

void storeExpense(TestService &service, const QString &businessId, const QString &header, const QDateTime &at)
{
    svc::Store &store = service.service().store();
    svc::ExpenseStore expenses(store);
    svc::WriteTransaction transaction(expenses.database());
    const Json body{{"header", header.toStdString()},
                    {"description", nullptr},
                    {"modeOfPayment", "Cash"},
                    {"amount", "250"},
                    {"id", nullptr},
                    {"date", utcText(at)}};
    // The amount and date go in as text and are read by the service's own class, so the record
    // takes the shape that class gives it.
    const svc::ExpenseBody read = svc::ExpenseBody::read(body);
    svc::ExpenseRow row;
    row.id = svc::credentials::newId();
    row.businessId = businessId;
    // The creation time and the expense's own date are both `at`, so it falls on the same moment
    // by either one.
    row.createdMs = at.toMSecsSinceEpoch();
    row.dateMs = at.toMSecsSinceEpoch();
    row.record = read.createRecord(row.id, businessId, QString::fromStdString(utcText(at)));
    expenses.insert(row);
    transaction.commit();
}

void storeProduct(TestService &service, const QString &businessId, const QString &name, double stock)
{
    svc::Store &store = service.service().store();
    svc::ProductStore products(store);
    svc::WriteTransaction transaction(products.database());
    // A product without tax, at fixed prices. The stock is written with at most six significant
    // digits: 2.5 stays 2.5, but 1234567 would become 1.23457e+06.
    const Json form{{"name", name.toStdString()},
                    {"purchasePrice", "10"},
                    {"sellingPrice", "12"},
                    {"barCode", nullptr},
                    {"quantity", QString::number(stock).toStdString()},
                    {"hsn", nullptr},
                    {"id", nullptr},
                    {"GSTRate", "0"},
                    {"available", true},
                    {"GSTincluded", true},
                    {"subProducts", Json::array()}};
    svc::ProductRow row;
    row.id = svc::credentials::newId();
    row.businessId = businessId;
    // The store settles the creation time, starting from the present, and the record's createdAt
    // below is made from that result, so row and record agree.
    row.createdMs = products.nextCreatedMs(businessId, QDateTime::currentMSecsSinceEpoch());
    row.record = svc::ProductBody::read(form).createRecord(
        row.id, businessId,
        QDateTime::fromMSecsSinceEpoch(row.createdMs, QTimeZone::utc()).toString(Qt::ISODateWithMs));
    // These three columns are taken from the finished record, so they can only be filled after it.
    row.nameLower = svc::ProductBody::nameLower(row.record);
    row.barcode = svc::ProductBody::barcode(row.record);
    row.expiry = svc::ProductBody::expiry(row.record);
    products.insert(row);
    transaction.commit();
}

} // namespace ReportRecords
