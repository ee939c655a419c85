#include "core/net/custominterceptor.h"

#include "core/net/apierror.h"
#include "core/support/locator.h"

namespace {
// The service's answer to a lookup of an unknown id: expected, never shown.
const QString kSilentNotFound = QStringLiteral("Resource not found. Invalid: _id");

// A document number another till took first: the checkout numbers the
// document again and shows the message itself when it gives up.
bool isTakenNumber(const ApiError &error)
{
    if (error.statusCode() != 409 || !error.reply() || !error.reply()->isJson || !error.reply()->data.is_object())
        return false;
    return error.reply()->data.contains("numberTaken");
}
} // namespace

void CustomInterceptor::onError(const ApiError &error)
{
    const auto &message = error.serviceMessage();
    if (message && *message != kSilentNotFound && !isTakenNumber(error))
        locator().globalServices().errorSnackBar(*message);
}
