#pragma once

#include <optional>

#include <QString>

#include <nlohmann/json.hpp>

namespace svc {

using Json = nlohmann::ordered_json;

// An order map as a till sends it for a held table order, or as a QR order
// arrives: checked key by key for the kinds and limits the till's order reader
// needs, so every stored order reads back there and one bad order never breaks
// the board's whole list. Only the keys the till writes are kept, as sent; the
// service's own keys come from heldRecord.
class OrderBody
{
public:
    static constexpr qsizetype kMaxLines = 500;
    static constexpr qsizetype kMaxKotIdLength = 64;

    // Throws BadRequest naming the first key that is wrong.
    static OrderBody read(const Json &body);

    const Json &map() const { return m_map; }

    // The map's "kotId" when it is a text: not empty, within its length, without control characters.
    std::optional<QString> kotId() const;

    // The stored record of a held order: the checked order map with the
    // service's "_id", "kotId", "user" (the business), "createdAt" and "updatedAt".
    static Json heldRecord(Json map, const QString &id, const QString &kotId, const QString &businessId,
                           const QString &createdAt, const QString &updatedAt);

private:
    explicit OrderBody(Json map)
        : m_map(std::move(map))
    {}

    Json m_map;
};

// A new kotId, as the tills make one from their local time
// (bodyrules::isKotIdText). Throws BadRequest naming `key`. An order or ticket
// already stored is addressed by its kotId as it was stored.
QString readKotId(const Json &object, const char *key = "kotId");

} // namespace svc
