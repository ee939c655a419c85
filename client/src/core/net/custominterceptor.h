#pragma once

#include "core/net/interceptor.h"

// Shows the service's own "message" of a rejected request on red, once, for
// every caller; the error still reaches the caller unchanged.
class CustomInterceptor : public Interceptor
{
public:
    void onError(const ApiError &error) override;
};
