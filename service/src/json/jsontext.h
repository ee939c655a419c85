#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

// Deeper JSON is refused before any value is built: building, writing out and
// freeing a value recurse once a level, so a text of nothing but brackets
// would otherwise run the service out of stack.
constexpr int kMaxJsonNesting = 32;

enum class JsonTextError { NotJson, TooDeep };

// Every JSON text the service reads goes through here, request bodies and
// stored records alike. Nullopt, with the reason in `error`, for a text that is
// not JSON or is nested deeper than kMaxJsonNesting.
std::optional<Json> parseJsonLimited(std::string_view text, JsonTextError *error = nullptr);

// True for a text that looks like a record the service wrote itself: one
// compact object (no white space outside strings), brackets balanced and no
// deeper than kMaxJsonNesting, strings closed, no control characters in them.
// One pass over the bytes, no values built, so a list can pass such texts on as
// they are. False says nothing more: read the text with parseJsonLimited then.
bool isCompactShallowObject(std::string_view text);

} // namespace svc
