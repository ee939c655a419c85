/*
 * Builds the inventory requests and sends them through ApiV1Service, checking ids before a path is
 * made from them. Create and update run in two steps: the product is stored, its id is read from
 * that reply, and the picture step is sent with this id. A failure in the second step does not
 * undo the first.
 */
#include "core/products/productservice.h"

#include <stdexcept>

#include "core/models/modelreaderror.h"
#include "core/net/apiv1service.h"
#include "core/support/nulltext.h"

namespace {

// The picture step of a product that is already stored.
QCoro::Task<> pictureStep(FormData form, QString productId)
{
    // Only ApiError is turned into ImageStepError; other exceptions pass through unchanged.
    try {
        co_await ProductService().uploadImage(std::move(form), std::move(productId));
    } catch (const ApiError &error) {
        throw ImageStepError(error);
    }
}

// Reads inventory._id from the reply. A level that is missing or of the wrong type throws
// ModelReadError, and by then the service has already accepted the product.
QString storedId(const ApiResponse &reply)
{
    const Json &body = reply.data;
    if (body.is_object()) {
        const auto inventory = body.find("inventory");
        if (inventory != body.end() && inventory->is_object()) {
            const auto id = inventory->find("_id");
            if (id != inventory->end() && id->is_string())
                return toQString(id->get<std::string>());
        }
    }
    throw ModelReadError(QStringLiteral("inventory._id"), QStringLiteral("not a text"));
}

} // namespace

QString ProductService::inventoryPath(const QString &prefix, const QString &id)
{
    // Blanks alone are refused too, but an accepted id is passed on untrimmed.
    if (id.trimmed().isEmpty() || isNullText(id))
        throw std::invalid_argument("a product id or barcode is required");
    return prefix + ApiV1Service::pathSegment(id);
}

QCoro::Task<ApiResponse> ProductService::getProductByBarcode(QString code) const
{
    const QString path = inventoryPath(QStringLiteral("/inventory/barcode/"), code);
    co_return co_await ApiV1Service::getRequest(path);
}

QCoro::Task<ApiResponse> ProductService::getProduct(QString id) const
{
    const QString path = inventoryPath(QStringLiteral("/inventory/"), id);
    co_return co_await ApiV1Service::getRequest(path);
}

QCoro::Task<ApiResponse> ProductService::getProducts(int page) const
{
    ApiV1Service::QueryParameters query;
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QString::number(kPageLimit)});
    co_return co_await ApiV1Service::getRequest(QStringLiteral("/inventory/me"), std::move(query));
}

QCoro::Task<ApiResponse> ProductService::createProduct(ProductFormInput input) const
{
    FormData form;
    ApiResponse reply = co_await ApiV1Service::postRequest(QStringLiteral("/inventory/new"), input.toMap());
    // storedId() runs before the picture request starts, so a reply without an id stops the call
    // here and no picture request is sent.
    QCoro::Task<> picture = pictureStep(std::move(form), storedId(reply));
    co_await std::move(picture);
    co_return reply;
}

QCoro::Task<ApiResponse> ProductService::updateProduct(ProductFormInput input) const
{
    // Comes before the request: an input without an id becomes an empty text and is refused with
    // nothing sent.
    const QString path = inventoryPath(QStringLiteral("/update/inventory/"), input.id.value_or(QString()));
    FormData form;
    ApiResponse reply = co_await ApiV1Service::putRequest(path, input.toMap());
    QCoro::Task<> picture = pictureStep(std::move(form), storedId(reply));
    co_await std::move(picture);
    co_return reply;
}

QCoro::Task<> ProductService::updateProduct1(ProductFormInput input) const
{
    const QString path = inventoryPath(QStringLiteral("/update/inventory/"), input.id.value_or(QString()));
    // The reply is dropped unread, so a missing id in it is no error here, unlike in
    // updateProduct().
    co_await ApiV1Service::putRequest(path, input.toMap());
}

QCoro::Task<> ProductService::uploadImage(FormData form, QString productId) const
{
    // The product is named by a form field, not by the path.
    form.addText(QStringLiteral("inventoryId"), productId);
    co_await ApiV1Service::postRequest(QStringLiteral("/inventory/image"), std::nullopt, std::move(form));
}

QCoro::Task<ApiResponse> ProductService::deleteProduct(Product product) const
{
    const QString path = inventoryPath(QStringLiteral("/del/inventory/"), product.id.value_or(QString()));
    co_return co_await ApiV1Service::deleteRequest(path);
}
