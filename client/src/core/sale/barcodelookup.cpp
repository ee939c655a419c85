/*
 * Turns a scanned code into a product or a sentence for the cashier, with one request to the
 * product service. A reply holding an "inventory" object is read as the product; a reply of
 * another shape, or one that throws while being read, gives the unreadable text. A failed request
 * is worded from its HTTP status or its own description, unless a message for it is already on
 * screen.
 */
#include "core/sale/barcodelookup.h"

#include <exception>

#include <QDebug>

#include "core/net/apierror.h"
#include "core/net/custominterceptor.h"
#include "core/products/productservice.h"

namespace {

QString failedLookup(const QString &code, const QString &reason)
{
    return QStringLiteral("The barcode %1 could not be looked up. %2").arg(code, reason);
}

QString unreadableProduct(const QString &code)
{
    return QStringLiteral("The product of the barcode %1 could not be read").arg(code);
}

} // namespace

QString BarcodeLookup::unknownCode(const QString &code)
{
    return QStringLiteral("No product has the barcode %1").arg(code);
}

QCoro::Task<BarcodeLookup> BarcodeLookup::lookUp(QString code)
{
    BarcodeLookup result;
    try {
        const ApiResponse reply = co_await ProductService().getProductByBarcode(code);
        // The shape is tested before the key is read, since reply is const and a missing key
        // cannot be inserted on access.
        if (reply.data.is_object() && reply.data.contains("inventory") && reply.data["inventory"].is_object())
            result.product = Product::fromMap(reply.data["inventory"]);
        else
            result.message = unreadableProduct(code);
    } catch (const ApiError &error) {
        qInfo().noquote() << "Barcode" << code << "not added:" << error.what();
        // The service's own words are on screen already; a code it does not
        // know is answered without any.
        if (!CustomInterceptor::showsMessageOf(error)) {
            // The 404 test must stay ahead of the general status case, which would otherwise word
            // an unknown barcode as "The service answered with status 404".
            if (error.statusCode() == 404)
                result.message = unknownCode(code);
            else if (error.kind() == ApiError::Kind::Status)
                result.message = failedLookup(
                    code, QStringLiteral("The service answered with status %1").arg(error.statusCode()));
            else
                result.message = failedLookup(code, error.description());
        }
    } catch (const std::exception &error) {
        qInfo().noquote() << "Barcode" << code << "not added:" << error.what();
        result.message = unreadableProduct(code);
    }
    co_return result;
}
