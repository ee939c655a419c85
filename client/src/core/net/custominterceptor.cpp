#include "core/net/custominterceptor.h"

#include <utility>

#include "core/net/apierror.h"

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

CustomInterceptor::MessageSink &messageSink()
{
    static CustomInterceptor::MessageSink sink;
    return sink;
}
} // namespace

void CustomInterceptor::setMessageSink(MessageSink sink)
{
    messageSink() = std::move(sink);
}

bool CustomInterceptor::showsMessageOf(const ApiError &error)
{
    const auto &message = error.serviceMessage();
    return message && *message != kSilentNotFound && !isTakenNumber(error);
}

void CustomInterceptor::onError(const ApiError &error)
{
    if (showsMessageOf(error) && messageSink())
        messageSink()(*error.serviceMessage());
}
