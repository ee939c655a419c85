/*
 * Picks the price, base price and integrated GST together from one side of the product.
 */
#include "core/models/lineprice.h"

LinePrice linePrice(const Product &product, OrderType type)
{
    if (type == OrderType::purchase)
        return {product.purchasePrice, product.basePurchasePrice, product.purchaseIGST};
    return {product.sellingPrice, product.baseSellingPrice, product.saleIGST};
}
