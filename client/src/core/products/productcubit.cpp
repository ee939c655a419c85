/*
 * Runs the product requests of the form and the list and reports their course as states. The cubit
 * may be destroyed while a request is awaited, so each coroutine holds a QPointer to it and emits
 * after an await only if it still exists. A save also returns an outcome and, once the product is
 * stored, tells ProductChanges, so the result gets through even when the form has closed.
 */
#include "core/products/productcubit.h"

#include <exception>

#include <QDebug>
#include <QPointer>

#include "core/net/apierror.h"
#include "core/products/productchanges.h"
#include "core/products/productformrules.h"
#include "core/support/asynctask.h"

namespace {

// Only a status above 300 is a refusal; 300 itself passes.
bool refused(const ApiResponse &reply)
{
    return reply.statusOrBadRequest() > 300;
}

QString refusalText(const ApiResponse &reply)
{
    return QStringLiteral("the service answered with status %1").arg(reply.statusOrBadRequest());
}

// The error interceptor has shown the service's own message, if it sent one.
QString unshownReason(const ApiError &error)
{
    return error.serviceMessage() ? QString() : error.description();
}

// An unreadable record gives none instead of an exception: the save has already gone through, and
// a parsing failure must not make it look failed.
std::optional<Product> storedProductOf(const Json &record)
{
    try {
        return Product::fromMap(record);
    } catch (const std::exception &error) {
        qWarning().noquote() << "The stored product could not be read:" << error.what();
        return std::nullopt;
    }
}

} // namespace

ProductCubit::ProductCubit(QObject *parent)
    : StateCubit(parent)
{}

QCoro::Task<ProductSaveOutcome> ProductCubit::createProduct(ProductFormInput input)
{
    emitState(ProductLoading{});
    QPointer guard(this);
    ProductSaveOutcome outcome;
    outcome.updated = input.id.has_value();
    // Taken before the input is moved into the request, as the stored record is compared with it
    // afterwards.
    const Json sent = input.toMap();
    try {
        ApiResponse reply;
        if (input.id) {
            QCoro::Task<ApiResponse> update = m_service.updateProduct(std::move(input));
            reply = co_await std::move(update);
        } else {
            QCoro::Task<ApiResponse> create = m_service.createProduct(std::move(input));
            reply = co_await std::move(create);
        }
        if (refused(reply)) {
            outcome.unshownReason = refusalText(reply);
        } else {
            outcome.stored = true;
            // The service's stored record says what it kept.
            if (reply.data.is_object() && reply.data.contains("inventory")) {
                outcome.notStored = ProductFormRules::fieldsNotStored(sent, reply.data["inventory"]);
                outcome.storedProduct = storedProductOf(reply.data["inventory"]);
            }
        }
    } catch (const ImageStepError &error) {
        // The product is stored; only its picture step failed.
        qWarning().noquote() << "Product stored, picture step failed:" << error.what();
        // The reply was never assigned on this path, so listeners hear of the save without a
        // record and notStored stays empty.
        outcome.stored = true;
    } catch (const ApiError &error) {
        outcome.unshownReason = unshownReason(error);
        if (guard)
            emitState(ProductsError{});
        // Returning here skips the notification below, which is only for a stored product.
        co_return outcome;
    } catch (const std::exception &error) {
        qWarning().noquote() << "Saving the product failed:" << error.what();
        outcome.unshownReason = QString::fromUtf8(error.what());
        co_return outcome;
    }
    // Told whether or not the form that asked is still open: the lists showing products are.
    if (outcome.stored)
        ProductChanges::instance().notifyStored(outcome.storedProduct, !outcome.updated);
    if (guard)
        emitState(outcome.stored ? ProductState(ProductCreated{}) : ProductState(ProductsError{}));
    co_return outcome;
}

QCoro::Task<> ProductCubit::getProducts(int page)
{
    emitState(ProductLoading{});
    QPointer guard(this);
    bool rendered = false;
    try {
        const ApiResponse reply = co_await m_service.getProducts(page);
        rendered = !refused(reply);
    } catch (const std::exception &error) {
        // A page that cannot be had ends in the error state, never left loading.
        qWarning().noquote() << "Loading product page" << page << "failed:" << error.what();
    }
    // Success, refusal and exception all meet here, so the cubit's existence needs checking only
    // once.
    if (!guard)
        co_return;
    if (rendered)
        emitState(ProductsListRender{});
    else
        emitState(ProductsError{});
}

QCoro::Task<bool> ProductCubit::deleteProduct(Product product, int page)
{
    QPointer guard(this);
    bool deleted = false;
    bool reload = false;
    try {
        const ApiResponse reply = co_await m_service.deleteProduct(std::move(product));
        deleted = !refused(reply);
        // A refused delete leaves the list as it is, so there is nothing to load again.
        reload = deleted;
        if (!deleted && guard)
            emitState(ProductsError{});
    } catch (const ApiError &error) {
        qWarning().noquote() << "Deleting the product failed:" << error.what();
        if (guard)
            emitState(ProductsError{});
        // The product may be gone although the call failed, so the page is loaded again to show
        // what is there; the caller still gets false.
        reload = true;
    } catch (const std::exception &error) {
        qWarning().noquote() << "Deleting the product failed:" << error.what();
    }
    // The reload runs on this cubit, so it must not start once the cubit is gone.
    if (reload && guard)
        fireAndForget(getProducts(page), QStringLiteral("Product page reload"));
    co_return deleted;
}

// Only announces a state; no price or tax is computed here.
void ProductCubit::gst()
{
    emitState(gstincludeoptionenable{});
}
