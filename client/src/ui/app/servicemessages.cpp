/*
 * Routes the interceptor's messages to the error snack bar through one sink.
 */
#include "ui/app/servicemessages.h"

#include "core/net/custominterceptor.h"
#include "core/support/locator.h"

void showServiceMessages()
{
    CustomInterceptor::setMessageSink(
        [](const QString &message) { locator().globalServices().errorSnackBar(message); });
}
