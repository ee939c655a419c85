/*
 * Parses JSON under a nesting limit, and separately checks text for being one compact object
 * without building values. The parser makes two passes: a SAX pass that stops once the nesting is
 * too deep, then the real parse, which builds the value. The compact check is a state machine over
 * the bytes. Its helpers return the position just past a token, and 0 can mean failure because a
 * token is never empty.
 */
#include "http/jsontext.h"

#include <cctype>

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
    // Ends the first pass with tooDeep still false, so malformed text goes on to the real parse
    // and is reported as NotJson.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    bool enter()
    {
        // Depth equal to the limit passes; one more sets the flag, and returning false stops the
        // parser, so no later bracket can reset it.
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

// The end of the string whose opening quote is at `at`, just past its closing
// quote; 0 when it is not a JSON string.
std::size_t stringEnd(std::string_view text, std::size_t at)
{
    for (++at; at < text.size(); ++at) {
        // Where char is signed, bytes of 0x80 and above would be negative and fail the control
        // character test below.
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"')
            return at + 1;
        if (c < 0x20)
            return 0;
        if (c != '\\')
            continue;
        if (++at == text.size())
            return 0;
        switch (text[at]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            break;
        case 'u':
            for (int digit = 0; digit < 4; ++digit) {
                if (++at == text.size() || !std::isxdigit(static_cast<unsigned char>(text[at])))
                    return 0;
            }
            break;
        default:
            return 0;
        }
    }
    return 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The end of the number, true, false or null at `at`; 0 when there is none.
std::size_t bareValueEnd(std::string_view text, std::size_t at)
{
    // Only the start is matched: for `trueX` the end after `true` is returned, and the caller
    // refuses the X, which is neither a comma nor a closing bracket.
    for (const std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
        if (text.substr(at, word.size()) == word)
            return at + word.size();
    }
    const auto digitsFrom = [&](std::size_t from) {
        while (from < text.size() && isDigit(text[from]))
            ++from;
        return from;
    };
    // For `-12.5e+3` at 0, `end` moves to 1 after the sign, 3 after the whole digits, 5 after the
    // fraction and 8 after the exponent.
    std::size_t end = at;
    if (end < text.size() && text[end] == '-')
        ++end;
    // A leading zero stands alone: `01` ends after the 0, and the caller refuses the 1.
    if (end < text.size() && text[end] == '0') {
        ++end;
    } else {
        const std::size_t digits = digitsFrom(end);
        if (digits == end)
            return 0;
        end = digits;
    }
    if (end < text.size() && text[end] == '.') {
        const std::size_t digits = digitsFrom(end + 1);
        if (digits == end + 1)
            return 0;
        end = digits;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t sign = end + 1;
        if (sign < text.size() && (text[sign] == '+' || text[sign] == '-'))
            ++sign;
        const std::size_t digits = digitsFrom(sign);
        if (digits == sign)
            return 0;
        end = digits;
    }
    return end;
}

} // namespace

// No state accepts whitespace, so `{"a": 1}` is refused. `{"a":[1]}` passes: depth goes to 1 at
// the brace and 2 at the bracket, then back to 1 and 0, with `at` at 9, the size of the text.
bool isCompactShallowObject(std::string_view text)
{
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
        return false;
    // What may come next: a value, an object's key, or the separator after either.
    enum class Next { Value, ValueOrClose, Key, KeyOrClose, Colon, CommaOrClose };
    char open[kMaxJsonNesting] = {}; // the bracket each level opened with
    int depth = 0;
    Next next = Next::Value;
    std::size_t at = 0;
    while (at < text.size()) {
        // This also keeps open[depth - 1] below in range, as depth is 0 only before the first
        // bracket and after the outer one closes.
        if (depth == 0 && at > 0)
            return false; // something after the outer object
        const char c = text[at];
        // In this switch, `continue` means a token was taken, while `break` leads to the closing
        // bracket handling below it.
        switch (next) {
        case Next::Key:
        case Next::KeyOrClose:
            if (c == '"') {
                at = stringEnd(text, at);
                if (at == 0)
                    return false;
                next = Next::Colon;
                continue;
            }
            if (next == Next::KeyOrClose && c == '}')
                break;
            return false;
        case Next::Colon:
            if (c != ':')
                return false;
            ++at;
            next = Next::Value;
            continue;
        case Next::CommaOrClose:
            if (c == ',') {
                ++at;
                // After a comma a close is not accepted, which refuses `{"a":1,}`.
                next = open[depth - 1] == '{' ? Next::Key : Next::Value;
                continue;
            }
            if (c == '}' || c == ']')
                break;
            return false;
        case Next::Value:
        case Next::ValueOrClose:
            if (c == '{' || c == '[') {
                // Keeps the write to `open` within its kMaxJsonNesting slots.
                if (depth == kMaxJsonNesting)
                    return false;
                open[depth++] = c;
                ++at;
                next = c == '{' ? Next::KeyOrClose : Next::ValueOrClose;
                continue;
            }
            if (next == Next::ValueOrClose && c == ']')
                break;
            at = c == '"' ? stringEnd(text, at) : bareValueEnd(text, at);
            if (at == 0)
                return false;
            next = Next::CommaOrClose;
            continue;
        }
        // A closing bracket, where one may stand: it must close its own kind.
        if (open[depth - 1] != (c == '}' ? '{' : '['))
            return false;
        --depth;
        ++at;
        next = Next::CommaOrClose;
    }
    // Text can end in a brace and still be unfinished: `{"a":{}` stops at depth 1.
    return depth == 0;
}

// `error` may be null, and is left untouched on success.
std::optional<Json> parseJsonLimited(std::string_view text, JsonTextError *error)
{
    NestingCheck nesting;
    // The result is ignored on purpose; only the tooDeep flag counts here.
    Json::sax_parse(text.begin(), text.end(), &nesting);
    if (nesting.tooDeep) {
        if (error)
            *error = JsonTextError::TooDeep;
        return std::nullopt;
    }
    // The last argument turns exceptions off, so bad text comes back as a discarded value.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        if (error)
            *error = JsonTextError::NotJson;
        return std::nullopt;
    }
    return parsed;
}

} // namespace svc
