#include "core/support/json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include <simdjson.h>

namespace {

// A reply parsed by simdjson and turned into the wire format's tree, as
// nlohmann's own parser would build it: keys in the order sent (a repeated
// key keeps its first place and takes its last value), a number with a point
// or an exponent a double, a whole number unsigned when not negative. Anything
// simdjson refuses goes to nlohmann's parser, which decides; simdjson reads the
// large replies several times faster.
class TreeBuilder
{
public:
    Json build(simdjson::dom::element element)
    {
        switch (element.type()) {
        case simdjson::dom::element_type::OBJECT:
            return object(element.get_object().value_unsafe());
        case simdjson::dom::element_type::ARRAY:
            return array(element.get_array().value_unsafe());
        case simdjson::dom::element_type::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            return Json(std::string(text));
        }
        case simdjson::dom::element_type::INT64: {
            const std::int64_t value = element.get_int64().value_unsafe();
            if (value >= 0)
                return Json(static_cast<std::uint64_t>(value));
            return Json(value);
        }
        case simdjson::dom::element_type::UINT64:
            return Json(element.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE:
            return Json(element.get_double().value_unsafe());
        case simdjson::dom::element_type::BOOL:
            return Json(element.get_bool().value_unsafe());
        case simdjson::dom::element_type::NULL_VALUE:
            break;
        }
        return Json(nullptr);
    }

private:
    Json object(simdjson::dom::object source)
    {
        Json result = Json::object();
        auto &members = result.get_ref<Json::object_t &>();
        members.reserve(source.size());
        for (const auto field : source) {
            const std::string_view key = field.key;
            Json value = build(field.value);
            const auto repeated = std::find_if(members.begin(), members.end(),
                                               [key](const auto &member) { return member.first == key; });
            if (repeated != members.end())
                repeated->second = std::move(value);
            else
                members.emplace_back(std::string(key), std::move(value));
        }
        return result;
    }

    Json array(simdjson::dom::array source)
    {
        Json result = Json::array();
        auto &items = result.get_ref<Json::array_t &>();
        items.reserve(source.size());
        for (const auto item : source)
            items.push_back(build(item));
        return result;
    }
};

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

// Keeps a parser's buffers for the next reply, but not those a very large one grew.
constexpr std::size_t kKeptParserCapacity = 4 * 1024 * 1024;

struct FastParser
{
    simdjson::dom::parser parser;
    // simdjson reads a little past the end of what it parses: a padded copy,
    // kept from reply to reply so a large one costs no allocation of its own.
    std::unique_ptr<char[]> padded;
    std::size_t paddedCapacity = 0;
};

std::optional<Json> parseFast(const QByteArray &bytes)
{
    thread_local std::unique_ptr<FastParser> fast;
    if (!fast)
        fast = std::make_unique<FastParser>();
    const auto size = std::size_t(bytes.size());
    if (fast->paddedCapacity < size + simdjson::SIMDJSON_PADDING) {
        fast->paddedCapacity = size + simdjson::SIMDJSON_PADDING;
        fast->padded = std::make_unique<char[]>(fast->paddedCapacity);
    }
    std::memcpy(fast->padded.get(), bytes.constData(), size);
    std::memset(fast->padded.get() + size, 0, simdjson::SIMDJSON_PADDING);
    simdjson::dom::element root;
    const auto error = fast->parser.parse(fast->padded.get(), size, false).get(root);
    std::optional<Json> result;
    if (!error && !hasNegativeWholeZero(bytes.constData(), size))
        result = TreeBuilder().build(root);
    if (fast->parser.capacity() > kKeptParserCapacity || fast->paddedCapacity > kKeptParserCapacity)
        fast.reset();
    return result;
}

} // namespace

std::optional<Json> parseJson(const QByteArray &bytes)
{
    if (auto fast = parseFast(bytes))
        return fast;
    Json value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}
