/*
 * Reads the request's idempotency key, telling apart none sent (an empty string), a usable one and
 * a refused one.
 */
#include "api/storekey.h"

#include <algorithm>

#include "http/httperror.h"

namespace svc {

namespace {
constexpr qsizetype kMaxKeyLength = 255;
} // namespace

QString idempotencyKeyOf(const RequestContext &context)
{
    const QByteArray key = context.header("Idempotency-Key");
    if (key.isEmpty())
        return QString();
    // The bounds shut out the blank (0x20) and DEL (0x7f), so the Latin-1 reading below sees plain
    // ASCII.
    const bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    if (key.size() > kMaxKeyLength || !printable)
        throw BadRequest(QStringLiteral("\"Idempotency-Key\" must be 1 to %1 printable characters without blanks")
                             .arg(kMaxKeyLength));
    return QString::fromLatin1(key);
}

} // namespace svc
