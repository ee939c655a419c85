#pragma once

#include "core/net/interceptor.h"

// Shows the service's own "message" of a rejected request on red, once, for
// every caller; the error still reaches the caller unchanged. A document number
// already taken (409 with "numberTaken") is left to the checkout, which may
// number the document again before anything is shown.
class CustomInterceptor : public Interceptor
{
public:
    void onError(const ApiError &error) override;
};
