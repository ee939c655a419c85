#include "api/storekey.h"

#include <algorithm>

#include "http/httperror.h"

namespace svc {

namespace {
constexpr qsizetype kMaxStoreKeyLength = 200;
} // namespace

QString storeKeyOf(const RequestContext &context)
{
    const QByteArray key = context.header("Idempotency-Key").trimmed();
    const bool visible = std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7f; });
    if (key.size() > kMaxStoreKeyLength || !visible)
        throw BadRequest(
            QStringLiteral("\"Idempotency-Key\" must be at most %1 visible characters").arg(kMaxStoreKeyLength));
    return QString::fromLatin1(key);
}

} // namespace svc
