#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

#include "core/support/json.h"

namespace simdjson::dom {
class element;
}

// A body parsed by simdjson and kept as its document, so that the model
// readers of long lists read its values in place instead of from a wire tree.
// Whatever nlohmann's parser reads is a document: a body simdjson refuses
// (a byte-order mark, nesting deeper than its default, a whole number beyond
// 64 bits) is read as nlohmann reads it (the number as a double). The one
// difference from the wire tree: a whole "-0" reads as the integer 0.
class JsonDocument
{
public:
    // None for a body that is not JSON. A body with readRoom() bytes of its
    // own after it is read where it lies; any other is copied first.
    static std::optional<JsonDocument> parse(const QByteArray &bytes);
    // The room the reader reads past a text's end.
    static qsizetype readRoom();
    // An in-memory value as it reads back from its wire text.
    static JsonDocument fromJson(const Json &value);

    // Only simdjson's own reading, at its default nesting depth: none for
    // anything it refuses. For the wire tree, which goes to nlohmann then.
    static std::optional<JsonDocument> parseFast(const QByteArray &bytes);

    JsonDocument(JsonDocument &&other) noexcept;
    JsonDocument &operator=(JsonDocument &&other) noexcept;
    ~JsonDocument();

    // Valid while the document lives.
    simdjson::dom::element root() const;

private:
    struct Parsed;
    explicit JsonDocument(std::unique_ptr<Parsed> parsed);

    std::unique_ptr<Parsed> m_parsed;
};

// The wire tree of a value of a document: keys in the order sent (a repeated
// key keeps its first place and takes its last value), a number with a point
// or an exponent a double, a whole number unsigned when not negative.
Json toJsonTree(const simdjson::dom::element &value);
