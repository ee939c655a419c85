/*
 * Builds the data of a screen test by sending it through the client's services and waiting for
 * each reply. The party and product given back by the first two functions are what the documents
 * and entries are then made from. A refusal is reported with QTest::qFail, which marks the test as
 * failed but doesn't end it, so the caller runs on.
 */
#include "partyfixtures.h"

#include <QDateTime>
#include <QTest>

#include "awaittask.h"
#include "core/checkout/documentservices.h"
#include "core/models/order.h"
#include "core/models/orderiteminput.h"
#include "core/parties/partyservice.h"
#include "core/parties/specificpartyservice.h"
#include "core/products/productforminput.h"
#include "core/products/productservice.h"
#include "core/products/searchproductservices.h"

namespace PartyFixtures {

Party createParty(const QString &type, const QString &name, const QString &phone, const QString &address)
{
    PartyInput input;
    input.name = name;
    input.phoneNumber = phone;
    input.address = address;
    input.type = type;
    const ApiResponse reply = awaitTask(PartyService::createParty(input));
    // The body is checked as well as the status, because at() below throws when the key is
    // missing.
    if (reply.statusCode != 201 || !reply.data.is_object() || !reply.data.contains("party")) {
        QTest::qFail("the service did not create the party", __FILE__, __LINE__);
        return {};
    }
    return Party::fromMap(reply.data.at("party"));
}

Product createProduct(const QString &name, double sellingPrice, double purchasePrice)
{
    ProductFormInput input;
    input.name = name;
    // QString::number keeps six significant digits: 275.5 stays 275.5, but 12345.67 would be sent
    // as 12345.7.
    input.sellingPrice = QString::number(sellingPrice);
    input.purchasePrice = QString::number(purchasePrice);
    input.quantity = QStringLiteral("500");
    // This reply isn't looked at; a product that can't be found by the search below is what fails
    // the test.
    awaitTask(ProductService().createProduct(input));
    for (const Product &product : awaitTask(SearchProductServices().searchproduct(name))) {
        // Only the exact name counts, whatever else the search brings back; of two products with
        // the same name, the first listed is returned.
        if (product.name == name)
            return product;
    }
    QTest::qFail("the service did not create the product", __FILE__, __LINE__);
    return {};
}

void storeDocument(bool purchase, const Product &product, const Party &party,
                   const QList<QPair<QString, double>> &payments)
{
    // Priced at what the rows add up to, as a checkout's rows add up to its grand total.
    std::vector<Json> rows;
    double paid = 0;
    // Cash 100 and UPI 50 make 150, which becomes the price of the single unit below. With no
    // payments the price is 0.
    for (const auto &[mode, amount] : payments) {
        rows.push_back(Json{{"mode", mode.toStdString()}, {"amount", amount}});
        paid += amount;
    }
    Product priced = product;
    (purchase ? priced.purchasePrice : priced.sellingPrice) = paid;
    Order order;
    order.orderItems.append(OrderItemInput{.quantity = 1, .product = priced});
    order.modeOfPayment = rows;
    order.party = party;
    const Json counter = purchase ? awaitTask(PurchaseService::getNumberOfPurchases())
                                  : awaitTask(SalesService::getNumberOfSales());
    // A counter without the key counts as 0, so the first document is numbered 1.
    const qint64 next = counter.value(purchase ? "numPurchases" : "numSales", qint64(0)) + 1;
    const ApiResponse reply = purchase ? awaitTask(PurchaseService::createPurchaseOrder(order, QString::number(next)))
                                       : awaitTask(SalesService::createSalesOrder(order, QString::number(next)));
    if (reply.statusCode != 201)
        QTest::qFail("the service did not store the document", __FILE__, __LINE__);
}

void recordEntry(const Party &party, const QString &mode, double amount)
{
    // The entry travels in a Party object: the id says whose it is, and total holds the amount of
    // this entry alone.
    Party entry;
    entry.id = party.id;
    entry.modeOfPayment = mode;
    entry.total = amount;
    entry.createdAt = QDateTime::currentDateTime();
    const SpecificPartyService service;
    // Any type other than exactly "supplier" is recorded on the sales side.
    const bool supplier = party.type == QStringLiteral("supplier");
    const ApiResponse reply = supplier ? awaitTask(service.updatepurchasedCredit(entry))
                                       : awaitTask(service.updateSalesCredit(entry));
    if (reply.statusCode != 201)
        QTest::qFail("the service did not store the entry", __FILE__, __LINE__);
}

} // namespace PartyFixtures
