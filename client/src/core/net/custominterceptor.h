#pragma once

#include <functional>

#include <QString>

#include "core/net/interceptor.h"

// Hands the service's own "message" of a rejected request, once, for every
// caller, to the process's message sink (the window shows it on red); the
// error still reaches the caller unchanged. A document number already taken
// (409 with "numberTaken") is left to the checkout, which may number the
// document again before anything is shown; a store against an older revision
// (412) to its caller, which stores its change over the order as it is now.
class CustomInterceptor : public Interceptor
{
public:
    using MessageSink = std::function<void(const QString &message)>;
    // Where the messages go, for the whole process; without a sink they are dropped.
    static void setMessageSink(MessageSink sink);
    // Whether onError shows a message for this error: screens that say more
    // of a failure than the service's words leave those words to it.
    static bool showsMessageOf(const ApiError &error);

    void onError(const ApiError &error) override;
};
