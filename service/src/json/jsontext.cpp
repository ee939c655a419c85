#include "json/jsontext.h"

#include <cstring>
#include <memory>

#include <simdjson.h>

namespace svc {

namespace {

// Counts nesting on a first pass over the text; says nothing about its validity
// beyond that, the real parse does.
class NestingCheck : public nlohmann::json_sax<Json>
{
public:
    bool tooDeep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t &) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    bool enter()
    {
        tooDeep = ++m_depth > kMaxJsonNesting;
        return !tooDeep;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }

    int m_depth = 0;
};

// simdjson's own limit lets one more level of brackets through than of braces:
// it stops what is far too deep before any tree is built, and nestingWithin()
// decides at kMaxJsonNesting.
constexpr std::size_t kParserDepth = kMaxJsonNesting + 2;
// Keeps a parser's buffers for the next record, but not those a very large one grew.
constexpr std::size_t kKeptCapacity = 4 * 1024 * 1024;

// Recurses at most kParserDepth levels: the parser refused anything deeper.
bool nestingWithin(simdjson::dom::element element, int levels)
{
    if (element.is_object()) {
        if (levels == 0)
            return false;
        for (const simdjson::dom::key_value_pair field : simdjson::dom::object(element)) {
            if (!nestingWithin(field.value, levels - 1))
                return false;
        }
        return true;
    }
    if (element.is_array()) {
        if (levels == 0)
            return false;
        for (const simdjson::dom::element item : simdjson::dom::array(element)) {
            if (!nestingWithin(item, levels - 1))
                return false;
        }
    }
    return true;
}

struct CompactCheck
{
    simdjson::dom::parser parser{simdjson::SIMDJSON_MAXSIZE_BYTES};
    // simdjson reads a little past the end of what it parses; the minified copy
    // shows white space outside strings. Both kept from text to text.
    std::unique_ptr<char[]> padded;
    std::unique_ptr<char[]> minified;
    std::size_t capacity = 0;
    bool ready = false;

    bool reserve(std::size_t size)
    {
        if (!ready) {
            // Grows with the texts, at the same depth.
            if (parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, kParserDepth) != simdjson::SUCCESS)
                return false;
            ready = true;
        }
        if (capacity >= size + simdjson::SIMDJSON_PADDING)
            return true;
        capacity = size + simdjson::SIMDJSON_PADDING;
        padded = std::make_unique<char[]>(capacity);
        minified = std::make_unique<char[]>(capacity);
        return true;
    }

    bool check(std::string_view text)
    {
        if (!reserve(text.size()))
            return false;
        std::memcpy(padded.get(), text.data(), text.size());
        std::memset(padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        simdjson::dom::element root;
        if (parser.parse(padded.get(), text.size(), false).get(root) != simdjson::SUCCESS || !root.is_object()
            || !nestingWithin(root, kMaxJsonNesting))
            return false;
        std::size_t minifiedSize = 0;
        if (simdjson::minify(padded.get(), text.size(), minified.get(), minifiedSize) != simdjson::SUCCESS)
            return false;
        return minifiedSize == text.size();
    }

    bool oversized() const { return parser.capacity() > kKeptCapacity || capacity > kKeptCapacity; }
};

} // namespace

bool isCompactShallowObject(std::string_view text)
{
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        return false;
    thread_local std::unique_ptr<CompactCheck> compact;
    if (!compact)
        compact = std::make_unique<CompactCheck>();
    const bool result = compact->check(text);
    if (compact->oversized())
        compact.reset();
    return result;
}

std::optional<Json> parseJsonLimited(std::string_view text, JsonTextError *error)
{
    NestingCheck nesting;
    Json::sax_parse(text.begin(), text.end(), &nesting);
    if (nesting.tooDeep) {
        if (error)
            *error = JsonTextError::TooDeep;
        return std::nullopt;
    }
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        if (error)
            *error = JsonTextError::NotJson;
        return std::nullopt;
    }
    return parsed;
}

} // namespace svc
