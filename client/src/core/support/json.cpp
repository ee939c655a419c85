#include "core/support/json.h"

std::optional<Json> parseJson(const QByteArray &bytes)
{
    Json value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}
