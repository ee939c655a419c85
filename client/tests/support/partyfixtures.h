#pragma once

#include <QList>
#include <QString>

#include "core/models/party.h"
#include "core/models/product.h"

// A signed-in client's parties and credit, made through the client's own
// services against the test service, so what a screen reads is what the
// service stores. Each call fails the running test (and gives an empty value)
// when the service refuses.
namespace PartyFixtures {

// A new customer or supplier ("customer", "supplier") as the service stored it.
Party createParty(const QString &type, const QString &name, const QString &phone = QStringLiteral("9822012345"),
                  const QString &address = QStringLiteral("Kothrud, Pune"));
// A product of the shop to sell or buy.
Product createProduct(const QString &name, double sellingPrice = 275, double purchasePrice = 246);
// A sale (or a purchase) of one unit of the product to the party, paid with
// these rows of mode and amount and priced at what they add up to, numbered
// one above the service's counter.
void storeDocument(bool purchase, const Product &product, const Party &party,
                   const QList<QPair<QString, double>> &payments);
// An amount received from the party ("Settle") or given to it ("Credit").
void recordEntry(const Party &party, const QString &mode, double amount);

} // namespace PartyFixtures
