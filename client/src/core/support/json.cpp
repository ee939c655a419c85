#include "core/support/json.h"

#include <cstring>

#include <simdjson.h>

#include "core/support/jsondocument.h"

namespace {

// A "-0" between `from` and `to`, text that lies outside any string.
bool hasNegativeZeroIn(const char *from, const char *to)
{
    for (const char *at = from; (at = static_cast<const char *>(std::memchr(at, '-', std::size_t(to - at))));) {
        ++at;
        if (at == to || *at != '0')
            continue;
        const char next = at + 1 == to ? ' ' : at[1];
        if ((next < '0' || next > '9') && next != '.' && next != 'e' && next != 'E')
            return true;
    }
    return false;
}

// simdjson reads the whole number "-0" as the integer 0, where nlohmann keeps
// it a signed integer apart from the unsigned 0: a body holding one goes to
// nlohmann. Only the text between strings is looked at ("B-0" is a name).
bool hasNegativeWholeZero(const char *text, std::size_t size)
{
    const char *end = text + size;
    for (const char *at = text; at < end;) {
        const char *quote = static_cast<const char *>(std::memchr(at, '"', std::size_t(end - at)));
        if (hasNegativeZeroIn(at, quote ? quote : end))
            return true;
        if (!quote)
            return false;
        // The closing quote is the next one not escaped by an odd run of backslashes.
        const char *close = quote + 1;
        for (;; ++close) {
            close = static_cast<const char *>(std::memchr(close, '"', std::size_t(end - close)));
            if (!close)
                return false;
            std::size_t backslashes = 0;
            for (const char *before = close; before > quote + 1 && before[-1] == '\\'; --before)
                ++backslashes;
            if (backslashes % 2 == 0)
                break;
        }
        at = close + 1;
    }
    return false;
}

} // namespace

// Parsed by simdjson and turned into the wire format's tree, as nlohmann's own
// parser would build it; anything simdjson refuses goes to nlohmann's parser,
// which decides. simdjson reads the large replies several times faster.
std::optional<Json> parseJson(const QByteArray &bytes)
{
    if (const auto document = JsonDocument::parseFast(bytes);
        document && !hasNegativeWholeZero(bytes.constData(), std::size_t(bytes.size())))
        return toJsonTree(document->root());
    Json value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}
