#include "core/support/jsondocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <QDebug>

#include <simdjson.h>

namespace {

// Keeps a parser's buffers for the next body, but not those a very large one grew.
constexpr std::size_t kKeptParserCapacity = 4 * 1024 * 1024;

// nlohmann writes a value by recursion: a tree nested deeper than this is not
// written out again to be handed over (it would run off the stack).
constexpr std::size_t kDeepestRewritten = 1024;

class TreeBuilder
{
public:
    Json build(const simdjson::dom::element &element)
    {
        switch (element.type()) {
        case simdjson::dom::element_type::OBJECT:
            return object(element.get_object().value_unsafe());
        case simdjson::dom::element_type::ARRAY:
            return array(element.get_array().value_unsafe());
        case simdjson::dom::element_type::STRING:
            return Json(std::string(element.get_string().value_unsafe()));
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
            // A repeated key keeps its first place and takes its last value.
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

// How deep lists and objects nest in a text, strings left out.
std::size_t nestingDepth(std::string_view text)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            break;
        case ']':
        case '}':
            depth -= depth > 0 ? 1 : 0;
            break;
        default:
            break;
        }
    }
    return deepest;
}

// nlohmann skips a UTF-8 byte-order mark at the start; simdjson refuses it.
std::string_view withoutByteOrderMark(const QByteArray &bytes)
{
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    return text.substr(text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
}

} // namespace

struct JsonDocument::Parsed
{
    simdjson::dom::parser parser;
    // simdjson reads a little past the end of what it parses: a padded copy,
    // kept with the parser so a large body costs no allocation of its own.
    std::unique_ptr<char[]> padded;
    std::size_t paddedCapacity = 0;
    simdjson::dom::element root;

    // The thread's kept parser, or a new one.
    static std::unique_ptr<Parsed> take();
    // One that reads nesting `depth` deep.
    static std::unique_ptr<Parsed> reaching(std::size_t depth);
    // Kept for the next body when it is of the usual size and depth.
    static void keep(std::unique_ptr<Parsed> parsed);
    // simdjson's reading of a text, as deep as it nests; none when refused.
    static std::unique_ptr<Parsed> readText(std::string_view text, std::size_t roomAfter = 0);

    // `roomAfter` bytes after the text are there to read: with enough the
    // text is read where it lies.
    simdjson::error_code read(std::string_view text, std::size_t roomAfter = 0);

private:
    static std::unique_ptr<Parsed> &kept()
    {
        thread_local std::unique_ptr<Parsed> parsed;
        return parsed;
    }
};

std::unique_ptr<JsonDocument::Parsed> JsonDocument::Parsed::take()
{
    if (auto parsed = std::move(kept()))
        return parsed;
    return std::make_unique<Parsed>();
}

std::unique_ptr<JsonDocument::Parsed> JsonDocument::Parsed::reaching(std::size_t depth)
{
    auto parsed = std::make_unique<Parsed>();
    if (parsed->parser.allocate(simdjson::SIMDJSON_PADDING, depth + 1) != simdjson::SUCCESS)
        return nullptr;
    return parsed;
}

void JsonDocument::Parsed::keep(std::unique_ptr<Parsed> parsed)
{
    const bool usual = parsed->parser.capacity() <= kKeptParserCapacity && parsed->paddedCapacity <= kKeptParserCapacity
        && parsed->parser.max_depth() == simdjson::DEFAULT_MAX_DEPTH;
    if (usual && !kept())
        kept() = std::move(parsed);
}

std::unique_ptr<JsonDocument::Parsed> JsonDocument::Parsed::readText(std::string_view text, std::size_t roomAfter)
{
    auto parsed = take();
    const simdjson::error_code error = parsed->read(text, roomAfter);
    if (error == simdjson::SUCCESS)
        return parsed;
    keep(std::move(parsed));
    if (error != simdjson::DEPTH_ERROR)
        return nullptr;
    auto deep = reaching(nestingDepth(text));
    if (!deep || deep->read(text, roomAfter) != simdjson::SUCCESS)
        return nullptr;
    return deep;
}

simdjson::error_code JsonDocument::Parsed::read(std::string_view text, std::size_t roomAfter)
{
    // The document keeps its own copy of every text: the bytes are only read here.
    if (roomAfter >= simdjson::SIMDJSON_PADDING)
        return parser.parse(text.data(), text.size(), false).get(root);
    const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
    if (paddedCapacity < needed) {
        padded.reset(new char[needed]);
        paddedCapacity = needed;
    }
    std::memcpy(padded.get(), text.data(), text.size());
    std::memset(padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
    return parser.parse(padded.get(), text.size(), false).get(root);
}

JsonDocument::JsonDocument(std::unique_ptr<Parsed> parsed)
    : m_parsed(std::move(parsed))
{}

JsonDocument::JsonDocument(JsonDocument &&other) noexcept = default;

JsonDocument &JsonDocument::operator=(JsonDocument &&other) noexcept = default;

JsonDocument::~JsonDocument()
{
    if (m_parsed)
        Parsed::keep(std::move(m_parsed));
}

simdjson::dom::element JsonDocument::root() const
{
    return m_parsed->root;
}

qsizetype JsonDocument::readRoom()
{
    return qsizetype(simdjson::SIMDJSON_PADDING);
}

std::optional<JsonDocument> JsonDocument::parse(const QByteArray &bytes)
{
    // The bytes a body has of its own after its end (none for raw data); its
    // data pointer is only looked at.
    const qsizetype room = const_cast<QByteArray &>(bytes).data_ptr().freeSpaceAtEnd();
    const auto roomAfter = std::size_t(std::max<qsizetype>(0, room));
    if (auto parsed = Parsed::readText(withoutByteOrderMark(bytes), roomAfter))
        return JsonDocument(std::move(parsed));
    // What simdjson refuses nlohmann decides, and its reading is handed over
    // in its own written form.
    const Json value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    if (nestingDepth(withoutByteOrderMark(bytes)) > kDeepestRewritten) {
        qWarning().noquote() << "A reply of" << bytes.size() << "bytes nests too deep to be read";
        return std::nullopt;
    }
    return fromJson(value);
}

JsonDocument JsonDocument::fromJson(const Json &value)
{
    const QByteArray text = dumpJson(value);
    if (auto parsed = Parsed::readText(std::string_view(text.constData(), std::size_t(text.size()))))
        return JsonDocument(std::move(parsed));
    qWarning().noquote() << "A value of" << text.size() << "bytes does not read back; read as null";
    return JsonDocument(Parsed::readText("null"));
}

std::optional<JsonDocument> JsonDocument::parseFast(const QByteArray &bytes)
{
    auto parsed = Parsed::take();
    if (parsed->read(std::string_view(bytes.constData(), std::size_t(bytes.size()))) != simdjson::SUCCESS) {
        Parsed::keep(std::move(parsed));
        return std::nullopt;
    }
    return JsonDocument(std::move(parsed));
}

Json toJsonTree(const simdjson::dom::element &value)
{
    return TreeBuilder().build(value);
}
