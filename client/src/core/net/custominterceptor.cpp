#include "core/net/custominterceptor.h"

#include "core/net/apierror.h"
#include "core/support/locator.h"

namespace {
// The service's answer to a lookup of an unknown id: expected, never shown.
const QString kSilentNotFound = QStringLiteral("Resource not found. Invalid: _id");
} // namespace

void CustomInterceptor::onError(const ApiError &error)
{
    const auto &message = error.serviceMessage();
    if (message && *message != kSilentNotFound)
        locator().globalServices().errorSnackBar(*message);
}
