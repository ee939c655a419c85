#include "http/jsontext.h"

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
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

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

} // namespace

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
