/*
 * Builds in-memory records with fixed or passed-in values for the document tests. A taxed product
 * starts as the plain one and overrides three fields, so a change to the plain defaults reaches
 * both.
 */
#include "documentfixtures.h"

Product plainProduct(const QString &name, double sellingPrice)
{
    Product product;
    product.name = name;
    // The name doubles as the id, so products that must differ need different names.
    product.id = name;
    product.sellingPrice = sellingPrice;
    // The purchase price follows at 80%: selling at 100 gives 80.
    product.purchasePrice = sellingPrice * 0.8;
    // The text "null", not an empty string, marks a missing value here and in the fields below.
    product.gstRate = QStringLiteral("null");
    product.saleIGST = QStringLiteral("null");
    product.baseSellingPrice = QStringLiteral("null");
    product.hsn = QStringLiteral("null");
    return product;
}

Product gstProduct(const QString &name, double sellingPrice, const QString &rate, const QString &basePrice,
                   const QString &unitTax)
{
    Product product = plainProduct(name, sellingPrice);
    product.gstRate = rate;
    product.baseSellingPrice = basePrice;
    product.saleIGST = unitTax;
    return product;
}

OrderItemInput orderLine(const Product &product, double quantity, std::optional<QString> discount)
{
    OrderItemInput line;
    line.product = product;
    line.quantity = quantity;
    // Without a discount the field stays nullopt, which is distinct from a discount of "0".
    line.discountAmt = std::move(discount);
    return line;
}

User shopUser()
{
    User user;
    user.businessName = QStringLiteral("Sharma Stores");
    user.email = QStringLiteral("shop@example.com");
    user.phoneNumber = 9876543210;
    user.gstIN = QStringLiteral("29abcde1234f1z5");
    user.dlNum = QStringLiteral("KA-DL-77");
    user.address = Json::parse(R"({"locality":"MG Road","city":"Bengaluru","state":"Karnataka","country":"India"})");
    return user;
}
