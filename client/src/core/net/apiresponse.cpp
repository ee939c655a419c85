/*
 * Finds a reply's headers by name and judges its status.
 */
#include "core/net/apiresponse.h"

QByteArray ApiResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

int ApiResponse::statusOrBadRequest() const
{
    return statusCode == 0 ? 400 : statusCode;
}

bool ApiResponse::succeeded() const
{
    // A missing status becomes 400 first, so 0 fails a test it would otherwise pass.
    return statusOrBadRequest() <= 300;
}
