/*
 * Fills a product form with fixed text. Nothing is computed here, so a new price or rate means
 * working out the base price and all three taxes again.
 */
#include "productinputs.h"

ProductFormInput gstProductInput(const QString &name, const QString &quantity)
{
    ProductFormInput input;
    input.name = name;
    input.sellingPrice = QStringLiteral("118");
    input.purchasePrice = QStringLiteral("90");
    input.gstRate = QStringLiteral("18");
    input.baseSellingPrice = QStringLiteral("100");
    input.saleIGST = QStringLiteral("18.00");
    input.saleCGST = QStringLiteral("9.00");
    input.saleSGST = QStringLiteral("9.00");
    input.condition = true;
    input.quantity = quantity;
    return input;
}
